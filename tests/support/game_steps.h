#pragma once
// Steps of play that tests of the money and the bill screens take the same way on the block: notes
// put straight onto the player's back, a death with or without a cop to blame, a tap on a button.
// Each runs its frames through `frame`, so a test that checks something after every frame (the
// money, say) goes on checking it through the step.

#include <gtest/gtest.h>

#include <functional>

#include "core/ui_manager.h"
#include "economy/cash_obj.h"
#include "economy/stacking.h"
#include "law/gameover_screens.h"
#include "platform/view/ui.h"
#include "population/npc.h"
#include "support/game_world.h"

namespace pq::test {

using FrameStep = std::function<void()>;

inline Stacking& PlayerStack(GameWorld& w) { return Required(w.player().object().GetComponentInChildren<Stacking>()); }

// `notes` new notes onto the player's back, one a frame, each made old enough to be taken at once.
inline void CarryNotes(GameWorld& w, int notes, const FrameStep& frame) {
  for (int i = 0; i < notes; ++i) {
    SceneObject& n = w.scene().Instantiate(w.hub().CashPref, {12, 0.2f, 0}, kIdentityRotation);
    frame();
    Required(n.GetComponent<CashObj>()).SpawnedTimestamp -= 1;
    ASSERT_TRUE(PlayerStack(w).AddStack(Ref<SceneObject>(&n)));
  }
}

// Kills the player (by a cop, so an arrest, when `caught`) and runs frames until its bill screen
// has just opened.
inline GameoverScreen& DieAndOpenTheBill(GameWorld& w, bool caught, const FrameStep& frame) {
  Ref<SceneObject> attacker;
  if (caught) {
    SceneObject& cop = w.scene().Instantiate(w.engine().resources().Load("Characters/Character"), {5, 0.05f, 5},
                                             kIdentityRotation);
    Required(cop.GetComponent<Character>()).characterType = Character::CharacterType::Cop;
    cop.AddComponent<Npc>();
    attacker = Ref<SceneObject>(&cop);
    frame();
  }
  w.playerHealth().ChangeHealth(-1000, attacker);
  while (w.player().IsDead) frame();
  frame();
  UiManager& ui = *w.hub().uiManager;
  GameoverScreen* screen = caught ? static_cast<GameoverScreen*>(ui.ArrestedUI->GetComponent<Gameover_Arrested>())
                                  : ui.DeadUI->GetComponent<Gameover_Hospital>();
  EXPECT_TRUE(Required(screen).object().activeSelf());
  return *screen;
}

// A press and a release over the button: a click.
inline void Click(UiButton& b) {
  b.Press();
  b.Release();
}

}  // namespace pq::test
