/*
 * Keeps an interstitial, a rewarded advert and a banner on request with the engine's ad service,
 * each held by its id, where 0 means none. Every show call ends by requesting a replacement, so
 * the next call has a fresh advert to try. The banner needs two ids, because the one on screen
 * stays up while its successor loads. Outcomes of a rewarded advert come back as notifications and
 * are passed to the Ads_Manager found above this component.
 */
#include "monetization/ads_admob.h"

#include "core/game_manager.h"
#include "monetization/ads_manager.h"

namespace pq {

void Ads_Admob::Reflect(TypeBuilder<Ads_Admob>& t) {
  t.Field("_testMode", &Ads_Admob::_testMode)
      .Field("_InterPart", &Ads_Admob::_InterPart)
      .Field("_RewardedPart", &Ads_Admob::_RewardedPart)
      .Field("_BannerPart", &Ads_Admob::_BannerPart)
      .Field("_NetworkPart", &Ads_Admob::_NetworkPart)
      .Method("Init", &Ads_Admob::Init)
      .Method("ShowInter", &Ads_Admob::ShowInter)
      .Method("ShowRewarded", &Ads_Admob::ShowRewarded)
      .Method("ShowBanner", &Ads_Admob::ShowBanner);
}

const TypeRegistration<Ads_Admob> kAdsAdmobType;

AdService& Ads_Admob::ads() const { return engine().ads(); }

// Test mode is checked first, so the configured ids are not used while it is on.
std::string Ads_Admob::ChooseUnitId(AdFormat format) const {
  const bool ios = engine().device().IsIos();
  if (_testMode) return std::string(TestUnitId(format, ios));
  switch (format) {
    case AdFormat::Interstitial: return ios ? _InterPart._iOsAdUnitId : _InterPart._androidAdUnitId;
    case AdFormat::Rewarded: return ios ? _RewardedPart._iOSAdUnitId : _RewardedPart._androidAdUnitId;
    case AdFormat::Banner: return ios ? _BannerPart._iOSAdUnitId : _BannerPart._androidAdUnitId;
  }
  return {};
}

void Ads_Admob::Init() {
  ads().Initialize();
  // Latency and fill rate are set before the first two requests, so that these already run under
  // them.
  ads().Configure({.latencySeconds = _NetworkPart.Latency, .fillRate = _NetworkPart.FillRate});
  RequestInterstitial();
  RequestRewarded();
}

// Leaves the caller's id as it was: each caller must overwrite or zero it, or the same id could be
// destroyed again.
void Ads_Admob::Retire(AdId id) {
  if (id != 0) ads().Destroy(id);
}

void Ads_Admob::RequestInterstitial() {
  _InterPart._adUnitId = ChooseUnitId(AdFormat::Interstitial);
  Retire(interstitial);
  interstitial = ads().Create(AdFormat::Interstitial, _InterPart._adUnitId);
  ads().Load(interstitial);
}

void Ads_Admob::RequestRewarded() {
  _RewardedPart._adUnitId = ChooseUnitId(AdFormat::Rewarded);
  Retire(rewardedAd);
  rewardedAd = ads().Create(AdFormat::Rewarded, _RewardedPart._adUnitId);
  // The handlers are attached before Load, so no result can arrive unheard. They belong to this
  // one advert, so each new advert needs them again.
  AdNotifications& n = *ads().notifications(rewardedAd);
  n.loaded.Add(this, &Ads_Admob::HandleRewardedAdLoaded);
  n.failedToLoad.Add(this, &Ads_Admob::HandleRewardedAdFailedToLoad);
  n.opening.Add(this, &Ads_Admob::HandleRewardedAdOpening);
  n.failedToShow.Add(this, &Ads_Admob::HandleRewardedAdFailedToShow);
  n.earnedReward.Add(this, &Ads_Admob::HandleUserEarnedReward);
  n.closed.Add(this, &Ads_Admob::HandleRewardedAdClosed);
  ads().Load(rewardedAd);
}

void Ads_Admob::RequestBanner() {
  _BannerPart._adUnitId = ChooseUnitId(AdFormat::Banner);
  // The view on screen stays there until the banner is taken down; a view that never showed goes.
  if (bannerView != bannerShown_) Retire(bannerView);
  bannerView = ads().Create(AdFormat::Banner, _BannerPart._adUnitId, _BannerPart.AdPos);
  AdNotifications& n = *ads().notifications(bannerView);
  n.loaded.Add(this, &Ads_Admob::BannerHandleOnAdLoaded);
  n.failedToLoad.Add(this, &Ads_Admob::BannerHandleOnAdFailedToLoad);
  ads().Load(bannerView);
}

void Ads_Admob::ShowInter() {
  if (ads().IsLoaded(interstitial)) ads().Show(interstitial);
  RequestInterstitial();
}

void Ads_Admob::ShowRewarded() { ShowRewardedAt({}); }

void Ads_Admob::ShowRewardedAt(std::string_view placement) {
  if (ads().IsLoaded(rewardedAd)) ads().Show(rewardedAd, placement);
  // Runs whether or not an advert was shown, so one that failed to load is replaced for the next
  // call.
  RequestRewarded();
}

// With no banner held, this only requests one. Say banner 5 is on screen and 6 is waiting: if 6
// comes up, 5 is destroyed, 6 becomes the shown one and 7 is requested. If 6 does not come up, 5
// stays and 6 is replaced by 7.
void Ads_Admob::ShowBanner() {
  if (bannerView != 0) {
    ads().Show(bannerView);
    // The service is asked what is really on screen, as the old banner may go only once the new
    // one has taken its place.
    if (ads().shownBanner() == bannerView) {
      if (bannerShown_ != bannerView) Retire(bannerShown_);
      bannerShown_ = bannerView;
    }
  }
  RequestBanner();
}

void Ads_Admob::DestroyBanner() {
  // Both ids can name the same banner, which must be destroyed only once.
  if (bannerShown_ != bannerView) Retire(bannerShown_);
  Retire(bannerView);
  bannerShown_ = 0;
  bannerView = 0;
}

void Ads_Admob::HandleRewardedAdFailedToShow() {
  if (Ads_Manager* manager = GetComponentInParent<Ads_Manager>()) manager->RewardAdFail();
}

void Ads_Admob::HandleUserEarnedReward() {
  // Earned only by watching to the end: an advert closed early never gets here.
  GameManager::RaiseLoopStep(scene(), LoopStep::AdvertWatched);
  // The loop step above is raised even when no manager is found; the reward itself needs one.
  if (Ads_Manager* manager = GetComponentInParent<Ads_Manager>()) manager->RewardAdSuccess();
}

void Ads_Admob::OnDestroy() {
  // The service outlives scenes: adverts of a scene that is gone are let go with it.
  DestroyBanner();
  Retire(interstitial);
  Retire(rewardedAd);
  interstitial = rewardedAd = 0;
}

}  // namespace pq
