#include "combat/bullet.h"

#include "combat/impact_surface.h"
#include "core/game_manager.h"
#include "core/health.h"
#include "platform/physics.h"
#include "presentation/pool_man.h"

namespace pq {

void Bullet::Reflect(TypeBuilder<Bullet>& t) {
  t.Field("Shooter", &Bullet::Shooter).Field("gameManager", &Bullet::gameManager).Field("Damage", &Bullet::Damage);
}

const TypeRegistration<Bullet> kBulletType;

void Bullet::OnCollisionBegin(const Contact& contact) {
  SceneObject& hit = Required(contact.other);
  // No check against the shooter: a bullet hurts every Health it meets.
  if (Health* health = hit.GetComponentInParent<Health>()) health->ChangeHealth(-float(Damage), Shooter);
  gameManager->poolMan->ShowParticle(node().position(), ImpactSurface::EffectOf(hit));
  // Gone from the physics world at once, so no later step of this frame sees it hit again.
  object().SetActive(false);
  scene().Destroy(object());
}

}  // namespace pq
