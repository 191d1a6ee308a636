/*
 * Requests effects from a PoolMan and reads back which copy was used, when a copy counts as busy,
 * and what happens when none is left. Two fixtures build a small world from JSON templates and one
 * pool object, then step a frame so that the pool has filled its arrays before a test reads them.
 * Effects in the first have nothing to play, so only the test itself makes them busy; those in the
 * second have durations, and the time in UsedTimestamp decides. Results are read from the pool's
 * public Spawned arrays: active flag, position and timestamp.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presentation/pool_man.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

using Type = Env_Particle::EnvParticleType;

class PoolTest : public testing::Test {
 protected:
  void SetUp() override {
    // Each word is both the template's path and its object's name, so a test can tell from a
    // copy's name which template it came from.
    for (const char* name : {"Dust", "Metal", "Glass", "Blood", "Explosion", "WaterSplash"}) {
      w.AddTemplate(std::string("Effects/") + name,
                    std::string(R"({"objects": [{"id": "e", "name": ")") + name +
                        R"(", "position": [0, 1, 0], "components": [{"type": "Env_Particle"}]}]})");
    }
    // The pool sits at y = -50 and each template at y = 1, so a copy placed relative to the pool
    // ends at -49, a height that neither has alone.
    w.Load(R"({"objects": [{"id": "pool", "position": [0, -50, 0], "components": [{"type": "PoolMan",
      "DustPref": "@Effects/Dust", "MetalPref": "@Effects/Metal", "GlassPref": "@Effects/Glass",
      "BloodPref": "@Effects/Blood", "ExplosionPref": "@Effects/Explosion", "WaterSplashPref": "@Effects/WaterSplash"}]}]})");
    w.Step();
    pool = w.scene().FindAll<PoolMan>().at(0);
  }
  // Index of the one active element of an array, or -1.
  static int ActiveIndex(const PoolMan::Elements& elements) {
    // With several active elements the highest index wins: 8 and 9 both active give 9. The result
    // therefore does not prove that the others are off.
    int found = -1;
    for (size_t i = 0; i < elements.size(); ++i)
      if (elements[i]->activeSelf()) found = int(i);
    return found;
  }
  TestWorld w;
  PoolMan* pool = nullptr;
};

TEST_F(PoolTest, StartMakesTenSwitchedOffCopiesOfEachEffectUnderThePool) {
  // Six effect types with ten copies each make 60 children.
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
  // The search runs down from the end of the array, so with all ten free it takes index 9.
  pool->ShowParticle({1, 2, 3}, Type::Blood);
  EXPECT_EQ(ActiveIndex(pool->SpawnedBlood), 9);
  EXPECT_EQ(pool->SpawnedBlood[9]->node().position(), Vec3(1, 2, 3));
  pool->ShowParticle({0, 0, 0}, Type(7));  // an undefined type shows dust
  EXPECT_EQ(ActiveIndex(pool->SpawnedDust), 9);
  pool->GetParticle({4, 0, 4}, pool->SpawnedWaterSplash);  // the array given directly
  EXPECT_EQ(ActiveIndex(pool->SpawnedWaterSplash), 9);
  // These effects have nothing to play, so they are busy for no time: a frame later element 9 is free
  // again and reused.
  w.Step();
  pool->ShowParticle({5, 5, 5}, Type::Blood);
  EXPECT_EQ(ActiveIndex(pool->SpawnedBlood), 9);
  // The position proves the reuse. Had element 8 been taken while 9 stayed active, ActiveIndex
  // would still have returned 9.
  EXPECT_EQ(pool->SpawnedBlood[9]->node().position(), Vec3(5, 5, 5));
}

TEST_F(PoolTest, BusyElementsAreSkipped) {
  auto& glass = pool->SpawnedGlass;
  for (auto& e : glass) {
    e->SetActive(true);
    // An element is skipped while it is active and its timestamp lies ahead, so the test sets both
    // for all ten.
    e->GetComponent<Env_Particle>()->UsedTimestamp = w.time().Now() + 10;
  }
  pool->ShowParticle({1, 1, 1}, Type::Glass);
  for (auto& e : glass) EXPECT_NE(e->node().position(), Vec3(1, 1, 1));  // nothing free: nothing shown

  // Switching an element off frees it even though its timestamp is still 10 s ahead. Index 3 makes
  // the search pass the busy elements 9 to 4 first.
  glass[3]->SetActive(false);
  pool->ShowParticle({1, 1, 1}, Type::Glass);
  EXPECT_TRUE(glass[3]->activeSelf());
  EXPECT_EQ(glass[3]->node().position(), Vec3(1, 1, 1));
}

// A pool whose effects really play: blood for 0.5 s, metal whose sparks outlive its 0.2 s, dust made
// without the pool's bookkeeping component, and no templates for the other types.
class PlayingPoolTest : public testing::Test {
 protected:
  void SetUp() override {
    // The busy time is the longer of duration and lifetime, not their sum: 0.5 s for blood (0.5
    // and 0.3), 0.6 s for metal (0.2 and 0.6).
    Effect("Blood", R"({"type": "Env_Particle"}, {"type": "ParticleEffect", "duration": 0.5, "lifetime": 0.3})");
    Effect("Metal", R"({"type": "Env_Particle"}, {"type": "ParticleEffect", "duration": 0.2, "lifetime": 0.6})");
    Effect("Dust", R"({"type": "ParticleEffect", "duration": 0.5, "lifetime": 0.5})");
    w.Load(R"({"objects": [{"id": "pool", "components": [{"type": "PoolMan", "DustPref": "@Effects/Dust",
      "MetalPref": "@Effects/Metal", "BloodPref": "@Effects/Blood"}]}]})");
    w.Step();
    pool = w.scene().FindAll<PoolMan>().at(0);
  }
  // The components string goes between the brackets of a JSON array as it is, so it must be a
  // comma-separated list of objects without brackets of its own.
  void Effect(const std::string& name, const std::string& components) {
    w.AddTemplate("Effects/" + name,
                  R"({"objects": [{"id": "e", "name": ")" + name + R"(", "components": [)" + components + "]}]}");
  }
  // Lists, in rising order, the active elements standing exactly at a point. Tests give each
  // request its own position, so the point identifies the request. Empty slots are passed over.
  static std::vector<int> Shown(const PoolMan::Elements& elements, const Vec3& at) {
    std::vector<int> found;
    for (size_t i = 0; i < elements.size(); ++i)
      if (elements[i] && elements[i]->activeSelf() && elements[i]->node().position() == at) found.push_back(int(i));
    return found;
  }
  TestWorld w;
  PoolMan* pool = nullptr;
};

TEST_F(PlayingPoolTest, AnElementPlayingItsEffectIsNotTakenForTheNextRequest) {
  const auto& blood = pool->SpawnedBlood;
  pool->ShowParticle({1, 0, 0}, Type::Blood);
  pool->ShowParticle({2, 0, 0}, Type::Blood);  // a second hit in the same frame
  EXPECT_EQ(Shown(blood, {1, 0, 0}), std::vector<int>{9});
  EXPECT_EQ(Shown(blood, {2, 0, 0}), std::vector<int>{8});
  EXPECT_FLOAT_EQ(blood[9]->GetComponent<Env_Particle>()->UsedTimestamp, w.time().Now() + 0.5f);

  // 0.45 s is still short of 0.5 s, so elements 9 and 8 are busy and the third request falls to 7.
  w.Advance(0.45);
  pool->ShowParticle({3, 0, 0}, Type::Blood);
  EXPECT_EQ(Shown(blood, {3, 0, 0}), std::vector<int>{7});
  EXPECT_EQ(Shown(blood, {1, 0, 0}), std::vector<int>{9});  // the first effect still plays where it began

  w.Advance(0.1);  // the first two are over
  // At 0.55 s elements 9 and 8 are free again, while 7, taken at 0.45 s, is busy until 0.95 s. The
  // highest free one is 9.
  pool->ShowParticle({4, 0, 0}, Type::Blood);
  EXPECT_EQ(Shown(blood, {4, 0, 0}), std::vector<int>{9});
}

TEST_F(PlayingPoolTest, TenEffectsAtOnceFillTheTypeAndAnEleventhShowsNothing) {
  for (int i = 0; i < 10; ++i) pool->ShowParticle({float(i), 5, 0}, Type::Blood);
  // Request i takes element 9 - i: the first gets 9, the last gets 0.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Shown(pool->SpawnedBlood, {float(i), 5, 0}), std::vector<int>{9 - i}) << i;
  pool->ShowParticle({0, 9, 9}, Type::Blood);
  EXPECT_TRUE(Shown(pool->SpawnedBlood, {0, 9, 9}).empty());
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Shown(pool->SpawnedBlood, {float(i), 5, 0}).size(), 1u) << "nothing erased";
}

TEST_F(PlayingPoolTest, SparksThatOutliveTheDurationKeepTheElementBusy) {
  pool->ShowParticle({1, 0, 0}, Type::Metal);
  EXPECT_FLOAT_EQ(pool->SpawnedMetal[9]->GetComponent<Env_Particle>()->UsedTimestamp, w.time().Now() + 0.6f);
  // 0.4 s is past the duration of 0.2 s but within the lifetime of 0.6 s, so element 9 must still
  // be passed over.
  w.Advance(0.4);
  pool->ShowParticle({2, 0, 0}, Type::Metal);
  EXPECT_EQ(Shown(pool->SpawnedMetal, {2, 0, 0}), std::vector<int>{8});
}

TEST_F(PlayingPoolTest, ElementsWithoutBookkeepingOrGoneAreHandledWithoutAFault) {
  auto& dust = pool->SpawnedDust;
  pool->ShowParticle({1, 0, 0}, Type::Dust);
  pool->ShowParticle({2, 0, 0}, Type::Dust);  // no busy record: the same element again
  EXPECT_EQ(Shown(dust, {2, 0, 0}), std::vector<int>{9});
  // The array keeps its slot for the destroyed element, so the search has to step over it and
  // reach 8.
  w.scene().DestroyNow(*dust[9]);
  pool->ShowParticle({3, 0, 0}, Type::Dust);
  EXPECT_EQ(Shown(dust, {3, 0, 0}), std::vector<int>{8});
  pool->ShowParticle({4, 0, 0}, Type::Glass);  // this pool has no glass template: nothing to show
  // The array has ten slots even without a template, so its size does not tell whether there is
  // anything to show.
  EXPECT_EQ(pool->SpawnedGlass.size(), 10u);
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
}

}  // namespace
}  // namespace pq::test
