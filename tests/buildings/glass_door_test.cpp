// Breakable glass and security doors, driven through the Health whose _Death the scene binds them to.

#include <gtest/gtest.h>

#include "buildings/glass.h"
#include "buildings/hospital_building.h"
#include "buildings/police_station.h"
#include "buildings/security_door.h"
#include "building_support.h"
#include "core/health.h"
#include "law/wanted_system.h"

namespace pq::test {
namespace {

// A pane set at x = 10 in front of the player, at the player's height: two loose pieces behind the
// intact pane and the push centre half a metre behind it.
constexpr const char* kPane = R"({"objects": [
  {"id": "pane", "name": "Pane", "position": [10, 0.05, 0], "components": [
    {"type": "Glass", "ShowObj": "intact", "BreakObj": "broken", "ExplosionPos": "blast",
     "Glasses": ["piece0", "piece1"]},
    {"type": "Health", "ConstHealth": 20, "_Health": 20, "_Death": [{"target": "pane/Glass", "method": "Hit"}]}]},
  {"id": "intact", "parent": "pane", "position": [0, 1, 0], "components": [{"type": "BoxShape", "size": [2, 2, 0.05]}]},
  {"id": "broken", "parent": "pane", "active": false},
  {"id": "piece0", "parent": "broken", "position": [-0.5, 1, 0], "rotation": [0, 0, 10], "components": [
    {"type": "PhysicsBody", "mass": 0.5}, {"type": "BoxShape", "size": [0.9, 0.9, 0.05]}]},
  {"id": "piece1", "parent": "broken", "position": [0.5, 1, 0], "rotation": [0, 0, -20], "components": [
    {"type": "PhysicsBody", "mass": 0.5}, {"type": "BoxShape", "size": [0.9, 0.9, 0.05]}]},
  {"id": "blast", "parent": "pane", "position": [0, 1, -0.5]}
]})";

// A door facing +x (yaw 90), so its forward and the world z of its blow-out differ.
constexpr const char* kDoor = R"({"objects": [
  {"id": "door", "name": "Door", "position": [-10, 1, 5], "rotation": [0, 90, 0], "components": [
    {"type": "SecurityDoor"},
    {"type": "Health", "ConstHealth": 100, "_Health": 100, "_Death": [{"target": "door/SecurityDoor", "method": "Destroy"}]},
    {"type": "BoxShape", "size": [0.2, 2, 1.6]}]},
  {"id": "wheel", "name": "Wheel", "parent": "door", "position": [0.15, 0, 0]}
]})";

class GlassTest : public testing::Test {
 protected:
  void SetUp() override {
    root = Ref<SceneObject>(w.Load(kPane));
    w.Step();
  }
  Glass& glass() { return Required(root->GetComponent<Glass>()); }
  Health& health() { return Required(root->GetComponent<Health>()); }
  void Shoot() { health().ChangeHealth(-20, {}); }
  // A dropped note lying on the ground (dynamic, unlike a vault's).
  Ref<SceneObject> LooseNote(Vec3 at) {
    return Ref<SceneObject>(&w.scene().Instantiate(w.hub().CashPref, at, kIdentityRotation));
  }
  static float Sideways(const Ref<SceneObject>& o) {
    const Vec3 v = Required(o->GetComponent<PhysicsBody>()).velocity();
    return glm::length(Vec2(v.x, v.z));
  }
  bool Intact() { return glass().ShowObj->activeSelf() && !glass().BreakObj->activeSelf() && !glass().IsDestroyed; }
  GameWorld w;
  Ref<SceneObject> root;
};

TEST_F(GlassTest, TheBreakPushesEveryLooseBodyNearItOnceAndAShotIntoBrokenGlassPushesNothing) {
  const Ref<SceneObject> near = LooseNote({10, 0.1f, -2});
  const Ref<SceneObject> far = LooseNote({10, 0.1f, -6.5f});
  w.Advance(1);  // settled on the ground
  EXPECT_FALSE(glass().IsBroken());
  Shoot();
  EXPECT_TRUE(glass().IsBroken());
  EXPECT_FALSE(glass().ShowObj->activeSelf());
  EXPECT_TRUE(glass().BreakObj->activeSelf());
  EXPECT_TRUE(glass().IsDestroyed);
  w.Step();
  EXPECT_GT(Sideways(near), 0.5f);
  EXPECT_LT(Sideways(far), 1e-3f);
  for (const Ref<Node>& piece : glass().Glasses) {
    const Vec3 v = Required(piece->object().GetComponent<PhysicsBody>()).velocity();
    EXPECT_GT(v.z, 0.5f);  // away from the centre half a metre behind them
  }

  const Ref<SceneObject> second = LooseNote({10, 0.1f, -1.5f});
  w.Advance(1);
  Shoot();  // health still at 0 or below: _Death again
  w.Step();
  EXPECT_LT(Sideways(second), 1e-3f);
}

TEST_F(GlassTest, ThePaneSetHidesThreeSecondsAfterTheFirstBreakWhateverFollows) {
  Shoot();
  w.Advance(2);
  Shoot();
  w.Advance(0.9);
  EXPECT_TRUE(root->activeSelf());
  w.Advance(0.2);
  EXPECT_FALSE(root->activeSelf());

  // A reset within those 3 s does not call the hide off.
  w.player().node().SetPosition({30, 0.05f, 0});
  glass().ResetThis();
  Shoot();
  w.Advance(1);
  glass().ResetThis();
  EXPECT_TRUE(root->activeSelf());
  EXPECT_TRUE(Intact());
  w.Advance(2.1);
  EXPECT_FALSE(root->activeSelf());
}

TEST_F(GlassTest, AResetNeedsThePlayerFiveMetresAwayAndPutsEveryPieceBack) {
  std::vector<std::pair<Vec3, Vec3>> poses;
  for (const Ref<Node>& piece : glass().Glasses) poses.emplace_back(piece->localPosition(), piece->localEulerAngles());
  Shoot();
  w.Advance(4);  // scattered and hidden
  ASSERT_FALSE(root->activeSelf());
  ASSERT_GT(glm::distance(glass().Glasses[0]->localPosition(), poses[0].first), 0.1f);
  // Hidden mid-flight: the body keeps that speed while out of the world.
  Required(glass().Glasses[1]->object().GetComponent<PhysicsBody>()).SetVelocity({0, -6, 3});

  struct Case {
    float playerDistance;
    bool restored;
  };
  for (auto [distance, restored] : {Case{4.9f, false}, Case{5.0f, true}}) {
    SCOPED_TRACE(distance);
    // Straight-line distance, counted on all three axes: 3-4-5 across x and y.
    const Vec3 offset = distance == 5.0f ? Vec3(3, 4, 0) : Vec3(distance, 0, 0);
    w.player().node().SetPosition(root->node().position() + offset);
    glass().ResetThis();
    EXPECT_EQ(root->activeSelf(), restored);
    EXPECT_EQ(Intact(), restored);
    EXPECT_EQ(health()._Health, restored ? 20.0f : 0.0f);
  }
  for (size_t i = 0; i < poses.size(); ++i) {
    EXPECT_NEAR(glm::distance(glass().Glasses[i]->localPosition(), poses[i].first), 0, 1e-5f);
    EXPECT_NEAR(glm::distance(glass().Glasses[i]->localEulerAngles(), poses[i].second), 0, 1e-3f);
    EXPECT_EQ(Required(glass().Glasses[i]->object().GetComponent<PhysicsBody>()).velocity(), Vec3(0));
  }
  // Whole again: the next shot breaks it again.
  Shoot();
  EXPECT_TRUE(glass().IsDestroyed);
}

class DoorTest : public testing::Test {
 protected:
  void SetUp() override {
    // Stars enough for the level to rise.
    WantedSystem& wanted = *w.hub().wantedSystem;
    for (int i = 0; i < 6; ++i) {
      SceneObject& star = w.Create("Star", Vec3(0), &wanted.node());
      wanted.wantedStars.push_back(Ref<WantedStars>(&star.AddComponent<WantedStars>()));
    }
    root = Ref<SceneObject>(w.Load(kDoor));
    w.Step();
  }
  SceneObject& wheel() { return root->node().child(0)->object(); }
  Health& health() { return Required(root->GetComponent<Health>()); }
  int Level() { return w.hub().wantedSystem->WantedLevel; }
  GameWorld w;
  Ref<SceneObject> root;
};

TEST_F(DoorTest, BlownOnceHoweverOftenItIsHitAndThrownOutBackwards) {
  const Vec3 start = root->node().position();
  health().ChangeHealth(-100, {});
  EXPECT_EQ(Level(), 1);
  EXPECT_EQ(root->layer(), 11);
  EXPECT_EQ(wheel().layer(), 11);
  EXPECT_NEAR(glm::distance(root->node().position(), start + Vec3(0, 0, 1)), 0, 1e-5f);
  health().ChangeHealth(-20, {});
  health().ChangeHealth(-20, {});
  EXPECT_EQ(Level(), 1);
  int bodies = 0;
  for (const auto& c : root->components()) bodies += c->type().IsA(TypeOf<PhysicsBody>());
  EXPECT_EQ(bodies, 1);
  w.Step(3);
  // Forward is +x: thrown along −x.
  EXPECT_LT(Required(root->GetComponent<PhysicsBody>()).velocity().x, -1);
}

TEST_F(DoorTest, AResetPutsABlownDoorBackThatCanBeBlownAgainAndLeavesAClosedOneDamaged) {
  const Vec3 localPos = root->node().localPosition();
  const Quat localRot = root->node().localRotation();
  SecurityDoor& door = Required(root->GetComponent<SecurityDoor>());

  health().ChangeHealth(-30, {});
  door.ResetObj();  // closed: nothing to put back, the damage stays
  EXPECT_EQ(health()._Health, 70);
  EXPECT_FALSE(door.IsBlownOpen());

  health().ChangeHealth(-70, {});
  EXPECT_TRUE(door.IsBlownOpen());
  w.Advance(1);  // flown some way
  door.ResetObj();
  w.Step();
  EXPECT_FALSE(door.IsBlownOpen());
  EXPECT_EQ(root->GetComponent<PhysicsBody>(), nullptr);
  EXPECT_EQ(root->layer(), 0);
  EXPECT_EQ(wheel().layer(), 0);
  EXPECT_NEAR(glm::distance(root->node().localPosition(), localPos), 0, 1e-5f);
  EXPECT_NEAR(std::abs(glm::dot(root->node().localRotation(), localRot)), 1, 1e-5f);
  EXPECT_EQ(health()._Health, 100);
  w.Advance(1);
  EXPECT_NEAR(glm::distance(root->node().localPosition(), localPos), 0, 1e-5f);  // no body: it stays

  health().ChangeHealth(-100, {});
  EXPECT_EQ(Level(), 2);
  EXPECT_TRUE(root->GetComponent<PhysicsBody>());
}

// Each kind's refresh puts back what it owns: the glass of all three, the bank's vault door and
// cash, the station's cell doors.
TEST(BuildingResets, EachKindPutsBackItsOwnGlassAndDoors) {
  struct Case {
    const TypeInfo* kind;
    bool door;
  };
  for (auto [kind, door] : {Case{&TypeOf<Bank_Building>(), true}, Case{&TypeOf<HospitalBuilding>(), false},
                            Case{&TypeOf<PoliceStation>(), true}}) {
    SCOPED_TRACE(kind->name);
    GameWorld w;
    RefreshableBuilding& b = AddBuilding(w, *kind, "Site", {0, 0, -20});
    SceneObject& pane = *w.Load(kPane);
    SceneObject& vault = *w.Load(kDoor);
    Glass& glass = Required(pane.GetComponent<Glass>());
    if (auto* bank = dynamic_cast<Bank_Building*>(&b)) {
      bank->TheGlasses = {Ref<Glass>(&glass)};
      bank->Vault = Ref<SceneObject>(&vault);
      SceneObject& grid = w.Create("Cash", {0, 0.2f, -22}, &b.node());
      BankCash& cash = grid.AddComponent<BankCash>();
      cash.CashPref = w.hub().CashPref;
      bank->TheCashes = {Ref<BankCash>(&cash)};
    } else if (auto* hospital = dynamic_cast<HospitalBuilding*>(&b)) {
      hospital->TheGlasses = {Ref<Glass>(&glass)};
    } else if (auto* station = dynamic_cast<PoliceStation*>(&b)) {
      station->TheGlasses = {Ref<Glass>(&glass)};
      station->CageDoor = {Ref<SceneObject>(&vault)};
    }
    w.Step();
    Required(pane.GetComponent<Health>()).ChangeHealth(-20, {});
    Required(vault.GetComponent<Health>()).ChangeHealth(-100, {});
    w.Advance(4);
    b.RefreshBuilding();  // the player is 10 m from the pane
    w.Step();
    EXPECT_TRUE(pane.activeSelf());
    EXPECT_FALSE(glass.IsDestroyed);
    EXPECT_EQ(vault.GetComponent<PhysicsBody>() == nullptr, door);
    if (auto* bank = dynamic_cast<Bank_Building*>(&b)) {
      EXPECT_EQ(bank->TheCashes[0]->node().childCount(), 50u);
    }
  }
}

}  // namespace
}  // namespace pq::test
