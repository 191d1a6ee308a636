// Where the shadow map looks and when it is drawn again.

#include <gtest/gtest.h>

#include "platform/view/render/gl/shadow_view.h"
#include "support/test_world.h"

namespace pq::gl {
namespace {

const Vec3 kSun = glm::normalize(Vec3(0.45f, 0.8f, -0.4f));
constexpr float kReach = 45;

// The demo's follow camera: 14 m up, 13 m back, looking down at 45 degrees.
class ShadowViewTest : public testing::Test {
 protected:
  ShadowViewTest() {
    SceneObject& o = world_.Create("cam", {0, 14, -13});
    o.node().SetEulerAngles({45, 0, 0});
    camera_ = &o.AddComponent<Camera>();
    camera_->fieldOfView = 55;
  }
  // Light clip space of a world point; inside the map when x and y are in [-1, 1].
  static Vec3 InMap(const ShadowView& v, Vec3 p) { return Vec3(v.lightViewProjection * Vec4(p, 1)); }

  test::TestWorld world_;
  Camera* camera_ = nullptr;
};

TEST_F(ShadowViewTest, EveryPointInViewWithinReachLiesInsideTheMap) {
  const ShadowView v = FitShadowView(*camera_, kSun, kReach, 1024);
  const Vec2 screen(float(world_.engine().screen().width), float(world_.engine().screen().height));
  int checked = 0;
  for (int i = 0; i <= 8; ++i)
    for (int j = 0; j <= 8; ++j) {
      const Ray ray = camera_->ScreenPointToRay(Vec2(i / 8.0f, j / 8.0f) * screen);
      // Where the ray meets the ground, and on its way there walls up to 10 m high.
      for (float height : {0.0f, 3.0f, 10.0f}) {
        if (ray.direction.y >= 0 || ray.origin.y < height) continue;
        const Vec3 p = ray.GetPoint((height - ray.origin.y) / ray.direction.y);
        if (glm::distance(p, ray.origin) > kReach) continue;
        const Vec3 q = InMap(v, p);
        EXPECT_LE(std::abs(q.x), 1.0f) << p.x << ", " << p.y << ", " << p.z;
        EXPECT_LE(std::abs(q.y), 1.0f) << p.x << ", " << p.y << ", " << p.z;
        EXPECT_GT(q.z, -1.0f);
        EXPECT_LT(q.z, 1.0f);
        ++checked;
      }
    }
  EXPECT_GT(checked, 100);
  // A caster 30 m above a receiver in view still lies inside the depth range.
  const Vec3 above = InMap(v, camera_->node().position() + camera_->node().forward() * 10.0f + kSun * 40.0f);
  EXPECT_GT(above.z, -1.0f);
}

TEST_F(ShadowViewTest, TheMapSpendsItsTexelsOnTheViewNotOnASquareAroundIt) {
  const ShadowView v = FitShadowView(*camera_, kSun, kReach, 1024);
  // A square around the focus holding the same view would need 90 m a side.
  EXPECT_LT(v.metresPerTexel, 90.0f / 1024);
  EXPECT_GT(v.metresPerTexel, 0.0f);
  // A box far off to the side casts nowhere near the view; one in front of the camera does.
  EXPECT_FALSE(v.Covers({{200, 1, 0}, Vec3(1)}));
  EXPECT_TRUE(v.Covers({{0, 1, 5}, Vec3(1)}));
}

TEST_F(ShadowViewTest, TheTexelGridStaysPutAsTheCameraGlides) {
  const ShadowView before = FitShadowView(*camera_, kSun, kReach, 1024);
  // Texel coordinates of a fixed point on the ground.
  const auto texels = [](const ShadowView& v) { return (Vec2(InMap(v, Vec3(1.3f, 0, 2.7f))) * 0.5f + 0.5f) * 1024.0f; };
  for (Vec3 step : {Vec3(0.37f, 0, 0), Vec3(0, 0, 1.91f), Vec3(-2.2f, 0, 0.05f)}) {
    camera_->node().SetPosition(camera_->node().position() + step);
    const ShadowView after = FitShadowView(*camera_, kSun, kReach, 1024);
    ASSERT_FLOAT_EQ(after.metresPerTexel, before.metresPerTexel) << "a glide does not change the box's size";
    const Vec2 moved = texels(after) - texels(before);
    EXPECT_NEAR(moved.x, std::round(moved.x), 2e-2f);
    EXPECT_NEAR(moved.y, std::round(moved.y), 2e-2f);
  }
}

// What stands still can be kept in the map only while the map stays exactly where it was.
TEST_F(ShadowViewTest, TheMapStaysPutWhileTheCameraGlidesLessThanAStep) {
  const ShadowView start = FitShadowView(*camera_, kSun, kReach, 1024);
  int kept = 0, moved = 0;
  // A glide of 10 cm a frame: the box stays for many frames running, then moves once, by whole
  // texels (the test above), with everything in view still inside it (the first test).
  ShadowView before = start;
  for (int i = 0; i < 60; ++i) {
    camera_->node().SetPosition(camera_->node().position() + Vec3(0.1f, 0, 0.05f));
    const ShadowView after = FitShadowView(*camera_, kSun, kReach, 1024);
    (after.lightViewProjection == before.lightViewProjection ? kept : moved)++;
    before = after;
  }
  EXPECT_GE(kept, 45);
  EXPECT_GE(moved, 1) << "6 m of glide moves the box";
  EXPECT_NE(before.lightViewProjection, start.lightViewProjection);
}

TEST(StillCasters, TheLimitMovesOnOnlyWithThePlacementOrAfterManyDrawings) {
  StillCasters still;
  EXPECT_EQ(still.Limit(true), 0u) << "nothing seen yet: nothing counts as still";
  still.Seen(100);
  EXPECT_EQ(still.Limit(false), 0u) << "the same placement keeps the limit";
  still.Seen(200);
  EXPECT_EQ(still.Limit(true), 100u) << "a new placement takes the oldest drawing's stamp";
  still.Seen(300);
  // The same placement for many drawings: the limit moves on once, to a stamp kDrawings old.
  uint64_t limit = 0;
  int moves = 0;
  for (int i = 0; i < StillCasters::kDrawings; ++i) {
    const uint64_t now = still.Limit(false);
    moves += now != 100u && now != limit;
    limit = now;
    still.Seen(uint64_t(400 + 100 * i));
  }
  EXPECT_EQ(moves, 1);
  EXPECT_GT(limit, 100u);
  // A full ring: the oldest of the last kDrawings drawings.
  for (int i = 0; i < 2 * StillCasters::kDrawings; ++i) still.Seen(uint64_t(10000 + i));
  EXPECT_EQ(still.Limit(true), uint64_t(10000 + StillCasters::kDrawings));
}

TEST(ShadowSchedule, DrawsWhatChangedButNeverTwoFramesRunning) {
  struct Frame {
    uint64_t frame, contents;
    bool drawn;
  };
  const Frame frames[] = {
      {0, 1, true},   {1, 1, false},  // nothing moved
      {2, 2, true},   {3, 3, false},  {4, 4, true},  // moving: every other frame
      {5, 4, false},  {6, 4, false},  {7, 5, true},  {8, 6, false}, {9, 6, true},  // the late change is not lost
      {10, 6, false},
      {300, 7, true},  // seconds later (a picture): the old map would show old shadows
      {300, 8, true},  // drawn again within one frame: nothing is one frame late
  };
  ShadowSchedule schedule;
  for (const Frame& f : frames) EXPECT_EQ(schedule.ShouldDraw(f.contents, f.frame), f.drawn) << "frame " << f.frame;
  schedule.Forget();
  EXPECT_TRUE(schedule.ShouldDraw(8, 301)) << "a forgotten map is drawn even if nothing moved";
}

TEST(ShadowSchedule, ContentsTellApartWhatDiffersInOneByte) {
  const Mat4 a(1);
  Mat4 b(1);
  b[3][1] = 1e-6f;
  EXPECT_NE(MixBytes(kMixStart, &a, sizeof a), MixBytes(kMixStart, &b, sizeof b));
  EXPECT_EQ(MixBytes(kMixStart, &a, sizeof a), MixBytes(kMixStart, &a, sizeof a));
}

}  // namespace
}  // namespace pq::gl
