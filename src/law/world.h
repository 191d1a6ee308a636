#pragma once
// World areas, the persisted current one, and where a dead or caught player goes back in.

#include <vector>

#include "platform/scene/component.h"

namespace pq {

class HospitalBuilding;
class PoliceStation;

// One area; touching any collision shape of its object or below makes it current.
class World : public Component {
 public:
  static constexpr std::string_view kTypeName = "World";
  using Base = Component;

  Ref<HospitalBuilding> hospitalBuilding;
  Ref<PoliceStation> policeStation;
  Ref<Node> StartPos;

  static void Reflect(TypeBuilder<World>& t);
};

// Every World lies below it; a world's index in `world` is its persisted number.
class WorldMan : public Component {
 public:
  static constexpr std::string_view kTypeName = "WorldMan";
  using Base = Component;
  static constexpr std::string_view kActiveWorldKey = "ActiveWorld";

  std::vector<Ref<World>> world;

  // The start node of the world saved as active; unset when the list has no world.
  Ref<Node> GetRespawnPos();
  // The world saved as active; the first one, with one warning, when the saved index is not in
  // the list.
  Ref<World> SavedWorld() const;
  // Saves the index of `Which`; a world not in the list changes nothing.
  void SetActiveWorld(Ref<World> Which);

  static void Reflect(TypeBuilder<WorldMan>& t);

 private:
  mutable bool reportedUnlisted_ = false;
};

class HospitalMan : public Component {
 public:
  static constexpr std::string_view kTypeName = "HospitalMan";
  using Base = Component;

  std::vector<Ref<HospitalBuilding>> HospitalBuildings;

  // The respawn node of the current world's hospital; unset when there is none.
  Ref<Node> GetHospital();

  static void Reflect(TypeBuilder<HospitalMan>& t);
};

class PoliceStationMan : public Component {
 public:
  static constexpr std::string_view kTypeName = "PoliceStationMan";
  using Base = Component;

  std::vector<Ref<PoliceStation>> PoliceBuildings;

  // The cell node of the current world's police station; unset when there is none.
  Ref<Node> GetStation();
  // Moves Who out of the cell to the station's release point.
  void Released(Ref<Node> Who);

  static void Reflect(TypeBuilder<PoliceStationMan>& t);
};

// The world the player touched last, found through the hub; before the first touch the world saved
// as active. Unset when the scene has no world.
Ref<World> CurrentWorld(Scene& scene);

}  // namespace pq
