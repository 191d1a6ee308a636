#include "core/player_collision.h"

#include "buildings/building.h"
#include "economy/spend_cash.h"
#include "law/world.h"
#include "platform/engine.h"
#include "platform/physics.h"

namespace pq {

void Player_Collision::Reflect(TypeBuilder<Player_Collision>& t) { t.Field("ActiveWorld", &Player_Collision::ActiveWorld); }

const TypeRegistration<Player_Collision> kPlayerCollisionType;

void Player_Collision::OnControllerTouch(const ControllerTouch& touch) {
  const SceneObject& touched = Required(touch.object);
  // Independent steps: one touch can pay into a zone, restock a building and set the world.
  if (SpendCash* zone = touched.GetComponentInParent<SpendCash>()) zone->CanSpendCash();
  if (RefreshableBuilding* building = BuildingTouched(touched)) building->RefreshBuilding();
  if (World* world = touched.GetComponentInParent<World>()) {
    ActiveWorld = Ref<World>(world);
    Required(world->GetComponentInParent<WorldMan>()).SetActiveWorld(ActiveWorld);
  }
}

}  // namespace pq
