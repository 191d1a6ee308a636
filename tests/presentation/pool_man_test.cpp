#include <gtest/gtest.h>

#include "presentation/pool_man.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

using Type = Env_Particle::EnvParticleType;

class PoolTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"Dust", "Metal", "Glass", "Blood", "Explosion", "WaterSplash"}) {
      w.AddTemplate(std::string("Effects/") + name,
                    std::string(R"({"objects": [{"id": "e", "name": ")") + name +
                        R"(", "position": [0, 1, 0], "components": [{"type": "Env_Particle"}]}]})");
    }
    w.Load(R"({"objects": [{"id": "pool", "position": [0, -50, 0], "components": [{"type": "PoolMan",
      "DustPref": "@Effects/Dust", "MetalPref": "@Effects/Metal", "GlassPref": "@Effects/Glass",
      "BloodPref": "@Effects/Blood", "ExplosionPref": "@Effects/Explosion", "WaterSplashPref": "@Effects/WaterSplash"}]}]})");
    w.Step();
    pool = w.scene().FindAll<PoolMan>().at(0);
  }
  // Index of the one active element of an array, or -1.
  static int ActiveIndex(const PoolMan::Elements& elements) {
    int found = -1;
    for (size_t i = 0; i < elements.size(); ++i)
      if (elements[i]->activeSelf()) found = int(i);
    return found;
  }
  TestWorld w;
  PoolMan* pool = nullptr;
};

TEST_F(PoolTest, StartMakesTenSwitchedOffCopiesOfEachEffectUnderThePool) {
  EXPECT_EQ(pool->node().childCount(), 60u);
  for (Node* child : pool->node().children()) EXPECT_FALSE(child->object().activeSelf());
  struct Case {
    const PoolMan::Elements* elements;
    const char* name;
  };
  for (auto [elements, name] : {Case{&pool->SpawnedDust, "Dust"}, Case{&pool->SpawnedMetal, "Metal"},
                                Case{&pool->SpawnedGlass, "Glass"}, Case{&pool->SpawnedBlood, "Blood"},
                                Case{&pool->SpawnedExplosion, "Explosion"}, Case{&pool->SpawnedWaterSplash, "WaterSplash"}}) {
    ASSERT_EQ(elements->size(), 10u);
    for (const auto& e : *elements) {
      EXPECT_EQ(e->name(), name);
      EXPECT_EQ(e->node().parent(), &pool->node());
      EXPECT_EQ(e->node().position(), Vec3(0, -49, 0));  // the template's position, relative to the pool
    }
  }
}

TEST_F(PoolTest, RequestsUseTheHighestFreeElementOfTheirType) {
  pool->ShowParticle({1, 2, 3}, Type::Blood);
  EXPECT_EQ(ActiveIndex(pool->SpawnedBlood), 9);
  EXPECT_EQ(pool->SpawnedBlood[9]->node().position(), Vec3(1, 2, 3));
  pool->ShowParticle({0, 0, 0}, Type(7));  // an undefined type shows dust
  EXPECT_EQ(ActiveIndex(pool->SpawnedDust), 9);
  pool->GetParticle({4, 0, 4}, pool->SpawnedWaterSplash);  // the array given directly
  EXPECT_EQ(ActiveIndex(pool->SpawnedWaterSplash), 9);
  // With the default UsedTimestamp of 0 an element that is on counts as free: element 9 is reused.
  w.Step();
  pool->ShowParticle({5, 5, 5}, Type::Blood);
  EXPECT_EQ(ActiveIndex(pool->SpawnedBlood), 9);
  EXPECT_EQ(pool->SpawnedBlood[9]->node().position(), Vec3(5, 5, 5));
}

TEST_F(PoolTest, BusyElementsAreSkipped) {
  auto& glass = pool->SpawnedGlass;
  for (auto& e : glass) {
    e->SetActive(true);
    e->GetComponent<Env_Particle>()->UsedTimestamp = w.time().Now() + 10;
  }
  pool->ShowParticle({1, 1, 1}, Type::Glass);
  for (auto& e : glass) EXPECT_NE(e->node().position(), Vec3(1, 1, 1));  // nothing free: nothing shown

  glass[3]->SetActive(false);
  pool->ShowParticle({1, 1, 1}, Type::Glass);
  EXPECT_TRUE(glass[3]->activeSelf());
  EXPECT_EQ(glass[3]->node().position(), Vec3(1, 1, 1));
}

}  // namespace
}  // namespace pq::test
