#include "presentation/see_through_obstacles.h"

#include <algorithm>

#include "core/character.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/view/camera.h"
#include "presentation/camera_boom.h"
#include "presentation/sight_line.h"

namespace pq {

void SeeThroughObstacles::Reflect(TypeBuilder<SeeThroughObstacles>& t) {
  t.Field("TheCam", &SeeThroughObstacles::TheCam)
      .Field("SeeThroughMat", &SeeThroughObstacles::SeeThroughMat)
      .Field("Clearance", &SeeThroughObstacles::Clearance)
      .Field("HiddenFrames", &SeeThroughObstacles::HiddenFrames);
}

const TypeRegistration<SeeThroughGroup> kSeeThroughGroupType;
const TypeRegistration<SeeThroughObstacles> kSeeThroughObstaclesType;

const Node* SeeThroughObstacles::Kept() const { return node().parent(); }

bool SeeThroughObstacles::IsFaded(const Renderer& r) const {
  const auto& list = r.materials();
  return !list.empty() && std::all_of(list.begin(), list.end(), [this](const MaterialRef& m) { return m == SeeThroughMat; });
}

SceneObject& SeeThroughObstacles::GroupOf(Renderer& r) const {
  if (SeeThroughGroup* group = r.GetComponentInParent<SeeThroughGroup>()) return group->object();
  return r.object();
}

void SeeThroughObstacles::FadeGroup(SceneObject& group) {
  // Inactive parts too: a roof that comes back while its building is in the way comes back faded.
  scratch_.clear();
  group.GetComponentsInChildren<Renderer>(scratch_, true);
  const Node* keep = Kept();
  for (Renderer* r : scratch_) {
    if (IsFaded(*r) || !DrawsOpaque(*r) || (keep && r->node().IsChildOf(*keep))) continue;
    if (&GroupOf(*r) != &group) continue;  // a group of its own inside this one
    std::vector<MaterialRef> list;
    if (!spareLists_.empty()) list = std::move(spareLists_.back()), spareLists_.pop_back();
    else MakeRoomForAnotherList();
    list.assign(r->materials().size(), SeeThroughMat);
    r->SwapMaterials(list);  // `list` holds the renderer's own now
    faded_.push_back({Ref<Renderer>(r), Ref<SceneObject>(&group), std::move(list)});
  }
}

void SeeThroughObstacles::MakeRoomForAnotherList() {
  // Every list is either faded or spare, so room for all of them in both means that neither a fade
  // nor a restore grows a list of lists later: the heap is touched only here, when more renderers
  // are faded at once than ever before.
  const size_t lists = faded_.size() + spareLists_.size() + 1;
  if (faded_.capacity() < lists) faded_.reserve(2 * lists);
  if (spareLists_.capacity() < lists) spareLists_.reserve(2 * lists);
}

void SeeThroughObstacles::RestoreGroupsOffTheLine() {
  std::erase_if(faded_, [this](Faded& f) {
    SceneObject* group = f.group.get();
    if (group && std::find(onLine_.begin(), onLine_.end(), group) != onLine_.end()) return false;
    // Gone objects have nothing to give back; one whose materials someone else replaced keeps those.
    if (Renderer* r = f.renderer.get(); r && IsFaded(*r)) r->SwapMaterials(f.own);
    f.own.clear();
    spareLists_.push_back(std::move(f.own));
    return true;
  });
}

bool SeeThroughObstacles::PlayerAlive() const {
  const Character* player = GetComponentInParent<Character>();
  return !player || !player->IsDead;
}

void SeeThroughObstacles::OnLateFrame() {
  Camera& cam = *TheCam;
  if (CameraBoom* boom = cam.GetComponent<CameraBoom>()) boom->Place();
  const Vec3 eye = cam.node().position();
  node().LookAt(eye);
  const Vec3 chest = node().position();
  const Node* keep = Kept();

  // One walk over what is drawn: what meets the thickened line is all that can meet the line itself.
  onLine_.clear();
  near_.clear();
  const ThickSegment line(chest, eye, Clearance);
  scene().ForEach<Renderer>([&](Renderer& r) {
    // The cheap box first, the liveness after: most of a city is turned away by the box alone.
    if (!SegmentMayMeetRenderer(r, line) || !r.IsLive() || !SegmentMeetsMeshBox(r, line)) return;
    if (!(IsFaded(r) || DrawsOpaque(r)) || (keep && r.node().IsChildOf(*keep))) return;
    near_.push_back(Ref<Renderer>(&r));
    SceneObject& group = GroupOf(r);
    if (std::find(onLine_.begin(), onLine_.end(), &group) == onLine_.end()) onLine_.push_back(&group);
  });
  RestoreGroupsOffTheLine();
  for (SceneObject* group : onLine_) FadeGroup(*group);

  if (!PlayerAlive()) return;
  const ThickSegment sight(eye, chest, 0);
  const bool blocked = std::any_of(near_.begin(), near_.end(), [&](const Ref<Renderer>& ref) {
    const Renderer* r = ref.get();
    return r && r->IsLive() && DrawsOpaque(*r) && SegmentMeetsRenderer(*r, sight);
  });
  if (blocked || InsideSolid(engine(), eye, keep, shapes_))
    ++HiddenFrames;
}

}  // namespace pq
