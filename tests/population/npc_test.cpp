// How pedestrians and cops walk, follow, attack, police and are recycled, in the block without
// its own population, on paths made for each test.

#include <gtest/gtest.h>

#include "combat/item.h"
#include "core/health.h"
#include "law/wanted_system.h"
#include "population/npc.h"
#include "population/path_builder.h"
#include "population/path_man.h"
#include "population/way_point.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

class NpcTest : public testing::Test {
 protected:
  void SetUp() override {
    w.PlayerAtTheOriginWithNoPaths();
    w.Step();
  }
  PathMan& man() { return *w.hub().pathMan; }
  WantedSystem& wanted() { return *w.hub().wantedSystem; }

  PathBuilder& Path(const std::vector<Vec3>& points, bool listed = true) {
    PathBuilder& path = w.Create("test path").AddComponent<PathBuilder>();
    for (const Vec3& p : points) path.AddWaypoint(p - Vec3(0, PathBuilder::kRaise, 0));
    path.UpdateColor();
    if (listed) man().NpcPaths.emplace_back(&path);
    return path;
  }
  // A person of the kind, started (dressed, armed if a cop), standing where put.
  Npc& Person(Character::CharacterType type, Vec3 at, bool occupant = false) {
    SceneObject& p = w.scene().Instantiate(w.engine().resources().Load("Characters/Character"), at, kIdentityRotation);
    Required(p.GetComponent<Character>()).characterType = type;
    Npc& npc = p.AddComponent<Npc>();
    npc.IsNotRelocate = occupant;
    w.Step();
    return npc;
  }
  static Character& Body(Npc& npc) { return Required(npc.GetComponent<Character>()); }
  static void Walk(Npc& npc, PathBuilder& path, int waypoint, bool backwards = false) {
    npc.ThePath = Ref<PathBuilder>(&path);
    npc.WhichWaypoint = waypoint;
    npc.IsReversePath = backwards;
  }
  // Something that can be attacked, standing still.
  SceneObject& Dummy(Vec3 at) {
    SceneObject& d = w.Create("dummy", at);
    d.AddComponent<Health>();
    return d;
  }
  Ref<SceneObject> player() { return Ref<SceneObject>(&w.player().object()); }

  GameWorld w{GameWorld::Unpopulated};
};

TEST_F(NpcTest, WalkingReachesAWaypointWithinTwoMetresAndGoesOnToTheNextBothWaysRound) {
  struct Case {
    bool backwards;
    int at;
    int next;
  };
  for (auto [backwards, at, next] : {Case{false, 3, 0}, Case{false, 1, 2}, Case{true, 0, 3}, Case{true, 2, 1}}) {
    SCOPED_TRACE(testing::Message() << (backwards ? "backwards" : "forwards") << " at " << at);
    PathBuilder& path = Path({{4, 0.05f, 4}, {8, 0.05f, 4}, {8, 0.05f, 8}, {4, 0.05f, 8}});
    const Vec3 there = path.WaypointObjs[size_t(at)]->node().position();
    Npc& npc = Person(Character::CharacterType::Npc, there + Vec3(-1.5f, -0.05f, 0));
    Walk(npc, path, at, backwards);
    w.Step();
    EXPECT_EQ(npc.WhichWaypoint, next);
    EXPECT_EQ(npc.Target.get(), &path.WaypointObjs[size_t(at)]->node());  // the advance shows next frame
    EXPECT_EQ(Body(npc).V, Npc::kWalk);
    EXPECT_EQ(Body(npc).X, 0);
    w.Step();
    EXPECT_EQ(npc.Target.get(), &path.WaypointObjs[size_t(next)]->node());
    // Two metres or more away, it walks on towards the same one.
    w.scene().Destroy(npc.object());
    w.Step();  // gone, so that it pushes nobody
    Npc& far = Person(Character::CharacterType::Npc, there + Vec3(-2.2f, -0.05f, 0));
    Walk(far, path, at, backwards);
    w.Step();
    EXPECT_EQ(far.WhichWaypoint, at);
    w.scene().Destroy(far.object());
  }
}

TEST_F(NpcTest, AWalkerTurnsSmoothlyAboutTheVerticalTowardsItsWaypoint) {
  PathBuilder& path = Path({{10, 0.05f, 5}, {10, 0.05f, 15}});
  Npc& npc = Person(Character::CharacterType::Npc, {0, 0.05f, 5});  // facing +z, the waypoint due east
  Walk(npc, path, 0);
  w.Step();
  EXPECT_NEAR(npc.TheRot.y, 90, 0.5f);
  EXPECT_EQ(npc.TheRot.x, 0);
  const float yaw = npc.node().eulerAngles().y;
  EXPECT_GT(yaw, 1);
  EXPECT_LT(yaw, 89);  // a sixth of the turn in a frame, not all of it
  w.Advance(1);
  // Walking while it turns takes it off the line, so the goal is where the waypoint now lies.
  const Vec3 to = path.WaypointObjs[0]->node().position() - npc.node().position();
  EXPECT_NEAR(npc.node().eulerAngles().y, glm::degrees(std::atan2(to.x, to.z)), 1);
  EXPECT_NEAR(npc.node().up().y, 1, 1e-4f);
}

TEST_F(NpcTest, AnArmedPersonStandsAndFiresInsideFiveMetresAndRunsAtFive) {
  struct Case {
    float distance;
    float v;
    bool fires;
  };
  for (auto [distance, v, fires] : {Case{4.9f, 0, true}, Case{5.0f, Npc::kRun, false}, Case{8, Npc::kRun, false}}) {
    SCOPED_TRACE(distance);
    Npc& cop = Person(Character::CharacterType::Cop, {0, 0.05f, 10});
    Item& gun = Required(Body(cop).ActiveItem->GetComponent<Item>());
    EXPECT_EQ(gun.FireRate, 0.3f);
    cop.X = 0.4f;  // left as it was while attacking
    const Vec3 at = cop.node().position() + Vec3(distance, 0, 0);
    cop.SetAttackTarget(Ref<SceneObject>(&Dummy(at)));
    const float stampBefore = gun.ShootTimestamp;
    w.Step();
    EXPECT_EQ(gun.FireRate, Npc::kArmedFireRate);
    EXPECT_EQ(Body(cop).V, v);
    EXPECT_EQ(Body(cop).X, 0.4f);
    EXPECT_EQ(gun.ShootTimestamp != stampBefore, fires);
    EXPECT_NEAR(cop.TheRot.y, 90, 0.5f);  // turning to the target
    w.scene().Destroy(cop.object());
    w.Step();
  }
}

TEST_F(NpcTest, APedestrianShotByThePlayerFollowsFiveMetresToItsRightUntilThePlayerDies) {
  PathBuilder& path = Path({{6, 0.05f, 6}, {6, 0.05f, 12}});
  Npc& npc = Person(Character::CharacterType::Npc, {6, 0.05f, 8});
  Walk(npc, path, 1);
  w.player().node().SetEulerAngles({0, 0, 0});  // its right is +x
  Required(npc.GetComponent<Health>()).ChangeHealth(-20, player());
  EXPECT_EQ(npc.AttackTarget, player());
  for (int frame = 0; frame < 30; ++frame) {
    w.Step();
    ASSERT_EQ(npc.AttackTarget, player());
    EXPECT_EQ(Body(npc).X, Npc::kFollowSideways);
    EXPECT_EQ(Body(npc).V, Npc::kRun);
    EXPECT_EQ(npc.Target.get(), &w.player().node());
  }
  // The point it heads for: 5 m to the player's right, seen from its look helper.
  const Vec3 side = w.player().node().TransformPoint({5, 0, 0});
  const Vec3 from = Body(npc).LookHelper->position();
  const float yaw = glm::degrees(std::atan2(side.x - from.x, side.z - from.z));
  EXPECT_NEAR(WrapDegrees(npc.TheRot.y - yaw + 180) - 180, 0, 3);

  w.playerHealth().ChangeHealth(-1000, {});
  w.Step();
  EXPECT_FALSE(npc.AttackTarget);
  EXPECT_EQ(Body(npc).V, Npc::kRun);  // that frame ends before the inputs are handed on
  w.Step();
  EXPECT_EQ(Body(npc).V, Npc::kWalk);  // back on its path
  EXPECT_EQ(Body(npc).X, 0);
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
}

TEST_F(NpcTest, AnAttackTargetThatCannotDieIsNoTarget) {
  PathBuilder& path = Path({{6, 0.05f, 6}, {6, 0.05f, 12}});
  Npc& npc = Person(Character::CharacterType::Npc, {6, 0.05f, 8});
  Walk(npc, path, 1);
  npc.SetAttackTarget(Ref<SceneObject>(&w.Create("a lamp post", {3, 0, 8})));
  w.Step();
  EXPECT_FALSE(npc.AttackTarget);
  EXPECT_EQ(Body(npc).V, Npc::kWalk);
  EXPECT_EQ(npc.Target.get(), &path.WaypointObjs[1]->node());
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
}

TEST_F(NpcTest, DamageWithNoAttackerClearsTheTarget) {
  Npc& npc = Person(Character::CharacterType::Npc, {6, 0.05f, 8});
  npc.SetAttackTarget(Ref<SceneObject>(&Dummy({3, 0, 8})));
  Required(npc.GetComponent<Health>()).ChangeHealth(-5, {});
  EXPECT_FALSE(npc.AttackTarget);
}

TEST_F(NpcTest, CopsHuntThePlayerWhileAnyoneIsWantedAndLetGoBeyondFiveMetresOnceNobodyIs) {
  PathBuilder& path = Path({{4, 0.05f, 0}, {4, 0.05f, 4}});
  Npc& cop = Person(Character::CharacterType::Cop, {4, 0.05f, 0});
  Npc& pedestrian = Person(Character::CharacterType::Npc, {-4, 0.05f, 0});
  Walk(cop, path, 1);
  wanted().AddLevel(1);
  w.Step();
  EXPECT_EQ(cop.AttackTarget, player());
  EXPECT_FALSE(pedestrian.AttackTarget);  // the rule is the police's

  // The heat is gone; 4 m away the cop keeps at it, beyond 5 m it lets the player go and walks.
  wanted().AddLevel(-1);
  w.Step();
  EXPECT_EQ(cop.AttackTarget, player());
  w.player().node().SetPosition({-4, 0.05f, -6});
  w.Step();
  EXPECT_FALSE(cop.AttackTarget);
  w.Step();
  EXPECT_EQ(Body(cop).V, Npc::kWalk);
  EXPECT_EQ(wanted().WantedLevel, 0);  // letting go raises nothing
}

TEST_F(NpcTest, ARoamingPersonLeftBehindAsksToBePlacedEveryFrameUntilItIsAndAnOccupantNeverDoes) {
  // A path whose only waypoint is too near the player for an unforced placement.
  Path({{5, 0.05f, 0}});
  Npc& roaming = Person(Character::CharacterType::Npc, {15.5f, 0.05f, 0});
  Npc& occupant = Person(Character::CharacterType::Npc, {-25, 0.05f, -8}, true);
  const Vec3 occupantAt = occupant.node().position();
  w.Step(5);
  EXPECT_FALSE(roaming.ThePath);  // asked, and nothing suited
  // A waypoint that suits appears: the next frame's request takes it.
  PathBuilder& room = Path({{0, 0.05f, -12}});
  man().PrevRelocateNpc = 0;
  w.Step();
  EXPECT_EQ(roaming.ThePath.get(), &room);
  EXPECT_EQ(Required(room.WaypointObjs[0]->GetComponent<WayPoint>()).TheUser.get(), &roaming.node());
  EXPECT_FALSE(occupant.ThePath);
  EXPECT_LT(glm::distance(occupant.node().position(), occupantAt), 0.2f);
}

TEST_F(NpcTest, TheDeadDoNotTurnWalkOnOrAskToBePlaced) {
  PathBuilder& path = Path({{4, 0.05f, 4}, {8, 0.05f, 4}});
  Path({{0, 0.05f, -20}});  // room for a placement, were it asked for
  Npc& npc = Person(Character::CharacterType::Npc, {4, 0.05f, 10});
  Walk(npc, path, 0);
  Required(npc.GetComponent<Health>())._Health = 0;
  npc.node().SetPosition({4, 0.05f, 20});  // far enough behind to be placed again, were it alive
  const Quat facing = npc.node().rotation();
  const Ref<Node> target = npc.Target;
  const Vec3 rot = npc.TheRot;
  w.Step(10);
  EXPECT_EQ(npc.ThePath.get(), &path);
  EXPECT_EQ(npc.WhichWaypoint, 0);
  EXPECT_EQ(npc.Target, target);
  EXPECT_EQ(npc.node().rotation(), facing);
  EXPECT_EQ(npc.TheRot, rot);
}

}  // namespace
}  // namespace pq::test
