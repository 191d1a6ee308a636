// Particle bursts: restarts, flight under gravity, expiry and the seeded directions.

#include <gtest/gtest.h>

#include "platform/view/particles.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

ParticleEffect& MakeEffect(TestWorld& w, const Vec3& position) {
  SceneObject& o = w.Create("Blood", position);
  return o.AddComponent<ParticleEffect>();
}

TEST(ParticleEffect, SwitchingOnStartsTheBurstOverAtTheNode) {
  TestWorld w;
  ParticleEffect& fx = MakeEffect(w, {1, 2, 3});
  EXPECT_EQ(fx.playCount(), 1) << "playOnEnable";
  EXPECT_TRUE(fx.isPlaying());
  ASSERT_EQ(fx.particles().size(), 20u);
  for (const Particle& p : fx.particles()) {
    EXPECT_EQ(p.position, Vec3(1, 2, 3));
    EXPECT_NEAR(glm::length(p.velocity), 3, 1e-4f) << "startSpeed";
    EXPECT_EQ(p.size, 0.1f);
  }
  w.Step(10);
  EXPECT_NE(fx.particles()[0].position, Vec3(1, 2, 3));

  // Pooled effects are moved and switched on again.
  fx.object().SetActive(false);
  EXPECT_FALSE(fx.isPlaying());
  EXPECT_TRUE(fx.particles().empty());
  fx.node().SetPosition({-5, 0, 0});
  fx.object().SetActive(true);
  EXPECT_EQ(fx.playCount(), 2);
  ASSERT_EQ(fx.particles().size(), 20u);
  for (const Particle& p : fx.particles()) {
    EXPECT_EQ(p.position, Vec3(-5, 0, 0));
    EXPECT_EQ(p.age, 0);
  }

  // Play while playing starts over too.
  w.Step(5);
  fx.Play();
  EXPECT_EQ(fx.playCount(), 3);
  EXPECT_EQ(fx.particles()[0].age, 0);

  // Only when asked, if playOnEnable is off; never while inactive.
  fx.playOnEnable = false;
  fx.object().SetActive(false);
  fx.Play();
  fx.object().SetActive(true);
  EXPECT_EQ(fx.playCount(), 3);
  EXPECT_FALSE(fx.isPlaying());
}

TEST(ParticleEffect, ParticlesFallAndExpire) {
  TestWorld w;
  ParticleEffect& fx = MakeEffect(w, {0, 10, 0});
  fx.startSpeed = 0;
  fx.lifetime = 0.5f;
  fx.duration = 1;
  fx.Play();
  w.Step(12);  // 0.2 s
  const float t = 12 * TestWorld::kFrame;
  ASSERT_EQ(fx.particles().size(), 20u);
  for (const Particle& p : fx.particles()) {
    EXPECT_NEAR(p.velocity.y, -9.81f * t, 1e-4f);
    EXPECT_NEAR(p.position.y, 10 - 0.5f * 9.81f * t * t, 0.03f);  // stepped, so a little further
    EXPECT_NEAR(p.age, t, 1e-5f);
  }
  w.Advance(0.31);  // past the lifetime
  EXPECT_TRUE(fx.particles().empty());
  EXPECT_TRUE(fx.isPlaying()) << "the duration is not over yet";
  w.Advance(0.5);
  EXPECT_FALSE(fx.isPlaying());

  // Half gravity falls half as fast; zero floats.
  fx.gravity = 0.5f;
  fx.Play();
  w.Step(6);
  EXPECT_NEAR(fx.particles()[0].velocity.y, -9.81f * 0.5f * 6 * TestWorld::kFrame, 1e-4f);
  fx.gravity = 0;
  fx.Play();
  w.Step(6);
  EXPECT_EQ(fx.particles()[0].position, Vec3(0, 10, 0));
}

TEST(ParticleEffect, DirectionsStayInsideTheSpreadAndRepeatWithTheSeed) {
  TestWorld w;
  ParticleEffect& fx = MakeEffect(w, {0, 0, 0});
  fx.node().SetEulerAngles({90, 0, 0});  // up now points along +z
  fx.burstCount = 200;
  struct Case {
    float spread;
    float minAlongUp;  // lowest cosine to the node's up a direction may have
  };
  for (const Case c : {Case{0, 0.9999f}, Case{90, std::cos(glm::radians(45.0f)) - 1e-4f}, Case{180, -1e-4f}}) {
    fx.spread = c.spread;
    fx.Play();
    float lowest = 1;
    for (const Particle& p : fx.particles()) lowest = std::min(lowest, glm::dot(glm::normalize(p.velocity), fx.node().up()));
    EXPECT_GE(lowest, c.minAlongUp) << c.spread;
    if (c.spread > 0) {
      EXPECT_LT(lowest, c.minAlongUp + 0.2f) << "fills the cone, spread " << c.spread;
    }
  }
  fx.spread = 360;
  fx.Play();
  int below = 0;
  for (const Particle& p : fx.particles()) below += glm::dot(p.velocity, fx.node().up()) < 0;
  EXPECT_GT(below, 50) << "a full sphere goes both ways";

  // The directions come from the engine's seeded sequence: the same seed gives the same burst.
  auto burst = [](uint64_t seed) {
    TestWorld world(seed);
    std::vector<Vec3> velocities;
    for (const Particle& p : MakeEffect(world, {0, 0, 0}).particles()) velocities.push_back(p.velocity);
    return velocities;
  };
  EXPECT_EQ(burst(7), burst(7));
  EXPECT_NE(burst(7), burst(8));
}

}  // namespace
}  // namespace pq::test
