#pragma once
// A held gun: its grip points, its muzzle and its fire rate.

#include "platform/scene/component.h"

namespace pq {

class AudioSource;
class Character;

class Item : public Component {
 public:
  static constexpr std::string_view kTypeName = "Item";
  using Base = Component;
  // The push a bullet gets, applied over one physics step; its speed follows from its mass.
  static constexpr float kShotForce = 2000;
  // Bullets of anyone but the player take this much.
  static constexpr int kOthersDamage = 5;

  Ref<Node> RH;
  Ref<Node> LH;
  Ref<Node> Muzzle;
  float ShootTimestamp = 0;  // game time after which the next shot is allowed
  float FireRate = 0.3f;     // seconds between shots
  TemplateRef BulletPref;
  Ref<AudioSource> GunSound;

  // Puts the holder's hands on the grip points.
  void Engage(Character& Holder);
  // Fires if the fire interval allows.
  void Shoot();

  static void Reflect(TypeBuilder<Item>& t);
};

}  // namespace pq
