// Screenshot names, folders and the counter; the HUD hidden for a P-key capture.

#include <gtest/gtest.h>

#include <cctype>

#include "support/scratch_dir.h"
#include "platform/view/ui.h"
#include "presentation/screenshot.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

// Whether `s` is a time stamp: hh_mm_ss, optionally followed by a point and seven digits.
bool IsTimeStamp(std::string_view s) {
  // Eight characters are hh_mm_ss; sixteen add the point and seven digits.
  if (s.size() != 8 && s.size() != 16) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    // Index 8 is reached only in the long form, where it must hold the point. Only the shape is
    // tested, not the ranges: 99_99_99 would pass.
    const bool separator = i == 2 || i == 5 || i == 8;
    const char expected = i == 8 ? '.' : '_';
    // The cast matters because std::isdigit is undefined for negative values, which a plain char
    // can hold.
    if (separator ? s[i] != expected : !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

// `s` is prefix + a time stamp + suffix.
bool IsStamped(const std::string& s, const std::string& prefix, const std::string& suffix) {
  // The length comes first: if prefix and suffix overlapped in a short string, the unsigned
  // subtraction below would wrap around to a huge count.
  if (s.size() < prefix.size() + suffix.size() || s.rfind(prefix, 0) != 0 || !s.ends_with(suffix)) return false;
  return IsTimeStamp(std::string_view(s).substr(prefix.size(), s.size() - prefix.size() - suffix.size()));
}

TEST(Screenshots, TheTimeStampIsTheTimeOfDayWithSevenDigitsOfFraction) {
  EXPECT_TRUE(IsTimeStamp("14_05_09.1234567"));
  EXPECT_TRUE(IsTimeStamp("14_05_09"));
  EXPECT_FALSE(IsTimeStamp("14:05:09"));
  EXPECT_EQ(ScreenshotTimeStamp(14, 5, 9, 1234567), "14_05_09.1234567");
  // The fraction is padded on the left to seven digits, so 42 becomes 0000042 and not 42.
  EXPECT_EQ(ScreenshotTimeStamp(14, 5, 9, 42), "14_05_09.0000042");
  // A zero fraction is left out together with its point, which is why IsTimeStamp accepts two
  // lengths.
  EXPECT_EQ(ScreenshotTimeStamp(0, 0, 0, 0), "00_00_00");
  // The clock's epoch falls on a whole second, so the short form is expected. Checking only the
  // length keeps the test independent of the hour shown.
  EXPECT_EQ(ScreenshotTimeStamp(std::chrono::system_clock::from_time_t(0)).size(), 8u);
}

class ScreenshotTest : public testing::Test {
 protected:
  // Captures go under the scratch directory, so the path must be set before a test takes its first
  // picture.
  void SetUp() override { w.engine().device().SetPersistentDataPath(dir.Path()); }
  std::string Data() const { return dir.Path().string(); }
  // Gives the newest request that no frame has handled yet. With none waiting it returns an empty
  // string, which fails the name checks instead of calling back() on an empty list.
  std::string LastCapture() {
    const auto& pending = w.engine().capture().pending();
    return pending.empty() ? "" : pending.back().file.string();
  }
  // Declared before the world, so it is destroyed after it: the directory outlives everything that
  // may use it.
  testing_support::ScratchDir dir;
  TestWorld w;
};

TEST_F(ScreenshotTest, StorePicturesGoToTheFolderOfTheirSize) {
  struct Case {
    Screenshot::ScreenType type;
    const char *folder, *ending;
  };
  Screenshot& shot = w.Create("Shot").AddComponent<Screenshot>();
  for (auto [type, folder, ending] : {Case{Screenshot::ScreenType::Default16By9, "Default", "16By9.png"},
                                      Case{Screenshot::ScreenType::Iphone55_1242X2208, "Iphone55", "Iphone55.png"},
                                      Case{Screenshot::ScreenType::Iphone65_1242X2688, "Iphone65", "Iphone65.png"},
                                      Case{Screenshot::ScreenType::Ipad3rd_2048X2732, "Ipad", "Ipad.png"}}) {
    SCOPED_TRACE(folder);
    shot.TheScreenT = type;
    // No frame runs inside the loop, so the requests pile up to four and the last one belongs to
    // the current case.
    shot.TakeScreenshot();
    EXPECT_TRUE(IsStamped(LastCapture(), Data() + "/Screenshots/" + folder + "/", ending)) << LastCapture();
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "Screenshots" / folder));
    EXPECT_EQ(w.engine().capture().pending().back().sizeFactor, 1);
  }
  EXPECT_EQ(w.engine().log().Count("Screenshot"), 4);
  w.Step();  // nothing draws in a test: the requests are dropped with a warning each
  EXPECT_TRUE(w.engine().capture().pending().empty());
  EXPECT_EQ(w.engine().log().WarningCount(), 4);
}

TEST_F(ScreenshotTest, InGameCapturesAreNamedAndCountedOnEveryDevice) {
  for (bool handheld : {false, true}) {
    SCOPED_TRACE(handheld);
    w.engine().device().SetHandheld(handheld);
    ScreenShots_InGame& shots = w.Create("Shots").AddComponent<ScreenShots_InGame>();
    shots.TakeScreenshot(false);
    // On a handheld the requested name is bare, without a folder; elsewhere it is the full path
    // under Screenshots.
    const std::string prefix = handheld ? "" : Data() + "/Screenshots/";
    const std::string file = LastCapture();
    ASSERT_EQ(file.rfind(prefix + "Pebblequay_", 0), 0u) << file;
    EXPECT_TRUE(IsStamped(file, prefix + "Pebblequay_", "_Pic.png")) << file;
    w.Step();
  }
  // The count lives in the preferences, not in the component: two components took one picture
  // each, and it stands at 2.
  EXPECT_EQ(w.engine().preferences().GetInt("Screenshot"), 2);
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "Screenshots"));
}

TEST_F(ScreenshotTest, APrefixFromTheSceneCannotLeaveTheScreenshotFolder) {
  ScreenShots_InGame& shots = w.Create("Shots").AddComponent<ScreenShots_InGame>();
  // These try climbing out by parent folders, an absolute path, a backslash, and a space with a
  // colon.
  for (const char* prefix : {"../../etc/passwd", "/tmp/x", "..\\up", "a b:c"}) {
    SCOPED_TRACE(prefix);
    shots.PrefixName = prefix;
    shots.TakeScreenshot(false);
    const std::filesystem::path file = LastCapture();
    EXPECT_EQ(file.parent_path(), dir.Path() / "Screenshots");
    // Where a backslash is an ordinary character in file names, parent_path would not notice one,
    // so the name itself is searched too.
    EXPECT_EQ(file.filename().string().find_first_of("/\\: "), std::string::npos) << file;
  }
  // Letters, digits, hyphen and point pass through unchanged.
  shots.PrefixName = "Quay-2.shot";
  EXPECT_EQ(shots.SafePrefix(), "Quay-2.shot");
}

TEST_F(ScreenshotTest, ThePKeyHidesTheHudForOneSecondOfGameTimeAndTheMiddleButtonKeepsIt) {
  SceneObject& hud = w.Create("HUD");
  Canvas& canvas = hud.AddComponent<Canvas>();
  ScreenShots_InGame& shots = w.Create("Shots").AddComponent<ScreenShots_InGame>();
  shots.MainCanvas = Ref<Canvas>(&canvas);
  w.Step();

  w.input().Press(Key::P);
  w.Step();
  w.input().Release(Key::P);
  EXPECT_FALSE(canvas.enabled());
  EXPECT_EQ(w.engine().preferences().GetInt("Screenshot"), 1);
  w.time().timeScale = 0;  // paused: the HUD stays hidden until time runs again
  w.Advance(3);
  EXPECT_FALSE(canvas.enabled());
  w.time().timeScale = 1;
  // The two advances bracket the one second: still hidden after 0.9 s, shown again after 1.1 s.
  // The 3 s spent paused do not count.
  w.Advance(0.9);
  EXPECT_FALSE(canvas.enabled());
  w.Advance(0.2);
  EXPECT_TRUE(canvas.enabled());

  w.input().SetMouseButton(2, true);
  w.Step();
  w.input().SetMouseButton(2, false);
  EXPECT_TRUE(canvas.enabled());
  EXPECT_EQ(w.engine().preferences().GetInt("Screenshot"), 2);
  w.Advance(1.2);  // its Enablecanvas enables what is already enabled
  EXPECT_TRUE(canvas.enabled());
  w.Step(2);
  EXPECT_EQ(w.engine().preferences().GetInt("Screenshot"), 2);  // once per press

  // Taps that begin and end between two frames are presses too, once each.
  w.input().Tap(Key::P);
  w.Step();
  EXPECT_FALSE(canvas.enabled());
  EXPECT_EQ(w.engine().preferences().GetInt("Screenshot"), 3);
  // The HUD has to be back before the middle button is tapped; otherwise the check below would
  // find it hidden by the P key.
  w.Advance(1.2);
  w.input().TapMouseButton(2);
  // Three frames follow a single tap, yet the count rises only from 3 to 4.
  w.Step(3);
  EXPECT_TRUE(canvas.enabled());
  EXPECT_EQ(w.engine().preferences().GetInt("Screenshot"), 4);
}

}  // namespace
}  // namespace pq::test
