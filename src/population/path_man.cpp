#include "population/path_man.h"

#include <algorithm>

#include "core/character.h"
#include "core/game_manager.h"
#include "platform/physics.h"
#include "platform/scene/resources.h"
#include "population/npc.h"
#include "population/path_builder.h"
#include "population/vehicle.h"
#include "population/way_point.h"

namespace pq {

void PathMan::Reflect(TypeBuilder<PathMan>& t) {
  t.Field("MaxNpc", &PathMan::MaxNpc)
      .Field("MaxCops", &PathMan::MaxCops)
      .Field("MaxVehs", &PathMan::MaxVehs)
      .Field("MaxCopVehs", &PathMan::MaxCopVehs)
      .Field("Paths", &PathMan::Paths)
      .Field("TheMan", &PathMan::TheMan)
      .Field("NpcPaths", &PathMan::NpcPaths)
      .Field("VehPaths", &PathMan::VehPaths)
      .Field("TheNpc", &PathMan::TheNpc)
      .Field("Veh", &PathMan::Veh)
      .Field("CopVeh", &PathMan::CopVeh)
      .Field("PrevRelocateNpc", &PathMan::PrevRelocateNpc)
      .Field("PrevRelocate", &PathMan::PrevRelocate)
      .Field("PrevVehPath", &PathMan::PrevVehPath);
}

const TypeRegistration<PathMan> kPathManType;

namespace {

// The paths on active objects below `root` (as far as the tree says; a detached tree checked at
// load has no scene to ask), in hierarchy order. Whether the path component itself is enabled does
// not count: every path switches itself off in its first frame, and a manager that starts after
// that must still find them all.
std::vector<PathBuilder*> ActivePathsBelow(const SceneObject& root) {
  std::vector<PathBuilder*> all;
  root.GetComponentsInChildren<PathBuilder>(all, true);
  std::erase_if(all, [&](PathBuilder* p) {
    for (const Node* n = &p->node(); n; n = n->parent()) {
      if (!n->object().activeSelf()) return true;
      if (n == &root.node()) break;
    }
    return false;
  });
  return all;
}

bool HasWaypoints(const PathBuilder& path) {
  for (const Ref<SceneObject>& p : path.WaypointObjs)
    if (p) return true;
  return false;
}

}  // namespace

std::string PathMan::CheckLoaded(const PathMan& man) {
  bool people = false, vehicles = false;
  for (const PathBuilder* path : ActivePathsBelow(man.object())) {
    if (!HasWaypoints(*path)) continue;
    (path->WhichType == PathBuilder::Type::Npc ? people : vehicles) = true;
  }
  if (people && vehicles) return {};
  if (!people && !vehicles) return "the PathMan has neither a pedestrian path nor a vehicle path with waypoints below it";
  return people ? "the PathMan has no vehicle path with waypoints below it"
                : "the PathMan has no pedestrian path with waypoints below it";
}

// --- start and top-up ----------------------------------------------------------------------------

void PathMan::OnStart() {
  TheMan = Ref<GameManager>(GameManager::Find(scene()));
  Paths.clear();
  NpcPaths.clear();
  VehPaths.clear();
  for (PathBuilder* path : ActivePathsBelow(object())) {
    const Ref<PathBuilder> ref(path);
    Paths.push_back(ref);
    (path->WhichType == PathBuilder::Type::Npc ? NpcPaths : VehPaths).push_back(ref);
  }
  Resources& resources = engine().resources();
  TheNpc = resources.Load("Characters/Character");
  for (int i = 0; i < MaxNpc; ++i) CreatePerson(false);
  for (int i = 0; i < MaxCops; ++i) CreatePerson(true);
  Veh = resources.Load("Vehicles/Vehicle");
  int traffic = 0, police = 0;
  for (int i = 0; i < MaxVehs; ++i) traffic += CreateVehicle(Veh);
  CopVeh = resources.Load("Vehicles/CopVeh");
  for (int i = 0; i < MaxCopVehs; ++i) police += CreateVehicle(CopVeh);
  FillVehiclePools(traffic, police);
  WarnOfEmptyPaths();
}

void PathMan::FillVehiclePools(int traffic, int police) {
  // The cars asked for that found no room now join later, one by one as cars driving off leave
  // some: made now and parked, they cost the frames they join in no allocation. Never more than
  // the roads have waypoints for, all kinds together.
  int waypoints = 0;
  for (const Ref<PathBuilder>& path : VehPaths)
    if (path) waypoints += int(path->WaypointObjs.size());
  const int room = std::max(waypoints - traffic - police, 0);
  if (Veh) scene().FillPool(Veh, size_t(std::clamp(MaxVehs - traffic, 0, room)));
  if (CopVeh) scene().FillPool(CopVeh, size_t(std::clamp(MaxCopVehs - police, 0, room)));
}

void PathMan::OnFrame() {
  CountVehicleOverlaps();
  int people = 0, cops = 0;
  scene().ForEach<Character>([&](Character& c) {
    const Npc* npc = c.GetComponent<Npc>();
    if (!npc || npc->IsNotRelocate) return;
    if (c.characterType == Character::CharacterType::Npc) ++people;
    if (c.characterType == Character::CharacterType::Cop) ++cops;
  });
  if (people < MaxNpc) CreatePerson(false);
  if (cops < MaxCops) CreatePerson(true);

  int traffic = 0, police = 0;
  scene().ForEach<Vehicle>([&](Vehicle& v) { ++(v.type == Vehicle::Type::Cop ? police : traffic); });
  if (traffic < MaxVehs) CreateVehicle(Veh);
  if (police < MaxCopVehs) CreateVehicle(CopVeh);
}

void PathMan::CreatePerson(bool cop) {
  // Forced, a spot is always found while there is a pedestrian path.
  const Spot spot = ChoosePersonSpot(true);
  if (!spot.point) return;
  SceneObject& person = SpawnAt(TheNpc, spot);
  Npc& npc = person.AddComponent<Npc>();
  Required(person.GetComponent<Character>()).characterType =
      cop ? Character::CharacterType::Cop : Character::CharacterType::Npc;
  PlacePerson(person.node(), spot);
  Tally(person, npc.placedAt, false, true);
}

bool PathMan::CreateVehicle(const TemplateRef& from) {
  bool pathFound = false;
  const int pathIndex = VehPaths.empty() ? 0 : NearestPath(VehPaths, PrevRelocate, pathFound);
  Spot spot = VehPaths.empty() ? Spot{} : ChooseVehicleSpot(nullptr, pathIndex, pathFound, true);
  // The chosen path is full: the first other path with room takes the vehicle. With none, it is
  // not made at all, and the top-up tries again on a later frame.
  for (int i = 0; !spot.point && i < int(VehPaths.size()); ++i) spot = ChooseVehicleSpot(nullptr, i, true, true);
  if (!spot.point) {
    if (!warnedFull_) engine().log().Warn("PathMan: no vehicle path has a free waypoint; vehicles wait for one");
    warnedFull_ = true;
    return false;
  }
  SceneObject& car = SpawnAt(from, spot, true);
  PlaceVehicle(car.node(), spot);
  Tally(car, Required(car.GetComponent<Vehicle>()).placedAt, false, true);
  return true;
}

SceneObject& PathMan::SpawnAt(const TemplateRef& from, const Spot& spot, bool pooled) {
  const Node& at = spot.point->node();
  return pooled ? scene().InstantiatePooled(from, at.position(), at.rotation())
                : scene().Instantiate(from, at.position(), at.rotation());
}

// --- placement -----------------------------------------------------------------------------------

Vec3 PathMan::ThePos() { return TheMan->TheP->node().position(); }

namespace {
// What is kept for path `path` of `paths`, the list grown to the paths there are.
template <class Kept>
Kept& KeptForPath(std::vector<Kept>& kept, size_t paths, int path) {
  if (kept.size() < paths) kept.resize(paths);
  return kept[size_t(path)];
}
}  // namespace

WaypointMarkers& PathMan::NpcMarkers(int path) { return KeptForPath(npcMarkers_, NpcPaths.size(), path); }
WaypointMarkers& PathMan::VehMarkers(int path) { return KeptForPath(vehMarkers_, VehPaths.size(), path); }
PathView& PathMan::NpcView(int path) { return KeptForPath(npcViews_, NpcPaths.size(), path); }
PathView& PathMan::VehView(int path) { return KeptForPath(vehViews_, VehPaths.size(), path); }

bool PathMan::LetGoIfLeft(WayPoint& point) {
  // The occupant looked up once: every placement asks this of every waypoint on the path.
  const Node* user = point.TheUser.get();
  if (!user) return true;
  if (!(glm::distance(user->position(), point.node().position()) > kOccupantLeft)) return false;
  point.TheUser.Reset();
  return true;
}

int PathMan::NearestPath(const std::vector<Ref<PathBuilder>>& paths, int previous, bool& any) {
  int chosen = 0, first = -1;
  float best = kPathRadius;
  any = false;
  const Vec3 player = ThePos();
  for (int i = 0; i < int(paths.size()); ++i) {
    // A path with nowhere to stand is no choice at all: taking it would place nobody.
    const PathBuilder* path = paths[size_t(i)].get();
    if (!path || !HasWaypoints(*path)) continue;
    if (first < 0) first = i;
    const float d = glm::distance(path->TheCenter, player);
    if (d < best && i != previous) {
      chosen = i;
      best = d;
      any = true;
    }
  }
  // With none near, the first path that has waypoints stands in for path 0.
  if (!any && first >= 0) return first;
  return chosen;
}

PathMan::Spot PathMan::ChoosePersonSpot(bool ForceRelocate) {
  if (NpcPaths.empty()) return {};
  bool pathFound = false;
  const int pathIndex = NearestPath(NpcPaths, PrevRelocateNpc, pathFound);
  if (!NpcPaths[size_t(pathIndex)]) return {};
  const std::vector<Ref<SceneObject>>& points = NpcPaths[size_t(pathIndex)]->WaypointObjs;
  PathView& view = NpcView(pathIndex);
  view.Scan(points, NpcMarkers(pathIndex), FreeUp);
  if (ForceRelocate) {
    for (int j = int(points.size()) - 1; j >= 0; --j) {
      if (view.free(j)) return {pathIndex, view.marker(j), j};  // the last free one
    }
    return CrowdedPersonSpot(pathIndex);
  }
  // The nearest free one out of view, no nearer than a person may come and no farther than the
  // distance at which a person asks to be moved: beyond that, it would only ask again.
  const Camera* camera = Camera::Main(scene());
  const auto seen = [&](const Node& at) { return SeenBy(camera, PersonBounds(at.position())); };
  for (const PathView::Entry& e : view.Band(points, ThePos(), camera, {}, kPersonNearest,
                                            std::min(kPersonFarthest, Npc::kLeftBehind), seen)) {
    if (view.free(e.index) && !e.seen) return {pathIndex, view.marker(e.index), e.index};
  }
  return {};
}

PathMan::Spot PathMan::CrowdedPersonSpot(int full) {
  // The first other path with a free waypoint takes the person, at its last free one.
  for (int i = 0; i < int(NpcPaths.size()); ++i) {
    if (i == full || !NpcPaths[size_t(i)]) continue;
    const PathBuilder& other = *NpcPaths[size_t(i)];
    WaypointMarkers& markers = NpcMarkers(i);
    Spot last{i, nullptr, -1};
    for (int j = 0; j < int(other.WaypointObjs.size()); ++j) {
      WayPoint* point = markers.At(other.WaypointObjs, size_t(j));
      if (point && FreeUp(*point)) last = {i, point, j};
    }
    if (last.point) return last;
  }
  // Every waypoint taken: people go round all of them in turn, a few to a waypoint, rather than
  // all onto one spot, where their capsules would have to push a crowd apart.
  int count = 0;
  for (const Ref<PathBuilder>& p : NpcPaths)
    if (p) count += int(p->WaypointObjs.size());
  for (int tries = 0; tries < count; ++tries) {
    int k = crowdedTurn_++ % count;
    for (int i = 0; i < int(NpcPaths.size()); ++i) {
      if (!NpcPaths[size_t(i)]) continue;
      const std::vector<Ref<SceneObject>>& points = NpcPaths[size_t(i)]->WaypointObjs;
      if (k >= int(points.size())) {
        k -= int(points.size());
        continue;
      }
      if (WayPoint* point = NpcMarkers(i).At(points, size_t(k))) return {i, point, k};
      break;
    }
  }
  return {};
}

PathMan::Spot PathMan::ChooseVehicleSpot(const Vehicle* target, int pathIndex, bool pathFound, bool ForceRelocate) {
  if (!VehPaths[size_t(pathIndex)]) return {};
  const std::vector<Ref<SceneObject>>& points = VehPaths[size_t(pathIndex)]->WaypointObjs;
  PathView& view = VehView(pathIndex);
  view.Scan(points, VehMarkers(pathIndex), FreeUp);
  // Whatever moved since the last choice, or was placed by it, is gathered afresh, and nothing
  // gathered outlives this choice (a car may be gone by the next).
  vehiclesGathered_ = peopleGathered_ = false;
  struct Forget {
    PathMan& man;
    ~Forget() { man.vehiclesGathered_ = man.peopleGathered_ = false; }
  } forget{*this};
  if (ForceRelocate) {
    // Of the free waypoints where it fits, the one farthest from any other vehicle, the later on
    // equal room: vehicles made together start spread out along their paths.
    Spot best;
    float room = -1;
    for (int j = 0; j < int(points.size()); ++j) {
      if (!view.free(j)) continue;
      WayPoint& point = *view.marker(j);
      if (!BoxIsClear(target, point.carBox.At(target, point.node()), point)) continue;
      const float r = RoomAround(target, point);
      if (r >= room) {
        room = r;
        best = {pathIndex, &point, j};
      }
    }
    return best;
  }
  // With no path near enough, an unforced choice comes to nothing whatever it finds; only the
  // freeing of waypoints above counts.
  if (!pathFound) return {};
  // The nearest free waypoint that is out of view, has room and passes the probe, the earlier one
  // on equal distances: tried nearest first, the rays of those farther than the first to pass are
  // never cast.
  const Camera* camera = Camera::Main(scene());
  const CarDimensions car = DimensionsOf(target);
  const PathView::Box box{target != nullptr, car.size, car.offset};
  const auto seen = [&](const Node& at) { return SeenBy(camera, CarBounds(target, at)); };
  for (const PathView::Entry& e : view.Band(points, ThePos(), camera, box, kVehicleNearest, kVehicleFarthest, seen)) {
    if (!view.free(e.index) || e.seen) continue;
    WayPoint& point = *view.marker(e.index);
    if (!BoxIsClear(target, point.carBox.At(target, point.node()), point) || !ObstacleAt(point)) continue;
    return {pathIndex, &point, e.index};
  }
  return {};
}

bool PathMan::RelocateNPC(Ref<Node> Target, bool ForceRelocate) {
  Node& target = *Target;
  Npc& npc = Required(target.object().GetComponent<Npc>());
  if (!ForceRelocate && !MayMoveNow(target, false, npc.placedAt)) return false;
  const Spot spot = ChoosePersonSpot(ForceRelocate);
  if (!spot.point) return false;
  const bool seen = SeenByCamera(scene(), ActorBounds(target.object(), target.position(), target.rotation()));
  PlacePerson(target, spot);
  Tally(target.object(), npc.placedAt, seen, ForceRelocate);
  return true;
}

bool PathMan::RelocateVehicle(Ref<Node> Target, bool ForceRelocate) {
  Node& target = *Target;
  Vehicle& vehicle = Required(target.object().GetComponent<Vehicle>());
  if (VehPaths.empty()) return false;
  if (!ForceRelocate && !MayMoveNow(target, true, vehicle.placedAt)) return false;
  bool pathFound = false;
  const int pathIndex = NearestPath(VehPaths, PrevRelocate, pathFound);
  const Spot spot = ChooseVehicleSpot(&vehicle, pathIndex, pathFound, ForceRelocate);
  if (!spot.point) return false;
  const bool seen = SeenByCamera(scene(), ActorBounds(target.object(), target.position(), target.rotation()));
  PlaceVehicle(target, spot);
  Tally(target.object(), vehicle.placedAt, seen, ForceRelocate);
  return true;
}

void PathMan::PlacePerson(Node& target, const Spot& spot) {
  Npc& npc = Required(target.object().GetComponent<Npc>());
  const Node& point = spot.point->node();
  PrevRelocateNpc = spot.path;
  target.SetPositionAndRotation(point.position(), point.rotation());
  npc.ThePath = NpcPaths[size_t(spot.path)];
  npc.Target = Ref<Node>(&spot.point->node());
  npc.WhichWaypoint = spot.index;
  // Once walking backwards, always: nothing turns a person round again.
  if (engine().random().Range(0, 2) == 1) npc.IsReversePath = true;
  spot.point->TheUser = Ref<Node>(&target);
}

void PathMan::PlaceVehicle(Node& target, const Spot& spot) {
  Vehicle& vehicle = Required(target.object().GetComponent<Vehicle>());
  const Node& point = spot.point->node();
  PrevRelocate = spot.path;
  target.SetPositionAndRotation(point.position(), point.rotation());
  vehicle.ThePath = VehPaths[size_t(spot.path)];
  vehicle.Target = Ref<Node>(&spot.point->node());
  vehicle.WhichWaypoint = spot.index;
  spot.point->TheUser = Ref<Node>(&target);
}

bool PathMan::ObstacleAt(WayPoint& point) {
  return point.obstacle.Answer(engine().physics().changeCount(), point.node().poseVersion(),
                                [&] { return CheckObstacle(Ref<Node>(&point.node())); });
}

bool PathMan::CheckObstacle(Ref<Node> Pos) {
  static constexpr Vec3 kRays[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}};
  const Vec3 from = Pos->position();
  const PhysicsWorld& physics = engine().physics();
  // Only a body's shape can make the answer true, so with no body within the rays' reach it is
  // false whatever they would hit: the rays, the costly part, need not be cast.
  if (!physics.AnyBodyNear(from, kObstacleRay)) return false;
  for (const Vec3& direction : kRays) {
    RaycastHit hit;
    if (!physics.Raycast(from, direction, kObstacleRay, hit)) continue;
    return hit.object && hit.object->GetComponentInParent<PhysicsBody>() != nullptr;
  }
  return false;
}

// --- the rules on top of the nearest free waypoint ------------------------------------------------

bool PathMan::MayMoveNow(const Node& target, bool vehicle, double placedAt) {
  if (time().gameTime - placedAt < kRelocationRest) return false;
  // A vehicle asks only while its body model is out of view; a person asks with no such test.
  return vehicle || !SeenByCamera(scene(), PersonBounds(target.position()));
}

Bounds PathMan::CarBounds(const Vehicle* vehicle, const Node& point) {
  if (!vehicle) return Bounds{point.position() + Vec3(0, 1, 0), Vec3(1, 1, 2)};
  return BoundsOf(VehicleFootprint(vehicle, point.position(), point.rotation()));
}

void PathMan::GatherVehicles() {
  if (vehiclesGathered_) return;
  standingVehicles_.clear();
  scene().ForEach<Vehicle>([&](Vehicle& v) {
    if (!v.IsDead) standingVehicles_.push_back({&v, v.node().position(), v.footprint()});
  });
  vehiclesGathered_ = true;
}

void PathMan::GatherPeople() {
  if (peopleGathered_) return;
  standingPeople_.clear();
  scene().ForEach<Character>([&](Character& person) { standingPeople_.push_back(PersonUpright(person)); });
  peopleGathered_ = true;
}

bool PathMan::BoxIsClear(const Vehicle* vehicle, const Footprint& box, WayPoint& point) {
  const auto blocks = [&](const Footprint& there) { return Crowds(box, there) || Overlaps(box, there); };
  // One car in the way is answer enough, and the last one found here is the likeliest. It is asked
  // of the cars the full search below would meet: those on an active object, wrecks left out.
  WayPoint& marker = point;
  if (const Vehicle* last = marker.blocker.get();
      last && last != vehicle && last->object().activeInHierarchy() && !last->IsDead && blocks(last->footprint()))
    return false;
  GatherVehicles();
  for (const Standing& other : standingVehicles_) {
    if (other.vehicle == vehicle || FarApart(box, other.box) || !blocks(other.box)) continue;
    marker.blocker = Ref<Vehicle>(other.vehicle);
    return false;
  }
  // Most waypoints tried are taken by a car; the people are looked at only past that.
  GatherPeople();
  const Footprint room = Grown(box, kPersonGap, kPersonGap);
  for (const Upright& person : standingPeople_) {
    if (!FarApart(room, person) && Overlaps(room, person)) return false;
  }
  return true;
}

float PathMan::RoomAround(const Vehicle* vehicle, const WayPoint& point) {
  GatherVehicles();
  float room = kVehicleFarthest;
  const Vec3 at = point.node().position();
  for (const Standing& other : standingVehicles_) {
    if (other.vehicle != vehicle) room = std::min(room, glm::distance(at, other.position));
  }
  return room;
}

void PathMan::Tally(SceneObject& target, double& placedAt, bool seenBefore, bool forced) {
  const double now = time().gameTime;
  if (!forced) {
    ++tally_.total;
    if (seenBefore || SeenByCamera(scene(), ActorBounds(target, target.node().position(), target.node().rotation()))) ++tally_.inView;
    if (now - placedAt < 1.0) ++tally_.withinASecond;
  }
  placedAt = now;
}

void PathMan::CountVehicleOverlaps() {
  // Swept along x: only boxes whose spans across x meet can overlap, so each box is tried against
  // its neighbours in x order rather than against every other. The spans are a centimetre wider,
  // so that rounding cannot leave out a pair the exact test calls overlapping.
  constexpr float kMargin = 0.01f;
  footprints_.clear();
  scene().ForEach<Vehicle>([&](Vehicle& v) {
    if (v.IsDead) return;
    const Footprint& box = v.footprint();
    const Bounds span = BoundsOf(box);
    footprints_.push_back({span.min().x - kMargin, span.max().x + kMargin, &box});
  });
  std::sort(footprints_.begin(), footprints_.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
  for (size_t a = 0; a < footprints_.size(); ++a) {
    for (size_t b = a + 1; b < footprints_.size() && footprints_[b].from < footprints_[a].to; ++b) {
      if (!Overlaps(*footprints_[a].box, *footprints_[b].box)) continue;
      ++tally_.vehicleOverlapFrames;
      return;
    }
  }
}

void PathMan::WarnOfEmptyPaths() {
  std::string names;
  for (const Ref<PathBuilder>& path : Paths) {
    if (!path || HasWaypoints(*path)) continue;
    names += (names.empty() ? "" : ", ") + path->object().name();
  }
  if (!names.empty()) engine().log().Warn("PathMan: no one is placed on paths without waypoints: " + names);
}

}  // namespace pq
