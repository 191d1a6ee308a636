#pragma once
// What tests of guns and bullets take the same way: a character's gun, the bullets in flight, and a
// person of a given kind put down in the world.

#include <vector>

#include "combat/bullet.h"
#include "combat/item.h"
#include "population/npc.h"
#include "support/game_world.h"

namespace pq::test {

inline Item& GunOf(Character& c) { return Required(c.ActiveItem->GetComponent<Item>()); }
inline std::vector<Bullet*> Bullets(GameWorld& w) { return w.scene().FindAll<Bullet>(); }

// A roaming character (an `Npc`) of `type` at `at`.
inline SceneObject& Person(GameWorld& w, Character::CharacterType type, Vec3 at) {
  SceneObject& p = w.scene().Instantiate(w.engine().resources().Load("Characters/Character"), at, kIdentityRotation);
  Required(p.GetComponent<Character>()).characterType = type;
  p.AddComponent<Npc>();
  return p;
}

}  // namespace pq::test
