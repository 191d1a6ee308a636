/*
 * Places the holder's hands on a gun and fires it. Engage hands the grip nodes to the holder's IK
 * control; Shoot launches a bullet from the muzzle, tells it who fired, then plays the flash and
 * the sound.
 */
#include "combat/item.h"

#include "combat/bullet.h"
#include "combat/camera_shake.h"
#include "combat/ik_control.h"
#include "core/character.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/view/audio.h"
#include "platform/view/camera.h"
#include "platform/view/particles.h"

namespace pq {

void Item::Reflect(TypeBuilder<Item>& t) {
  t.Field("RH", &Item::RH)
      .Field("LH", &Item::LH)
      .Field("Muzzle", &Item::Muzzle)
      .Field("ShootTimestamp", &Item::ShootTimestamp)
      .Field("FireRate", &Item::FireRate)
      .Field("BulletPref", &Item::BulletPref)
      .Field("GunSound", &Item::GunSound);
}

const TypeRegistration<Item> kItemType;

void Item::Engage(Character& Holder) {
  // Also while the holder's subtree is still coming to life (a pooled person dressing again).
  IKControl& ik = Required(Holder.object().GetComponentInChildren<IKControl>(true));
  ik.RH = RH;
  ik.LH = LH;
}

void Item::Shoot() {
  const float now = time().Now();
  // The stamp must be passed, not just reached: with a rate of 0.3, a shot at 10.0 blocks further
  // ones through 10.3.
  if (!(ShootTimestamp < now)) return;
  ShootTimestamp = now + FireRate;

  const Node& muzzle = *Muzzle;
  // Pooled: a spent bullet of this template comes back instead of a new one being built.
  SceneObject& bullet = scene().InstantiatePooled(BulletPref, muzzle.position(), muzzle.rotation());
  Required(bullet.GetComponent<PhysicsBody>()).AddForce(muzzle.forward() * kShotForce, ForceMode::Force);

  // Looked up through the parents, so the gun must hang below its holder when it fires.
  const Character& holder = Required(GetComponentInParent<Character>());
  Bullet& shot = Required(bullet.GetComponent<Bullet>());
  shot.SetUp(Ref<SceneObject>(&holder.object()), holder.TheMan);

  if (ParticleEffect* flash = GetComponentInChildren<ParticleEffect>()) flash->Play();
  // A bullet that meets nothing is removed after 3 seconds.
  scene().Destroy(bullet, 3);

  if (!holder.IsPlayer()) {
    shot.Damage = kOthersDamage;
  } else if (Camera* camera = Camera::Main(scene())) {
    if (CameraShake* shake = camera->GetComponent<CameraShake>()) {
      // A short jitter of at most 3 cm; the shake disables itself once it runs out, so each shot
      // enables it again.
      shake->shakeDuration = 0.1f;
      shake->shakeAmount = 0.03f;
      shake->SetEnabled(true);
    }
  }
  GunSound->Play();
}

}  // namespace pq
