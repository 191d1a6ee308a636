#include "platform/engine.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/physics.h"
#include "platform/scene/loader.h"
#include "platform/scene/resources.h"
#include "platform/services/house_ads.h"
#include "platform/view/animator.h"
#include "platform/view/audio.h"

namespace pq {

Engine::Engine(EngineSettings settings)
    : random_(settings.seed),
      input_(settings.input ? std::move(settings.input) : std::make_unique<ScriptedInput>()),
      preferences_(settings.preferences ? std::move(settings.preferences) : std::make_unique<MemoryPreferences>()),
      ads_(std::make_unique<HouseAdNetwork>(settings.seed)),
      resources_(std::make_unique<Resources>(*this, settings.assetsFolder)),
      routines_(*this),
      audio_(std::make_unique<SilentAudio>()),
      physics_(std::make_unique<PhysicsWorld>(*this)),
      scene_(std::make_unique<Scene>(*this)) {}

Engine::~Engine() {
  EndScene();
  // The scene goes first, while the services its components may call in OnDestroy still exist.
  scene_->Clear();
}

void Engine::EndScene() {
  if (std::exchange(sceneEnded_, true)) return;
  scene_->RunSceneEndHooks();
}

AssetSource& Engine::assets() { return *resources_; }

void Engine::SetAudio(std::unique_ptr<AudioBackend> backend) {
  audio_ = backend ? std::move(backend) : std::make_unique<SilentAudio>();
}

void Engine::ReportMissingReference(const Component* where, const char* what, const std::exception& e) {
  ++missingReferences_;
  const std::string who = where ? where->type().name + " on \"" + where->object().name() + "\"" : "a destroyed component";
  log_.Warn(std::string(what) + " of " + who + " ended: " + e.what());
}

void Engine::ReportFailedCall(const Component* where, const char* what, const std::exception& e) {
  ++failedCalls_;
  const std::string who = where ? where->type().name + " on \"" + where->object().name() + "\"" : "a destroyed component";
  log_.Warn(std::string(what) + " of " + who + " failed: " + e.what());
}

void Engine::Frame(float realSeconds) {
  // 1. Time.
  // A non-finite step would make every clock after it NaN for good; such a frame passes no time.
  const float real = std::isfinite(realSeconds) ? std::clamp(realSeconds, 0.0f, Time::kMaxFrameSeconds) : 0.0f;
  // The advertising network's answers first: an advert that opens now already holds this frame.
  ads_->Deliver(time_.realTimeSinceStartup + real);
  const float scale = ads_->HoldsTheScreen() ? 0.0f : time_.timeScale;
  time_.unscaledDeltaTime = real;
  time_.deltaTime = real * scale;
  time_.gameTime += time_.deltaTime;
  time_.timeSinceSceneLoad += time_.deltaTime;
  time_.realTimeSinceStartup += real;
  ++time_.frameCount;

  // 2. Input.
  input_.Update(real);

  // 3. Start point.
  scene_->RunStartPoint();

  // 4. Fixed steps.
  RunFixedSteps();

  // 5. Frame hooks.
  scene_->RunFrameHooks();

  // 6. Routines.
  routines_.ResumeDue(time_.gameTime);

  // 7. Animation and the IK pass.
  RunAnimation();

  // 7b. Late frame hooks: what follows the frame's final poses (the camera).
  scene_->RunLateFrameHooks();

  // 8. Drawing.
  if (onDraw) onDraw();

  // 9. End of frame; the store last, after the destructions' hooks have written what they write.
  scene_->RunEndOfFrame(time_.gameTime);
  capture_.DropUntaken(log_);
  debugLines_.Clear();
  preferences_->Poll();
}

void Engine::RunFixedSteps() {
  fixedAccumulator_ += time_.deltaTime;
  const double step = time_.fixedDeltaTime;
  // The same tolerance as routine waits: 0.02 summed from frame steps falls a hair short.
  while (fixedAccumulator_ + 1e-7 >= step) {
    fixedAccumulator_ -= step;
    time_.fixedTime += step;
    scene_->RunStartPoint();
    physics_->Step(float(step));
  }
}

void Engine::RunAnimation() {
  const float dt = time_.deltaTime;
  scene_->ForEach<Animator>([&](Animator& a) {
    if (a.IsLive()) Guarded(a, "Advance", [&] { a.Advance(dt); });
  });
  scene_->RunIkHooks();
  // Goals set during the IK pass count in this frame's pose.
  scene_->ForEach<Animator>([&](Animator& a) {
    if (a.IsLive()) Guarded(a, "RefreshIk", [&] { a.RefreshIk(); });
  });
}

void Engine::LoadScene(const std::filesystem::path& file) {
  ReplaceScene(LoadObjectFile(*this, file, false), file.stem().string());  // throws before anything changes
}

void Engine::LoadSceneText(std::string_view text, const std::string& fileName) {
  // The name the text goes by ends in the scene file's own name: its progress is kept under that.
  ReplaceScene(LoadObjectText(*this, text, fileName, false), std::filesystem::path(fileName).stem().string());
}

void Engine::ReplaceScene(ObjectTree tree, const std::string& sceneName) {
  EndScene();
  scene_->Clear();
  sceneEnded_ = false;
  time_.timeSinceSceneLoad = 0;
  scenePreferences_.SetScene(sceneName);
  scene_->Attach(std::move(tree));
}

}  // namespace pq
