#pragma once
// The engine: one scene, its clock and services, and the frame that drives them.
//
// Frame order (one Frame call):
//   1. time   2. input   3. start point   4. fixed steps (start point, physics)   5. OnFrame
//   6. routines   7. animation and the IK pass, then OnLateFrame   8. drawing (front ends)   9. end of frame:
//   queued destructions and component removals take effect, then the preference store polls.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/scene/ref.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene.h"
#include "platform/services/ads.h"
#include "platform/services/analytics.h"
#include "platform/services/capture.h"
#include "platform/services/device.h"
#include "platform/services/input.h"
#include "platform/services/log.h"
#include "platform/services/preferences.h"
#include "platform/services/scene_preferences.h"
#include "platform/services/random.h"
#include "platform/services/time.h"
#include "platform/view/debug_lines.h"
#include "platform/view/screen.h"

namespace pq {

class AssetSource;
class Resources;
class AudioBackend;
class PhysicsWorld;

struct EngineSettings {
  std::filesystem::path assetsFolder = PQ_ASSETS_DIR;
  std::unique_ptr<Preferences> preferences;  // in memory when not given
  std::unique_ptr<InputBackend> input;       // scripted when not given
  uint64_t seed = 1;
};

class Engine {
 public:
  explicit Engine(EngineSettings settings = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // One frame of `realSeconds` of wall time (capped at a third of a second, then scaled).
  void Frame(float realSeconds);

  // Replaces the scene with the file's; on a broken file throws LoadError and keeps the old one.
  // The old scene is ended first (EndScene).
  void LoadScene(const std::filesystem::path& file);
  // The same from a scene file's text (carried by a replay); `fileName` names it in messages.
  void LoadSceneText(std::string_view text, const std::string& fileName);
  // Runs every OnSceneEnd hook of the current scene, once per scene: loading the next scene and
  // closing the engine both do it, so a front end need not, though it may call it earlier.
  void EndScene();

  Scene& scene() { return *scene_; }
  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Input& input() { return input_; }
  // The store as the loaded scene sees it: its own progress under its name, the player's shared
  // keys as they stand (scene_preferences.h). A scene loaded from a file is named by the file's
  // stem ("city" for city.json).
  Preferences& preferences() { return scenePreferences_; }
  // The store itself, every scene's keys under their stored names.
  Preferences& store() { return *preferences_; }
  // For stores that report to the engine's log, which must exist first.
  void SetPreferences(std::unique_ptr<Preferences> store) {
    preferences_ = std::move(store);
    scenePreferences_.SetStore(*preferences_);
  }
  Device& device() { return device_; }
  Random& random() { return random_; }
  Log& log() { return log_; }
  Resources& resources() { return *resources_; }
  // The same library as the loader sees it.
  AssetSource& assets();
  ObjectRegistry& registry() { return registry_; }
  RoutineScheduler& routines() { return routines_; }
  AnalyticsService& analytics() { return analytics_; }
  // Pictures of the frame, written by the front end that draws it (step 8).
  ScreenCapture& capture() { return capture_; }
  // The house ad network unless a front end installs another (before the scene loads: adverts
  // made by the scene belong to the service that made them).
  AdService& ads() { return *ads_; }
  void SetAds(std::unique_ptr<AdService> service) { ads_ = std::move(service); }
  // The picture's size in pixels; front ends keep it current, headless runs keep 1280×720.
  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  // Where sounds go: SilentAudio until a front end installs its mixer (null puts SilentAudio back).
  AudioBackend& audio() { return *audio_; }
  void SetAudio(std::unique_ptr<AudioBackend> backend);
  PhysicsWorld& physics() { return *physics_; }
  // Lines for a front end's debug view, emptied at the end of every frame.
  DebugLines& debugLines() { return debugLines_; }
  // A designer's session rather than play: editing-time passes (waypoint paths) run every frame.
  bool editing() const { return editing_; }
  void SetEditing(bool editing) { editing_ = editing; }

  // Runs one engine call to a component (a hook, a routine step, a listener) inside the net: a call
  // that meets a missing reference, or throws anything else, ends, is counted and logged, and
  // everything else goes on. Component::RunStep gives the steps of a game operation the same net.
  template <class F>
  void Guarded(const Component& where, const char* what, F&& call) {
    try {
      call();
    } catch (const MissingReference& e) {
      ReportMissingReference(&where, what, e);
    } catch (const std::exception& e) {
      ReportFailedCall(&where, what, e);
    }
  }
  // `where` is null when the component is already gone (a routine that destroyed its owner).
  void ReportMissingReference(const Component* where, const char* what, const std::exception& e);
  void ReportFailedCall(const Component* where, const char* what, const std::exception& e);
  // Calls that ended on a missing reference since the engine started (tests assert on it).
  int missingReferenceCount() const { return missingReferences_; }
  // Calls that ended on any other exception: a fault in game code or data that play survived.
  int failedCallCount() const { return failedCalls_; }

  // Front ends draw here (step 8 of the frame).
  std::function<void()> onDraw;

 private:
  void ReplaceScene(ObjectTree tree, const std::string& sceneName);
  void RunFixedSteps();
  void RunAnimation();

  ObjectRegistry registry_;  // first: everything below holds handles into it
  Time time_;
  Log log_;
  Device device_;
  Random random_;
  Input input_;
  AnalyticsService analytics_;
  ScreenCapture capture_;
  std::unique_ptr<Preferences> preferences_;
  ScenePreferences scenePreferences_{*preferences_};
  std::unique_ptr<AdService> ads_;  // before the scene: its listeners lead into the scene
  std::unique_ptr<Resources> resources_;
  RoutineScheduler routines_;
  Screen screen_;
  std::unique_ptr<AudioBackend> audio_;  // before the scene: OnDestroy hooks may still play sounds
  std::unique_ptr<PhysicsWorld> physics_;  // before the scene: shapes leave it while the scene clears
  std::unique_ptr<Scene> scene_;
  DebugLines debugLines_;
  double fixedAccumulator_ = 0;
  int missingReferences_ = 0;
  int failedCalls_ = 0;
  bool editing_ = false;
  bool sceneEnded_ = false;
};

}  // namespace pq
