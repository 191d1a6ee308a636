// Pictures of the block scene drawn through SDL's offscreen driver: a real GL context (Mesa's
// llvmpipe) with no display.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "app/frontend/frame_drawer.h"
#include "platform/view/hud_layout.h"
#include "app/frontend/pictures.h"
#include "support/scratch_dir.h"
#include "platform/services/sqlite/sqlite_preferences.h"
#include "platform/view/camera.h"
#include "platform/view/renderer.h"
#include "platform/view/render/gl/scene_renderer.h"
#include "platform/view/render/gl/shadow_view.h"
#include "platform/view/ui.h"
#include "support/offscreen_drawing.h"

namespace pq::test {
namespace {

class BlockPicture : public OffscreenDrawing {
 protected:
  static int Difference(const uint8_t* a, const uint8_t* b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
  }
  Vec2 OnScreen(Vec3 world) {
    const Vec3 p = Required(Camera::Main(world_.scene())).WorldToScreenPoint(world);
    EXPECT_GT(p.z, 0) << "behind the camera";
    return {p.x, p.y};
  }
};

TEST_F(BlockPicture, ShowsThePlayerWhereTheCameraProjectsIt) {
  world_.Step(30);  // the follow camera settles behind the player
  const app::Picture picture = Draw();
  ASSERT_EQ(picture.rgb.size(), 1280u * 720u * 3u);
  const Vec3 player = world_.player().node().position();
  const Vec2 chest = OnScreen(player + Vec3(0, 1, 0));
  ASSERT_GT(chest.x, 10);
  ASSERT_LT(chest.x, 1270);
  ASSERT_GT(chest.y, 10);
  ASSERT_LT(chest.y, 710);
  // The ground a few metres to each side, and the sky's colour, which the fog fades into.
  std::vector<std::array<uint8_t, 3>> backgrounds;
  for (Vec3 side : {Vec3(-2.5f, 0, -2), Vec3(2.5f, 0, -2)}) {
    const Vec2 g = OnScreen(player * Vec3(1, 0, 1) + side);
    const uint8_t* p = picture.At(int(g.x), int(g.y));
    backgrounds.push_back({p[0], p[1], p[2]});
  }
  const Vec3 horizon = drawer_->renderer().lighting().horizon;
  backgrounds.push_back({uint8_t(horizon.x * 255), uint8_t(horizon.y * 255), uint8_t(horizon.z * 255)});
  int bodyPixels = 0;
  for (int dy = -6; dy <= 6; ++dy)
    for (int dx = -6; dx <= 6; ++dx) {
      const uint8_t* p = picture.At(int(chest.x) + dx, int(chest.y) + dy);
      bool unlikeAll = true;
      for (const auto& b : backgrounds) unlikeAll &= Difference(p, b.data()) > 80;
      bodyPixels += unlikeAll;
    }
  EXPECT_GE(bodyPixels, 10) << "the player's chest at " << chest.x << ", " << chest.y << " looks like the background";
}

// The shadow map is kept while nothing moves; the first frame has shadows already, a kept map
// draws the same picture, and a change of casters shows at once.
TEST_F(BlockPicture, ShadowsAreThereFromTheFirstFrameAndFollowTheirCasters) {
  const auto differing = [](const app::Picture& a, const app::Picture& b) {
    int n = 0;
    for (int y = 0; y < 720; ++y)
      for (int x = 0; x < 1280; ++x) n += Difference(a.At(x, y), b.At(x, y)) > 30;
    return n;
  };
  const app::Picture first = Draw();
  EXPECT_TRUE(drawer_->renderer().stats().shadowRedrawn);
  const app::Picture kept = Draw();
  EXPECT_FALSE(drawer_->renderer().stats().shadowRedrawn);
  EXPECT_EQ(differing(first, kept), 0);
  world_.scene().ForEach<Renderer>([](Renderer& r) { r.castShadows = false; });
  const app::Picture unshadowed = Draw();
  EXPECT_TRUE(drawer_->renderer().stats().shadowRedrawn);
  EXPECT_GT(differing(first, unshadowed), 5000) << "the buildings' shadows on the ground";
}

// A map drawn again keeps its still layer and draws only what moved over a copy of it; what it
// shows is what a map drawn whole shows, pixel for pixel, while a caster moves, after it has stood
// still long enough to join the still layer, and once it moves off from there.
TEST_F(BlockPicture, AMapKeptInPartShowsWhatAMapDrawnWholeShows) {
  world_.Step(30);  // the follow camera settles
  const Vec3 player = world_.player().node().position();
  SceneObject& post = world_.Create("post", player + Vec3(3, 0, 2));
  Renderer& r = post.AddComponent<Renderer>();
  r.size = Vec3(0.4f, 6, 0.4f);
  r.center = Vec3(0, 3, 0);
  gl::SceneRenderer kept;
  const auto draw = [&](gl::SceneRenderer& renderer) {
    renderer.Draw(world_.scene(), 1280, 720);
    return app::ReadFramebuffer(1280, 720);
  };
  // Whether the still layer was drawn anew for this picture.
  const auto matchesAWholeMap = [&](const char* when) {
    const app::Picture picture = draw(kept);
    EXPECT_TRUE(kept.stats().shadowRedrawn) << when;
    gl::SceneRenderer whole;
    const app::Picture fresh = draw(whole);
    int differing = 0;
    for (int y = 0; y < 720; ++y)
      for (int x = 0; x < 1280; ++x) differing += Difference(picture.At(x, y), fresh.At(x, y)) > 0;
    EXPECT_EQ(differing, 0) << when;
    return kept.stats().shadowStillRedrawn;
  };
  // The post glides; the rest stands (the characters' layer is drawn each time too).
  for (int i = 0; i < gl::StillCasters::kDrawings + 1; ++i) {
    post.node().SetPosition(post.node().position() + Vec3(0.05f, 0, 0));
    world_.Step(2);  // not the frame after a drawn map, which would use that map one frame late
    draw(kept);
  }
  post.node().SetPosition(post.node().position() + Vec3(0.05f, 0, 0));
  world_.Step(2);
  EXPECT_FALSE(matchesAWholeMap("the post gliding")) << "only the post moved: the still layer is kept";
  // Standing, the post joins the still layer once the limit has moved on past its last move (which
  // takes the limit's next two moves at most); then it moves off again.
  for (int i = 0; i <= 2 * gl::StillCasters::kDrawings; ++i) world_.Step(2), draw(kept);
  post.node().SetPosition(post.node().position() + Vec3(0, 0, 1));
  world_.Step(2);
  EXPECT_TRUE(matchesAWholeMap("the post moving off")) << "the post left the still layer, drawn again without it";
  // Both maps hold shadows, not darkness: against no shadows at all, only some of the view differs.
  const app::Picture shadowed = draw(kept);
  world_.scene().ForEach<Renderer>([](Renderer& each) { each.castShadows = false; });
  const app::Picture unshadowed = draw(kept);
  int differing = 0;
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 1280; ++x) differing += Difference(shadowed.At(x, y), unshadowed.At(x, y)) > 30;
  EXPECT_GT(differing, 2000);
  EXPECT_LT(differing, 1280 * 720 / 3);
}

// At half scale the scene is drawn at 640×360 and stretched: the same picture, softer; the HUD
// over it is drawn at full size as before.
TEST_F(BlockPicture, AReducedRenderScaleStretchesTheSceneButNotTheHud) {
  const app::Picture full = Draw();
  const float fullTexel = drawer_->renderer().stats().shadowMetresPerTexel;
  drawer_->renderer().SetRenderScale(0.5f);
  const app::Picture half = Draw();
  EXPECT_EQ(drawer_->renderer().stats().width, 640);
  EXPECT_EQ(drawer_->renderer().stats().height, 360);
  // The shadow map drawn again, as much coarser as the pixels.
  EXPECT_TRUE(drawer_->renderer().stats().shadowRedrawn);
  EXPECT_NEAR(drawer_->renderer().stats().shadowMetresPerTexel, 2 * fullTexel, 0.1f * fullTexel);
  ASSERT_EQ(half.rgb.size(), full.rgb.size());
  double total = 0;
  int changed = 0;
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 1280; ++x) {
      const int d = Difference(full.At(x, y), half.At(x, y));
      total += d;
      changed += d > 30;
    }
  EXPECT_LT(total / (1280.0 * 720.0), 12.0) << "the same scene, from the same camera";
  EXPECT_GT(changed, 500) << "edges and textures are softer";
  const HudRect r = HudLayout(Vec2(1280, 720)).Place(Required(world_.Find("HealthText").GetComponent<UiText>()));
  int hudChanged = 0;
  for (int y = int(r.center.y - r.size.y / 2); y < int(r.center.y + r.size.y / 2); ++y)
    for (int x = int(r.center.x - r.size.x / 2); x < int(r.center.x + r.size.x / 2); ++x)
      hudChanged += Difference(full.At(x, y), half.At(x, y)) > 30;
  EXPECT_EQ(hudChanged, 0);
}

// The renderer sends each program only the light and fog that changed since its last frame: a
// change shows in the very next frame, on plain and textured surfaces alike, and so does going back.
TEST_F(BlockPicture, ALightingChangeShowsInTheNextFrameAndGoingBackToo) {
  const auto differing = [](const app::Picture& a, const app::Picture& b) {
    int n = 0;
    for (int y = 0; y < 720; ++y)
      for (int x = 0; x < 1280; ++x) n += Difference(a.At(x, y), b.At(x, y)) > 30;
    return n;
  };
  gl::Lighting& light = drawer_->renderer().lighting();
  const app::Picture first = Draw();
  const gl::Lighting kept = light;
  light.sunColor = Vec3(0.2f, 0.2f, 0.2f);
  light.fogStart = 5;
  const app::Picture dimmed = Draw();
  EXPECT_GT(differing(first, dimmed), 200000) << "the sunlit ground and walls darken";
  light = kept;
  EXPECT_EQ(differing(first, Draw()), 0);
}

// Looking up, every pixel away from the HUD is sky: the horizon's colour blended towards the
// zenith's by the square root of how steeply that pixel's own ray climbs.
TEST_F(BlockPicture, TheSkyShadesEachPixelByTheClimbOfItsOwnRay) {
  Camera& camera = Required(Camera::Main(world_.scene()));
  camera.node().SetEulerAngles({-65, 30, 0});
  const app::Picture picture = Draw();
  const gl::Lighting& light = drawer_->renderer().lighting();
  for (Vec2 pixel : {Vec2(640, 360), Vec2(150, 150), Vec2(1150, 420), Vec2(400, 600), Vec2(900, 40)}) {
    const Vec3 ray = camera.ScreenPointToRay(pixel).direction;
    const Vec3 expected = glm::mix(light.horizon, light.zenith, std::sqrt(std::clamp(ray.y, 0.0f, 1.0f))) * 255.0f;
    const uint8_t* p = picture.At(int(pixel.x), int(pixel.y));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], expected[c], 2.5) << "channel " << c << " at " << pixel.x << ", " << pixel.y;
  }
}

TEST_F(BlockPicture, APictureOfAnyWidthHoldsTheFramebuffersPixelsInPlace) {
  const app::Picture full = Draw();
  // Widths whose rows of 3-byte pixels are no whole number of 4-byte words, and 1 pixel.
  for (auto [width, height] : {std::pair(333, 201), std::pair(1, 7), std::pair(1279, 2)}) {
    const app::Picture part = app::ReadFramebuffer(width, height);
    ASSERT_EQ(part.rgb.size(), size_t(width) * size_t(height) * 3);
    int differing = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) differing += Difference(part.At(x, y), full.At(x, y)) > 0;
    EXPECT_EQ(differing, 0) << width << "x" << height;
  }
}

TEST_F(BlockPicture, TheDebugViewTellsTheFrameRateAndDrawCallsAtTheBottomLeft) {
  const app::Picture plain = Draw();
  world_.engine().debugLines().SetVisible(true);
  Draw();  // the first draw has no frame before it to time
  const app::Picture debug = Draw();
  const std::string text = app::DrawingReadout(60, drawer_->renderer().stats());
  EXPECT_NE(text.find("draw calls"), std::string::npos) << text;
  int corner = 0, elsewhere = 0;
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 1280; ++x) {
      const bool changed = Difference(plain.At(x, y), debug.At(x, y)) > 60;
      (y < 48 ? corner : elsewhere) += changed;  // the line may reach across the bottom
    }
  EXPECT_GT(corner, 500);
  EXPECT_EQ(elsewhere, 0);
}

TEST_F(BlockPicture, DrawsTheHealthTextOfTheHud) {
  UiText& health = Required(world_.Find("HealthText").GetComponent<UiText>());
  ASSERT_EQ(health.text, "100/100");
  const HudRect r = HudLayout(Vec2(1280, 720)).Place(health);
  const app::Picture withText = Draw();
  health.text.clear();
  const app::Picture without = Draw();
  int changed = 0, light = 0;
  for (int y = int(r.center.y - r.size.y / 2); y < int(r.center.y + r.size.y / 2); ++y)
    for (int x = int(r.center.x - r.size.x / 2); x < int(r.center.x + r.size.x / 2); ++x) {
      changed += Difference(withText.At(x, y), without.At(x, y)) > 60;
      const uint8_t* p = withText.At(x, y);
      light += p[0] > 200 && p[1] > 200 && p[2] > 200;  // the text is white on the red bar
    }
  EXPECT_GT(changed, 60);
  EXPECT_GT(light, 30);
}

TEST_F(BlockPicture, SaysAcrossTheTopWhileProgressIsNotSaved) {
  const app::Picture saved = Draw();
  // A store below a file cannot exist, so this one keeps everything in memory and says so.
  const testing_support::ScratchDir scratch;
  std::ofstream(scratch.Path() / "file") << "x";
  world_.engine().SetPreferences(SqlitePreferences::Open(scratch.Path() / "file" / "prefs.sqlite3", world_.engine().log()));
  ASSERT_NE(world_.engine().preferences().SaveProblem(), "");
  const app::Picture unsaved = Draw();
  // The notice stands centred below the row of health and cash, about 96 px from the top.
  int inBand = 0, elsewhere = 0;
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 1280; ++x) {
      const bool changed = Difference(saved.At(x, y), unsaved.At(x, y)) > 60;
      const bool band = y > 720 - 130 && y < 720 - 60 && x > 200 && x < 1080;
      (band ? inBand : elsewhere) += changed;
    }
  EXPECT_GT(inBand, 2000);
  EXPECT_EQ(elsewhere, 0);
}

}  // namespace
}  // namespace pq::test
