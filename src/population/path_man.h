#pragma once
// The population and traffic manager: a fixed number of roaming pedestrians, cops, traffic and
// police vehicles, created at start, topped up (one of each kind per frame at most) when some are
// gone, and placed on free waypoints of the paths nearest the player. Roaming actors that fall
// behind ask it to place them again; building occupants are none of its business.

#include <string>
#include <vector>

#include "platform/scene/component.h"
#include "population/path_view.h"
#include "population/placement_rules.h"
#include "population/waypoint_markers.h"

namespace pq {

class Camera;
class Character;
class GameManager;
class PathBuilder;
class Vehicle;
class WayPoint;

class PathMan : public Component {
 public:
  static constexpr std::string_view kTypeName = "PathMan";
  using Base = Component;

  // Metres from the player, compared strictly.
  static constexpr float kPathRadius = 100;        // a path centre farther than this is not near
  static constexpr float kPersonNearest = 10;      // an unforced person goes no closer than this
  static constexpr float kPersonFarthest = 100;
  static constexpr float kVehicleNearest = 15;     // an unforced vehicle goes no closer than this
  static constexpr float kVehicleFarthest = 1000;
  static constexpr float kOccupantLeft = 5;        // an occupant this far from its waypoint has left it
  static constexpr float kObstacleRay = 10;

  int MaxNpc = 10;
  int MaxCops = 3;
  int MaxVehs = 5;
  int MaxCopVehs = 2;
  std::vector<Ref<PathBuilder>> Paths;
  Ref<GameManager> TheMan;
  std::vector<Ref<PathBuilder>> NpcPaths;
  std::vector<Ref<PathBuilder>> VehPaths;
  TemplateRef TheNpc;
  TemplateRef Veh;
  TemplateRef CopVeh;
  int PrevRelocateNpc = 0;
  int PrevRelocate = 0;
  Ref<SceneObject> PrevVehPath;  // kept for the designer's inspector; nothing uses it

  // Paths, templates and the whole initial population.
  void OnStart() override;
  // The top-up.
  void OnFrame() override;

  // Place a person (with its Npc) or a vehicle on a free waypoint near the player. False when no
  // waypoint suits, and then nothing about Target changed. A forced person placement always takes
  // a waypoint: a free one of the chosen path, else of the first other path with one, else (all
  // taken) each waypoint of every path in turn; a forced vehicle placement needs a free one there.
  bool RelocateNPC(Ref<Node> Target, bool ForceRelocate);
  bool RelocateVehicle(Ref<Node> Target, bool ForceRelocate);
  // Where every distance of a placement is measured from: the player.
  Vec3 ThePos();
  // The first of five 10 m rays from Pos (+z, −z, +x, −x, +y) that hits anything decides: true
  // when what it hit moves with a physics body.
  bool CheckObstacle(Ref<Node> Pos);
  // CheckObstacle at a waypoint, remembered on its marker until the world or the waypoint moves.
  bool ObstacleAt(WayPoint& point);

  // A scene must give the manager, below it, a pedestrian path and a vehicle path that have
  // waypoints; what is missing, or empty when nothing is.
  static std::string CheckLoaded(const PathMan& man);

  // What the run reports about placements since the scene began.
  const RelocationTally& relocations() const { return tally_; }

  static void Reflect(TypeBuilder<PathMan>& t);

 private:
  void CreatePerson(bool cop);
  // False when no waypoint had room for it.
  bool CreateVehicle(const TemplateRef& from);
  // Parks cars for those asked for beyond the `traffic` and `police` cars made at start.
  void FillVehiclePools(int traffic, int police);
  // The index of the path whose centre is nearest the player within 100 m, never `previous`;
  // 0 when none qualifies. `any` says whether one did.
  int NearestPath(const std::vector<Ref<PathBuilder>>& paths, int previous, bool& any);
  // Where a placement would go: a path index and a waypoint on it; null when nowhere suits.
  struct Spot {
    int path = 0;
    WayPoint* point = nullptr;
    int index = 0;
  };
  // The markers of the waypoints of NpcPaths[path] or VehPaths[path], found once.
  WaypointMarkers& NpcMarkers(int path);
  WaypointMarkers& VehMarkers(int path);
  // What placements on NpcPaths[path] or VehPaths[path] last saw of it.
  PathView& NpcView(int path);
  PathView& VehView(int path);
  Spot ChoosePersonSpot(bool ForceRelocate);
  Spot ChooseVehicleSpot(const Vehicle* target, int pathIndex, bool pathFound, bool ForceRelocate);
  // A forced person placement when path `full` has no free waypoint.
  Spot CrowdedPersonSpot(int full);
  void PlacePerson(Node& target, const Spot& spot);
  void PlaceVehicle(Node& target, const Spot& spot);
  // A copy made where it will stand, so that no body of it is ever in the world at the
  // template's own pose (where the player may be) until the next physics step.
  // Vehicles come from the scene's pool: a wreck's copy is taken back for the next car.
  SceneObject& SpawnAt(const TemplateRef& from, const Spot& spot, bool pooled = false);
  // Whether waypoint `point` is free, after letting go of an occupant that has left it. Inline for
  // the free ones, most of those asked about on every placement.
  static bool FreeUp(WayPoint& point) { return !point.TheUser.handle().registry || LetGoIfLeft(point); }
  static bool LetGoIfLeft(WayPoint& point);

  // The rules on top of the nearest free waypoint (placement_rules.h).
  // Whether an unforced placement may move `target` (a vehicle or a person) now: rested since the
  // last, and a person not seen.
  bool MayMoveNow(const Node& target, bool vehicle, double placedAt);
  // An unforced placement puts an actor down only out of the main camera's view (found once per
  // choice), and a vehicle only where its box meets no other vehicle and no person (BoxIsClear).
  // The box the camera must not see of a vehicle put down at a waypoint; a vehicle not made yet
  // (null) is of a small car's size.
  static Bounds CarBounds(const Vehicle* vehicle, const Node& point);
  bool BoxIsClear(const Vehicle* vehicle, const Footprint& box, WayPoint& point);
  // Metres from `point` to the nearest other vehicle, for spreading vehicles out at start.
  float RoomAround(const Vehicle* vehicle, const WayPoint& point);
  // Counts a finished placement; `seenBefore` says whether the camera saw the actor before it.
  void Tally(SceneObject& target, double& placedAt, bool seenBefore, bool forced);
  void CountVehicleOverlaps();
  // Paths without waypoints are left out of every choice; the scene is told once.
  void WarnOfEmptyPaths();

  // What a vehicle's box is checked against while one placement is being chosen: every live
  // vehicle and every person as they stand. Nothing moves during a choice, so they are gathered
  // once for it rather than once for every waypoint tried; kept, so gathering allocates nothing.
  struct Standing {
    Vehicle* vehicle;
    Vec3 position;
    Footprint box;
  };
  void GatherVehicles();
  void GatherPeople();
  std::vector<Standing> standingVehicles_;
  std::vector<Upright> standingPeople_;
  bool vehiclesGathered_ = false, peopleGathered_ = false;

  RelocationTally tally_;
  struct Span {
    float from, to;        // metres along x
    const Footprint* box;  // the vehicle's own, valid while nothing moves
  };
  std::vector<Span> footprints_;  // this frame's vehicle boxes, kept to allocate nothing

  int crowdedTurn_ = 0;     // where the next person goes when every waypoint is taken
  bool warnedFull_ = false;  // the "no room for a vehicle" line is written once
  std::vector<WaypointMarkers> npcMarkers_, vehMarkers_;  // by path index
  std::vector<PathView> npcViews_, vehViews_;
};

}  // namespace pq
