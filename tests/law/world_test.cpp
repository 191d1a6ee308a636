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

// A second world in the block: its own hospital and station, listed second.
void AddSecondWorld(GameWorld& g) {
  SceneObject& worlds = g.Find("Worlds");
  SceneObject& area = g.Create("Second", Vec3(0), &worlds.node());
  World& world = area.AddComponent<World>();
  SceneObject& hospital = g.Create("Hospital2", {20, 0, 20}, &area.node());
  HospitalBuilding& ward = hospital.AddComponent<HospitalBuilding>();
  ward.RespawnPos = Ref<Node>(&g.Create("RespawnPos2", {20, 0.05f, 16}, &hospital.node()).node());
  SceneObject& station = g.Create("Station2", {-20, 0, -20}, &area.node());
  PoliceStation& police = station.AddComponent<PoliceStation>();
  police.PrisonPos = Ref<Node>(&g.Create("Cell2", {-20, 0.05f, -19}, &station.node()).node());
  police.ReleasedPos = Ref<Node>(&g.Create("ReleasedPos2", {-20, 0.05f, -25}, &station.node()).node());
  world.hospitalBuilding = Ref<HospitalBuilding>(&ward);
  world.policeStation = Ref<PoliceStation>(&police);
  Required(worlds.GetComponent<WorldMan>()).world.push_back(Ref<World>(&world));
}

void RemoveEveryWorld(GameWorld& g) { g.scene().DestroyNow(Required(g.Find("Block").GetComponent<World>())); }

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
  const Case cases[] = {
      {"died, the second world saved", AddSecondWorld, 1, false, "RespawnPos2"},
      {"caught, the second world saved", AddSecondWorld, 1, true, "Cell2"},
      {"died, the saved index past the list", AddSecondWorld, 7, false, "RespawnPos"},
      {"caught, the saved index past the list", AddSecondWorld, 7, true, "Cell"},
      {"died, no world in the scene", RemoveEveryWorld, 0, false, ""},
      {"caught, no world in the scene", RemoveEveryWorld, 0, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    Vec3 placed{0};
    GameWorld w([&](GameWorld& g) {
      c.scene(g);
      placed = g.player().node().position();
    });
    SceneObject& cop = Cop(w);
    // Nothing touched yet, and this launch saved nothing either.
    Required(w.player().GetComponent<Player_Collision>()).ActiveWorld.Reset();
    w.engine().preferences().SetInt("ActiveWorld", c.savedWorld);
    w.playerHealth().ChangeHealth(-1000, c.caught ? Ref<SceneObject>(&cop) : Ref<SceneObject>());
    w.Advance(6.5);
    ASSERT_FALSE(w.player().IsDead);
    const Vec3 expected = *c.comesBackAt ? w.Find(c.comesBackAt).node().position() : placed;
    EXPECT_NEAR(glm::distance(w.player().node().position(), expected), 0, 0.05f);
  }
}

TEST(World, ReleaseFromTheCellOfTheSavedWorldBeforeAnyTouch) {
  GameWorld w(AddSecondWorld);
  Required(w.player().GetComponent<Player_Collision>()).ActiveWorld.Reset();
  w.engine().preferences().SetInt("ActiveWorld", 1);
  w.hub().policeStationMan->Released(Ref<Node>(&w.player().node()));
  const Node& out = w.Find("ReleasedPos2").node();
  EXPECT_NEAR(glm::distance(w.player().node().position(), out.position()), 0, 1e-3f);
}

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
