/*
 * Picks what is on screen each frame from the state of the player. IsDead is tested first and
 * brings up the banner, which ends the frame's work; otherwise failReason chooses between a bill
 * screen and the normal HUD. ShowBanner also switches both bill screens off, so the next bill
 * starts from a hidden screen.
 */
#include "core/ui_manager.h"

#include "core/character.h"
#include "core/game_manager.h"
#include "economy/cash_man.h"
#include "law/gameover_screens.h"
#include "platform/view/ui.h"

namespace pq {

void UiManager::Reflect(TypeBuilder<UiManager>& t) {
  t.Field("cashMan", &UiManager::cashMan)
      .Field("InGameUI", &UiManager::InGameUI)
      .Field("GameOverUI", &UiManager::GameOverUI)
      .Field("gameManager", &UiManager::gameManager)
      .Field("DeadUI", &UiManager::DeadUI)
      .Field("ArrestedUI", &UiManager::ArrestedUI)
      .Field("DeadReasonText", &UiManager::DeadReasonText);
}

const TypeRegistration<UiManager> kUiManagerType;

void UiManager::OnStart() {
  // Hidden from the start, so the first ShowBill finds its screen inactive and calls Activate.
  DeadUI->SetActive(false);
  ArrestedUI->SetActive(false);
}

void UiManager::OnFrame() {
  const Character& player = *gameManager->TheP;
  if (player.IsDead) {
    ShowBanner();
    return;
  }
  switch (player.failReason) {
    case Character::FailReason::Died:
      ShowBill(*DeadUI, *ArrestedUI);
      break;
    case Character::FailReason::Arrested:
      ShowBill(*ArrestedUI, *DeadUI);
      break;
    case Character::FailReason::None:
      InGameUI->SetActive(true);
      GameOverUI->SetActive(false);
      break;
  }
  // Reached after the bill cases too, so the balance display accompanies a bill; the banner's
  // early return skips it.
  cashMan->Holder->SetActive(true);
}

void UiManager::ShowBanner() {
  const Character& player = *gameManager->TheP;
  if (player.failReason == Character::FailReason::Died) DeadReasonText->text = "WASTED";
  if (player.failReason == Character::FailReason::Arrested) DeadReasonText->text = "BUSTED";
  InGameUI->SetActive(false);
  GameOverUI->SetActive(true);
  DeadUI->SetActive(false);
  ArrestedUI->SetActive(false);
  cashMan->Holder->SetActive(false);
}

void UiManager::ShowBill(SceneObject& shown, SceneObject& hidden) {
  // The dead phase hides both screens, so this runs once per game over: the first frame after
  // the respawn.
  if (!shown.activeSelf()) Required(shown.GetComponent<GameoverScreen>()).Activate();
  // Must follow the test above, which reads the flag this line sets.
  shown.SetActive(true);
  hidden.SetActive(false);
  InGameUI->SetActive(false);
  GameOverUI->SetActive(true);
}

}  // namespace pq
