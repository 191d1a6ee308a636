#pragma once
// The two bill screens shown after a respawn: the hospital bill and the arrest bill.

#include "platform/scene/component.h"
#include "monetization/ads_manager.h"

namespace pq {

class CashMan;
class GameManager;
class UiButton;
class UiText;

// What the hospital and arrest screens share.
class GameoverScreen : public Component {
 public:
  static constexpr std::string_view kTypeName = "GameoverScreen";
  using Base = Component;

  Ref<UiText> BillText;  // its node is where cash indicators fly to and from
  int Bill = 0;
  Ref<CashMan> cashMan;
  Ref<GameManager> manager;
  Ref<UiButton> PayBillBtn;
  Ref<UiButton> EscapeBtn;
  // Optional lines beside the buttons that say what each does and why PAY may still be grey.
  Ref<UiText> PayHint;
  Ref<UiText> EscapeHint;

  static constexpr std::string_view kCountingHint = "Counting the bill...";
  static constexpr std::string_view kPayableHint = "Pay and go on";
  static constexpr std::string_view kEscapeHint = "Watch an advert: the bill is on the house";
  static constexpr std::string_view kNoAdvertHint = "No advert ready: pay to go on";

  static constexpr int kBillSteps = 10;
  static constexpr int kBillStep = 10;
  static constexpr int kBill = kBillSteps * kBillStep;

  // Once per game over, from the screen switching: a fresh bill that counts up to 100 as ten
  // indicators of 10 fly from the balance into it. A bill still open from the last game over
  // starts again from 0 on its one subscription; what the old count-up still has in flight lands
  // on the balance only.
  void Activate();
  // Listens to the cash indicators' arrivals while the screen is open. Only the screen's own ten
  // count towards the bill: any other cash change still changes the balance, but must not leave
  // the bill short of 100 with the pay button off for good.
  void updateBill(int Amount);
  // The pay button: the money went during the count-up; this closes the bill.
  void PayBill();
  // When a rewarded advert has been watched: the 100 flies back to the balance.
  void Escape();

  static void Reflect(TypeBuilder<GameoverScreen>& t);

 protected:
  GameoverScreen() = default;
  // The escape button: a rewarded advert whose reward comes back as Escape.
  void AskForRewarded(Ads_Manager::RewardedType which);
  virtual void OnBillStep() {}
  virtual void OnPaid() {}

 private:
  void Close();
  void ShowBill();
  void ShowHints();

  int billBatch_ = -1;  // the cash batch of this game over's count-up
  bool open_ = false;   // between Activate and the bill's close: a reward refunds only an open bill
};

class Gameover_Hospital : public GameoverScreen {
 public:
  static constexpr std::string_view kTypeName = "Gameover_Hospital";
  using Base = GameoverScreen;

  void EscapeRewarded();

  static void Reflect(TypeBuilder<Gameover_Hospital>& t);
};

// The arrest bill also keeps the wanted level at 0 while it counts, and paying lets the player
// out of the cell.
class Gameover_Arrested : public GameoverScreen {
 public:
  static constexpr std::string_view kTypeName = "Gameover_Arrested";
  using Base = GameoverScreen;

  void EscapeRewardedAd();

  static void Reflect(TypeBuilder<Gameover_Arrested>& t);

 protected:
  void OnBillStep() override;
  void OnPaid() override;
};

}  // namespace pq
