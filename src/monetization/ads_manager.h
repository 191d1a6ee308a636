#pragma once
// The advert policy the rest of the game calls: when an interstitial may show, what an earned
// reward does, whether a rewarded advert is ready, the banner on and off. The preference "NoAds"
// at 1 stops interstitials and the banner, never rewarded adverts.

#include <array>

#include "platform/scene/component.h"

namespace pq {

class Ads_Admob;
class GameManager;

class Ads_Manager : public Component {
 public:
  static constexpr std::string_view kTypeName = "Ads_Manager";
  using Base = Component;
  static constexpr std::string_view kNoAdsKey = "NoAds";

  enum class RewardedType { EscapeHospital = 0, EscapePolice = 1 };
  friend constexpr auto EnumEntries(RewardedType) {
    return std::array{EnumEntry{"EscapeHospital", 0}, EnumEntry{"EscapePolice", 1}};
  }

  Ref<Ads_Admob> AdmobAds;
  RewardedType _Which = RewardedType::EscapeHospital;
  Ref<GameManager> gameManager;

  // Each call schedules its own attempt, WaitTime seconds of game time from now.
  void ShowInterAd(float WaitTime);
  void ShowRewarded(RewardedType Which);
  bool CheckRewardedAvailable() const;
  // The reward goes to the bill screen `_Which` names at the time it arrives.
  void RewardAdSuccess();
  void RewardAdFail() {}
  void ShowBannerAd();
  void DestroyBannerAd();
  void ShowRewardedAd(int Amount);

  static void Reflect(TypeBuilder<Ads_Manager>& t);

 private:
  bool NoAds() const;
  Routine ShowInterAdT(float WaitTime);
};

}  // namespace pq
