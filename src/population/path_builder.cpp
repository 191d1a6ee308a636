#include "population/path_builder.h"

#include <algorithm>
#include <string>

#include "platform/engine.h"
#include "platform/physics.h"
#include "population/way_point.h"

namespace pq {

namespace {
// Arrowhead rays in a waypoint's own axes, about 1.41 m long: backwards and to either side.
constexpr Vec3 kArrowRight{1, 0, -1};
constexpr Vec3 kArrowLeft{-1, 0, -1};
// How close a saved facing and centre must be to what the pass would give to count as done.
constexpr float kFacingTolerance = 1e-4f;  // of the cosine
constexpr float kCentreTolerance = 1e-3f;  // metres
}  // namespace

void PathBuilder::Reflect(TypeBuilder<PathBuilder>& t) {
  t.Field("IsActiveBuilding", &PathBuilder::IsActiveBuilding)
      .Field("WhichType", &PathBuilder::WhichType)
      .Field("WaypointObjs", &PathBuilder::WaypointObjs)
      .Field("TheCenter", &PathBuilder::TheCenter)
      .Method("RemoveLast", &PathBuilder::RemoveLast)
      .Method("Clear", &PathBuilder::Clear)
      .Method("StartBuilding", &PathBuilder::StartBuilding)
      .Method("StopBuilding", &PathBuilder::StopBuilding)
      .Method("UpdateCenter", &PathBuilder::UpdateCenter)
      .Method("UpdateColor", &PathBuilder::UpdateColor);
}

const TypeRegistration<PathBuilder> kPathBuilderType;

void PathBuilder::SetUpWaypointLayer(PhysicsWorld& physics) {
  for (int layer = 0; layer < kLayerCount; ++layer)
    physics.SetLayerCollision(kWaypointLayer, layer, layer == kSensorLayer);
}

void PathBuilder::OnCreate() {
  SetUpWaypointLayer(engine().physics());
  if (!IsConsistent()) UpdateColor();
}

void PathBuilder::OnFrame() {
  if (engine().editing()) {
    UpdateColor();
    return;
  }
  SetEnabled(false);
}

// --- editing commands ----------------------------------------------------------------------------

void PathBuilder::AddWaypoint(Vec3 ThePos) {
  SceneObject& point = scene().CreateObject("Point" + std::to_string(WaypointObjs.size()));
  point.node().SetPosition(ThePos + Vec3(0, kRaise, 0));
  point.node().SetParent(&node(), true);
  WaypointObjs.emplace_back(&point);
  point.SetLayer(kWaypointLayer);
  if (!point.GetComponent<BoxShape>()) point.AddComponent<BoxShape>();
}

// The editor's commands take effect at once. In play the scene may bind them to events (a zone's
// completion, a death), and then the object being destroyed may be the one whose call is still on
// the stack: its destruction waits for the end of the frame, while the list changes at once.
void PathBuilder::DestroyWaypoint(SceneObject& point) {
  if (engine().editing()) {
    scene().DestroyNow(point);
  } else {
    scene().Destroy(point);
  }
}

void PathBuilder::RemoveLast() {
  if (WaypointObjs.empty()) return;
  if (SceneObject* last = WaypointObjs.back().get()) DestroyWaypoint(*last);
  WaypointObjs.pop_back();
}

void PathBuilder::Clear() {
  for (const Ref<SceneObject>& point : WaypointObjs)
    if (SceneObject* p = point.get()) DestroyWaypoint(*p);
  WaypointObjs.clear();
}

void PathBuilder::UpdateCenter() {
  // An empty path has no centre; the stored one stays rather than jumping to the origin.
  if (std::none_of(WaypointObjs.begin(), WaypointObjs.end(), [](const auto& p) { return bool(p); })) return;
  TheCenter = FindCenterOfTransforms(WaypointObjs);
}

// --- the editing-time pass -----------------------------------------------------------------------

SceneObject* PathBuilder::Next(size_t i) const {
  return WaypointObjs[i + 1 < WaypointObjs.size() ? i + 1 : 0].get();
}

void PathBuilder::DrawWaypoint(const SceneObject& point, const SceneObject& next) const {
  DebugLines& lines = engine().debugLines();
  const Node& n = point.node();
  lines.Line(n.position(), next.node().position(), PathColor());
  lines.Ray(n.position(), n.TransformDirection(kArrowRight), kArrowColor);
  lines.Ray(n.position(), n.TransformDirection(kArrowLeft), kArrowColor);
}

void PathBuilder::UpdateColor() {
  for (size_t i = 0; i < WaypointObjs.size(); ++i) {
    SceneObject* point = WaypointObjs[i].get();
    if (!point) continue;  // a waypoint deleted by hand leaves a hole for the designer to see
    if (!point->GetComponent<WayPoint>()) point->AddComponent<WayPoint>();
    SceneObject* next = Next(i);
    if (!next) continue;
    // Drawn before the turn, as the designer last saw it; the next frame shows the new facing.
    DrawWaypoint(*point, *next);
    point->node().LookAt(next->node().position());
  }
  UpdateCenter();
}

void PathBuilder::DrawLoop() const {
  for (size_t i = 0; i < WaypointObjs.size(); ++i) {
    const SceneObject* point = WaypointObjs[i].get();
    const SceneObject* next = Next(i);
    if (point && next) DrawWaypoint(*point, *next);
  }
}

bool PathBuilder::IsConsistent() const {
  for (size_t i = 0; i < WaypointObjs.size(); ++i) {
    const SceneObject* point = WaypointObjs[i].get();
    if (!point) continue;
    if (!point->GetComponent<WayPoint>()) return false;
    const SceneObject* next = Next(i);
    if (!next) continue;
    const Vec3 d = next->node().position() - point->node().position();
    if (glm::dot(d, d) < 1e-12f) continue;  // coincident points have no facing to keep
    if (glm::dot(point->node().forward(), glm::normalize(d)) < 1 - kFacingTolerance) return false;
  }
  if (std::none_of(WaypointObjs.begin(), WaypointObjs.end(), [](const auto& p) { return bool(p); })) return true;
  return glm::length(FindCenterOfTransforms(WaypointObjs) - TheCenter) <= kCentreTolerance;
}

Vec3 PathBuilder::FindCenterOfTransforms(const std::vector<Ref<SceneObject>>& objects) {
  bool any = false;
  Vec3 lo{0}, hi{0};
  for (const Ref<SceneObject>& o : objects) {
    const SceneObject* p = o.get();
    if (!p) continue;
    const Vec3 at = p->node().position();
    lo = any ? glm::min(lo, at) : at;
    hi = any ? glm::max(hi, at) : at;
    any = true;
  }
  return (lo + hi) * 0.5f;
}

}  // namespace pq
