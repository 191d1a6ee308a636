#pragma once
// The two bill screens shown after a respawn: the hospital bill and the arrest bill.

#include "platform/engine.h"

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

  // Once per game over, from the screen switching: a fresh bill of 0 that cannot be paid yet.
  void Activate();

  static void Reflect(TypeBuilder<GameoverScreen>& t);

 protected:
  GameoverScreen() = default;
};

class Gameover_Hospital : public GameoverScreen {
 public:
  static constexpr std::string_view kTypeName = "Gameover_Hospital";
  using Base = GameoverScreen;
};

class Gameover_Arrested : public GameoverScreen {
 public:
  static constexpr std::string_view kTypeName = "Gameover_Arrested";
  using Base = GameoverScreen;
};

}  // namespace pq
