#pragma once
// Adverts: the service the game asks for interstitial, rewarded and banner formats, and the
// notifications each advert raises. Whatever thread a network answers on, notifications reach the
// game only inside Deliver, which the engine calls on the main thread once a frame.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/scene/event.h"
#include "platform/scene/type_builder.h"

namespace pq {

enum class AdFormat { Interstitial = 0, Rewarded = 1, Banner = 2 };

// Where a banner sits on the screen.
enum class AdPosition { Top = 0, Bottom = 1, TopLeft = 2, TopRight = 3, BottomLeft = 4, BottomRight = 5, Center = 6 };
constexpr auto EnumEntries(AdPosition) {
  return std::array{EnumEntry{"Top", 0},        EnumEntry{"Bottom", 1},      EnumEntry{"TopLeft", 2},
                    EnumEntry{"TopRight", 3},   EnumEntry{"BottomLeft", 4},  EnumEntry{"BottomRight", 5},
                    EnumEntry{"Center", 6}};
}

// The network's published test units, one per format and platform: requests made with them are
// served like any other, and mark a build that must not earn from its adverts.
constexpr std::string_view TestUnitId(AdFormat format, bool ios) {
  constexpr std::string_view android[] = {"house-test/android/interstitial", "house-test/android/rewarded",
                                          "house-test/android/banner"};
  constexpr std::string_view apple[] = {"house-test/ios/interstitial", "house-test/ios/rewarded", "house-test/ios/banner"};
  return (ios ? apple : android)[int(format)];
}

// 0 is no advert.
using AdId = uint32_t;

// Each advert's own notifications. A banner raises only loaded and failedToLoad.
struct AdNotifications {
  Notification<> loaded;
  Notification<> failedToLoad;
  Notification<> opening;
  Notification<> failedToShow;
  Notification<> earnedReward;
  Notification<> closed;
};

// What the network is told by the scene; a command-line mode may override the fill.
struct AdNetworkSettings {
  float latencySeconds = 0.5f;  // real seconds from a load request to its answer
  float fillRate = 1;           // share of load requests that are filled, 0..1
};

// The full-screen advert the player is looking at, for the front end that draws it.
struct ShownAdvert {
  AdId id = 0;
  AdFormat format = AdFormat::Interstitial;
  std::string creative;   // name of a creative under assets/ads/
  double seconds = 0;     // real seconds it has been on screen
  bool closable = false;  // its close button is there
  double rewardIn = 0;    // rewarded: real seconds left until the reward; 0 once earned
};

class AdService {
 public:
  virtual ~AdService() = default;

  // Interstitials must be closed by hand after this long; a rewarded advert pays after its
  // countdown, and closing it earlier forfeits the reward.
  static constexpr double kCloseAfterSeconds = 2;
  static constexpr double kRewardSeconds = 5;

  virtual void Initialize() = 0;
  virtual void Configure(const AdNetworkSettings& settings) = 0;
  virtual AdId Create(AdFormat format, const std::string& unitId, AdPosition position = AdPosition::Bottom) = 0;
  // Loading takes time; the answer is the loaded or failedToLoad notification.
  virtual void Load(AdId id) = 0;
  virtual bool IsLoaded(AdId id) const = 0;
  // `placement` says where in the game the advert shows ("EscapeHospital", say), so a network
  // can pick a creative that fits that moment; empty for none in particular.
  virtual void Show(AdId id, std::string_view placement = {}) = 0;
  virtual void Destroy(AdId id) = 0;
  // Null for an advert that does not exist (destroyed, or never made).
  virtual AdNotifications* notifications(AdId id) = 0;

  // The player closes the full-screen advert (its close button, or a headless viewer).
  virtual void CloseShown() = 0;
  // The full-screen advert on screen, if any.
  virtual const ShownAdvert* shown() const = 0;
  // The banner on screen, if any (0 when none), and where it sits.
  virtual AdId shownBanner() const = 0;
  virtual AdPosition bannerPosition() const = 0;

  // Main thread, once a frame, with the real seconds since startup: the network's answers become
  // notifications here and nowhere else.
  virtual void Deliver(double realNow) = 0;
  // While a full-screen advert covers the game, game time stands still.
  bool HoldsTheScreen() const { return shown() != nullptr; }
};

}  // namespace pq
