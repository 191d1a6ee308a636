/*
 * Keeps a list of nearby candidates and makes the one nearest the player the ActiveTarget.
 * Candidates enter through UploadTarget, which filters them. OnFrame then works in a fixed order:
 * it moves this node onto the player, since the later range checks measure from here, and after
 * that picks, validates and prunes.
 */
#include "combat/auto_target_man.h"

#include <algorithm>

#include "core/character.h"
#include "core/health.h"
#include "platform/engine.h"
#include "population/npc.h"

namespace pq {

void AutoTargetMan::Reflect(TypeBuilder<AutoTargetMan>& t) {
  t.Field("Target", &AutoTargetMan::Target)
      .Field("targets", &AutoTargetMan::targets)
      .Field("ActiveTarget", &AutoTargetMan::ActiveTarget)
      .Field("CopOnly", &AutoTargetMan::CopOnly);
}

const TypeRegistration<AutoTargetMan> kAutoTargetManType;

// A candidate without a Health cannot be hurt, so it counts as dead.
bool AutoTargetMan::IsAlive(const Node& candidate) const {
  const Health* health = candidate.object().GetComponent<Health>();
  return health && health->_Health > 0;
}

float AutoTargetMan::DistanceFromHere(const Node& candidate) const {
  return glm::distance(candidate.position(), node().position());
}

void AutoTargetMan::UploadTarget(Ref<Node> _Target) {
  const Node* candidate = _Target.get();
  if (!candidate) return;
  if (std::find(targets.begin(), targets.end(), _Target) != targets.end()) return;
  if (!IsAlive(*candidate)) return;
  // Under CopOnly an Npc without a Character is refused as well, because nothing tells its type.
  if (CopOnly && candidate->object().GetComponent<Npc>()) {
    const Character* person = candidate->object().GetComponent<Character>();
    if (!person || person->characterType != Character::CharacterType::Cop) return;
  }
  targets.push_back(_Target);
}

void AutoTargetMan::OnCreate() { targets.reserve(kTargetsReserved); }

void AutoTargetMan::OnFrame() {
  if (!Target) {
    // Without a player the next frame looks again.
    if (SceneObject* player = scene().FindWithTag("Player")) Target = Ref<Node>(&player->node());
    return;
  }
  node().SetPosition(Target->position());
  if (targets.empty()) return;
  if (!PickNearest()) return;
  Validate();
  PruneOne();
}

// Dead entries may win here; Validate clears them, so a dead nearest leaves no target this frame.
bool AutoTargetMan::PickNearest() {
  float best = kFirstBest;
  const Vec3 player = Target->position();
  for (size_t i = 0; i < targets.size(); ++i) {
    const Node* candidate = targets[i].get();
    if (!candidate) {
      // Erasing shifts the later entries down by one, so the scan stops here and starts afresh on
      // the next frame.
      targets.erase(targets.begin() + std::ptrdiff_t(i));
      return false;
    }
    const float d = glm::distance(candidate->position(), player);
    if (d < best) {
      ActiveTarget = Ref<SceneObject>(&candidate->object());
      best = d;
    }
  }
  return true;
}

// The target can be left over from an earlier frame, as a pick that finds nothing near enough does
// not clear it, so it is checked again here.
void AutoTargetMan::Validate() {
  const SceneObject* active = ActiveTarget.get();
  if (!active) return;
  if (!IsAlive(active->node()) || DistanceFromHere(active->node()) > kAimRadius) ActiveTarget.Reset();
}

void AutoTargetMan::PruneOne() {
  // Finds the oldest stale entry only: when three people leave the radius together, it takes three
  // calls to drop them all.
  const auto stale = std::find_if(targets.begin(), targets.end(), [this](const Ref<Node>& entry) {
    const Node* candidate = entry.get();
    return !candidate || !IsAlive(*candidate) || DistanceFromHere(*candidate) > kAimRadius;
  });
  if (stale != targets.end()) targets.erase(stale);
}

}  // namespace pq
