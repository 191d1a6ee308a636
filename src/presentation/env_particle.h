#pragma once
// Carried by every effect template, and so by every element of the particle pool.

#include "platform/scene/component.h"

namespace pq {

class Env_Particle : public Component {
 public:
  static constexpr std::string_view kTypeName = "Env_Particle";
  using Base = Component;

  enum class EnvParticleType : int32_t { Dust = 0, Metal = 1, Glass = 2, Blood = 3, Explosion = 4, WaterSplash = 5 };
  friend constexpr auto EnumEntries(EnvParticleType) {
    return std::array{EnumEntry{"Dust", 0},      EnumEntry{"Metal", 1},     EnumEntry{"Glass", 2},
                      EnumEntry{"Blood", 3},     EnumEntry{"Explosion", 4}, EnumEntry{"WaterSplash", 5}};
  }

  // Game time before which a switched-on pool element counts as busy: the pool sets it, each time it
  // shows the element, to when the element's effect will have played out.
  float UsedTimestamp = 0;

  static void Reflect(TypeBuilder<Env_Particle>& t);
};

}  // namespace pq
