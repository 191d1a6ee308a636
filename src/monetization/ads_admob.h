#pragma once
// The wrapper around the advertising service: which unit each format asks for, the current advert
// of each format, and what the rewarded advert's notifications do.

#include <string>
#include <tuple>

#include "platform/scene/component.h"
#include "platform/services/ads.h"

namespace pq {

class Ads_Admob : public Component {
 public:
  static constexpr std::string_view kTypeName = "Ads_Admob";
  using Base = Component;

  struct InterPart {
    std::string _androidAdUnitId = "Interstitial_Android";
    std::string _iOsAdUnitId = "Interstitial_iOS";
    std::string _adUnitId;
    static constexpr auto Fields() {
      return std::tuple{RecordField{"_androidAdUnitId", &InterPart::_androidAdUnitId},
                        RecordField{"_iOsAdUnitId", &InterPart::_iOsAdUnitId},
                        RecordField{"_adUnitId", &InterPart::_adUnitId}};
    }
  };
  struct RewardedPart {
    std::string _androidAdUnitId = "Rewarded_Android";
    std::string _iOSAdUnitId = "Rewarded_iOS";
    std::string _adUnitId;
    static constexpr auto Fields() {
      return std::tuple{RecordField{"_androidAdUnitId", &RewardedPart::_androidAdUnitId},
                        RecordField{"_iOSAdUnitId", &RewardedPart::_iOSAdUnitId},
                        RecordField{"_adUnitId", &RewardedPart::_adUnitId}};
    }
  };
  struct BannerPart {
    std::string _androidAdUnitId = "Banner_Android";
    std::string _iOSAdUnitId = "Banner_iOS";
    std::string _adUnitId;
    AdPosition AdPos = AdPosition::Bottom;
    bool IsAvailable = false;
    static constexpr auto Fields() {
      return std::tuple{RecordField{"_androidAdUnitId", &BannerPart::_androidAdUnitId},
                        RecordField{"_iOSAdUnitId", &BannerPart::_iOSAdUnitId},
                        RecordField{"_adUnitId", &BannerPart::_adUnitId}, RecordField{"AdPos", &BannerPart::AdPos},
                        RecordField{"IsAvailable", &BannerPart::IsAvailable}};
    }
  };
  // How the house network behaves for this scene: real seconds a load takes, and the share of
  // loads that are filled.
  struct NetworkPart {
    float Latency = 0.5f;
    float FillRate = 1;
    static constexpr auto Fields() {
      return std::tuple{RecordField{"Latency", &NetworkPart::Latency}, RecordField{"FillRate", &NetworkPart::FillRate}};
    }
  };

  bool _testMode = true;
  InterPart _InterPart;
  RewardedPart _RewardedPart;
  BannerPart _BannerPart;
  NetworkPart _NetworkPart;

  // The current advert of each format in the service; 0 before its first request.
  AdId interstitial = 0;
  AdId rewardedAd = 0;
  AdId bannerView = 0;

  void OnStart() override { Init(); }
  void OnDestroy() override;

  void Init();
  void RequestInterstitial();
  void RequestRewarded();
  void RequestBanner();
  void ShowInter();
  void ShowRewarded();
  // The same, telling the network where it shows (a placement name: "EscapePolice").
  void ShowRewardedAt(std::string_view placement);
  void ShowBanner();
  // Takes the banner down: the current view and the one on screen, if another.
  void DestroyBanner();

  void HandleRewardedAdLoaded() {}
  void HandleRewardedAdFailedToLoad() {}
  void HandleRewardedAdOpening() {}
  void HandleRewardedAdFailedToShow();
  void HandleUserEarnedReward();
  void HandleRewardedAdClosed() {}
  void BannerHandleOnAdLoaded() { _BannerPart.IsAvailable = true; }
  void BannerHandleOnAdFailedToLoad() { _BannerPart.IsAvailable = false; }

  // The unit a request of `format` uses on this device.
  std::string ChooseUnitId(AdFormat format) const;

  static void Reflect(TypeBuilder<Ads_Admob>& t);

 private:
  AdService& ads() const;
  // A replaced advert is let go; one on screen finishes its show first.
  void Retire(AdId id);

  AdId bannerShown_ = 0;  // the banner view last put on screen
};

}  // namespace pq
