// The block's buildings as the scene wires them: what a player walking in and shooting finds.

#include <gtest/gtest.h>

#include "buildings/glass.h"
#include "buildings/hospital_building.h"
#include "buildings/police_station.h"
#include "buildings/security_door.h"
#include "building_support.h"
#include "core/health.h"
#include "law/world.h"
#include "population/npc.h"

namespace pq::test {
namespace {

// Runs the default scene's own bank, police station and worlds through a visit, gunfire and a
// jailbreak, using the references the scene file has set rather than ones built by the test. Only
// finds a building by object name and fails if the component is absent. Damage goes in through
// Health, and the results are read back from the building's glass, doors and spawn points, often
// with no frame stepped in between, so the death handlers must act within ChangeHealth itself.
template <class T>
T& Only(GameWorld& w, std::string_view objectName) {
  return Required(w.Find(objectName).GetComponent<T>());
}

// Counts spawn points whose current person has the given type. An empty point adds 0, since the
// null test comes before the component lookup; the person's health is not looked at.
int LivingOfType(const RefreshableBuilding& b, Character::CharacterType type) {
  int n = 0;
  for (const Ref<NpcSpawn>& point : b.Npc_Spawns) {
    const SceneObject* person = point->Spawned.get();
    n += person && Required(person->GetComponent<Character>()).characterType == type;
  }
  return n;
}

TEST(BlockBuildings, WalkingIntoTheBankHidesItsRoofAndStocksItsGuardsAndVault) {
  GameWorld w;
  Bank_Building& bank = Only<Bank_Building>(w, "Bank");
  ASSERT_TRUE(bank.Roof->activeSelf());
  EXPECT_EQ(LivingOfType(bank, Character::CharacterType::Cop), 0);  // nothing before the first visit
  StandOn(w, bank);
  // The roof and the stock depend on the player's contact with the floor, which arises only as
  // frames run; StandOn merely moves the player.
  w.Step(2);
  EXPECT_FALSE(bank.Roof->activeSelf());
  EXPECT_EQ(LivingOfType(bank, Character::CharacterType::Cop), 2);
  ASSERT_EQ(bank.TheCashes.size(), 1u);
  EXPECT_EQ(bank.TheCashes[0]->node().childCount(), 50u);
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
}

TEST(BlockBuildings, TheBankGlassBreaksAndItsVaultDoorBlowsOutUnderFire) {
  GameWorld w;
  Bank_Building& bank = Only<Bank_Building>(w, "Bank");
  ASSERT_FALSE(bank.TheGlasses.empty());
  for (const Ref<Glass>& glass : bank.TheGlasses) {
    Health& pane = Required(glass->GetComponent<Health>());
    pane.ChangeHealth(-pane.ConstHealth, {});
    EXPECT_TRUE(glass->IsDestroyed);
  }
  Health& door = Required(bank.Vault->GetComponent<Health>());
  // Fires just enough 20-point shots to use up the full health, rounding up: 100 would take 5
  // shots, 110 would take 6.
  for (int shot = 0; shot * 20 < door.ConstHealth; ++shot) door.ChangeHealth(-20, {});
  EXPECT_TRUE(bank.Vault->GetComponent<PhysicsBody>());
  EXPECT_EQ(bank.Vault->layer(), SecurityDoor::kBlownLayer);
  EXPECT_EQ(w.engine().missingReferenceCount(), 0);
}

TEST(BlockBuildings, BlowingACageDoorSendsThePrisonersAfterThePlayer) {
  GameWorld w;
  PoliceStation& station = Only<PoliceStation>(w, "PoliceStation");
  // Called directly, so the cells are filled without the player having to walk in.
  station.RefreshBuilding();
  w.Step();
  ASSERT_EQ(LivingOfType(station, Character::CharacterType::Prisoner), 2);
  ASSERT_FALSE(station.CageDoor.empty());
  Health& door = Required(station.CageDoor[0]->GetComponent<Health>());
  door.ChangeHealth(-door.ConstHealth, {});
  // Only the first cage door is blown, yet every prisoner must turn on the player, while anyone
  // else at the station must not. Each spawn point has to be occupied here, as its person is
  // dereferenced unchecked.
  for (const Ref<NpcSpawn>& point : station.Npc_Spawns) {
    const SceneObject& person = *point->Spawned;
    const bool prisoner = Required(person.GetComponent<Character>()).characterType == Character::CharacterType::Prisoner;
    EXPECT_EQ(Required(person.GetComponent<Npc>()).AttackTarget.get() == &w.player().object(), prisoner);
  }
}

TEST(BlockBuildings, EveryWorldHasAHospitalAndAStationToComeBackTo) {
  GameWorld w;
  const WorldMan& worlds = *w.hub().worldMan;
  // Without this, a scene with no worlds would skip the loop and pass.
  ASSERT_GE(worlds.world.size(), 2u);
  for (const Ref<World>& world : worlds.world) {
    SCOPED_TRACE(world->object().name());
    ASSERT_TRUE(world->StartPos);
    const HospitalBuilding& hospital = *world->hospitalBuilding;
    const PoliceStation& station = *world->policeStation;
    EXPECT_TRUE(hospital.RespawnPos && hospital.Roof && !hospital.TheGlasses.empty());
    EXPECT_TRUE(station.PrisonPos && station.ReleasedPos && station.Roof && !station.CageDoor.empty());
    // Each belongs to its own world: the ground under it makes that world current.
    EXPECT_EQ(hospital.GetComponentInParent<World>(), world.get());
    EXPECT_EQ(station.GetComponentInParent<World>(), world.get());
  }
}

}  // namespace
}  // namespace pq::test
