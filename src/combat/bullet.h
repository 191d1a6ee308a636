#pragma once
// A fired bullet: damages the first thing it touches, leaves an impact effect and is gone.

#include "platform/scene/component.h"

namespace pq {

class GameManager;

class Bullet : public Component {
 public:
  static constexpr std::string_view kTypeName = "Bullet";
  using Base = Component;

  Ref<SceneObject> Shooter;  // handed to the damaged Health as the attacker
  Ref<GameManager> gameManager;
  int Damage = 20;

  void SetUp(Ref<SceneObject> _Shooter, Ref<GameManager> TheMan) {
    Shooter = _Shooter;
    gameManager = TheMan;
  }
  void OnCollisionBegin(const Contact& contact) override;

  static void Reflect(TypeBuilder<Bullet>& t);
};

}  // namespace pq
