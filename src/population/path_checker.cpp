/*
 * Follows the player and sorts what its trigger touches into waypoints, notes, targets and deposit
 * machines, in that order. A waypoint goes into a vehicle or pedestrian list, and only its first
 * entry there recomputes its path's centre, which PathMan compares with the player's position when
 * choosing a path. Everything else is acted on again at every contact, so nothing is remembered
 * about it. OnStart must have found the manager before any frame or contact, because the player is
 * reached through it.
 */
#include "population/path_checker.h"

#include <algorithm>

#include "combat/auto_target_man.h"
#include "core/character.h"
#include "core/game_manager.h"
#include "core/health.h"
#include "economy/atm.h"
#include "economy/cash_obj.h"
#include "economy/stacking.h"
#include "platform/physics.h"
#include "population/path_builder.h"

namespace pq {

void PathChecker::Reflect(TypeBuilder<PathChecker>& t) {
  t.Field("TheMan", &PathChecker::TheMan)
      .Field("AvailablePos", &PathChecker::AvailablePos)
      .Field("AvailablePosNpc", &PathChecker::AvailablePosNpc)
      .Field("TargetMan", &PathChecker::TargetMan);
}

const TypeRegistration<PathChecker> kPathCheckerType;

void PathChecker::OnStart() {
  TheMan = Ref<GameManager>(GameManager::Find(scene()));
}

void PathChecker::OnFrame() { node().SetPosition(TheMan->TheP->node().position()); }

void PathChecker::OnTriggerStay(CollisionShape& other) {
  SceneObject& o = other.object();
  if (const PathBuilder* path = o.GetComponentInParent<PathBuilder>()) {
    const Ref<Node> point(&o.node());
    if (path->WhichType == PathBuilder::Type::vehicles) {
      VehAvailablePosUpdate(point);
    } else {
      NpcAvailablePosUpdate(point);
    }
    return;
  }
  if (OfferNote(o) || OfferTarget(o)) return;
  OfferDeposit(o);
}

// Each Offer returns whether its kind was found, whether or not it then acted.
bool PathChecker::OfferNote(const SceneObject& other) {
  CashObj* note = other.GetComponentInParent<CashObj>();
  if (!note) return false;
  if (HorizontalDistance(note->node().position(), node().position()) < kPickUpRadius) {
    // With no stack yet, the note stays where it is and is offered again at the next contact.
    if (Stacking* stack = PlayerStack()) stack->AddStack(Ref<SceneObject>(&note->object()));
  }
  return true;
}

bool PathChecker::OfferTarget(const SceneObject& other) {
  Health* health = other.GetComponentInParent<Health>();
  if (!health) return false;
  Node& target = health->node();
  // The sensor sits on the player, so without the node comparison the player's own Health would
  // pass the distance test and be uploaded as a target.
  if (&target != &TheMan->TheP->node() && glm::distance(target.position(), node().position()) < kTargetRadius)
    TargetMan->UploadTarget(Ref<Node>(&target));
  return true;
}

bool PathChecker::OfferDeposit(const SceneObject& other) {
  Atm* atm = other.GetComponentInParent<Atm>();
  if (!atm) return false;
  if (HorizontalDistance(atm->node().position(), node().position()) < kDepositRadius) {
    SceneObject& slot = atm->CollectPos->object();
    if (Stacking* stack = PlayerStack())
      stack->RemoveStack(Ref<SceneObject>(&slot), Stacking::SpendMoney::Save, {});
  }
  return true;
}

// The stack holder is spawned under the player at its start; before that there is none.
Stacking* PathChecker::PlayerStack() const { return TheMan->TheP->object().GetComponentInChildren<Stacking>(); }

void PathChecker::LogWaypoint(std::vector<Ref<Node>>& list, const Ref<Node>& Which) {
  // Looked up before the pruning below, which may drop Which itself: logged at 24 m and now at 26
  // m, it is erased and the call ends, and the next contact logs it as new.
  const bool known = std::find(list.begin(), list.end(), Which) != list.end();
  const Vec3 here = node().position();
  // Gone waypoints leave too: they can never come back into the trigger.
  std::erase_if(list, [&](const Ref<Node>& p) { return !p || glm::distance(p->position(), here) > kForgetRadius; });
  if (known) return;
  list.push_back(Which);
  RecalculateCenter(Which);
}

void PathChecker::RecalculateCenter(Ref<Node> Which) {
  PathBuilder& path = Required(Which->object().GetComponentInParent<PathBuilder>());
  const Vec3 at = Which->position();
  std::vector<Ref<SceneObject>> stretch;
  // Measured from the new waypoint, not the player. With waypoints every 20 m on a straight path,
  // those up to 40 m either side count, five in all.
  for (const Ref<SceneObject>& point : path.WaypointObjs)
    if (point && glm::distance(point->node().position(), at) < kStretchRadius) stretch.push_back(point);
  // A stray child that is not on the path's list has no stretch to stand for.
  if (stretch.empty()) return;
  path.TheCenter = PathBuilder::FindCenterOfTransforms(stretch);
}

}  // namespace pq
