// Cameras: screen mapping, matrices for the renderer, frustum tests and which camera is the main one.

#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "platform/view/camera.h"
#include "support/expect_near.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

Camera& MakeCamera(TestWorld& w, const Vec3& position, const Vec3& euler) {
  SceneObject& o = w.Create("Camera", position);
  o.node().SetEulerAngles(euler);
  return o.AddComponent<Camera>();
}

TEST(Camera, WorldPointsLandOnTheExpectedPixels) {
  TestWorld w;  // 1280×720, vertical field of view 60°
  const float halfHeight = 10 * std::tan(glm::radians(30.0f));  // at 10 m
  const float halfWidth = halfHeight * 1280.0f / 720.0f;
  struct Case {
    const char* name;
    Vec3 cameraPosition, cameraEuler;
    Vec3 world;
    Vec3 screen;  // pixels, pixels, metres
  };
  const Case cases[] = {
      {"straight ahead", {0, 0, 0}, {0, 0, 0}, {0, 0, 10}, {640, 360, 10}},
      {"right edge", {0, 0, 0}, {0, 0, 0}, {halfWidth, 0, 10}, {1280, 360, 10}},
      {"left half", {0, 0, 0}, {0, 0, 0}, {-halfWidth / 2, 0, 10}, {320, 360, 10}},
      {"top edge", {0, 0, 0}, {0, 0, 0}, {0, halfHeight, 10}, {640, 720, 10}},
      {"lower half", {0, 0, 0}, {0, 0, 0}, {0, -halfHeight / 2, 10}, {640, 180, 10}},
      {"twice as far, same pixel", {0, 0, 0}, {0, 0, 0}, {halfWidth, halfHeight, 20}, {960, 540, 20}},
      {"behind", {0, 0, 0}, {0, 0, 0}, {0, 0, -5}, {640, 360, -5}},
      {"moved and turned to +x: its right is -z", {5, 2, 0}, {0, 90, 0}, {15, 2, -halfWidth}, {1280, 360, 10}},
      {"looking down: ahead is below", {0, 10, 0}, {90, 0, 0}, {0, 0, 0}, {640, 360, 10}},
      {"looking down: +z is up on screen", {0, 10, 0}, {90, 0, 0}, {0, 0, halfHeight}, {640, 720, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Camera& cam = MakeCamera(w, c.cameraPosition, c.cameraEuler);
    ExpectNear(cam.WorldToScreenPoint(c.world), c.screen, 1e-2f);
    ExpectNear(cam.ScreenToWorldPoint(c.screen), c.world, 1e-3f, "back to the world");
    w.scene().DestroyNow(cam.object());
  }
}

TEST(Camera, AspectFollowsTheScreen) {
  TestWorld w;
  Camera& cam = MakeCamera(w, {0, 0, 0}, {0, 0, 0});
  w.engine().screen() = {720, 1280};  // a phone held upright
  const float halfHeight = 10 * std::tan(glm::radians(30.0f));
  const Vec3 edge = cam.WorldToScreenPoint({halfHeight * 720.0f / 1280.0f, halfHeight, 10});
  ExpectNear(edge, {720, 1280, 10}, 1e-2f);
}

TEST(Camera, MatricesMapForwardToGlMinusZAndRightToScreenRight) {
  TestWorld w;
  Camera& cam = MakeCamera(w, {3, 1, -2}, {10, 35, 0});
  const Mat4 view = cam.ViewMatrix();
  const Vec3 eye = cam.node().position();
  ExpectNear(Vec3(view * Vec4(eye, 1)), {0, 0, 0}, 1e-5f, "eye at the origin");
  ExpectNear(Vec3(view * Vec4(eye + cam.node().forward() * 4.0f, 1)), {0, 0, -4}, 1e-5f, "forward");
  ExpectNear(Vec3(view * Vec4(eye + cam.node().right(), 1)), {1, 0, 0}, 1e-5f, "right");
  ExpectNear(Vec3(view * Vec4(eye + cam.node().up(), 1)), {0, 1, 0}, 1e-5f, "up");

  // Through both matrices a world point lands on the pixel WorldToScreenPoint gives, and the clip
  // planes on GL's depth range.
  const Mat4 clip = cam.ProjectionMatrix() * view;
  const Vec3 points[] = {{4, 2, 5}, {1, -1, 8}, {7, 3, 30}};
  for (const Vec3& p : points) {
    const Vec4 c = clip * Vec4(p, 1);
    const Vec3 ndc = Vec3(c) / c.w;
    const Vec3 screen = cam.WorldToScreenPoint(p);
    EXPECT_NEAR((ndc.x + 1) * 640, screen.x, 1e-2f);
    EXPECT_NEAR((ndc.y + 1) * 360, screen.y, 1e-2f);
    EXPECT_NEAR(c.w, screen.z, 1e-4f);
  }
  auto depthAt = [&](float metres) {
    const Vec4 c = clip * Vec4(eye + cam.node().forward() * metres, 1);
    return c.z / c.w;
  };
  EXPECT_NEAR(depthAt(cam.nearClip), -1, 1e-4f);
  EXPECT_NEAR(depthAt(cam.farClip), 1, 1e-3f);
}

TEST(Camera, RaysThroughPixelsStartOnTheNearPlane) {
  TestWorld w;
  Camera& cam = MakeCamera(w, {0, 1, 0}, {0, 0, 0});
  const Ray centre = cam.ScreenPointToRay({640, 360});
  ExpectNear(centre.origin, {0, 1, 0.3f}, 1e-5f);
  ExpectNear(centre.direction, {0, 0, 1}, 1e-5f);
  const Ray corner = cam.ScreenPointToRay({1280, 720});
  const Vec3 far = corner.GetPoint(100);
  const Vec3 onScreen = cam.WorldToScreenPoint(far);
  EXPECT_NEAR(onScreen.x, 1280, 1e-1f);
  EXPECT_NEAR(onScreen.y, 720, 1e-1f);
}

TEST(Camera, FrustumKeepsBoxesThatReachInside) {
  TestWorld w;
  Camera& cam = MakeCamera(w, {0, 0, 0}, {0, 0, 0});
  const auto planes = cam.FrustumPlanes();
  for (const Plane& p : planes) {
    EXPECT_NEAR(glm::length(p.normal), 1, 1e-5f);
    EXPECT_GT(p.SignedDistance({0, 0, 10}), 0) << "normals point inwards";
  }
  const float halfWidthAt10 = 10 * std::tan(glm::radians(30.0f)) * 1280.0f / 720.0f;
  struct Case {
    const char* name;
    Bounds box;
    bool visible;
  };
  const Case cases[] = {
      {"in front", {{0, 0, 10}, {1, 1, 1}}, true},
      {"behind", {{0, 0, -10}, {1, 1, 1}}, false},
      {"far to the left", {{-100, 0, 10}, {1, 1, 1}}, false},
      {"far above", {{0, 100, 10}, {1, 1, 1}}, false},
      {"beyond the far plane", {{0, 0, 1005}, {1, 1, 1}}, false},
      {"closer than the near plane", {{0, 0, 0.1f}, {0.1f, 0.1f, 0.1f}}, false},
      {"across the near plane", {{0, 0, 0.3f}, {0.1f, 0.1f, 0.1f}}, true},
      {"across the right edge", {{halfWidthAt10 + 0.5f, 0, 10}, {1, 1, 1}}, true},
      {"just past the right edge", {{halfWidthAt10 + 1.5f, 0, 10}, {1, 1, 0.01f}}, false},
      {"around the camera", {{0, 0, 0}, {50, 50, 50}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TestPlanesAABB(planes, c.box), c.visible);
  }
  // The planes turn with the camera.
  cam.node().SetEulerAngles({0, 180, 0});
  EXPECT_TRUE(TestPlanesAABB(cam.FrustumPlanes(), {{0, 0, -10}, {1, 1, 1}}));
  EXPECT_FALSE(TestPlanesAABB(cam.FrustumPlanes(), {{0, 0, 10}, {1, 1, 1}}));
}

// The planes are kept between calls; after any change that moves them they must be the very bits
// a camera seeing them for the first time makes: a twin built the same way, beside it.
TEST(Camera, KeptFrustumPlanesFollowEveryChangeOfPoseAndProjection) {
  TestWorld w;
  SceneObject& rig = w.Create("rig", {1, 2, 3});
  Camera& cam = w.Create("Camera", Vec3(0), &rig.node()).AddComponent<Camera>();
  cam.node().SetLocalPosition({0, 1, -4});
  const auto twinPlanes = [&] {
    SceneObject& o = w.Create("twin", Vec3(0), &rig.node());
    o.node().SetLocalPosition(cam.node().localPosition());
    o.node().SetLocalRotation(cam.node().localRotation());
    Camera& twin = o.AddComponent<Camera>();
    twin.fieldOfView = cam.fieldOfView;
    twin.nearClip = cam.nearClip;
    twin.farClip = cam.farClip;
    const auto planes = twin.FrustumPlanes();
    w.scene().DestroyNow(o);
    return planes;
  };
  const auto same = [](const std::array<Plane, 6>& a, const std::array<Plane, 6>& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  };
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"the camera moved", [&] { cam.node().SetLocalPosition({0, 1, -6}); }},
      {"the camera turned", [&] { cam.node().SetLocalEulerAngles({15, 0, 0}); }},
      {"its parent moved", [&] { rig.node().SetPosition({-5, 2, 3}); }},
      {"its parent turned", [&] { rig.node().SetEulerAngles({0, 90, 0}); }},
      {"a wider field of view", [&] { cam.fieldOfView = 75; }},
      {"a nearer far plane", [&] { cam.farClip = 80; }},
      {"a farther near plane", [&] { cam.nearClip = 2; }},
      {"the screen turned upright", [&] { w.engine().screen() = {720, 1280}; }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const auto before = cam.FrustumPlanes();
    step.change();
    EXPECT_FALSE(same(cam.FrustumPlanes(), before));
    EXPECT_TRUE(same(cam.FrustumPlanes(), twinPlanes()));
  }
  // A box only the old far plane kept, asked again after the change.
  const Vec3 ahead = cam.node().position() + cam.node().forward() * 100.0f;
  EXPECT_FALSE(TestPlanesAABB(cam.FrustumPlanes(), {ahead, Vec3(1)}));
  cam.farClip = 1000;
  EXPECT_TRUE(TestPlanesAABB(cam.FrustumPlanes(), {ahead, Vec3(1)}));
}

TEST(Camera, MainPrefersTheTaggedLiveCamera) {
  TestWorld w;
  EXPECT_EQ(Camera::Main(w.scene()), nullptr);
  Camera& plain = MakeCamera(w, {0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(Camera::Main(w.scene()), &plain);
  Camera& tagged = MakeCamera(w, {0, 0, 0}, {0, 0, 0});
  tagged.object().SetTag("MainCamera");
  EXPECT_EQ(Camera::Main(w.scene()), &tagged);
  tagged.SetEnabled(false);
  EXPECT_EQ(Camera::Main(w.scene()), &plain);
  plain.object().SetActive(false);
  EXPECT_EQ(Camera::Main(w.scene()), nullptr);
}

// The answer is kept between questions: each change that can move the lead to another camera must
// show in the very next answer.
TEST(Camera, MainFollowsEveryChangeOfTheLead) {
  TestWorld w;
  Camera& first = MakeCamera(w, {0, 0, 0}, {0, 0, 0});
  Camera& second = MakeCamera(w, {0, 0, 0}, {0, 0, 0});
  Camera& third = MakeCamera(w, {0, 0, 0}, {0, 0, 0});
  SceneObject& holder = w.Create("Holder", {0, 0, 0});
  Camera* added = nullptr;
  struct Case {
    const char* change;
    std::function<void()> make;
    std::function<Camera*()> expected;
  };
  const Case cases[] = {
      {"nothing", [] {}, [&] { return &first; }},
      {"a later camera tagged", [&] { third.object().SetTag("MainCamera"); }, [&] { return &third; }},
      {"its tag taken off", [&] { third.object().SetTag("Untagged"); }, [&] { return &first; }},
      {"the first disabled", [&] { first.SetEnabled(false); }, [&] { return &second; }},
      {"the first enabled again", [&] { first.SetEnabled(true); }, [&] { return &first; }},
      {"the first's object deactivated", [&] { first.object().SetActive(false); }, [&] { return &second; }},
      // Taking a dead camera out of the list reorders the live ones behind it.
      {"the dead first destroyed", [&] { w.scene().DestroyNow(first.object()); }, [&] { return &third; }},
      {"a tagged camera added", [&] {
         holder.SetTag("MainCamera");
         added = &holder.AddComponent<Camera>();
       }, [&] { return added; }},
      {"the added camera removed at the frame's end", [&] {
         w.scene().Destroy(*added);
         w.Step();
       }, [&] { return &third; }},
      {"the rest destroyed at the frame's end", [&] {
         w.scene().Destroy(second.object());
         w.scene().Destroy(third.object());
         w.Step();
       }, [] { return nullptr; }},
  };
  for (const Case& c : cases) {
    c.make();
    EXPECT_EQ(Camera::Main(w.scene()), c.expected()) << c.change;
  }
}

TEST(Bounds, GrowsAndOverlaps) {
  Bounds b{{0, 0, 0}, {1, 1, 1}};
  b.Encapsulate(Bounds{{4, 0, 0}, {1, 2, 1}});
  ExpectNear(b.min(), {-1, -2, -1}, 1e-6f);
  ExpectNear(b.max(), {5, 2, 1}, 1e-6f);
  b.Encapsulate(Vec3(0, 0, -3));
  ExpectNear(b.min(), {-1, -2, -3}, 1e-6f);
  EXPECT_TRUE(b.Contains({5, 2, 1}));
  EXPECT_FALSE(b.Contains({5.1f, 0, 0}));

  const Bounds unit{{0, 0, 0}, {1, 1, 1}};
  struct Case {
    Bounds other;
    bool intersects;
  };
  const Case cases[] = {
      {{{1.5f, 0, 0}, {1, 1, 1}}, true},   // overlapping
      {{{2, 0, 0}, {1, 1, 1}}, true},      // faces touching
      {{{2.1f, 0, 0}, {1, 1, 1}}, false},  // apart along x only
      {{{0, 0, -2.5f}, {1, 1, 1}}, false},
      {{{0, 0, 0}, {0.1f, 0.1f, 0.1f}}, true},  // inside
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unit.Intersects(c.other), c.intersects) << c.other.center.x << ", " << c.other.center.z;
    EXPECT_EQ(c.other.Intersects(unit), c.intersects);
  }
}

}  // namespace
}  // namespace pq::test
