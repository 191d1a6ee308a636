#pragma once
// Developer tools that save the screen as PNG files under the persistent data path: store
// pictures sorted by store size, and captures during play with the P key (without the HUD) or the
// middle mouse button (with it).

#include <array>
#include <chrono>
#include <string>

#include "platform/scene/component.h"

namespace pq {

class Canvas;

// The local time of day as hh_mm_ss, then a point and seven digits of the second's fraction
// unless it is zero: 14_05_09.1234567. `ticks` are tenths of a microsecond into the second.
std::string ScreenshotTimeStamp(int hours, int minutes, int seconds, int64_t ticks);
std::string ScreenshotTimeStamp(std::chrono::system_clock::time_point when);

class Screenshot : public Component {
 public:
  static constexpr std::string_view kTypeName = "Screenshot";
  using Base = Component;

  enum class ScreenType : int32_t { Default16By9 = 0, Iphone55_1242X2208 = 1, Iphone65_1242X2688 = 2, Ipad3rd_2048X2732 = 3 };
  friend constexpr auto EnumEntries(ScreenType) {
    return std::array{EnumEntry{"Default16By9", 0}, EnumEntry{"Iphone55_1242X2208", 1},
                      EnumEntry{"Iphone65_1242X2688", 2}, EnumEntry{"Ipad3rd_2048X2732", 3}};
  }

  ScreenType TheScreenT = ScreenType::Default16By9;

  // The picture has the screen's own resolution, whatever the size in the type's name.
  void TakeScreenshot();

  static void Reflect(TypeBuilder<Screenshot>& t);
};

class ScreenShots_InGame : public Component {
 public:
  static constexpr std::string_view kTypeName = "ScreenShots_InGame";
  using Base = Component;
  static constexpr std::string_view kCounterKey = "Screenshot";

  std::string PrefixName = "Pebblequay";
  Ref<Canvas> MainCanvas;

  void OnFrame() override;
  // The canvas change comes before the frame is drawn, so a capture without the HUD shows none.
  void TakeScreenshot(bool DisableUI);

  // PrefixName as it goes into a file name: anything but letters, digits, '-', '_' and '.'
  // becomes '_', so scene data cannot lead the file out of the screenshot folder.
  std::string SafePrefix() const;

  static void Reflect(TypeBuilder<ScreenShots_InGame>& t);

 private:
  Routine Enablecanvas();
};

}  // namespace pq
