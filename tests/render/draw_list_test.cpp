// What a frame gathers for drawing: culling, shadow-only casters, parts, transparency order,
// characters and particles.

#include <gtest/gtest.h>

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
    list_.Gather(world_.scene(), *camera_, {CameraFocus(*camera_), 20});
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
  DrawList list_;
};

TEST_F(DrawListTest, TheFocusIsWhereTheViewMeetsTheGround) {
  const Vec3 f = CameraFocus(*camera_);
  EXPECT_NEAR(f.x, 0, 1e-4f);
  EXPECT_NEAR(f.y, 0, 1e-4f);
  EXPECT_NEAR(f.z, 0, 1e-3f);
}

TEST_F(DrawListTest, OutOfViewObjectsAreDroppedUnlessTheyCastIntoTheShadowRegion) {
  Add("ahead", {0, 0, 0});
  Add("behind but near", {0, 0, -15});          // behind the camera, within 20 m of the focus
  Add("behind and far", {0, 0, -60});           // neither seen nor casting where we look
  Renderer& quiet = Add("behind, no shadow", {3, 0, -15});
  quiet.castShadows = false;
  Gather();
  // A box is two parts (sides and roof), so each object is two instances.
  EXPECT_EQ(InstancesOf(MeshId::Box, true), 2u);
  EXPECT_EQ(InstancesOf(MeshId::Box, false), 2u);
  EXPECT_EQ(list_.instancesInView(), 2);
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
