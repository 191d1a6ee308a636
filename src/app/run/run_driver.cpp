#include "app/run/run_driver.h"

#include <cstdio>

#include "app/run/game_store.h"
#include "app/run/replay_check.h"
#include "app/run/replayed_store.h"
#include "app/run/state_hash.h"
#include "app/run/stop_signals.h"
#include "platform/scene/json_file.h"
#include "platform/scene/loader.h"
#include "platform/view/advert_layout.h"

namespace pq::app {

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The scene's name relative to the assets folder, links and ".." resolved; empty when it lies
// outside. A replay names a scene this way, so a replay made in one checkout plays in another.
std::string NameInsideAssets(const std::filesystem::path& scene, const std::filesystem::path& assets) {
  std::error_code ec;
  const auto absolute = std::filesystem::weakly_canonical(scene, ec);
  if (ec) return {};
  const auto root = std::filesystem::weakly_canonical(assets, ec);
  if (ec) return {};
  const auto relative = absolute.lexically_relative(root);
  if (relative.empty() || *relative.begin() == ".." || relative == ".") return {};
  return relative.generic_string();
}

}  // namespace

RunDriver::RunDriver(RunSettings settings, std::ostream& out, std::ostream& err)
    : settings_(std::move(settings)), out_(&out), err_(&err), status_(std::make_unique<StatusLine>(out, settings_.statusLine)) {
  // Seeded apart from the game, so the bot's choices leave the game's own random numbers alone.
  if (settings_.bot) bot_.emplace(settings_.seed * 0x9E3779B97F4A7C15ull);
}

RunDriver::RunDriver(Engine& engine, ScriptedInput& feed, std::optional<uint64_t> botSeed, std::filesystem::path scene)
    : engine_(&engine), feed_(&feed), scene_(std::move(scene)), handheld_(engine.device().IsHandheld()) {
  if (botSeed) bot_.emplace(*botSeed);
}

RunDriver::~RunDriver() {
  if (engine_ && surface_) engine_->onDraw = nullptr;
}

bool RunDriver::Prepare() {
  std::ostream& err = *err_;
  assets_ = settings_.assets.empty() ? std::filesystem::path(PQ_ASSETS_DIR) : settings_.assets;
  EngineSettings engineSettings;
  engineSettings.assetsFolder = assets_;
  auto feed = std::make_unique<ScriptedInput>();
  feed_ = feed.get();
  engineSettings.input = std::move(feed);
  engineSettings.seed = settings_.seed;
  scene_ = settings_.scene;
  handheld_ = settings_.handheld;
  if (!settings_.replay.empty()) {
    try {
      playback_ = ReadReplay(settings_.replay);
    } catch (const ReplayError& e) {
      err << e.what() << '\n';
      return false;
    }
    engineSettings.seed = playback_->seed;
    if (!playback_->sceneText.empty()) {
      sceneText_ = playback_->sceneText;
      sceneLabel_ = settings_.replay.string() + ": scene " + playback_->scene;
      scene_ = playback_->scene;
    } else {
      // A replay names nothing outside the assets folder: no file can make the game read elsewhere.
      const std::filesystem::path named(playback_->scene);
      const std::filesystem::path resolved = named.is_absolute() ? named : assets_ / named;
      if (NameInsideAssets(resolved, assets_).empty()) {
        err << settings_.replay.string() << ": its scene \"" << playback_->scene << "\" lies outside the assets folder "
            << assets_.string() << '\n';
        return false;
      }
      scene_ = resolved;
    }
    handheld_ = playback_->handheld;
    // The store as the recording found it, in memory, with what other programs changed in it at the
    // frames the game took those in: replaying never touches the player's own.
    std::vector<std::vector<PreferenceChange>> storeChanges;
    for (const ReplayFrame& f : playback_->frames) storeChanges.push_back(f.storeChanges);
    engineSettings.preferences = std::make_unique<ReplayedStore>(playback_->preferences, std::move(storeChanges));
  } else if (settings_.bot && settings_.dataDir.empty()) {
    engineSettings.preferences = std::make_unique<MemoryPreferences>();  // the bot starts from nothing saved
  }
  // A replay plays its own recording, never the bot.
  if (playback_) bot_.reset();
  owned_ = std::make_unique<Engine>(std::move(engineSettings));
  engine_ = owned_.get();
  Engine& engine = *engine_;
  // A quiet run (no status line) echoes only warnings: nothing but problems and the end lines.
  engine.log().SetEcho(true, settings_.statusLine ? LogLevel::Info : LogLevel::Warn);
  // What a replay writes (its screenshots) goes where it is told; the store stays the recording's.
  if (playback_ && !settings_.dataDir.empty()) engine.device().SetPersistentDataPath(settings_.dataDir);
  if (!playback_ && !(settings_.bot && settings_.dataDir.empty())) {
    engine.device().SetPersistentDataPath(settings_.dataDir.empty() ? Device::DefaultDataPath() : settings_.dataDir);
    gameStore_ = OpenGameStore(engine, err);
    if (!gameStore_) return false;
  }
  engine.device().SetHandheld(handheld_);
  if (playback_) engine.time().displayRefreshRate = playback_->refreshRate;
  // The house network, held by its own type: replays record and play back its answers.
  auto network = std::make_unique<HouseAdNetwork>(playback_ ? playback_->seed : settings_.seed);
  network_ = network.get();
  engine.SetAds(std::move(network));
  const AdsMode adsMode = playback_ ? playback_->ads : ParseAdsMode(settings_.ads).value_or(AdsMode::Scene);
  network_->SetMode(adsMode);
  network_->SetAutoViewer(settings_.watchAdverts);
  if (playback_) {
    std::vector<std::vector<HouseAdNetwork::Recorded>> answers;
    for (const ReplayFrame& f : playback_->frames) answers.push_back(f.adverts);
    network_->Play(std::move(answers));
  }
  recording_.ads = adsMode;
  recording_.seed = playback_ ? playback_->seed : settings_.seed;
  recording_.handheld = handheld_;
  recording_.preferences = engine.preferences().List();
  try {
    LoadTheScene();
    if (!settings_.record.empty()) {
      // A scene from outside the assets goes into the replay whole, so it plays from any folder.
      recording_.scene = sceneText_ ? playback_->scene : NameInsideAssets(scene_, assets_);
      if (sceneText_) recording_.sceneText = *sceneText_;
      if (recording_.scene.empty()) {
        recording_.scene = scene_.string();
        recording_.sceneText = ReadJsonFileText(scene_);
      }
      recording_.sceneDigest = SceneDigest();
    }
  } catch (const LoadError& e) {
    err << e.what() << '\n';
    return false;
  }
  return true;
}

uint64_t RunDriver::SceneDigest() const { return sceneText_ ? FnvDigest(*sceneText_) : FileDigest(scene_); }

void RunDriver::LoadTheScene() {
  if (sceneText_) {
    engine_->LoadSceneText(*sceneText_, sceneLabel_);
  } else {
    engine_->LoadScene(scene_);
  }
}

void RunDriver::SetSurface(std::function<bool()> draw) {
  surface_ = std::move(draw);
  engine_->onDraw = [this] {
    const auto start = Clock::now();
    if (surface_ && surface_()) drawMs_ += MillisecondsSince(start);
  };
}

bool RunDriver::NextInput(FrameInput& in) {
  if (playback_) {
    if (playbackNext_ >= playback_->frames.size()) return false;
    const ReplayFrame& f = playback_->frames[playbackNext_++];
    in = {f.step, {f.screenWidth, f.screenHeight}, f.input, f.pointers, f.restart};
    return true;
  }
  if (bot_) {
    in.raw = bot_->Next(*engine_);
    for (const PointerEvent& e : bot_->Pointers(*engine_, Vec2(in.screen))) in.pointers.push_back(e);
  }
  return true;
}

void RunDriver::RoutePointers(const FrameInput& in) {
  Engine& e = *engine_;
  Joystick* stick = FindJoystick(e.scene());
  const HudLayout layout{Vec2(in.screen)};
  for (const PointerEvent& p : in.pointers) {
    // A full-screen advert takes every press; only its close button does anything. Releases still
    // reach the HUD, so a button held when the advert opened does not stay held.
    if (const ShownAdvert* shown = e.ads().shown()) {
      if (p.phase == PointerPhase::Up && shown->closable && AdvertLayout(Vec2(in.screen)).HitsClose(p.pixel))
        e.ads().CloseShown();
      if (p.phase != PointerPhase::Up) continue;
    }
    router_.Handle(e.scene(), layout, stick, handheld_, p);
  }
}

void RunDriver::Apply(const FrameInput& in) {
  Engine& e = *engine_;
  if (in.restart && (!scene_.empty() || sceneText_)) {
    router_.CancelAll();
    LoadTheScene();  // the same file loaded at the start: it cannot fail differently now
  }
  e.screen() = Screen{in.screen.x, in.screen.y};
  RoutePointers(in);
  // Keys and buttons do not reach a game covered by an advert.
  feed_->SetRaw(e.ads().shown() ? RawInput{} : in.raw);
}

void RunDriver::Frame(const FrameInput& in) {
  Engine& e = *engine_;
  Apply(in);
  const auto start = Clock::now();
  drawMs_ = 0;
  e.Frame(in.step);
  const double gameMs = MillisecondsSince(start) - drawMs_;
  runSeconds_ += in.step;
  if (!settings_.record.empty()) {
    recording_.frames.push_back({in.step, uint16_t(in.screen.x), uint16_t(in.screen.y), in.raw, in.pointers,
                                 in.restart, network_ ? network_->lastAnswers() : std::vector<HouseAdNetwork::Recorded>{},
                                 e.store().TakenIn()});  // the raw store: what other programs wrote, under its own keys
  }
  Measure(gameMs);
}

void RunDriver::Step(float seconds, glm::ivec2 screen) {
  FrameInput in;
  in.step = seconds;
  in.screen = screen;
  if (NextInput(in)) Frame(in);
}

void RunDriver::ApplyNext(float seconds, glm::ivec2 screen) {
  FrameInput in;
  in.step = seconds;
  in.screen = screen;
  if (NextInput(in)) Apply(in);
}

void RunDriver::Measure(double gameMs) {
  if (!status_) return;
  totalGameMs_ += gameMs;
  totalDrawMs_ += drawMs_;
  drawnFrames_ += drawMs_ > 0;
  frameTimes_.Add(gameMs);
  allocations_.FrameDone();
  heap_.FrameDone(engine_->time().gameTime);
  status_->Update(*engine_, gameMs, drawMs_, false);
}

bool RunDriver::Finish(const std::function<bool()>& surfaceDone) {
  std::ostream& out = *out_;
  std::ostream& err = *err_;
  Engine& engine = *engine_;
  if (!status_) return true;  // an attached engine's run is its owner's to report
  // Ended here, not by the engine's destructor, so the hash below counts what was settled.
  engine.EndScene();
  // Closed here, before anything reports, so that progress it could not write is counted and its
  // warning is in the summary's count.
  if (gameStore_ && !gameStore_->Close()) unsavedChanges_ = gameStore_->LostChanges();
  status_->Update(engine, 0, 0, true);
  if (const int signal = StopSignal()) out << "stopped by signal " << signal << '\n';
  const uint64_t hash = HashState(engine);
  bool written = true;
  if (!settings_.record.empty()) {
    recording_.end = RecordedEnd{engine.time().frameCount, hash};
    try {
      WriteReplay(recording_, settings_.record);
      out << "recorded " << recording_.frames.size() << " frames to " << settings_.record.string() << '\n';
    } catch (const ReplayError& e) {
      err << e.what() << '\n';
      written = false;
    }
  }
  if (surfaceDone && !surfaceDone()) written = false;
  const double wallSeconds = std::chrono::duration<double>(Clock::now() - started_).count();
  const double frames = double(std::max<uint64_t>(engine.time().frameCount, 1));
  char cost[160];
  std::snprintf(cost, sizeof cost, "frame cost: game %.3f ms, drawing %.3f ms (%d frames drawn); %.1f frames per second\n",
                totalGameMs_ / frames, drawnFrames_ ? totalDrawMs_ / drawnFrames_ : 0.0, drawnFrames_,
                frames / std::max(wallSeconds, 1e-9));
  out << cost;
  out << "state hash " << FormatHash(hash) << " after " << engine.time().frameCount << " frames\n";
  if (playback_) {
    const ReplayedEnd replayed{engine.time().frameCount, hash, SceneDigest(),
                               playbackNext_ == playback_->frames.size() && !StopSignal()};
    if (const auto why = WhyNotReproduced(*playback_, settings_.replay.string(), replayed)) {
      err << *why << '\n';
      reproduced_ = false;
    }
  }
  if (!settings_.summary.empty()) {
    RunSummary summary{TakeSnapshot(engine), hash, &frameTimes_, allocations_.perFrame(), &heap_, unsavedChanges_, std::nullopt};
    if (bot_) summary.botLongestStand = bot_->longestStand();
    std::string error;
    if (!WriteSummary(settings_.summary, summary, error)) {
      err << error << '\n';
      written = false;
    }
  }
  return written && unsavedChanges_ == 0;
}

void RunDriver::CloseEngine() {
  if (!owned_) return;
  if (surface_) engine_->onDraw = nullptr;
  surface_ = nullptr;
  gameStore_ = nullptr;
  engine_ = nullptr;
  owned_.reset();
}

}  // namespace pq::app
