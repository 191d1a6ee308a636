#pragma once
// A closed loop of waypoints (child objects with a WayPoint marker and a box shape) walked by
// pedestrians and cops or driven by vehicles. Its own work is the designer's: the editing commands
// and, in editing mode, a pass each frame that turns every waypoint to the next one, refreshes the
// centre and draws the loop. In play it is data; the vicinity sensor moves its centre.

#include <vector>

#include "platform/scene/component.h"
#include "platform/physics.h"

namespace pq {

class PhysicsWorld;

class PathBuilder : public Component {
 public:
  static constexpr std::string_view kTypeName = "PathBuilder";
  using Base = Component;

  enum class Type : int32_t { Npc = 0, vehicles = 1 };
  friend constexpr auto EnumEntries(Type) { return std::array{EnumEntry{"Npc", 0}, EnumEntry{"vehicles", 1}}; }

  // Waypoints live on this layer, which meets only the vicinity sensor's: their boxes are there to
  // be seen by its trigger, not to stop walkers, cars or bullets. Queries ignore the matrix.
  // Waypoint markers: solid so the player's sensor trigger sees them, but only the sensor; the
  // scene's LayerSettings leave the layer out of queries, so sight and obstacle rays pass through.
  static constexpr int kWaypointLayer = 6;
  static constexpr int kSensorLayer = 7;
  static constexpr float kRaise = 0.1f;  // metres above the point the designer gave
  static constexpr Color kNpcColor{1, 0, 0, 1};
  static constexpr Color kVehicleColor{0, 0, 1, 1};
  static constexpr Color kArrowColor{0, 1, 0, 1};

  bool IsActiveBuilding = false;  // the designer's tool only; the game never reads it
  Type WhichType = Type::Npc;
  std::vector<Ref<SceneObject>> WaypointObjs;  // travel order; after the last comes entry 0
  Vec3 TheCenter{0};                          // stands for the path when choosing the nearest one

  // A path prepared without editing mode gets the editing-time pass here, before anything starts,
  // so that play always begins with markers, facings and the centre in place.
  void OnCreate() override;
  // Editing mode: the editing-time pass. Play: switches itself off at its first call.
  void OnFrame() override;

  // --- the designer's editing commands -------------------------------------------------------------
  void AddWaypoint(Vec3 ThePos);
  // In editing mode the waypoints are destroyed at once; in play at the end of the frame.
  void RemoveLast();
  void Clear();
  void StartBuilding() { IsActiveBuilding = true; }
  void StopBuilding() { IsActiveBuilding = false; }
  void UpdateCenter();
  // The editing-time pass: markers, drawing, facings, centre.
  void UpdateColor();
  // The pass's drawing alone, changing nothing: for a debug view of the paths during play, when
  // the frame tick is off. Lines last one frame, so a caller draws every frame.
  void DrawLoop() const;

  // The centre of the bounding box of the listed objects' positions (not their mean). Gone entries
  // are skipped; with none left the result is the origin, which callers avoid.
  static Vec3 FindCenterOfTransforms(const std::vector<Ref<SceneObject>>& objects);

  // Project-wide and idempotent; every path makes sure of it when it is created.
  static void SetUpWaypointLayer(PhysicsWorld& physics);

  // Whether the path already is as the editing-time pass leaves it.
  bool IsConsistent() const;
  Color PathColor() const { return WhichType == Type::vehicles ? kVehicleColor : kNpcColor; }

  static void Reflect(TypeBuilder<PathBuilder>& t);

 private:
  // The waypoint after entry i in travel order; null when it is gone.
  SceneObject* Next(size_t i) const;
  void DestroyWaypoint(SceneObject& point);
  void DrawWaypoint(const SceneObject& point, const SceneObject& next) const;
};

}  // namespace pq
