// The one run driver: presses reach the HUD the same way whoever makes them (a test or the bot in
// process, a recorded window run played back), a full-screen advert takes every press but the
// release, and a recorded run replays to the same game.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/run/run_driver.h"
#include "platform/view/hud_layout.h"
#include "platform/view/ui.h"
#include "support/scratch_dir.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

// A HUD with one button where the fire button sits.
constexpr const char* kButtonScene = R"({"objects": [
  {"id": "hud", "components": [{"type": "Canvas"}]},
  {"id": "button", "name": "Button", "parent": "hud", "position": [1120, 150, 0],
   "components": [{"type": "UiButton", "size": [140, 140]}]}
]})";

// What the button heard, and whether it is still held at the end.
struct Heard {
  int presses = 0, releases = 0, clicks = 0;
  bool heldAtEnd = false;
  friend bool operator==(const Heard&, const Heard&) = default;
};

UiButton& ButtonOf(Engine& engine) { return Required(engine.scene().FindAll<UiButton>().at(0)); }

// Press the button, let an interstitial open over it, let go while it shows, and play on a little.
// `frame` runs one frame with the presses given; the advert is asked for between frames, the way
// the game asks for one.
template <class RunFrame>
Heard PressThroughAnAdvert(Engine& engine, RunFrame&& frame) {
  Heard heard;
  UiButton& button = ButtonOf(engine);
  button.onPress.AddListener([&] { ++heard.presses; });
  button.onRelease.AddListener([&] { ++heard.releases; });
  button.onClick.AddListener([&] { ++heard.clicks; });
  const Vec2 center = HudLayout(Vec2(1280, 720)).Place(button).center;
  AdService& ads = engine.ads();
  ads.Configure({.latencySeconds = 0, .fillRate = 1});
  const AdId advert = ads.Create(AdFormat::Interstitial, std::string(TestUnitId(AdFormat::Interstitial, false)), AdPosition::Bottom);
  frame(std::vector<PointerEvent>{{PointerPhase::Down, kMousePointer, center}});
  ads.Load(advert);
  for (int i = 0; i < 120 && !ads.IsLoaded(advert); ++i) frame({});
  EXPECT_TRUE(ads.IsLoaded(advert));
  ads.Show(advert);
  for (int i = 0; i < 120 && !ads.shown(); ++i) frame({});
  EXPECT_NE(ads.shown(), nullptr) << "the advert never opened";
  // Released while the advert covers the game; a second press meanwhile is the advert's.
  frame(std::vector<PointerEvent>{{PointerPhase::Up, kMousePointer, center},
                                       {PointerPhase::Down, kMousePointer, center}});
  frame({});
  heard.heldAtEnd = ButtonOf(engine).pressed();
  return heard;
}

TEST(RunDriver, AReleaseDuringAnAdvertReachesTheHudAliveOrReplayed) {
  // In process, as tests, benchmarks and the bot drive the game.
  TestWorld world;
  world.Load(kButtonScene);
  world.Step();
  app::RunDriver inProcess(world.engine(), world.input(), std::nullopt);
  const Heard live = PressThroughAnAdvert(world.engine(), [&](std::vector<PointerEvent> presses) {
    app::FrameInput in;
    in.pointers = std::move(presses);
    ASSERT_TRUE(inProcess.NextInput(in));
    inProcess.Frame(in);
  });
  EXPECT_EQ(live, (Heard{1, 1, 1, false}));

  // A run of the executable recorded (as a window run records its presses), then replayed.
  const testing_support::ScratchDir scratch;
  const auto scene = scratch.Path() / "button.json";
  std::ofstream(scene) << kButtonScene;
  const auto replay = scratch.Path() / "press.replay";
  std::ostringstream out, err;
  app::RunSettings recording;
  recording.scene = scene;
  recording.record = replay;
  recording.dataDir = scratch.Path() / "data";
  recording.statusLine = false;
  app::RunDriver recorder(recording, out, err);
  ASSERT_TRUE(recorder.Prepare()) << err.str();
  const auto liveFrame = [&](app::RunDriver& run) {
    return [&run](std::vector<PointerEvent> presses) {
      app::FrameInput in;
      in.pointers = std::move(presses);
      ASSERT_TRUE(run.NextInput(in));
      run.Frame(in);
    };
  };
  const Heard recorded = PressThroughAnAdvert(recorder.engine(), liveFrame(recorder));
  ASSERT_TRUE(recorder.Finish()) << err.str();
  EXPECT_EQ(recorded, live);

  app::RunSettings playing;
  playing.replay = replay;
  playing.statusLine = false;
  app::RunDriver player(playing, out, err);
  ASSERT_TRUE(player.Prepare()) << err.str();
  // The replay brings its own presses: whatever the front end collected is replaced.
  const Heard replayed = PressThroughAnAdvert(player.engine(), [&](std::vector<PointerEvent>) {
    app::FrameInput in;
    in.pointers = {{PointerPhase::Down, kMousePointer, {1, 1}}};
    ASSERT_TRUE(player.NextInput(in));
    player.Frame(in);
  });
  EXPECT_EQ(replayed, live);
}

}  // namespace
}  // namespace pq::test
