#include "combat/bullet.h"

#include "buildings/security_door.h"
#include "buildings/glass.h"
#include "core/character.h"
#include "core/game_manager.h"
#include "core/health.h"
#include "economy/atm.h"
#include "platform/physics.h"
#include "population/vehicle.h"
#include "presentation/pool_man.h"

namespace pq {

void Bullet::Reflect(TypeBuilder<Bullet>& t) {
  t.Field("Shooter", &Bullet::Shooter).Field("gameManager", &Bullet::gameManager).Field("Damage", &Bullet::Damage);
}

const TypeRegistration<Bullet> kBulletType;

namespace {
// The impact effect by what was hit, first match.
const PoolMan::Elements& ImpactEffect(const PoolMan& pool, const SceneObject& hit) {
  if (hit.GetComponentInParent<Character>()) return pool.SpawnedBlood;
  if (hit.GetComponentInParent<Vehicle>() || hit.GetComponentInParent<SecurityDoor>() || hit.GetComponentInParent<Atm>())
    return pool.SpawnedMetal;
  if (hit.GetComponentInParent<Glass>()) return pool.SpawnedGlass;
  return pool.SpawnedDust;
}
}  // namespace

void Bullet::OnCollisionBegin(const Contact& contact) {
  SceneObject& hit = Required(contact.other);
  // No check against the shooter: a bullet hurts every Health it meets.
  if (Health* health = hit.GetComponentInParent<Health>()) health->ChangeHealth(-float(Damage), Shooter);
  PoolMan& pool = *gameManager->poolMan;
  pool.GetParticle(node().position(), ImpactEffect(pool, hit));
  // Gone from the physics world at once, so no later step of this frame sees it hit again.
  object().SetActive(false);
  scene().Destroy(object());
}

}  // namespace pq
