#pragma once
// Screen switching: which of the HUD, the game-over banner and the two bill screens shows, derived
// every frame from the player's dead flag and fail reason. It keeps no state of its own.

#include "platform/scene/component.h"

namespace pq {

class CashMan;
class GameManager;
class UiText;

class UiManager : public Component {
 public:
  static constexpr std::string_view kTypeName = "UiManager";
  using Base = Component;

  Ref<CashMan> cashMan;
  Ref<SceneObject> InGameUI;  // while hidden the player's input is held at zero
  Ref<SceneObject> GameOverUI;
  Ref<GameManager> gameManager;
  Ref<SceneObject> DeadUI;      // the hospital bill screen
  Ref<SceneObject> ArrestedUI;  // the arrest bill screen
  Ref<UiText> DeadReasonText;   // the banner

  void OnStart() override;
  void OnFrame() override;

  static void Reflect(TypeBuilder<UiManager>& t);

 private:
  void ShowBanner();
  void ShowBill(SceneObject& shown, SceneObject& hidden);
};

}  // namespace pq
