/*
 * Decides whether an advert call goes ahead, then hands it to Ads_Admob; interstitial and rewarded
 * readiness is asked of the engine's advert service by id. ShowRewarded and RewardAdSuccess are
 * two halves of one flow, joined only by _Which. Interstitials wait in a routine before looking
 * for a loaded advert.
 */
#include "monetization/ads_manager.h"

#include "core/game_manager.h"
#include "core/ui_manager.h"
#include "law/gameover_screens.h"
#include "monetization/ads_admob.h"

namespace pq {

void Ads_Manager::Reflect(TypeBuilder<Ads_Manager>& t) {
  t.Field("AdmobAds", &Ads_Manager::AdmobAds)
      .Field("_Which", &Ads_Manager::_Which)
      .Field("gameManager", &Ads_Manager::gameManager)
      .Method("ShowBannerAd", &Ads_Manager::ShowBannerAd)
      .Method("DestroyBannerAd", &Ads_Manager::DestroyBannerAd)
      .Method("ShowRewardedAd", &Ads_Manager::ShowRewardedAd);
}

const TypeRegistration<Ads_Manager> kAdsManagerType;

bool Ads_Manager::NoAds() const { return engine().preferences().GetInt(kNoAdsKey) == 1; }

// Both conditions are read before the wait; ShowInterAdT does not read them again.
void Ads_Manager::ShowInterAd(float WaitTime) {
  if (!object().activeSelf() || NoAds()) return;
  StartRoutine(ShowInterAdT(WaitTime));
}

Routine Ads_Manager::ShowInterAdT(float WaitTime) {
  co_await Wait(WaitTime);
  Ads_Admob& admob = *AdmobAds;
  if (engine().ads().IsLoaded(admob.interstitial)) {
    admob.ShowInter();
  } else {
    // Nothing loaded: this attempt ends without a show and runs Init again, as OnStart does.
    admob.Init();
  }
}

void Ads_Manager::ShowRewarded(RewardedType Which) {
  _Which = Which;
  // The type's name is the placement: the advert then speaks of the bill it pays.
  AdmobAds->ShowRewardedAt(Which == RewardedType::EscapePolice ? "EscapePolice" : "EscapeHospital");
}

bool Ads_Manager::CheckRewardedAvailable() const {
  if (!object().activeSelf()) return false;
  return engine().ads().IsLoaded(AdmobAds->rewardedAd);
}

void Ads_Manager::RewardAdSuccess() {
  UiManager& ui = *gameManager->uiManager;
  if (_Which == RewardedType::EscapePolice) {
    Required(ui.ArrestedUI->GetComponent<Gameover_Arrested>()).Escape();
  } else {
    Required(ui.DeadUI->GetComponent<Gameover_Hospital>()).Escape();
  }
}

void Ads_Manager::ShowBannerAd() {
  if (!object().activeSelf() || NoAds() || !AdmobAds->_BannerPart.IsAvailable) return;
  engine().log().Info("ShowBanner");
  AdmobAds->ShowBanner();
}

void Ads_Manager::DestroyBannerAd() {
  if (!object().activeSelf()) return;
  Ads_Admob& admob = *AdmobAds;
  admob.DestroyBanner();
  // Cleared before the new request, so ShowBannerAd does nothing until BannerHandleOnAdLoaded sets
  // it again.
  admob._BannerPart.IsAvailable = false;
  admob.RequestBanner();
}

// Leaves _Which alone, so a reward goes to the screen last chosen, EscapeHospital by default.
void Ads_Manager::ShowRewardedAd(int /*Amount*/) {
  Ads_Admob& admob = *AdmobAds;
  if (engine().ads().IsLoaded(admob.rewardedAd)) admob.ShowRewarded();
}

}  // namespace pq
