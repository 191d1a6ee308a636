// The shared restock scheme: when a contact restocks, what comes back, the roof, and which
// building a touch belongs to.

#include <gtest/gtest.h>

#include "buildings/hospital_building.h"
#include "buildings/police_station.h"
#include "building_support.h"
#include "core/health.h"
#include "law/wanted_system.h"
#include "population/npc.h"

namespace pq::test {
namespace {

const Vec3 kSite{0, 0, -20};

TEST(Refresh, TheFirstContactRestocksAndThenOnlyAReturnAfterMoreThanFiveSecondsAway) {
  GameWorld w;
  Building& b = AddBuilding<Building>(w, "Shop", kSite);
  w.Advance(20);  // long after the load, and nothing restocked yet
  EXPECT_EQ(Refreshes(w), 0);
  StandOn(w, b);
  w.Step();
  EXPECT_EQ(Refreshes(w), 1);
  // Taken after the first contact, so whatever that contact started is already counted and a
  // minute of further frames may add at most one more waiting routine.
  const size_t waiting = w.engine().routines().WaitingCount();
  w.Advance(60);  // a minute of contact on every frame
  EXPECT_EQ(Refreshes(w), 1);
  EXPECT_LE(w.engine().routines().WaitingCount(), waiting + 1);  // the roof's watchers do not pile up

  struct Case {
    double away;  // seconds between the last contact and the next
    int restocks;
  };
  // The cases run in order on one building. The first comes after a minute of unbroken contact, so
  // one second away without a restock shows that the time counts from the last contact and not
  // from the last restock.
  for (auto [away, restocks] : {Case{1, 0}, Case{4.8, 0}, Case{5.3, 1}, Case{30, 1}, Case{0.1, 0}}) {
    SCOPED_TRACE(away);
    const int before = Refreshes(w);
    StandAway(w);
    w.Step();  // the first frame without contact
    // The step before this and the contact step after it each take one frame, so two frames come
    // off here and the gap between contacts is exactly `away`: for 4.8, one frame, 4.8 less two
    // frames, one frame.
    w.Advance(away - TestWorld::kFrame * 2);
    StandOn(w, b);
    w.Step();
    EXPECT_EQ(Refreshes(w) - before, restocks);
    // The player is still on the slab, so the next absence starts from a fresh contact.
    w.Advance(1);
  }
}

TEST(Refresh, ALivingOccupantStaysAndADestroyedOneComesBackAtItsPoint) {
  GameWorld w;
  Building& b = AddBuilding<Building>(w, "Shop", kSite);
  NpcSpawn& guard = AddSpawnPoint(w, b, kSite + Vec3(1.5f, 0.05f, 0), 90, Character::CharacterType::Cop);
  NpcSpawn& clerk = AddSpawnPoint(w, b, kSite + Vec3(-1.5f, 0.05f, 1), 200, Character::CharacterType::Npc);
  w.Step();
  EXPECT_FALSE(guard.Spawned);  // nothing before the first contact
  // Called directly, which fills the points without a contact and without regard to time away.
  b.RefreshBuilding();
  const Ref<SceneObject> cop = guard.Spawned;
  const Ref<SceneObject> pedestrian = clerk.Spawned;
  ASSERT_TRUE(cop);
  ASSERT_TRUE(pedestrian);

  // Ready in the frame of the spawn: a kept record, the type in place before the start hook.
  const Character& copCharacter = Required(cop->GetComponent<Character>());
  EXPECT_FALSE(copCharacter.started());
  EXPECT_EQ(copCharacter.characterType, Character::CharacterType::Cop);
  EXPECT_TRUE(Required(cop->GetComponent<Npc>()).IsNotRelocate);
  EXPECT_EQ(cop->node().parent(), nullptr);
  EXPECT_NEAR(glm::distance(cop->node().position(), guard.node().position()), 0, 1e-5f);
  EXPECT_NEAR(cop->node().eulerAngles().y, 90, 1e-3f);
  w.Step();
  EXPECT_TRUE(copCharacter.ActiveItem);  // started as a cop: armed
  EXPECT_FALSE(Required(pedestrian->GetComponent<Character>()).ActiveItem);

  // The distance of an occupant from its point must not matter: it is still alive, so the second
  // restock has to keep the same object.
  cop->node().SetPosition({20, 0.05f, 20});  // alive, elsewhere in the city
  Required(pedestrian->GetComponent<Health>()).ChangeHealth(-1000, {});
  w.Advance(6);
  ASSERT_FALSE(pedestrian);  // removed 5 s after dying
  b.RefreshBuilding();
  EXPECT_EQ(guard.Spawned, cop);
  ASSERT_TRUE(clerk.Spawned);
  EXPECT_NE(clerk.Spawned, pedestrian);
  EXPECT_NEAR(glm::distance(clerk.Spawned->node().position(), clerk.node().position()), 0, 1e-5f);
}

TEST(Refresh, TheRoofHidesFromTheFirstContactAndReturnsAboutASecondAfterTheLast) {
  GameWorld w;
  Building& b = AddBuilding<Building>(w, "Shop", kSite);
  const SceneObject& roof = *b.Roof;
  StandOn(w, b);
  int shownFrames = 0;
  for (int i = 0; i < 180; ++i) {
    w.Step();
    if (roof.activeSelf()) ++shownFrames;
  }
  EXPECT_EQ(shownFrames, 0);
  // The last step was still one of contact, so its time is the start of the wait. For a contact
  // ending at 3.0 the roof must return no earlier than 4.0 and at most two frames after it.
  const float lastContact = w.time().Now();
  StandAway(w);
  while (!roof.activeSelf() && w.time().Now() < lastContact + 5) w.Step();
  const float hiddenFor = w.time().Now() - lastContact;
  EXPECT_GE(hiddenFor, 1.0f);
  EXPECT_LE(hiddenFor, 1.0f + 2 * TestWorld::kFrame);
}

TEST(Refresh, AShapeUnderSeveralBuildingsRestocksOnlyTheFirstKind) {
  struct Case {
    const char* story;
    const TypeInfo* outer;
    const TypeInfo* inner;  // owns the slab the player stands on
    bool outerRestocks;
  };
  // Taken together the cases give the order in which kinds are looked for: bank, plain building,
  // hospital, station. Nesting decides only within one kind, where the inner building wins, as
  // with the two banks.
  const Case cases[] = {
      {"a bank inside a plain building", &TypeOf<Building>(), &TypeOf<Bank_Building>(), false},
      {"a plain building inside a bank", &TypeOf<Bank_Building>(), &TypeOf<Building>(), true},
      {"a hospital inside a plain building", &TypeOf<Building>(), &TypeOf<HospitalBuilding>(), true},
      {"a station inside a hospital", &TypeOf<HospitalBuilding>(), &TypeOf<PoliceStation>(), true},
      {"a plain building inside a station", &TypeOf<PoliceStation>(), &TypeOf<Building>(), false},
      {"a bank inside a bank", &TypeOf<Bank_Building>(), &TypeOf<Bank_Building>(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    GameWorld w;
    RefreshableBuilding& outer = AddBuilding(w, *c.outer, "Outer", kSite, nullptr, false);
    RefreshableBuilding& inner = AddBuilding(w, *c.inner, "Inner", kSite, &outer.node());
    StandOn(w, inner);
    w.Step();
    EXPECT_EQ(Refreshes(w), 1);
    // The timestamp stays at zero in a building that did not restock, so it tells which of the two
    // answered. For a plain building inside a bank, the bank's is above zero and the inner one's
    // is not.
    EXPECT_EQ(outer.RefreshTimestamp > 0, c.outerRestocks);
    EXPECT_EQ(inner.RefreshTimestamp > 0, !c.outerRestocks);
  }
}

TEST(Refresh, PrisonersReleaseSendsOnlyLivingPrisonersAfterThePlayer) {
  GameWorld w;
  PoliceStation& station = AddBuilding<PoliceStation>(w, "Station", kSite);
  using Type = Character::CharacterType;
  NpcSpawn& prisoner = AddSpawnPoint(w, station, kSite + Vec3(1, 0.05f, 1), 0, Type::Prisoner);
  NpcSpawn& cop = AddSpawnPoint(w, station, kSite + Vec3(-1, 0.05f, 1), 0, Type::Cop);
  NpcSpawn& clerk = AddSpawnPoint(w, station, kSite + Vec3(-1, 0.05f, -1), 0, Type::Npc);
  NpcSpawn& gone = AddSpawnPoint(w, station, kSite + Vec3(1, 0.05f, -1), 0, Type::Prisoner);
  NpcSpawn& empty = AddSpawnPoint(w, station, kSite + Vec3(0, 0.05f, -1.5f), 0, Type::Prisoner);

  // Bound as a scene event would bind it; with nobody spawned yet it does nothing.
  Event alarm;
  // The method is found by its name as text, so renaming it in the class without changing this
  // string breaks the binding.
  alarm.AddListener(EventListener{Ref<Component>(&station), TypeOf<PoliceStation>().FindMethod("PrisonersRelease"), {}});
  alarm.Invoke();
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);

  station.RefreshBuilding();
  w.Step();
  // Two ways for a point to have lost its occupant: `gone` keeps a reference to a destroyed
  // object, while `empty` has its reference cleared. The release has to pass over both without
  // counting a missing reference.
  w.scene().Destroy(*gone.Spawned);
  w.scene().Destroy(*empty.Spawned);
  w.Step();
  empty.Spawned.Reset();
  alarm.Invoke();
  const SceneObject& player = w.player().object();
  EXPECT_EQ(Required(prisoner.Spawned->GetComponent<Npc>()).AttackTarget.get(), &player);
  EXPECT_FALSE(Required(cop.Spawned->GetComponent<Npc>()).AttackTarget);
  EXPECT_FALSE(Required(clerk.Spawned->GetComponent<Npc>()).AttackTarget);
  EXPECT_EQ(w.hub().wantedSystem->WantedLevel, 0);
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
}

}  // namespace
}  // namespace pq::test
