#pragma once
// Auto-aim: the nearest living target around the player, which the player faces while firing.
// The vicinity sensor offers candidates up to 10 m away; only those within 5 m are kept, and at
// most one stale entry leaves per frame.

#include <vector>

#include "platform/scene/component.h"

namespace pq {

class AutoTargetMan : public Component {
 public:
  static constexpr std::string_view kTypeName = "AutoTargetMan";
  using Base = Component;

  static constexpr float kAimRadius = 5;     // metres, inclusive: exactly 5 stays
  static constexpr float kFirstBest = 100;   // metres; nothing farther is ever chosen

  Ref<Node> Target;                 // the player's node, found by tag when unset
  std::vector<Ref<Node>> targets;   // accepted candidates, oldest first, no duplicates
  // Read by the player's facing. Held as the candidate's object: the node and its object are one.
  Ref<SceneObject> ActiveTarget;
  bool CopOnly = false;             // refuse people other than cops; things without an Npc still count
  // Room for a crowd from the start, so people walking into range do not grow the list mid-game.
  static constexpr size_t kTargetsReserved = 32;

  void OnCreate() override;
  void OnFrame() override;
  // Offered by the vicinity sensor every fixed step; refused when listed, dead or not wanted.
  void UploadTarget(Ref<Node> _Target);

  static void Reflect(TypeBuilder<AutoTargetMan>& t);

 private:
  // False ends this frame's work: an entry was gone and has been removed.
  bool PickNearest();
  void Validate();
  void PruneOne();
  bool IsAlive(const Node& candidate) const;
  float DistanceFromHere(const Node& candidate) const;
};

}  // namespace pq
