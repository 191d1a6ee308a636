#pragma once
// Buildings put into the block scene for a test: a floor slab the player can stand on (so real
// contacts reach the building) and a roof above it.

#include <string>

#include "buildings/building.h"
#include "buildings/npc_spawn.h"
#include "support/game_world.h"

namespace pq::test {

inline RefreshableBuilding& AddBuilding(GameWorld& w, const TypeInfo& kind, const std::string& name, Vec3 at,
                                        Node* parent = nullptr, bool floor = true) {
  SceneObject& b = w.Create(name, at, parent);
  auto& building = static_cast<RefreshableBuilding&>(b.AddComponent(kind));
  if (floor) {
    SceneObject& slab = w.Create(name + "Floor", at + Vec3(0, 0.05f, 0), &b.node());
    slab.AddComponent<BoxShape>().size = {4, 0.1f, 4};
  }
  SceneObject& roof = w.Create(name + "Roof", at + Vec3(0, 4, 0), &b.node());
  building.Roof = Ref<SceneObject>(&roof);
  return building;
}

template <class Kind>
Kind& AddBuilding(GameWorld& w, const std::string& name, Vec3 at, Node* parent = nullptr) {
  return static_cast<Kind&>(AddBuilding(w, TypeOf<Kind>(), name, at, parent));
}

inline NpcSpawn& AddSpawnPoint(GameWorld& w, RefreshableBuilding& b, Vec3 at, float yaw, Character::CharacterType type) {
  SceneObject& point = w.Create("SpawnPoint", at, &b.node());
  point.node().SetEulerAngles({0, yaw, 0});
  NpcSpawn& spawn = point.AddComponent<NpcSpawn>();
  spawn.Type = type;
  b.Npc_Spawns.push_back(Ref<NpcSpawn>(&spawn));
  return spawn;
}

// The player's feet on the building's slab; the next frame's gravity push touches it.
inline void StandOn(GameWorld& w, const RefreshableBuilding& b) {
  w.player().node().SetPosition(b.node().position() + Vec3(0, 0.15f, 0));
}
inline void StandAway(GameWorld& w) { w.player().node().SetPosition({0, 0.05f, 0}); }
inline int Refreshes(GameWorld& w) { return w.engine().log().Count("Refresh"); }

}  // namespace pq::test
