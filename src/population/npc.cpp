/*
 * Steers one person each frame, with an attack target taking precedence over the path. Attack() or
 * WalkPath() picks Target, turns the node and sets the inputs, which OnFrame() then copies to the
 * Character on the same object. PoliceRule() runs last, so a target it sets is acted on in the
 * next frame. TheMan must be set before the first tick.
 */
#include "population/npc.h"

#include <algorithm>

#include "combat/item.h"
#include "core/character.h"
#include "core/game_manager.h"
#include "core/health.h"
#include "law/wanted_system.h"
#include "population/path_builder.h"
#include "population/path_man.h"

namespace pq {

void Npc::Reflect(TypeBuilder<Npc>& t) {
  t.Field("ThePath", &Npc::ThePath)
      .Field("X", &Npc::X)
      .Field("V", &Npc::V)
      .Field("Target", &Npc::Target)
      .Field("WhichWaypoint", &Npc::WhichWaypoint)
      .Field("TheRot", &Npc::TheRot)
      .Field("IsReversePath", &Npc::IsReversePath)
      .Field("TheMan", &Npc::TheMan)
      .Field("IsNotRelocate", &Npc::IsNotRelocate)
      .Field("AttackTarget", &Npc::AttackTarget);
}

const TypeRegistration<Npc> kNpcType;

void Npc::OnCreate() {
  if (Health* health = GetComponent<Health>()) health->damaged.Add(this, &Npc::OnDamaged);
}

void Npc::OnFrame() {
  Character& self = Required(GetComponent<Character>());
  if (Required(GetComponent<Health>())._Health <= 0) return;
  GameManager& hub = *TheMan;
  const Vec3 player = hub.TheP->node().position();
  if (!IsNotRelocate && glm::distance(node().position(), player) > kLeftBehind)
    hub.pathMan->RelocateNPC(Ref<Node>(&node()), false);

  // Only something that can die can be attacked; anything else is no target at all.
  if (AttackTarget && !AttackTarget->GetComponent<Health>()) AttackTarget.Reset();
  if (AttackTarget) {
    // This return also skips PoliceRule(), so a cop whose target died gets a new one from it in
    // the next frame at the earliest.
    if (!Attack(self)) return;
  } else if (ThePath) {
    WalkPath(self);
  }
  self.X = X;
  self.V = V;
  if (self.characterType == Character::CharacterType::Cop) PoliceRule(self, hub);
}

bool Npc::Attack(Character& self) {
  // Health needs no null check here because OnFrame() has just dropped any target without one.
  if (AttackTarget->GetComponent<Health>()->_Health <= 0) {
    AttackTarget.Reset();
    return false;
  }
  Target = Ref<Node>(&AttackTarget->node());
  if (SceneObject* gun = self.ActiveItem.get()) {
    // Set every frame on whatever is in hand, so a newly switched item gets the rate too.
    Required(gun->GetComponent<Item>()).FireRate = kArmedFireRate;
    TurnTowards(self, Target->position());
    if (glm::distance(node().position(), Target->position()) < kShootRange) {
      V = 0;
      self.UseItem();
    } else {
      V = kRun;
    }
  } else {
    // The point is in the target's own axes, so it swings round as the target turns.
    TurnTowards(self, AttackTarget->node().TransformPoint(Vec3(kFollowSide, 0, 0)));
    X = kFollowSideways;
    V = kRun;
  }
  return true;
}

void Npc::WalkPath(Character& self) {
  X = 0;
  V = kWalk;
  const PathBuilder& path = *ThePath;
  const int count = int(path.WaypointObjs.size());
  if (count == 0) return;
  // The index may come from a scene file or from a longer path; out of range it starts over at 0.
  if (WhichWaypoint < 0 || WhichWaypoint >= count) WhichWaypoint = 0;
  Target = Ref<Node>(&path.WaypointObjs[size_t(WhichWaypoint)]->node());
  TurnTowards(self, Target->position());
  // Written as a negated "less than" so that a NaN distance also stops here and does not advance
  // the waypoint.
  if (!(glm::distance(node().position(), Target->position()) < kWaypointReach)) return;
  // The loop is closed both ways: with 4 waypoints, 3 is followed by 0, and in reverse 0 by 3.
  if (IsReversePath) {
    WhichWaypoint = WhichWaypoint - 1 < 0 ? count - 1 : WhichWaypoint - 1;
  } else {
    WhichWaypoint = WhichWaypoint + 1 >= count ? 0 : WhichWaypoint + 1;
  }
}

void Npc::PoliceRule(const Character& self, const GameManager& hub) {
  const Ref<SceneObject> player(&hub.TheP->object());
  if (hub.wantedSystem->WantedLevel > 0) {
    SetAttackTarget(player);
    return;
  }
  // Only the player is let go; a cop after someone else keeps that target.
  if (glm::distance(self.node().position(), player->node().position()) > kLetGo && AttackTarget &&
      hub.IsThePlayer(AttackTarget))
    SetAttackTarget({});
}

void Npc::LookAtTarget(Vec3 Target, bool) {
  Required(GetComponent<Character>()).LookHelper->LookAt(Target);
}

void Npc::TurnTowards(Character& self, Vec3 p) {
  LookAtTarget(p, false);
  // Only the yaw is taken from the look-at, so a higher or lower target does not tilt the body.
  TheRot = Vec3(0, YawDegrees(self.LookHelper->rotation()), 0);
  // A frame of 0.016 s covers 0.16 of the remaining turn; from 0.1 s up the cap stops it at the
  // goal instead of overshooting.
  const float k = std::min(kTurnRate * time().deltaTime, 1.0f);
  node().SetRotation(Slerp(node().rotation(), EulerToQuat(TheRot), k));
}

void Npc::SetAttackTarget(Ref<SceneObject> Which) {
  // Stored for everyone, so an empty Which clears the target; only a cop with a real one goes on
  // to report it.
  AttackTarget = Which;
  const Character* self = GetComponent<Character>();
  if (!self || self->characterType != Character::CharacterType::Cop || !Which) return;
  TheMan->wantedSystem->PoliceTurnedOn(Which);
}

}  // namespace pq
