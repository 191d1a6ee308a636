// What a frame gathers for drawing: culling, shadow-only casters, parts, transparency order,
// characters and particles.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/view/animator.h"
#include "platform/view/particles.h"
#include "platform/view/render/gl/draw_list.h"
#include "platform/view/renderer.h"
#include "support/test_world.h"

namespace pq::gl {
namespace {

class DrawListTest : public testing::Test {
 protected:
  DrawListTest() {
    SceneObject& cam = world_.Create("cam", {0, 10, -10});
    cam.node().SetEulerAngles({45, 0, 0});  // looking forward and down at the origin
    camera_ = &cam.AddComponent<Camera>();
  }
  Renderer& Add(const char* name, Vec3 at, MeshKind mesh = MeshKind::Box, std::vector<Material> materials = {}) {
    Renderer& r = world_.Create(name, at).AddComponent<Renderer>();
    r.mesh = mesh;
    std::vector<MaterialRef> list;
    for (const Material& m : materials) list.push_back(std::make_shared<Material>(m));
    r.SetMaterials(std::move(list));
    return r;
  }
  DrawList& Gather() {
    world_.Step();
    list_.Clear();
    list_.Gather(world_.scene(), *camera_, FitShadowView(*camera_, sun_, 40, 1024));
    return list_;
  }
  size_t InstancesOf(MeshId mesh, bool inView) {
    size_t n = 0;
    for (const Batch* b : list_.OpaqueBatches())
      if (b->key.mesh == mesh && b->key.inView == inView) n += b->instances.size();
    return n;
  }

  test::TestWorld world_;
  Camera* camera_ = nullptr;
  // Low behind the camera: shadows fall forward, into the view.
  Vec3 sun_ = glm::normalize(Vec3(0, 0.6f, -0.8f));
  DrawList list_;
};

TEST_F(DrawListTest, TheFocusIsWhereTheViewMeetsTheGround) {
  const Vec3 f = CameraFocus(*camera_);
  EXPECT_NEAR(f.x, 0, 1e-4f);
  EXPECT_NEAR(f.y, 0, 1e-4f);
  EXPECT_NEAR(f.z, 0, 1e-3f);
}

TEST_F(DrawListTest, TheSkyIsInViewOnlyWhenSomeOfTheViewLooksUp) {
  // The view's top edge lies half the vertical field of view above where the camera looks.
  struct Case {
    float pitch;  // degrees down
    bool sky;
  };
  const float halfFov = camera_->fieldOfView / 2;
  for (const Case c : {Case{45, false}, Case{halfFov + 1, false}, Case{halfFov - 1, true}, Case{0, true},
                       Case{-30, true}, Case{90, false}}) {
    SCOPED_TRACE(testing::Message() << "pitch " << c.pitch);
    camera_->node().SetEulerAngles({c.pitch, 0, 0});
    EXPECT_EQ(SeesAboveTheHorizon(*camera_), c.sky);
  }
}

TEST_F(DrawListTest, OutOfViewObjectsAreDroppedUnlessTheirShadowFallsIntoView) {
  struct Case {
    const char* name;
    Vec3 at;
    float height;
    bool castShadows;
    bool kept;
  };
  // The camera at z = -10 sees the ground from about z = -7 on; a 12 m tower casts 16 m forward.
  const Case cases[] = {
      {"tower just behind", {0, 0, -15}, 12, true, true},
      {"tower far behind", {0, 0, -40}, 12, true, false},
      {"low box just behind", {0, 0, -15}, 1, true, false},
      {"tower behind, casting nothing", {0, 0, -15}, 12, false, false},
      {"road just behind", {0, 0, -15}, 0.03f, true, false},
  };
  for (const Case& c : cases) {
    test::TestWorld world;
    SceneObject& cam = world.Create("cam", {0, 10, -10});
    cam.node().SetEulerAngles({45, 0, 0});
    Camera& camera = cam.AddComponent<Camera>();
    Renderer& r = world.Create(c.name, c.at).AddComponent<Renderer>();
    r.size = Vec3(1, c.height, 1);
    r.center = Vec3(0, c.height / 2, 0);
    r.castShadows = c.castShadows;
    world.Step();
    DrawList list;
    list.Gather(world.scene(), camera, FitShadowView(camera, sun_, 40, 1024));
    size_t shadowOnly = 0;
    for (const Batch* b : list.OpaqueBatches()) shadowOnly += b->key.inView ? 0 : b->instances.size();
    EXPECT_EQ(list.instancesInView(), 0) << c.name;
    EXPECT_EQ(shadowOnly, c.kept ? 2u : 0u) << c.name;  // a box is two parts, sides and roof
  }
  Add("ahead", {0, 0, 0});
  Gather();
  EXPECT_EQ(InstancesOf(MeshId::Box, true), 2u);
}

TEST_F(DrawListTest, WhatLiesFlatOnTheGroundCastsNoShadow) {
  struct Case {
    const char* name;
    float bottom, height;
    bool casts;
  };
  // The sea below the ground, the ground slab up to y = 0, a road and a forecourt just on it; a kerb.
  const Case cases[] = {{"sea", -0.3f, 0.001f, false}, {"ground", -1, 1, false}, {"road", 0, 0.03f, false},
                        {"forecourt", 0, 0.05f, false}, {"kerb", 0, 0.15f, true}, {"crate sunk in", -0.5f, 1, true}};
  for (const Case& c : cases) {
    Renderer& r = Add(c.name, {0, c.bottom, 0});
    r.size = Vec3(30, c.height, 30);
    r.center = Vec3(0, c.height / 2, 0);
  }
  Gather();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t casting = 0, seen = 0;
    for (const Batch* b : list_.OpaqueBatches()) {
      for (const SurfaceInstance& i : b->instances) {
        if (std::abs(i.model[3].y - c.bottom - c.height / 2) > 1e-4f) continue;
        ++seen;
        casting += b->key.castsShadow;
      }
    }
    EXPECT_EQ(seen, 2u);  // sides and top, both in view
    EXPECT_EQ(casting, c.casts ? 2u : 0u);
  }
}

TEST_F(DrawListTest, EachPartTakesItsMaterialAndTheLastOneRepeats) {
  Material walls, roof;
  walls.color = {1, 0, 0, 1};
  walls.texture = "brick";
  roof.color = {0, 0, 1, 1};
  Add("house", {0, 0, 0}, MeshKind::Box, {walls, roof});
  Add("plain", {2, 0, 0}, MeshKind::Box, {walls});
  Gather();
  int roofs = 0, brickWalls = 0;
  for (const Batch* b : list_.OpaqueBatches()) {
    for (const SurfaceInstance& i : b->instances) {
      if (b->key.part == 1 && i.color.z == 1) ++roofs;
      if (b->key.texture == "brick") ++brickWalls;
    }
  }
  EXPECT_EQ(roofs, 1);
  EXPECT_EQ(brickWalls, 3);  // the house's walls and both parts of the one-material box
}

TEST_F(DrawListTest, TransparentSurfacesComeFarToNearAndCastNoShadow) {
  Material glass;
  glass.transparent = true;
  glass.color = {1, 1, 1, 0.4f};
  Add("near", {0, 0, -4}, MeshKind::Sphere, {glass});
  Add("far", {0, 0, 8}, MeshKind::Sphere, {glass});
  Add("middle", {0, 0, 2}, MeshKind::Sphere, {glass});
  Gather();
  const auto& t = list_.transparent();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_GT(t[0].distance, t[1].distance);
  EXPECT_GT(t[1].distance, t[2].distance);
  for (const TransparentItem& i : t) EXPECT_FALSE(i.key.castsShadow);
  EXPECT_TRUE(list_.OpaqueBatches().empty());
}

TEST_F(DrawListTest, OpaqueSurfacesComeNearToFarWithinAndAcrossBatches) {
  Material brick;
  brick.texture = "brick";
  Add("far plain", {0, 0, 12});
  Add("near plain", {0, 0, -3});
  Add("middle brick", {0, 0, 4}, MeshKind::Box, {brick});
  Add("middle plain", {1, 0, 3});
  Gather();
  std::vector<float> order;
  for (const Batch* b : list_.OpaqueBatches()) {
    if (b->key.part != 0) continue;  // the roofs come in the same order as the sides
    for (const SurfaceInstance& i : b->instances) order.push_back(i.model[3].z);
  }
  // The plain boxes' batch starts nearer than the brick one, and runs near to far within itself.
  EXPECT_EQ(order, (std::vector<float>{-3, 3, 12, 4}));
}

// The ground's nearest point lies right under the camera, nearer than anything standing on it; it
// still comes after them, so what they cover of it is never shaded.
TEST_F(DrawListTest, WideGroundComesAfterWhatStandsOnIt) {
  Material brick;
  brick.texture = "brick";
  Add("near plain", {0, 0, -3});
  Add("far plain", {0, 0, 12});
  Add("ground", {0, -0.5f, 0}).size = Vec3(60, 1, 60);
  Add("brick yard", {0, -0.4f, 20}, MeshKind::Box, {brick}).size = Vec3(30, 0.2f, 30);
  Add("brick wall", {2, 0, 6}, MeshKind::Box, {brick}).size = Vec3(19, 3, 0.3f);  // just short of wide
  Gather();
  std::vector<float> order;
  for (const Batch* b : list_.OpaqueBatches()) {
    if (b->key.part != 0) continue;
    for (const SurfaceInstance& i : b->instances) order.push_back(i.model[3].z);
  }
  // The plain batch (its first box nearer than the wall), then the brick one; the ground and the
  // yard, batches of their own as flat ones cast nothing, after all of it, near to far.
  EXPECT_EQ(order, (std::vector<float>{-3, 12, 6, 0, 20}));
}

TEST_F(DrawListTest, ACharacterIsDrawnFromItsPoseAndAFlatPlaneKeepsAThickness) {
  SceneObject& body = world_.Create("body", {0, 0, 0});
  body.AddComponent<Animator>();
  Renderer& r = body.AddComponent<Renderer>();
  r.mesh = MeshKind::Character;
  Renderer& plane = Add("water", {0, -1, 0}, MeshKind::Plane);
  plane.size = Vec3(50, 0, 50);
  Gather();
  EXPECT_EQ(list_.instancesInView(), 15 + 6 + 1);  // pieces (boxes count their two parts) and the plane
  for (const Batch* b : list_.OpaqueBatches()) {
    if (b->key.mesh == MeshId::Plane) {
      EXPECT_GT(glm::length(Vec3(b->instances[0].model[1])), 0.0f);
    }
  }
}

// The shadow map's still layer holds the casters whose pose is no newer than the limit; a caster
// moved since, and every character (its limbs follow its animation), go over it as moved.
TEST_F(DrawListTest, CastersMovedSinceTheLimitAndCharactersAreKeyedAsMoved) {
  Renderer& still = Add("still", {0, 0, 0});
  Renderer& moving = Add("moving", {2, 0, 0});
  Renderer& ground = Add("ground", {0, -0.5f, 0});  // flat: casts nothing, so never moved either
  ground.size = Vec3(40, 1, 40);
  SceneObject& body = world_.Create("body", {-2, 0, 0});
  body.AddComponent<Animator>();
  body.AddComponent<Renderer>().mesh = MeshKind::Character;
  Gather();
  const uint64_t limit = list_.newestPose();
  EXPECT_GE(limit, still.node().poseVersion());
  moving.node().SetPosition({2, 0, 1});
  ground.node().SetPosition({0, -0.5f, 0.1f});
  world_.Step();
  list_.Clear();
  list_.Gather(world_.scene(), *camera_, FitShadowView(*camera_, sun_, 40, 1024), limit);
  EXPECT_GT(list_.newestPose(), limit);
  int stillBoxes = 0, movedBoxes = 0, movedLimbs = 0;
  for (const Batch* b : list_.OpaqueBatches()) {
    if (!b->key.castsShadow) {
      EXPECT_FALSE(b->key.moved) << "a surface that casts nothing is in no layer";
      continue;
    }
    for (const SurfaceInstance& i : b->instances) {
      if (i.model[3].x < -1) {  // the character's pieces stand round x = -2
        EXPECT_TRUE(b->key.moved);
        ++movedLimbs;
      } else {
        (b->key.moved ? movedBoxes : stillBoxes)++;
      }
    }
  }
  EXPECT_EQ(stillBoxes, 2);  // the still box's two parts
  EXPECT_EQ(movedBoxes, 2);
  EXPECT_GT(movedLimbs, 0);
}

TEST_F(DrawListTest, ParticlesFadeWithAge) {
  SceneObject& fx = world_.Create("fx", {0, 1, 0});
  ParticleEffect& effect = fx.AddComponent<ParticleEffect>();
  effect.burstCount = 5;
  effect.lifetime = 1;
  effect.color = {1, 0.5f, 0, 1};
  effect.Play();  // again: the first burst left when the effect came to life, before these settings
  world_.Step();
  world_.Advance(0.5);
  Gather();
  ASSERT_EQ(list_.particles().size(), 5u);
  for (const ParticleInstance& p : list_.particles()) {
    EXPECT_LT(p.color.w, 0.6f);
    EXPECT_GT(p.color.w, 0.3f);
  }
}

}  // namespace
}  // namespace pq::gl
