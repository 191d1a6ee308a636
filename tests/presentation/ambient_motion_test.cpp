// Spinning props, scrolling textures, the sea's version and UI tabs.

#include <gtest/gtest.h>

#include "platform/view/renderer.h"
#include "presentation/ambient_motion.h"
#include "support/expect_near.h"
#include "support/test_world.h"

namespace pq::test {
namespace {

TEST(AmbientMotion, RotateTurnsFiveDegreesASecondAboutItsOwnUpAndStopsWithTime) {
  TestWorld w;
  SceneObject& prop = w.Create("Prop");
  prop.node().SetRotation(EulerToQuat({0, 0, 90}));  // its own up now lies along world −x
  Rotate& r = prop.AddComponent<Rotate>();
  r.dir = Vec3(0, 1, 0);
  w.Step();
  const Vec3 startForward = prop.node().forward();
  w.Advance(2);
  const float turned = glm::degrees(std::acos(std::clamp(glm::dot(startForward, prop.node().forward()), -1.0f, 1.0f)));
  EXPECT_NEAR(turned, 10, 0.2f);
  EXPECT_NEAR(glm::dot(prop.node().up(), Vec3(-1, 0, 0)), 1, 1e-4f);  // about its own axis, not the world's
  const Quat held = prop.node().rotation();
  w.time().timeScale = 0;
  w.Advance(1);
  EXPECT_NEAR(glm::dot(held, prop.node().rotation()), 1, 1e-6f);
}

TEST(AmbientMotion, TextureMoveScrollsItsOwnMaterialCopyFromTheTimeSinceLoad) {
  TestWorld w;
  auto shared = std::make_shared<Material>();
  shared->texture = "water";
  SceneObject& sea = w.Create("Sea");
  Renderer& seaRenderer = sea.AddComponent<Renderer>();
  seaRenderer.SetMaterials({shared});
  SceneObject& other = w.Create("Other");
  other.AddComponent<Renderer>().SetMaterials({shared});
  TextureMove& move = sea.AddComponent<TextureMove>();
  move.DIr = Vec2(1, 0);
  const double loadedAt = w.time().timeSinceSceneLoad;
  for (auto [seconds, x] : {std::pair{1.0, -5.0f}, std::pair{2.0, -10.0f}}) {
    while (w.time().timeSinceSceneLoad < loadedAt + seconds - 1e-9) w.Step();
    const float t = float(w.time().timeSinceSceneLoad);
    EXPECT_NEAR(seaRenderer.material().GetTextureOffset(Material::kMainTexture).x, -5 * t, 1e-4f);
    EXPECT_NEAR(seaRenderer.material().GetTextureOffset(Material::kMainTexture).x, x, 0.1f);
    EXPECT_EQ(seaRenderer.material().GetTextureOffset(Material::kMainTexture).y, 0);
  }
  EXPECT_EQ(shared->textureOffset, Vec2(0));  // the other user of the material is untouched
  EXPECT_EQ(seaRenderer.materials().front().get(), &seaRenderer.material());  // what is drawn is the copy
}

TEST(AmbientMotion, SeaShowsThePhoneVersionOnEveryDevice) {
  for (bool handheld : {false, true}) {
    TestWorld w;
    w.engine().device().SetHandheld(handheld);
    SceneObject& mobile = w.Create("MobileSea");
    mobile.SetActive(false);
    SceneObject& pc = w.Create("PcSea");
    Sea& sea = w.Create("Sea").AddComponent<Sea>();
    sea.MobileSea = Ref<SceneObject>(&mobile);
    sea.PcSea = Ref<SceneObject>(&pc);
    w.Step();
    EXPECT_TRUE(mobile.activeSelf()) << handheld;
    EXPECT_FALSE(pc.activeSelf()) << handheld;
  }
}

// Put on a bare object (no renderer, no sea versions), each says what it lacks at most once, not
// every frame, and goes on doing nothing.
TEST(AmbientMotion, AComponentMissingWhatItMovesSaysSoOnceNotEveryFrame) {
  struct Case {
    const char* type;
    int64_t warnings;  // over five seconds
  };
  for (auto [type, warnings] : {Case{"Rotate", 0}, Case{"TextureMove", 1}, Case{"Sea", 2}}) {
    TestWorld w;
    SceneObject& bare = w.Create("Bare");
    if (std::string_view(type) == "Rotate") bare.AddComponent<Rotate>();
    if (std::string_view(type) == "TextureMove") bare.AddComponent<TextureMove>();
    if (std::string_view(type) == "Sea") bare.AddComponent<Sea>();  // one line for each version it lacks
    w.Advance(5);
    EXPECT_EQ(w.engine().log().WarningCount(), warnings) << type;
  }
}

TEST(AmbientMotion, SetTabFrontMovesTheTabToTabCount) {
  TestWorld w;
  SceneObject& panel = w.Create("Panel");
  SceneObject& a = w.Create("A", Vec3(0), &panel.node());
  w.Create("B", Vec3(0), &panel.node());
  w.Create("C", Vec3(0), &panel.node());
  TabController& tabs = w.Create("Tabs").AddComponent<TabController>();
  tabs.tabCount = 2;
  tabs.SetTabFront(Ref<SceneObject>(&a));
  EXPECT_EQ(a.node().siblingIndex(), 2);
  EXPECT_EQ(panel.node().child(2), &a.node());
}

}  // namespace
}  // namespace pq::test
