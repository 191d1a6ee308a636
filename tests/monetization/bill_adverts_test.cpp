// The bill screens with the house ad network of the block scene: escaping through a rewarded
// advert, paying followed by an interstitial, the "NoAds" switch, and where a reward goes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/frontend/advert_painter.h"
#include "core/ui_manager.h"
#include "economy/cash_man.h"
#include "law/gameover_screens.h"
#include "platform/services/house_ads.h"
#include "platform/view/ui.h"
#include "population/npc.h"
#include "monetization/ads_admob.h"
#include "monetization/ads_manager.h"
#include "support/game_steps.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

int Balance(GameWorld& w) { return w.engine().preferences().GetInt("TotalCash"); }
HouseAdNetwork& Network(GameWorld& w) { return dynamic_cast<HouseAdNetwork&>(w.engine().ads()); }
int Said(GameWorld& w, const std::string& what) {
  const auto& log = Network(w).answerLog();
  return int(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.ends_with(" " + what); }));
}

GameoverScreen& DieAndOpenTheBill(GameWorld& w, bool caught) {
  return test::DieAndOpenTheBill(w, caught, [&] { w.Step(); });
}

TEST(BillAdverts, EscapingADeathWithThirtyBringsTheBalanceBackToThirty) {
  GameWorld w([](GameWorld& g) { g.engine().preferences().SetInt("TotalCash", 30); });
  GameoverScreen& bill = DieAndOpenTheBill(w, false);
  EXPECT_TRUE(bill.EscapeBtn->interactable);  // the rewarded advert loaded during the death
  w.Advance(1.6);
  EXPECT_EQ(Balance(w), -70);
  EXPECT_EQ(bill.Bill, 100);

  Click(*bill.EscapeBtn);
  EXPECT_EQ(w.hub().AdMan->_Which, Ads_Manager::RewardedType::EscapeHospital);
  EXPECT_EQ(w.player().failReason, Character::FailReason::Died);  // nothing until the reward
  w.Advance(AdService::kRewardSeconds + 0.2);
  EXPECT_EQ(w.player().failReason, Character::FailReason::None);
  w.Advance(1.6);  // the refund flies back
  EXPECT_EQ(Balance(w), 30);
  EXPECT_EQ(bill.Bill, 100);  // the refund's arrivals are not counted on the bill
  EXPECT_EQ(Said(w, "opening"), 1);  // no interstitial after an escape
}

// The rewarded advert behind ESCAPE speaks of the bill it pays; an interstitial after paying is
// one of the general ones, never a bill's.
TEST(BillAdverts, TheRewardedAdvertFitsTheBillItPays) {
  struct Case {
    bool caught;
    const char* creative;
    const char* says;
    const char* never;
  };
  for (auto [caught, creative, says, never] :
       {Case{false, "clean_bill", "Wasted?", "Busted"}, Case{true, "clean_record", "Busted?", "Wasted"}}) {
    SCOPED_TRACE(creative);
    GameWorld w;
    GameoverScreen& bill = DieAndOpenTheBill(w, caught);
    w.Advance(1.6);
    Click(*bill.EscapeBtn);
    for (int frame = 0; frame < 60 && !w.engine().ads().shown(); ++frame) w.Step();
    const ShownAdvert* shown = w.engine().ads().shown();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->format, AdFormat::Rewarded);
    EXPECT_EQ(shown->creative, creative);
    std::string problem;
    const app::Creative look = app::LoadCreative(PQ_ASSETS_DIR, shown->creative, &problem);
    EXPECT_EQ(problem, "");
    std::string text = look.title;
    for (const std::string& line : look.lines) text += " " + line;
    EXPECT_NE(text.find(says), std::string::npos) << text;
    EXPECT_EQ(text.find(never), std::string::npos) << text;
    w.Advance(AdService::kRewardSeconds + 2);

    DieAndOpenTheBill(w, caught);
    w.Advance(1.6);
    Click(*bill.PayBillBtn);
    for (int frame = 0; frame < 120 && !w.engine().ads().shown(); ++frame) w.Step();
    ASSERT_NE(w.engine().ads().shown(), nullptr);
    EXPECT_EQ(w.engine().ads().shown()->format, AdFormat::Interstitial);
    EXPECT_EQ(HouseAdNetwork::CreativeFor(w.engine().ads().shown()->creative), nullptr);
    EXPECT_NE(w.engine().ads().shown()->creative, "clean_bill");
    EXPECT_NE(w.engine().ads().shown()->creative, "clean_record");
  }
}

TEST(BillAdverts, EscapingAnArrestLeavesThePlayerInTheCell) {
  GameWorld w([](GameWorld& g) { g.engine().preferences().SetInt("TotalCash", 100); });
  GameoverScreen& bill = DieAndOpenTheBill(w, true);
  w.Advance(1.6);
  Click(*bill.EscapeBtn);
  EXPECT_EQ(w.hub().AdMan->_Which, Ads_Manager::RewardedType::EscapePolice);
  w.Advance(AdService::kRewardSeconds + 2);
  EXPECT_EQ(Balance(w), 100);
  EXPECT_EQ(w.player().failReason, Character::FailReason::None);
  EXPECT_NEAR(glm::distance(w.player().node().position(), w.Find("Cell").node().position()), 0, 0.05f);
}

TEST(BillAdverts, AnUnrelatedCashChangeNoLongerBlocksPaying) {
  GameWorld w([](GameWorld& g) { g.engine().preferences().SetInt("TotalCash", 200); });
  GameoverScreen& bill = DieAndOpenTheBill(w, false);
  w.Advance(0.3);
  w.hub().cashMan->SpawnCashUI(Vec3(0), 10);  // a deposit lands during the count-up
  w.hub().cashMan->SpawnDeductCashUI(Vec3(0), -10);
  for (int frame = 0; frame < 120 && bill.Bill < 100; ++frame) {
    EXPECT_FALSE(bill.PayBillBtn->interactable);
    w.Step();
  }
  w.Advance(0.5);
  EXPECT_EQ(bill.Bill, 100);
  EXPECT_TRUE(bill.PayBillBtn->interactable);
  EXPECT_EQ(Balance(w), 100);  // both changes still reached the balance
  Click(*bill.PayBillBtn);
  EXPECT_EQ(w.player().failReason, Character::FailReason::None);
}

TEST(BillAdverts, PayingSchedulesAnInterstitialOneSecondLaterUnlessNoAds) {
  for (int noAds : {0, 1}) {
    GameWorld w([&](GameWorld& g) { g.engine().preferences().SetInt("NoAds", noAds); });
    GameoverScreen& bill = DieAndOpenTheBill(w, false);
    EXPECT_TRUE(bill.EscapeBtn->interactable) << noAds;  // rewarded adverts are not switched off
    w.Advance(1.6);
    Click(*bill.PayBillBtn);
    w.Advance(0.9);
    EXPECT_EQ(w.engine().ads().shown(), nullptr) << noAds;
    w.Advance(0.2);
    const ShownAdvert* shown = w.engine().ads().shown();
    EXPECT_EQ(shown != nullptr, noAds == 0) << noAds;
    if (shown) {
      EXPECT_EQ(shown->format, AdFormat::Interstitial);
    }
  }
}

TEST(BillAdverts, TwoPaidBillsScheduleTwoInterstitials) {
  GameWorld w;
  for (int round = 1; round <= 2; ++round) {
    GameoverScreen& bill = DieAndOpenTheBill(w, round == 2);
    w.Advance(1.6);
    Click(*bill.PayBillBtn);
    w.Advance(1.2);
    EXPECT_EQ(Said(w, "opening"), round);
    w.Advance(3);  // watched and closed by the headless viewer; a fresh one has loaded
    EXPECT_EQ(w.engine().ads().shown(), nullptr);
  }
}

TEST(BillAdverts, ARewardForEscapePoliceRefundsTheArrestScreenOnly) {
  GameWorld w([](GameWorld& g) { g.engine().preferences().SetInt("TotalCash", 500); });
  GameoverScreen& arrest = DieAndOpenTheBill(w, true);
  w.Advance(1.6);
  Gameover_Hospital& hospital = Required(w.hub().uiManager->DeadUI->GetComponent<Gameover_Hospital>());
  hospital.Bill = 7;  // would show if the hospital screen were refunded
  Ads_Manager& ads = *w.hub().AdMan;
  ads.ShowRewarded(Ads_Manager::RewardedType::EscapeHospital);
  ads._Which = Ads_Manager::RewardedType::EscapePolice;  // asked again before the reward came
  w.Advance(AdService::kRewardSeconds + 2);
  EXPECT_EQ(Balance(w), 500);  // refunded once
  EXPECT_EQ(arrest.Bill, 100);
  EXPECT_EQ(hospital.Bill, 7);
  EXPECT_EQ(w.player().failReason, Character::FailReason::None);
  ads.RewardAdSuccess();  // a stray second reward for a closed bill
  w.Advance(1.6);
  EXPECT_EQ(Balance(w), 500);
}

TEST(BillAdverts, WithNoRewardedAdvertReadyOnlyPayingIsPossible) {
  for (bool managerOff : {false, true}) {
    GameWorld w([&](GameWorld& g) {
      if (managerOff) {
        g.hub().AdMan->object().SetActive(false);
      } else {
        Network(g).SetMode(AdsMode::Never);
      }
    });
    GameoverScreen& bill = DieAndOpenTheBill(w, false);
    EXPECT_FALSE(bill.EscapeBtn->interactable) << managerOff;
    EXPECT_EQ(bill.EscapeHint->text, GameoverScreen::kNoAdvertHint);  // the grey ESCAPE says why
    EXPECT_FALSE(w.hub().AdMan->CheckRewardedAvailable());
    w.Advance(1.6);
    Click(*bill.PayBillBtn);
    w.Advance(2);
    EXPECT_EQ(w.engine().ads().shown(), nullptr);
    EXPECT_EQ(w.player().failReason, Character::FailReason::None);
  }
}

TEST(BillAdverts, UnitIdentifiersFollowThePlatformAndTestMode) {
  struct Case {
    bool ios, testMode;
    std::string inter, rewarded, banner;
  };
  for (const Case& c : {Case{true, true, "house-test/ios/interstitial", "house-test/ios/rewarded", "house-test/ios/banner"},
                        Case{false, true, "house-test/android/interstitial", "house-test/android/rewarded",
                             "house-test/android/banner"},
                        Case{false, false, "Interstitial_Android", "Rewarded_Android", "Banner_Android"},
                        Case{true, false, "Interstitial_iOS", "Rewarded_iOS", "Banner_iOS"}}) {
    GameWorld w([&](GameWorld& g) {
      g.engine().device().SetIos(c.ios);
      g.hub().AdMan->AdmobAds->_testMode = c.testMode;
    });
    Ads_Admob& admob = *w.hub().AdMan->AdmobAds;
    admob.RequestBanner();
    EXPECT_EQ(admob._InterPart._adUnitId, c.inter);
    EXPECT_EQ(admob._RewardedPart._adUnitId, c.rewarded);
    EXPECT_EQ(admob._BannerPart._adUnitId, c.banner);
  }
}

TEST(BillAdverts, TheBannerShowsOnlyAfterABannerWasRequestedAndLoaded) {
  GameWorld w;
  Ads_Manager& ads = *w.hub().AdMan;
  w.Advance(1);
  ads.ShowBannerAd();  // nothing requested a banner yet
  EXPECT_EQ(w.engine().log().Count("ShowBanner"), 0);
  EXPECT_EQ(w.engine().ads().shownBanner(), 0u);

  ads.DestroyBannerAd();  // takes down nothing, and starts a banner loading
  EXPECT_FALSE(ads.AdmobAds->_BannerPart.IsAvailable);
  w.Advance(1);
  EXPECT_TRUE(ads.AdmobAds->_BannerPart.IsAvailable);
  ads.ShowBannerAd();
  EXPECT_EQ(w.engine().log().Count("ShowBanner"), 1);
  EXPECT_NE(w.engine().ads().shownBanner(), 0u);
  EXPECT_EQ(w.engine().ads().bannerPosition(), AdPosition::Bottom);

  ads.DestroyBannerAd();
  EXPECT_EQ(w.engine().ads().shownBanner(), 0u);

  w.engine().preferences().SetInt("NoAds", 1);
  w.Advance(1);
  ads.ShowBannerAd();
  EXPECT_EQ(w.engine().log().Count("ShowBanner"), 1);
  EXPECT_EQ(w.engine().ads().shownBanner(), 0u);
}

// The one advert call a scene may bind with a number: the amount is written in the binding and
// changes nothing; the advert shows when it is loaded, and the purpose of a reward stays as it was.
TEST(BillAdverts, AButtonBoundToShowRewardedAdWithAnAmountShowsTheLoadedAdvert) {
  TestWorld w;
  w.Load(R"({"objects": [
    {"id": "admob", "components": [{"type": "Ads_Admob", "_NetworkPart": {"Latency": 0.5, "FillRate": 1}}]},
    {"id": "ads", "components": [{"type": "Ads_Manager", "AdmobAds": "admob/Ads_Admob", "_Which": 1}]},
    {"id": "button", "components": [{"type": "UiButton", "onClick": [
        {"target": "ads/Ads_Manager", "method": "ShowRewardedAd", "argument": 100}]}]}
  ]})");
  UiButton& button = *w.scene().FindAll<UiButton>()[0];
  const Ads_Manager& ads = *w.scene().FindAll<Ads_Manager>()[0];
  w.Step();
  Click(button);  // nothing loaded yet: nothing shows
  w.Step();
  EXPECT_EQ(w.engine().ads().shown(), nullptr);
  w.Advance(1);
  Click(button);
  w.Step();  // the network answers the show at the start of the next frame
  ASSERT_NE(w.engine().ads().shown(), nullptr);
  EXPECT_EQ(w.engine().ads().shown()->format, AdFormat::Rewarded);
  EXPECT_EQ(ads._Which, Ads_Manager::RewardedType(1));
}

}  // namespace
}  // namespace pq::test
