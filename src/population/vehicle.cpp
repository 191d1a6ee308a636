/*
 * Drives a car round its path's waypoints, asks for a new placement once it is left behind out of
 * view, and handles damage, collisions and destruction. Health events subscribed to in Listen lead
 * to SetAttackTarget and DieAction. Steering spans two frames: LookAtTarget aims the helper at the
 * end of one, and the next reads its yaw as the heading. The box and footprint are caches keyed on
 * the node's pose version, which the placement rules read. IsDead stops driving and collisions and
 * keeps death from running twice.
 */
#include "population/vehicle.h"

#include <algorithm>

#include "core/character.h"
#include "core/game_manager.h"
#include "core/health.h"
#include "law/wanted_system.h"
#include "platform/physics.h"
#include "population/path_builder.h"
#include "population/path_man.h"
#include "presentation/pool_man.h"

namespace pq {

void Vehicle::Reflect(TypeBuilder<Vehicle>& t) {
  t.Field("type", &Vehicle::type)
      .Field("ThePath", &Vehicle::ThePath)
      .Field("X", &Vehicle::X)
      .Field("V", &Vehicle::V)
      .Field("Target", &Vehicle::Target)
      .Field("LookHelper", &Vehicle::LookHelper)
      .Field("WhichWaypoint", &Vehicle::WhichWaypoint)
      .Field("TheRot", &Vehicle::TheRot)
      .Field("MoveSpeed", &Vehicle::MoveSpeed)
      .Field("TheMan", &Vehicle::TheMan)
      .Field("CarModels", &Vehicle::CarModels)
      .Field("IsDead", &Vehicle::IsDead)
      .Field("AttackTarget", &Vehicle::AttackTarget);
}

const TypeRegistration<Vehicle> kVehicleType;

void Vehicle::OnCreate() { Listen(); }

void Vehicle::OnReuse() {
  // Another life, another pose: nothing remembered of the last one stands.
  boxPose_ = footprintPose_ = 0;
  Listen();
  StartAgain();
}

void Vehicle::Listen() {
  bodies_.clear();
  object().GetComponentsInChildren<Health>(bodies_, true);
  for (Health* body : bodies_) {
    // Removed before it is added, so that a car listening again does not handle one hit twice.
    body->damaged.Remove(this, &Vehicle::OnDamaged);
    body->damaged.Add(this, &Vehicle::OnDamaged);
  }
  if (Health* own = GetComponent<Health>()) {
    own->died.Remove(this, &Vehicle::OnDied);
    own->died.Add(this, &Vehicle::OnDied);
  }
}

void Vehicle::OnStart() {
  // Set before the early return, because OnFrame dereferences the hub even for a car without
  // models.
  TheMan = Ref<GameManager>(GameManager::Find(scene()));
  if (CarModels.empty()) return;
  CarModels[size_t(engine().random().Range(0, int(CarModels.size())))]->SetActive(true);
}

void Vehicle::OnFrame() {
  if (IsDead) return;
  GameManager& hub = *TheMan;
  // The distance comes first, so the visibility question is asked only of cars beyond 15 metres.
  if (glm::distance(node().position(), hub.TheP->node().position()) > kLeftBehind &&
      !hub.CheckIsVisible(Shown()))
    hub.pathMan->RelocateVehicle(Ref<Node>(&node()), false);
  if (!ThePath) return;
  X = 0;
  V = 0.3f;
  const PathBuilder& path = *ThePath;
  const int count = int(path.WaypointObjs.size());
  if (count == 0) return;
  // The path may be shorter than the one the index was counted on, so an index out of range starts
  // again at the first waypoint.
  if (WhichWaypoint < 0 || WhichWaypoint >= count) WhichWaypoint = 0;
  // Without a Target yet, the car heads for the current index instead of skipping it. On a path of
  // 4, reaching index 3 leads back to 0.
  if (Target && HorizontalDistance(node().position(), Target->position()) < kWaypointReach)
    WhichWaypoint = WhichWaypoint + 1 >= count ? 0 : WhichWaypoint + 1;
  Target = Ref<Node>(&path.WaypointObjs[size_t(WhichWaypoint)]->node());

  const Vec3 at = node().position();
  const Vec3 toward = Target->position() - at;
  const float step = MoveSpeed * time().deltaTime;
  const float left = glm::length(toward);
  // The heading follows the aim the LookHelper got last frame (which the step does not turn), and
  // both are set at once: the subtree is marked once.
  TheRot = Vec3(0, YawDegrees(LookHelper->node().rotation()), 0);
  // Capped at 1 so that a slow frame cannot turn past the aim: 0.02 seconds gives a tenth of the
  // remaining turn, 0.3 seconds would give 1.5.
  const Quat heading = Slerp(node().rotation(), EulerToQuat(TheRot), std::min(kTurnRate * time().deltaTime, 1.0f));
  // A waypoint within one step is landed on exactly, which also keeps a zero distance out of the
  // division. At speed 5 and 0.02 seconds the step is 0.1, so with 2 metres left the car covers a
  // twentieth of the way.
  node().SetPositionAndRotation(left <= step ? Target->position() : at + toward * (step / left), heading);
  LookAtTarget(Target, false);
}

const Vehicle::Box& Vehicle::box() const {
  const uint64_t pose = node().poseVersion();
  // Version 0 is also what an empty cache holds, so it never counts as a match and the box is
  // measured again.
  if (pose == 0 || pose != boxPose_) {
    const BoxShape* shape = GetComponent<BoxShape>();
    box_.shaped = shape != nullptr;
    if (shape) {
      const Vec3 scale = node().lossyScale();
      box_.size = shape->size * scale;
      box_.offset = shape->center * scale;
    }
    boxPose_ = pose;
  }
  return box_;
}

const Footprint& Vehicle::footprint() const {
  const uint64_t pose = node().poseVersion();
  if (pose == 0 || pose != footprintPose_) {
    // This goes through DimensionsOf back to box(), so it refreshes that cache as well.
    footprint_ = VehicleFootprint(this, node().position(), node().rotation());
    footprintPose_ = pose;
  }
  return footprint_;
}

const Renderer& Vehicle::Shown() {
  Renderer* shown = shown_.get();
  if (!shown || !shown->object().activeInHierarchy()) {
    shown = GetComponentInChildren<Renderer>();
    shown_ = Ref<Renderer>(shown);
  }
  return Required(shown);
}

void Vehicle::LookAtTarget(Ref<Node> Target, bool) {
  Node& look = LookHelper->node();
  const Vec3 goal = Target->position();
  look.LookAt(Vec3(goal.x, look.position().y, goal.z));
}

void Vehicle::OnCollisionBegin(const Contact& contact) {
  if (IsDead || !contact.other) return;
  // The part touched may sit below the character in the hierarchy, hence the search through its
  // parents.
  if (Character* person = contact.other->GetComponentInParent<Character>())
    person->VehicleHit(Ref<SceneObject>(&object()), node().forward());
}

void Vehicle::SetAttackTarget(Ref<SceneObject> attackTarget) {
  // Each call overwrites the last, a null attacker included, so the latest one decides whether
  // DieAction adds heat.
  AttackTarget = attackTarget;
  if (type == Type::Cop && attackTarget) TheMan->wantedSystem->PoliceTurnedOn(attackTarget);
}

void Vehicle::DieAction() {
  if (IsDead) return;
  // Marked dead and on its way out before anything else: whatever is missing below, the wreck goes,
  // and it never pays twice. Each later step stands alone.
  IsDead = true;
  // The steps below still use this component and its node, so Destroy must leave them alive until
  // this call returns.
  scene().Destroy(object());
  const Vec3 at = node().position();
  RunStep("heat for a police vehicle", [&] {
    if (type == Type::Cop && TheMan->IsThePlayer(AttackTarget)) TheMan->wantedSystem->AddLevel(1);
  });
  RunStep("dropped notes", [&] { TheMan->SpawnCash(at + Vec3(0, 2, 0), 10); });
  RunStep("explosion", [&] { TheMan->poolMan->ShowParticle(at, Env_Particle::EnvParticleType::Explosion); });
}

}  // namespace pq
