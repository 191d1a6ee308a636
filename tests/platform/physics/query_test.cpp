// Ray casts and sphere overlaps: masks, nearest hits, triggers, inactive objects.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/physics/physics_support.h"

namespace pq::test {
namespace {

// Three walls across the +x axis at 2, 4 and 6 m, on layer 0, layer 5 and the ignore-raycast layer.
struct Range {
  Range() {
    AddBox(w, "Third", Vec3(6, 0, 0), Vec3(0.2f, 2, 2)).SetLayer(kIgnoreRaycastLayer);
    AddBox(w, "Second", Vec3(4, 0, 0), Vec3(0.2f, 2, 2)).SetLayer(5);
    first = &AddBox(w, "First", Vec3(2, 0, 0), Vec3(0.2f, 2, 2));
  }
  std::string FirstHit(LayerMask mask, bool triggers = false) {
    RaycastHit hit;
    if (!w.engine().physics().Raycast(Vec3(0), Vec3(1, 0, 0), 100, hit, mask, triggers)) return "";
    return hit.object->name();
  }
  TestWorld w;
  SceneObject* first = nullptr;
};

TEST(QueryTest, RaycastsHonourLayerMasksAndTheNearestHitWins) {
  struct Case {
    LayerMask mask;
    const char* expected;
  };
  const Case cases[] = {
      {kDefaultLayers, "First"},
      {LayerBit(5), "Second"},
      {LayerBit(kIgnoreRaycastLayer), "Third"},
      {LayerBit(5) | LayerBit(kIgnoreRaycastLayer), "Second"},
      {kAllLayers, "First"},
      {LayerBit(7), ""},
  };
  Range r;
  for (const Case& c : cases) EXPECT_EQ(r.FirstHit(c.mask), c.expected) << std::hex << c.mask.bits();
}

TEST(QueryTest, RaycastReportsWhereAndWhatItHit) {
  TestWorld w;
  SceneObject& crate = AddBox(w, "Crate", Vec3(0, 0.5f, 3), Vec3(1));
  crate.AddComponent<PhysicsBody>().isKinematic = true;
  RaycastHit hit;
  ASSERT_TRUE(w.engine().physics().Raycast(Vec3(0, 0.5f, 0), Vec3(0, 0, 2), 10, hit));
  EXPECT_EQ(hit.object, &crate);
  EXPECT_EQ(hit.shape, crate.GetComponent<BoxShape>());
  EXPECT_EQ(hit.body, crate.GetComponent<PhysicsBody>());
  EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
  EXPECT_NEAR(hit.point.z, 2.5f, 1e-3f);
  EXPECT_NEAR(hit.normal.z, -1, 1e-3f);
  EXPECT_FALSE(w.engine().physics().Raycast(Vec3(0, 0.5f, 0), Vec3(0, 0, 1), 2.4f, hit));  // too short
  EXPECT_FALSE(w.engine().physics().Raycast(Vec3(0, 0.5f, 0), Vec3(0), 10, hit));          // no direction
}

TEST(QueryTest, RaycastAllListsEveryHitNearestFirst) {
  Range r;
  std::vector<RaycastHit> hits;
  ASSERT_EQ(r.w.engine().physics().RaycastAll(Vec3(0), Vec3(1, 0, 0), 100, hits, kAllLayers), 3);
  EXPECT_EQ(hits[0].object->name(), "First");
  EXPECT_EQ(hits[1].object->name(), "Second");
  EXPECT_EQ(hits[2].object->name(), "Third");
  EXPECT_LT(hits[0].distance, hits[1].distance);
}

TEST(QueryTest, TheScenesLayerSettingsChooseWhatTheDefaultSetLeavesOut) {
  Range r;
  r.first->SetActive(false);
  ASSERT_EQ(r.FirstHit(kDefaultLayers), "Second");
  SceneObject* settings = r.w.Load(R"({"objects": [{"id": "layers", "components": [
      {"type": "LayerSettings", "IgnoreRaycast": [5]}]}]})");
  EXPECT_EQ(r.FirstHit(kDefaultLayers), "Third");  // layer 5 is out, and the ignore-raycast layer is back in
  EXPECT_EQ(r.FirstHit(LayerBit(5)), "Second");    // a mask that names a layer still finds it
  r.w.scene().DestroyNow(*settings);
  EXPECT_EQ(r.FirstHit(kDefaultLayers), "Second");
}

TEST(QueryTest, TriggersAreLeftOutUnlessAsked) {
  Range r;
  SceneObject& zone = AddBox(r.w, "Zone", Vec3(1, 0, 0), Vec3(0.5f));
  zone.GetComponent<BoxShape>()->isTrigger = true;
  StepFixed(r.w);  // field changes reach the world at the next step
  EXPECT_EQ(r.FirstHit(kDefaultLayers), "First");
  EXPECT_EQ(r.FirstHit(kDefaultLayers, true), "Zone");
  std::vector<CollisionShape*> found;
  EXPECT_EQ(r.w.engine().physics().OverlapSphere(Vec3(1, 0, 0), 0.5f, found), 0);
  EXPECT_EQ(r.w.engine().physics().OverlapSphere(Vec3(1, 0, 0), 0.5f, found, kDefaultLayers, true), 1);
}

TEST(QueryTest, DeactivatedObjectsAreNeverHitAndComeBackWhenReactivated) {
  Range r;
  SceneObject& first = *r.first;
  first.SetActive(false);
  EXPECT_EQ(r.FirstHit(kDefaultLayers), "Second");
  std::vector<CollisionShape*> found;
  EXPECT_EQ(r.w.engine().physics().OverlapSphere(Vec3(2, 0, 0), 0.5f, found), 0);
  first.SetActive(true);
  EXPECT_EQ(r.FirstHit(kDefaultLayers), "First");
  first.GetComponent<BoxShape>()->SetEnabled(false);
  EXPECT_EQ(r.FirstHit(kDefaultLayers), "Second");
}

TEST(QueryTest, OverlapSphereFindsWhatItTouchesOnTheLayersAsked) {
  TestWorld w;
  AddBox(w, "Box", Vec3(1, 0, 0), Vec3(1)).SetLayer(3);
  AddSphere(w, "Ball", Vec3(-1.5f, 0, 0), 0.5f).AddComponent<PhysicsBody>().useGravity = false;
  CapsuleController& hero = AddCharacter(w, "Hero", Vec3(0, 0, 1.5f));
  AddBox(w, "Away", Vec3(0, 0, -3), Vec3(1));
  std::vector<CollisionShape*> found;
  auto names = [&] {
    std::vector<std::string> n;
    for (CollisionShape* s : found) n.push_back(s->object().name());
    std::sort(n.begin(), n.end());
    return n;
  };
  EXPECT_EQ(w.engine().physics().OverlapSphere(Vec3(0), 1.05f, found), 3);
  EXPECT_EQ(names(), (std::vector<std::string>{"Ball", "Box", "Hero"}));
  EXPECT_EQ(w.engine().physics().OverlapSphere(Vec3(0), 1.05f, found, ~LayerBit(3)), 2);
  EXPECT_EQ(names(), (std::vector<std::string>{"Ball", "Hero"}));
  EXPECT_EQ(w.engine().physics().OverlapSphere(Vec3(0), 0.4f, found), 0);
  EXPECT_TRUE(std::count(found.begin(), found.end(), &hero) == 0);
}

TEST(QueryTest, AnyBodyNearSeesBodiesByTheirBoxesAndNothingStatic) {
  TestWorld w;
  AddBox(w, "Wall", Vec3(3, 0, 0), Vec3(1, 1, 1));  // static: never counts
  SceneObject& car = AddBox(w, "Car", Vec3(0, 0, 9), Vec3(1, 1, 2));  // faces at z 8 and 10
  car.AddComponent<PhysicsBody>().isKinematic = true;
  const PhysicsWorld& physics = w.engine().physics();
  w.Advance(0.1);
  struct Case {
    float radius;
    bool near;
  };
  for (auto [radius, near] : {Case{10, true}, Case{8.1f, true}, Case{7.9f, false}, Case{3, false}}) {
    SCOPED_TRACE(radius);
    EXPECT_EQ(physics.AnyBodyNear(Vec3(0), radius), near);
  }
  car.SetActive(false);  // out of the world
  EXPECT_FALSE(physics.AnyBodyNear(Vec3(0), 10));
}

// A shape's new size reaches the world at the next step whichever way it came: its own field, its
// node's scale, an ancestor's scale, and for a character also when a Move came between the change
// and the step.
TEST(QueryTest, AShapesNewSizeReachesTheWorldAtTheNextStep) {
  enum class Change { Field, OwnScale, ParentScale, CharacterRadiusThenMove };
  for (const Change change : {Change::Field, Change::OwnScale, Change::ParentScale, Change::CharacterRadiusThenMove}) {
    SCOPED_TRACE(int(change));
    TestWorld w;
    SceneObject& holder = w.Create("Holder", Vec3(0));
    SceneObject& thing = w.Create("Thing", Vec3(0), &holder.node());
    CapsuleController* character = nullptr;
    if (change == Change::CharacterRadiusThenMove) {
      character = &thing.AddComponent<CapsuleController>();
      character->radius = 0.5f;
    } else {
      thing.AddComponent<BoxShape>().size = Vec3(1);
    }
    StepFixed(w, 2);  // steps that have seen it as it is
    const auto reach = [&] {  // how far out along +x the shape's surface is, seen by a ray from outside
      RaycastHit hit;
      if (!w.engine().physics().Raycast(Vec3(10, 0, 0), Vec3(-1, 0, 0), 20, hit)) return -1.0f;
      return 10 - hit.distance;
    };
    EXPECT_NEAR(reach(), 0.5f, 1e-3f);
    switch (change) {
      case Change::Field: thing.GetComponent<BoxShape>()->size = Vec3(3); break;
      case Change::OwnScale: thing.node().SetLocalScale(Vec3(3)); break;
      case Change::ParentScale: holder.node().SetLocalScale(Vec3(3)); break;
      case Change::CharacterRadiusThenMove:
        character->radius = 1.5f;
        character->Move(Vec3(0));
        break;
    }
    StepFixed(w);
    EXPECT_NEAR(reach(), 1.5f, 1e-3f);
    StepFixed(w);  // and it stays so, the step after
    EXPECT_NEAR(reach(), 1.5f, 1e-3f);
  }
}

}  // namespace
}  // namespace pq::test
