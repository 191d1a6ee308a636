// The shipped buildings as a player meets them after a fight: a blown door out of its doorway,
// glass mended on coming back, shards that stay in the building, and nothing left hanging in the
// air when a roof hides.

#include <gtest/gtest.h>

#include "buildings/glass.h"
#include "buildings/hospital_building.h"
#include "buildings/police_station.h"
#include "buildings/security_door.h"
#include "building_support.h"
#include "core/health.h"
#include "platform/view/renderer.h"

namespace pq::test {
namespace {

void Blow(SceneObject& door) {
  Health& health = Required(door.GetComponent<Health>());
  health.ChangeHealth(-health.ConstHealth, {});
  ASSERT_TRUE(door.GetComponent<PhysicsBody>());
}

// Rays through a doorway, from a metre in front of the door's closed place to a metre behind it,
// at knee, waist and head height and at both edges of a person's width: whatever they meet that
// belongs to the door is in the way.
bool DoorInTheWay(GameWorld& w, const SceneObject& door, Vec3 closedAt, Vec3 through) {
  const Vec3 across = glm::normalize(glm::cross(Vec3(0, 1, 0), through));
  for (const float up : {-0.8f, 0.0f, 0.7f}) {
    for (const float side : {-0.35f, 0.0f, 0.35f}) {
      const Vec3 from = closedAt + Vec3(0, up, 0) + across * side - through;
      std::vector<RaycastHit> hits;
      w.engine().physics().RaycastAll(from, through, 2.0f, hits, kAllLayers);
      for (const RaycastHit& hit : hits)
        for (const SceneObject* o = hit.object; o; o = o->node().parent() ? &o->node().parent()->object() : nullptr)
          if (o == &door) return true;
    }
  }
  return false;
}

TEST(DoorsGlassRoofs, ABlownVaultOrCageDoorIsOutOfItsDoorwayWithinASecondAndStaysOut) {
  for (const char* scene : {GameWorld::kBlockScene, GameWorld::kCityScene}) {
    SCOPED_TRACE(scene);
    GameWorld w(scene, GameWorld::Unpopulated);
    std::vector<SceneObject*> doors;
    for (Bank_Building* bank : w.scene().FindAll<Bank_Building>()) doors.push_back(bank->Vault.get());
    for (PoliceStation* station : w.scene().FindAll<PoliceStation>())
      for (const Ref<SceneObject>& cage : station->CageDoor) doors.push_back(cage.get());
    ASSERT_GE(doors.size(), 3u);
    for (SceneObject* door : doors) {
      SCOPED_TRACE(door->name());
      const Vec3 closedAt = door->node().position();
      const Vec3 through = glm::normalize(Vec3(door->node().forward().x, 0, door->node().forward().z));
      w.Step();
      ASSERT_TRUE(DoorInTheWay(w, *door, closedAt, through)) << "the rays must meet a closed door";
      Blow(*door);
      w.Advance(1.0);
      EXPECT_FALSE(DoorInTheWay(w, *door, closedAt, through)) << "a second after";
      EXPECT_FALSE(DoorInTheWay(w, *door, closedAt, -through)) << "seen from the other side";
      w.Advance(4.0);
      EXPECT_FALSE(DoorInTheWay(w, *door, closedAt, through)) << "once it has settled";
      // It has not gone far either: it stands by its doorway, not out in the street.
      EXPECT_LT(glm::distance(door->node().position(), closedAt), 4.0f);
      EXPECT_GT(door->node().position().y, closedAt.y - 0.5f);
    }
    EXPECT_EQ(w.engine().missingReferenceCount(), 0);
  }
}

TEST(DoorsGlassRoofs, TheShardsOfABankWindowLandOnTheFloorNearTheirPane) {
  GameWorld w(GameWorld::kCityScene, GameWorld::Unpopulated);
  for (Bank_Building* bank : w.scene().FindAll<Bank_Building>()) {
    for (const Ref<Glass>& glass : bank->TheGlasses) {
      SCOPED_TRACE(bank->object().name());
      const Vec3 pane = glass->node().position();
      Health& health = Required(glass->GetComponent<Health>());
      health.ChangeHealth(-health.ConstHealth, {});
      float highest = -1000, farthest = 0;
      for (int frame = 0; frame < 170; ++frame) {  // till just before the set is hidden, 3 s on
        w.Step();
        for (const Ref<Node>& piece : glass->Glasses) {
          highest = std::max(highest, piece->position().y);
          farthest = std::max(farthest, glm::distance(piece->position(), pane));
        }
      }
      EXPECT_LT(highest, 4.0f) << "under the bank's roof";
      EXPECT_LT(farthest, 6.0f);
    }
  }
}

TEST(DoorsGlassRoofs, BankGlassBrokenIsWholeWhenThePlayerComesBackAlongThePavementAfterTheDelay) {
  GameWorld w(GameWorld::kCityScene, GameWorld::Unpopulated);
  for (Bank_Building* bank : w.scene().FindAll<Bank_Building>()) {
    SCOPED_TRACE(bank->object().name());
    // Into the bank over its forecourt, and the glass shot from inside.
    StandOn(w, *bank);
    w.Step(2);
    for (const Ref<Glass>& glass : bank->TheGlasses) Required(glass->GetComponent<Health>()).ChangeHealth(-1000, {});
    w.Step();
    StandAway(w);
    w.Advance(6);
    for (const Ref<Glass>& glass : bank->TheGlasses) ASSERT_FALSE(glass->object().activeSelf()) << "hidden meanwhile";

    // Back along the pavement: the first step onto the forecourt is at its far end.
    const Node& front = *bank->TheGlasses[0]->node().parent();
    const Vec3 out = glm::normalize(Vec3(front.position().x - bank->node().position().x, 0,
                                         front.position().z - bank->node().position().z));
    const Vec3 along = glm::cross(Vec3(0, 1, 0), out);
    w.player().node().SetPosition(front.position() + out * 2.0f + along * 8.5f + Vec3(0, 0.1f, 0));
    w.Step(2);
    for (const Ref<Glass>& glass : bank->TheGlasses) {
      EXPECT_TRUE(glass->object().activeSelf());
      EXPECT_FALSE(glass->IsDestroyed);
      EXPECT_TRUE(glass->ShowObj->activeSelf());
    }
    StandAway(w);
    w.Advance(6);
  }
}

// Whatever of a building stands higher than its roof's underside is part of the roof, so that it
// hides with it: nothing of the building is left hanging over the open room.
TEST(DoorsGlassRoofs, NothingOfABuildingStandsAboveItsRoofUnlessItIsOnTheRoof) {
  for (const char* scene : {GameWorld::kBlockScene, GameWorld::kCityScene}) {
    SCOPED_TRACE(scene);
    GameWorld w(scene, GameWorld::Unpopulated);
    std::vector<RefreshableBuilding*> buildings = w.scene().FindAll<RefreshableBuilding>();
    ASSERT_GE(buildings.size(), 5u);
    for (RefreshableBuilding* b : buildings) {
      SCOPED_TRACE(b->object().name());
      ASSERT_TRUE(b->Roof);
      const float underside = Required(b->Roof->GetComponent<Renderer>()).bounds().min().y;
      std::vector<Renderer*> parts;
      b->object().GetComponentsInChildren<Renderer>(parts, true);
      for (Renderer* part : parts) {
        bool onRoof = false;
        for (const Node* n = &part->node(); n; n = n->parent()) onRoof = onRoof || n == &b->Roof->node();
        if (onRoof || !part->object().activeInHierarchy()) continue;
        EXPECT_LT(part->bounds().center.y, underside + 0.05f) << part->object().name();
      }
    }
  }
  // And outside any building, over the block's bank, the sign turns on that bank's roof.
  GameWorld block;
  const SceneObject& sign = block.Find("BankSign");
  const Bank_Building& bank = Required(block.Find("Bank").GetComponent<Bank_Building>());
  bool onRoof = false;
  for (const Node* n = &sign.node(); n; n = n->parent()) onRoof = onRoof || n == &bank.Roof->node();
  EXPECT_TRUE(onRoof);
}

}  // namespace
}  // namespace pq::test
