// Where a dead or caught player comes back when it has not touched any world yet: the world saved
// as active, else the first, else where the scene put the player.

#include <gtest/gtest.h>

#include <functional>

#include "buildings/hospital_building.h"
#include "buildings/police_station.h"
#include "core/player_collision.h"
#include "law/world.h"
#include "platform/view/joystick.h"
#include "population/npc.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

// The block's second world is the island across the bridge, listed second.
constexpr Vec3 kOnTheIsland{0, 0.05f, 50};
void KeepBothWorlds(GameWorld&) {}
// Only the World components go; the Block and Island objects stay. It is meant for the GameWorld
// setup callback, so that the start already finds no world.
void RemoveEveryWorld(GameWorld& g) {
  for (const char* area : {"Block", "Island"}) g.scene().DestroyNow(Required(g.Find(area).GetComponent<World>()));
}

// Passed to ChangeHealth as the one who did the damage, this cop turns a death into an arrest.
SceneObject& Cop(GameWorld& w) {
  SceneObject& cop = w.scene().Instantiate(w.engine().resources().Load("Characters/Character"), {5, 0.05f, 5},
                                           kIdentityRotation);
  Required(cop.GetComponent<Character>()).characterType = Character::CharacterType::Cop;
  cop.AddComponent<Npc>();
  w.Step();
  return cop;
}

TEST(World, APlayerWhoDiesBeforeTouchingAnyWorldStillComesBack) {
  struct Case {
    const char* story;
    std::function<void(GameWorld&)> scene;
    int savedWorld;
    bool caught;
    const char* comesBackAt;  // a node's name, or "" for where the scene put the player
  };
  // With two worlds in the list, index 1 picks the island and 7 is out of range, which falls back
  // to the first world. Each index is tried for a death and an arrest because the two lead to
  // different places, a respawn point and a cell.
  const Case cases[] = {
      {"died, the second world saved", KeepBothWorlds, 1, false, "IslandRespawnPos"},
      {"caught, the second world saved", KeepBothWorlds, 1, true, "IslandCell"},
      {"died, the saved index past the list", KeepBothWorlds, 7, false, "RespawnPos"},
      {"caught, the saved index past the list", KeepBothWorlds, 7, true, "Cell"},
      {"died, no world in the scene", RemoveEveryWorld, 0, false, ""},
      {"caught, no world in the scene", RemoveEveryWorld, 0, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    Vec3 placed{0};
    // The callback runs during construction, before the start can move the player, so the position
    // noted here is the one the scene gave.
    GameWorld w([&](GameWorld& g) {
      c.scene(g);
      placed = g.player().node().position();
    });
    SceneObject& cop = Cop(w);
    // Nothing touched yet, and this launch saved nothing either.
    Required(w.player().GetComponent<Player_Collision>()).ActiveWorld.Reset();
    // Written only now, with no frame before the death, because touching ground saves that world's
    // own index and would replace this one.
    w.engine().preferences().SetInt("ActiveWorld", c.savedWorld);
    w.playerHealth().ChangeHealth(-1000, c.caught ? Ref<SceneObject>(&cop) : Ref<SceneObject>());
    w.Advance(6.5);
    ASSERT_FALSE(w.player().IsDead);
    // An empty name starts with the terminating zero, so the dereference is false and the noted
    // position is used.
    const Vec3 expected = *c.comesBackAt ? w.Find(c.comesBackAt).node().position() : placed;
    EXPECT_NEAR(glm::distance(w.player().node().position(), expected), 0, 0.05f);
    // A saved index the list does not have is said once, however often it is read.
    if (WorldMan* worlds = w.hub().worldMan.get()) {
      // Two more reads on top of the return's own: a message for each read would push the count
      // below past 1.
      worlds->GetRespawnPos();
      worlds->GetRespawnPos();
    }
    int said = 0;
    for (const LogLine& line : w.engine().log().Lines()) said += line.text.starts_with("ActiveWorld 7 is not one of");
    EXPECT_EQ(said, c.savedWorld == 7 ? 1 : 0);
  }
}

TEST(World, TheSavedWorldFollowsTheGroundTouchedAndTheNextLaunchStartsThere) {
  int saved = -1;
  {
    GameWorld w(KeepBothWorlds);
    w.Advance(0.5);
    EXPECT_EQ(w.engine().preferences().GetInt("ActiveWorld"), 0);
    EXPECT_TRUE(w.engine().preferences().HasKey("ActiveWorld"));
    w.player().node().SetPosition(kOnTheIsland);  // onto the second world's ground
    w.Step();
    EXPECT_EQ(w.engine().preferences().GetInt("ActiveWorld"), 1);
    EXPECT_EQ(Required(w.player().GetComponent<Player_Collision>()).ActiveWorld.get(),
              w.Find("Island").GetComponent<World>());
    // A world outside the list changes nothing.
    World& stray = w.Create("Stray").AddComponent<World>();
    // Storing a failed lookup would overwrite the 1 saved for the island.
    w.hub().worldMan->SetActiveWorld(Ref<World>(&stray));
    saved = w.engine().preferences().GetInt("ActiveWorld");
    EXPECT_EQ(saved, 1);
  }
  struct Case {
    int stored;
    const char* startsAt;
  };
  // The index carried over from the first launch is 1, so the player starts on the island; the 0
  // shows that the choice follows the stored value.
  for (const Case& launch : {Case{saved, "IslandStartPos"}, Case{0, "StartPos"}}) {
    SCOPED_TRACE(launch.startsAt);
    // The preferences have to be set in the callback: the start reads them during construction,
    // and the position is checked without another frame.
    GameWorld next([&](GameWorld& g) {
      KeepBothWorlds(g);
      g.engine().preferences().SetInt("TheStart", 1);
      g.engine().preferences().SetInt("ActiveWorld", launch.stored);
    });
    EXPECT_NEAR(glm::distance(next.player().node().position(), next.Find(launch.startsAt).node().position()), 0, 0.05f);
  }
}

// Unlike the first test, the touched world is kept here. Half a second on the block makes that the
// active world first, so an outdated one would send the player to "Cell" instead of "IslandCell".
TEST(World, APlayerCaughtRightAfterCrossingIntoTheSecondWorldWakesInItsCell) {
  GameWorld w(KeepBothWorlds);
  SceneObject& cop = Cop(w);
  w.Advance(0.5);
  w.player().node().SetPosition(kOnTheIsland);
  w.Step();
  w.playerHealth().ChangeHealth(-1000, Ref<SceneObject>(&cop));
  ASSERT_TRUE(w.player().IsDead);
  w.Advance(6.5);
  ASSERT_FALSE(w.player().IsDead);
  EXPECT_NEAR(glm::distance(w.player().node().position(), w.Find("IslandCell").node().position()), 0, 0.05f);
  // The station was restocked for the arrival and its roof is off.
  EXPECT_FALSE(Required(w.Find("Island").GetComponent<World>()).policeStation->Roof->activeSelf());
}

TEST(World, AStationTouchedThreeSecondsBeforeIsNotRestockedButItsRoofStillGoes) {
  GameWorld w(KeepBothWorlds);
  w.player().node().SetPosition(kOnTheIsland);  // in the station's world, not on the station
  w.Step();
  PoliceStation& station = *Required(w.Find("Island").GetComponent<World>()).policeStation;
  station.RefreshBuilding();
  // Taken after the direct RefreshBuilding call, so the baseline already includes its log line and
  // later counts show only what GetStation adds.
  const int restocks = w.engine().log().Count("Refresh");
  w.Advance(3);
  ASSERT_TRUE(station.Roof->activeSelf());
  EXPECT_EQ(w.hub().policeStationMan->GetStation(), station.PrisonPos);
  EXPECT_EQ(w.engine().log().Count("Refresh"), restocks);
  EXPECT_FALSE(station.Roof->activeSelf());
  // Now 9 seconds after the direct refresh and 6 after the last GetStation, the station restocks
  // again. The test places the limit between these times without fixing its exact value.
  w.Advance(6);
  EXPECT_EQ(w.hub().policeStationMan->GetStation(), station.PrisonPos);
  EXPECT_EQ(w.engine().log().Count("Refresh"), restocks + 1);
}

TEST(World, AfterReleaseThePlayerStandsAtTheDoorFacingItsWayAndWalksAtOnce) {
  GameWorld w(KeepBothWorlds);
  w.player().node().SetPosition(kOnTheIsland);
  w.Step();
  w.hub().policeStationMan->Released(Ref<Node>(&w.player().node()));
  const Node& out = w.Find("IslandReleasedPos").node();
  EXPECT_NEAR(glm::distance(w.player().node().position(), out.position()), 0, 1e-4f);
  // A quaternion and its negative are the same rotation, so the absolute dot product is near 1
  // whenever the facings match.
  EXPECT_NEAR(std::abs(glm::dot(w.player().node().rotation(), out.rotation())), 1, 1e-5f);
  EXPECT_TRUE(w.player().controller->collisionEnabled());
  const Vec3 before = w.player().node().position();
  // No frame runs between the release and the key press, so a control still locked by the arrest
  // would show as too little movement along x.
  w.input().Press(Key::D);
  w.Advance(0.5);
  EXPECT_GT(w.player().node().position().x - before.x, 1);
}

// With no touched world to go by, the release has to use the saved index. The player is still on
// the block, so ending at the island's door shows that the index decided.
TEST(World, ReleaseFromTheCellOfTheSavedWorldBeforeAnyTouch) {
  GameWorld w(KeepBothWorlds);
  Required(w.player().GetComponent<Player_Collision>()).ActiveWorld.Reset();
  w.engine().preferences().SetInt("ActiveWorld", 1);
  w.hub().policeStationMan->Released(Ref<Node>(&w.player().node()));
  const Node& out = w.Find("IslandReleasedPos").node();
  EXPECT_NEAR(glm::distance(w.player().node().position(), out.position()), 0, 1e-3f);
}

// A repeated start normally moves the player to a world's start position; with none to ask, the
// player must stay put and the start must still finish.
TEST(World, ARepeatedStartWithNoWorldLeavesThePlayerWhereTheSceneHasIt) {
  Vec3 placed{0};
  GameWorld w([&](GameWorld& g) {
    RemoveEveryWorld(g);
    g.engine().preferences().SetInt("TheStart", 1);
    placed = g.player().node().position();
  });
  EXPECT_NEAR(glm::distance(w.player().node().position(), placed), 0, 0.05f);
  EXPECT_EQ(w.engine().preferences().GetInt("TheStart"), 1);
  EXPECT_FALSE(w.hub().Joystick->object().activeSelf());  // the rest of the start ran
}

}  // namespace
}  // namespace pq::test
