// Who raises the wanted level by turning on the player.

#include <gtest/gtest.h>

#include "law/wanted_system.h"
#include "platform/view/ui.h"
#include "population/npc.h"
#include "population/vehicle.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

// The block scene, without its population, with five stars, so the level can reach 4.
class WantedTest : public testing::Test {
 protected:
  // The scene brings six stars of its own; without the clear these five would join them and the
  // cap would rise to 10. They get no TheStar, so the fixture's tests read WantedLevel and leave
  // what is lit to the HUD test below.
  void SetUp() override {
    wanted().wantedStars.clear();
    for (int i = 0; i < 5; ++i) wanted().wantedStars.push_back(Ref<WantedStars>(&w.Create("star").AddComponent<WantedStars>()));
  }
  WantedSystem& wanted() { return *w.hub().wantedSystem; }
  // The type is set before the Npc is added, and one frame runs before the caller gets the person
  // to aim or hurt.
  Npc& Person(Character::CharacterType type) {
    SceneObject& p = w.scene().Instantiate(w.engine().resources().Load("Characters/Character"), {8, 0, 8}, kIdentityRotation);
    Required(p.GetComponent<Character>()).characterType = type;
    Npc& npc = p.AddComponent<Npc>();
    w.Step();
    return npc;
  }
  Vehicle& Car(const char* kind) {
    SceneObject& car = w.scene().Instantiate(w.engine().resources().Load(kind), {20, 0, 20}, kIdentityRotation);
    w.Step();
    return Required(car.GetComponent<Vehicle>());
  }
  Ref<SceneObject> player() { return Ref<SceneObject>(&w.player().object()); }
  GameWorld w{GameWorld::Unpopulated};
};

TEST_F(WantedTest, ACopOrPoliceCarTurningOnThePlayerRaisesALevelOfNoneToOne) {
  struct Case {
    const char* who;
    int levelBefore;
    bool atThePlayer;
    int levelAfter;
  };
  // The cases share one world. A cop going for the player lifts 0 to 1 but leaves 2 at 2, so this
  // raise applies only from zero. The same cop after someone else, or a pedestrian or ordinary car
  // after the player, leaves 0.
  for (auto [who, before, atPlayer, after] :
       {Case{"cop", 0, true, 1}, Case{"cop", 2, true, 2}, Case{"cop", 0, false, 0}, Case{"pedestrian", 0, true, 0},
        Case{"police car", 0, true, 1}, Case{"police car", 3, true, 3}, Case{"car", 0, true, 0}}) {
    SCOPED_TRACE(std::string(who) + " at level " + std::to_string(before));
    wanted().WantedLevel = before;
    const Ref<SceneObject> target = atPlayer ? player() : Ref<SceneObject>(&w.Create("someone"));
    // As a std::string the comparisons below go by text; == on two const char* would compare
    // addresses.
    const std::string kind = who;
    if (kind == "cop") Person(Character::CharacterType::Cop).SetAttackTarget(target);
    if (kind == "pedestrian") Person(Character::CharacterType::Npc).SetAttackTarget(target);
    if (kind == "police car") Car("Vehicles/CopVeh").SetAttackTarget(target);
    if (kind == "car") Car("Vehicles/Vehicle").SetAttackTarget(target);
    EXPECT_EQ(wanted().WantedLevel, after);
  }
}

TEST_F(WantedTest, APoliceCarShotAtLevelZeroAddsOneAndDestroyedAfterItAddsOneMore) {
  struct Case {
    const char* kind;
    int afterShot;
    int afterDestroyed;
  };
  for (auto [kind, shot, destroyed] : {Case{"Vehicles/CopVeh", 1, 2}, Case{"Vehicles/Vehicle", 0, 0}}) {
    SCOPED_TRACE(kind);
    wanted().WantedLevel = 0;
    Vehicle& car = Car(kind);
    Health& health = Required(car.GetComponent<Health>());
    // Both levels are read with no frame in between, so the raise has to happen inside
    // ChangeHealth itself.
    health.ChangeHealth(-20, player());
    EXPECT_EQ(wanted().WantedLevel, shot);
    health.ChangeHealth(-1000, player());
    EXPECT_EQ(wanted().WantedLevel, destroyed);
    w.Step();
  }
}

TEST_F(WantedTest, KillingACopThatIsAfterThePlayerAddsTwoAtAnyLevel) {
  // 2 is the highest useful start: 2 + 2 = 4 is the top level with five stars, and from 3 the cap
  // would swallow one of the two.
  for (int before : {0, 1, 2}) {
    SCOPED_TRACE(before);
    wanted().WantedLevel = before;
    Npc& cop = Person(Character::CharacterType::Cop);
    Required(cop.GetComponent<Health>()).ChangeHealth(-1000, player());
    EXPECT_EQ(wanted().WantedLevel, before == 0 ? 3 : before + 2);  // from 0 the shot itself adds one first
  }
}

TEST(WantedStarsInTheHud, TheBlockShowsAStarForEachLevelUpToFiveOfItsSix) {
  GameWorld w(GameWorld::Unpopulated);
  WantedSystem& wanted = *w.hub().wantedSystem;
  ASSERT_EQ(wanted.wantedStars.size(), 6u);
  const auto shown = [&] {
    int n = 0;
    for (const auto& star : wanted.wantedStars)
      n += Required(star->TheStar->GetComponentInChildren<UiImage>(true)).IsVisibleOnScreen();
    return n;
  };
  for (int level : {0, 2, 5}) {
    SCOPED_TRACE(level);
    // AddLevel takes a difference, so the three rounds add 0, 2 and 3.
    wanted.AddLevel(level - wanted.WantedLevel);
    w.Step();
    EXPECT_EQ(shown(), level);
  }
  // 5 + 3 would be 8; the cap holds the level at 5, one below the six stars.
  wanted.AddLevel(3);
  w.Step();
  EXPECT_EQ(shown(), 5);  // the sixth never lights
  EXPECT_EQ(Required(wanted.wantedStars[0]->TheStar->GetComponent<UiImage>()).sprite, "star");
}

}  // namespace
}  // namespace pq::test
