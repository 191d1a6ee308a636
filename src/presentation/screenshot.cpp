/*
 * Both capture components build a picture's path from the persistent data path and a time stamp,
 * then hand it to the engine's capture service. One picks the folder and file ending by screen
 * type; the other reads a key and a mouse button each frame. Folders are ensured before the
 * request goes out. The capture during play also sets its canvas, adds one to a stored counter and
 * starts a routine that switches the canvas on again.
 */
#include "presentation/screenshot.h"

#include <cstdio>
#include <ctime>

#include "platform/engine.h"
#include "platform/view/ui.h"

namespace pq {

void Screenshot::Reflect(TypeBuilder<Screenshot>& t) {
  t.Field("TheScreenT", &Screenshot::TheScreenT).Method("TakeScreenshot", &Screenshot::TakeScreenshot);
}

void ScreenShots_InGame::Reflect(TypeBuilder<ScreenShots_InGame>& t) {
  t.Field("PrefixName", &ScreenShots_InGame::PrefixName).Field("MainCanvas", &ScreenShots_InGame::MainCanvas);
}

const TypeRegistration<Screenshot> kScreenshotType;
const TypeRegistration<ScreenShots_InGame> kScreenShotsInGameType;

std::string ScreenshotTimeStamp(int hours, int minutes, int seconds, int64_t ticks) {
  char text[32];
  if (ticks == 0) {
    std::snprintf(text, sizeof text, "%02d_%02d_%02d", hours, minutes, seconds);
  } else {
    // The width of seven keeps leading zeros, so 5,000 ticks print as .0005000 and not as .5000.
    std::snprintf(text, sizeof text, "%02d_%02d_%02d.%07lld", hours, minutes, seconds, static_cast<long long>(ticks));
  }
  return text;
}

std::string ScreenshotTimeStamp(std::chrono::system_clock::time_point when) {
  const std::time_t whole = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&whole, &local);
  const auto sinceSecond = when - std::chrono::system_clock::from_time_t(whole);
  const int64_t ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceSecond).count() / 100;
  // A time_t conversion that rounds up would make the difference negative; that counts as zero and
  // so drops the fraction. Otherwise 123,456,700 ns gives 1,234,567 ticks.
  return ScreenshotTimeStamp(local.tm_hour, local.tm_min, local.tm_sec, ticks < 0 ? 0 : ticks % 10'000'000);
}

namespace {

struct StoreFolder {
  const char* folder;  // under the persistent data path
  const char* ending;
};

// Indexed by the value of ScreenType, so the rows must keep the order of that enum.
constexpr StoreFolder kStoreFolders[] = {{"Screenshots/Default", "16By9.png"},
                                         {"Screenshots/Iphone55", "Iphone55.png"},
                                         {"Screenshots/Iphone65", "Iphone65.png"},
                                         {"Screenshots/Ipad", "Ipad.png"}};

void EnsureFolder(const Device& device, const std::filesystem::path& folder) {
  if (!device.FolderExists(folder)) device.CreateFolder(folder);
}

}  // namespace

void Screenshot::TakeScreenshot() {
  const Device& device = engine().device();
  const std::string data = device.PersistentDataPath().string();
  EnsureFolder(device, data + "/Screenshots");
  engine().log().Info("Screenshot");
  const std::string stamp = ScreenshotTimeStamp(std::chrono::system_clock::now());
  const int kind = int(TheScreenT);
  // A value outside 0 to 3 falls back to the first row, so the lookup stays inside the table.
  const StoreFolder& store = kStoreFolders[kind >= 0 && kind < 4 ? kind : 0];
  EnsureFolder(device, data + "/" + store.folder);
  // Stamp and ending join without a separator: Iphone65 at 14:05:09 with no fraction gives
  // 14_05_09Iphone65.png.
  engine().capture().Request(data + "/" + store.folder + "/" + stamp + store.ending, 1);
}

std::string ScreenShots_InGame::SafePrefix() const {
  std::string safe = PrefixName;
  for (char& c : safe) {
    // Tested byte by byte, so "a/b" becomes "a_b" and a letter of two UTF-8 bytes becomes two
    // underscores.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.';
    if (!plain) c = '_';
  }
  return safe;
}

void ScreenShots_InGame::OnFrame() {
  const Input& input = engine().input();
  if (input.GetKeyDown(Key::P)) TakeScreenshot(true);
  if (input.GetMouseButtonDown(2)) TakeScreenshot(false);
}

void ScreenShots_InGame::TakeScreenshot(bool DisableUI) {
  const Device& device = engine().device();
  const std::string data = device.PersistentDataPath().string();
  EnsureFolder(device, data + "/Screenshots");
  RunStep("HUD canvas", [&] { MainCanvas->SetEnabled(!DisableUI); });
  const std::string stamp = ScreenshotTimeStamp(std::chrono::system_clock::now());
  const std::string name = SafePrefix() + "_" + stamp + "_Pic.png";
  engine().capture().Request(device.IsHandheld() ? name : data + "/Screenshots/" + name, 1, std::string(kCounterKey));
  Preferences& store = engine().preferences();
  store.SetInt(kCounterKey, store.GetInt(kCounterKey) + 1);
  StartRoutine(Enablecanvas());
}

// Started after both kinds of capture, so the canvas ends up enabled whichever one was asked for.
Routine ScreenShots_InGame::Enablecanvas() {
  co_await Wait(1);
  MainCanvas->SetEnabled(true);
}

}  // namespace pq
