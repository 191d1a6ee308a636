// The records of roaming people and vehicles, and the vehicle templates.

#include <gtest/gtest.h>

#include "platform/scene/loader.h"
#include "platform/scene/resources.h"
#include "population/npc.h"
#include "population/path_builder.h"
#include "population/vehicle.h"
#include "support/game_world.h"

namespace pq::test {
namespace {

// No frame is stepped between adding the component and reading it, so these are the values an Npc
// holds before any per-frame code has touched it.
TEST(Records, AFreshNpcHasNoPathNoTargetsAndStandsStill) {
  TestWorld w;
  const Npc& npc = w.Create("Person").AddComponent<Npc>();
  EXPECT_FALSE(npc.ThePath);
  EXPECT_FALSE(npc.Target);
  EXPECT_FALSE(npc.AttackTarget);
  EXPECT_FALSE(npc.TheMan);
  EXPECT_EQ(npc.X, 0);
  EXPECT_EQ(npc.V, 0);
  EXPECT_EQ(npc.WhichWaypoint, 0);
  EXPECT_EQ(npc.TheRot, Vec3(0));
  EXPECT_FALSE(npc.IsReversePath);
  EXPECT_FALSE(npc.IsNotRelocate);
}

TEST(Records, AFreshVehicleDrivesAtFiveAsTraffic) {
  TestWorld w;
  const Vehicle& v = w.Create("Car").AddComponent<Vehicle>();
  EXPECT_EQ(v.type, Vehicle::Type::Normal);
  EXPECT_EQ(v.MoveSpeed, 5);
  EXPECT_FALSE(v.IsDead);
  EXPECT_FALSE(v.ThePath);
  EXPECT_TRUE(v.CarModels.empty());
}

TEST(Records, VehicleTemplatesCarryTheirKindAndShowOneBodyModel) {
  struct Case {
    const char* path;
    Vehicle::Type type;
  };
  for (auto [path, type] : {Case{"Vehicles/Vehicle", Vehicle::Type::Normal}, Case{"Vehicles/CopVeh", Vehicle::Type::Cop}}) {
    SCOPED_TRACE(path);
    GameWorld w;
    SceneObject& car = w.scene().Instantiate(w.engine().resources().Load(path), Vec3(40, 0, 40), kIdentityRotation);
    const Vehicle& v = Required(car.GetComponent<Vehicle>());
    EXPECT_EQ(v.type, type);
    EXPECT_EQ(v.MoveSpeed, 5);
    EXPECT_TRUE(v.LookHelper);
    ASSERT_FALSE(v.CarModels.empty());
    // The body model is drawn when the vehicle starts, so one frame has to run before the models
    // are counted.
    w.Step();
    int shown = 0;
    // Each switched-on model adds 1 and each switched-off one 0, so a sum of 1 rules out both an
    // invisible car and two bodies drawn over each other.
    for (const auto& model : v.CarModels) shown += model->activeSelf();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(w.engine().missingReferenceCount(), 0);
  }
}

// The entry's own "type" key picks the component class, while Vehicle also has a field called
// type. Nesting the fields under "fields" keeps the two apart: here the outer one gives Vehicle
// and the inner one Cop, an enum value given by its name.
TEST(Records, AFieldNamedLikeTheEntrysOwnKeysIsGivenNested) {
  TestWorld w;
  SceneObject* car = w.Load(R"({"objects": [{"id": "car", "components": [
    {"type": "Vehicle", "fields": {"type": "Cop", "MoveSpeed": 7}}]}]})");
  const Vehicle& v = Required(Required(car).GetComponent<Vehicle>());
  EXPECT_EQ(v.type, Vehicle::Type::Cop);
  EXPECT_EQ(v.MoveSpeed, 7);
  // A field name the component does not have makes the load throw instead of being skipped.
  EXPECT_THROW(w.Load(R"({"objects": [{"id": "car", "components": [
    {"type": "Vehicle", "fields": {"Colour": 1}}]}]})"), LoadError);
  // "fields" has to be an object of names and values; a list is refused even when it holds a real
  // field name.
  EXPECT_THROW(w.Load(R"({"objects": [{"id": "car", "components": [
    {"type": "Vehicle", "fields": ["type"]}]}]})"), LoadError);
}

}  // namespace
}  // namespace pq::test
