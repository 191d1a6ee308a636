#pragma once
// The player's vicinity sensor: a trigger that follows the player and hands what it overlaps to
// whoever acts on it. Waypoints move their path's centre to the stretch near the player, notes go
// to the carried stack, damageable things to the auto-targeting, machines take a deposit.

#include <vector>

#include "platform/scene/component.h"

namespace pq {

class AutoTargetMan;
class GameManager;
class Stacking;

class PathChecker : public Component {
 public:
  static constexpr std::string_view kTypeName = "PathChecker";
  using Base = Component;

  // Metres, compared strictly. Pick-ups and deposits ignore height; the rest is straight-line.
  static constexpr float kPickUpRadius = 2;
  static constexpr float kDepositRadius = 2;
  static constexpr float kTargetRadius = 10;
  static constexpr float kForgetRadius = 25;   // a logged waypoint this far behind is new again
  static constexpr float kStretchRadius = 50;  // waypoints around a new one that make the centre

  Ref<GameManager> TheMan;
  std::vector<Ref<Node>> AvailablePos;     // waypoints of vehicle paths seen and not left behind
  std::vector<Ref<Node>> AvailablePosNpc;  // the same for pedestrian paths
  Ref<AutoTargetMan> TargetMan;            // designer-set

  void OnStart() override;
  // Keeps the trigger around the player.
  void OnFrame() override;
  // Once per fixed step for each overlapping shape: the first kind of thing found on it decides,
  // even when its distance test then fails.
  void OnTriggerStay(CollisionShape& other) override;

  void VehAvailablePosUpdate(Ref<Node> Which) { LogWaypoint(AvailablePos, Which); }
  void NpcAvailablePosUpdate(Ref<Node> Which) { LogWaypoint(AvailablePosNpc, Which); }
  // Moves the centre of Which's path to the box of its waypoints within 50 m of Which.
  void RecalculateCenter(Ref<Node> Which);

  static void Reflect(TypeBuilder<PathChecker>& t);

 private:
  void LogWaypoint(std::vector<Ref<Node>>& list, const Ref<Node>& Which);
  bool OfferNote(const SceneObject& other);
  bool OfferTarget(const SceneObject& other);
  bool OfferDeposit(const SceneObject& other);
  Stacking* PlayerStack() const;
};

}  // namespace pq
