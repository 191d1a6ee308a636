#pragma once
// A traffic or police vehicle: its record, driving its loop, recycling out of view, running people
// over, its reaction to attackers and its destruction.

#include <vector>

#include "platform/scene/component.h"
#include "platform/view/renderer.h"
#include "population/placement_rules.h"

namespace pq {

class GameManager;
class Health;
class PathBuilder;

class Vehicle : public Component {
 public:
  static constexpr std::string_view kTypeName = "Vehicle";
  using Base = Component;

  enum class Type : int32_t { Normal = 0, Cop = 1 };
  friend constexpr auto EnumEntries(Type) { return std::array{EnumEntry{"Normal", 0}, EnumEntry{"Cop", 1}}; }

  Type type = Type::Normal;
  Ref<PathBuilder> ThePath;
  float X = 0;
  float V = 0;
  Ref<Node> Target;
  Ref<SceneObject> LookHelper;
  int WhichWaypoint = 0;
  Vec3 TheRot{0};
  float MoveSpeed = 5;
  Ref<GameManager> TheMan;
  std::vector<Ref<SceneObject>> CarModels;
  bool IsDead = false;
  Ref<SceneObject> AttackTarget;
  // Game time of the population manager's last placement of this actor; run-time state only.
  double placedAt = -1e9;

  static constexpr float kLeftBehind = 15;    // metres: out of view and this far away, it is placed again
  static constexpr float kWaypointReach = 1;  // metres, horizontally
  static constexpr float kTurnRate = 5;       // of the remaining turn per second

  // Turns on whoever hurts it or any part of it, and dies with its own body.
  void OnCreate() override;
  // A car taken back from the pool: listens to its bodies again and draws its model at the next
  // start point, as a new car would.
  void OnReuse() override;
  // Finds the hub and switches on one body model at random.
  void OnStart() override;
  void OnFrame() override;
  // Once per new contact: a person touched is run over (the player too).
  void OnCollisionBegin(const Contact& contact) override;
  // Aims the LookHelper level, at Target's x and z and its own height; the flag is unused.
  void LookAtTarget(Ref<Node> Target, bool);
  void OnDamaged(float, Ref<SceneObject> attacker) { SetAttackTarget(attacker); }
  void OnDied(Ref<SceneObject>) { DieAction(); }
  // A police vehicle first given the player while nobody is wanted raises the wanted level to 1.
  void SetAttackTarget(Ref<SceneObject> attackTarget);
  // Explodes once: heat for a police vehicle after the player, ten notes, the blast, gone.
  void DieAction();

  // The box that stands for the whole car in world metres (its size and the offset of its centre
  // from the node) and the footprint it has where it stands: placements ask for them of every
  // vehicle again and again within a frame, so both are kept while the car's pose (its scale with
  // it) stays as it was.
  struct Box {
    bool shaped = false;  // false: no box shape on its own object
    Vec3 size{0};
    Vec3 offset{0};
  };
  const Box& box() const;
  const Footprint& footprint() const;

  static void Reflect(TypeBuilder<Vehicle>& t);

 private:
  // The renderer whose view decides the recycling: the first live one in the subtree, which is
  // the body model switched on at start. Looked for again only once it is gone or switched off.
  const Renderer& Shown();

  // Subscribes to its bodies' damage and its own death; the entries of a last life, if any, first
  // go (they are this component's, at the same address).
  void Listen();

  // Poses these were found at; 0 is no pose (a node's first change counts from 1).
  mutable Box box_;
  mutable uint64_t boxPose_ = 0;
  mutable Footprint footprint_;
  mutable uint64_t footprintPose_ = 0;

  Ref<Renderer> shown_;
  std::vector<Health*> bodies_;  // kept between lives, so that listening again allocates nothing
};

}  // namespace pq
