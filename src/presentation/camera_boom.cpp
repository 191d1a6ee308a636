#include "presentation/camera_boom.h"

#include <algorithm>

namespace pq {

namespace {

constexpr float kShortest = 1e-3f;   // metres: a boom shorter than this is no boom
constexpr float kStepIn = 0.5f;      // metres per try when a place along the boom touches a solid
constexpr int kMostSteps = 60;       // tries before the camera settles at the pivot

}  // namespace

void CameraBoom::Reflect(TypeBuilder<CameraBoom>& t) {
  t.Field("Pivot", &CameraBoom::Pivot)
      .Field("Clearance", &CameraBoom::Clearance)
      .Field("InSpeed", &CameraBoom::InSpeed)
      .Field("OutSpeed", &CameraBoom::OutSpeed)
      .Field("FullOffset", &CameraBoom::FullOffset)
      .Field("Extension", &CameraBoom::Extension);
}

const TypeRegistration<CameraBoom> kCameraBoomType;

void CameraBoom::OnStart() {
  FullOffset = node().localPosition();
  placedLocal_ = FullOffset;
}

// The pivot's own object (the player) is never in the boom's way.
static const Node* Kept(const Ref<Node>& pivot) { return pivot->parent() ? pivot->parent() : &*pivot; }

float CameraBoom::ClearLength(Vec3 from, Vec3 direction, float length, float radius) {
  float at = length;
  for (int i = 0; i < kMostSteps && at > 0 && !Clear(from + direction * at, radius); ++i) at = std::max(0.0f, at - kStepIn);
  return at;
}

bool CameraBoom::Clear(Vec3 point, float radius) {
  // Never finer than what counts as inside a solid (see_through_obstacles.h).
  engine().physics().OverlapSphere(point, std::max(radius, 0.05f), shapes_);
  const Node* keep = Kept(Pivot);
  return std::all_of(shapes_.begin(), shapes_.end(), [keep](const CollisionShape* s) { return s->node().IsChildOf(*keep); });
}

void CameraBoom::Place() {
  const uint64_t frame = time().frameCount;
  if (placedFrame_ == frame || !Pivot) return;
  placedFrame_ = frame;
  // Something else (a shake) that moved the camera under its rig this frame moves the boom's end.
  const Vec3 local = node().localPosition();
  const Vec3 wantedLocal = local != placedLocal_ ? local : FullOffset;
  const Node* rig = node().parent();
  const Vec3 wanted = rig ? rig->TransformPoint(wantedLocal) : wantedLocal;
  const Vec3 from = Pivot->position();
  const float length = glm::length(wanted - from);
  if (length < kShortest) {
    node().SetPosition(wanted);
    placedLocal_ = node().localPosition();
    return;
  }
  const Vec3 direction = (wanted - from) / length;
  // Where to glide to keeps twice the clearance, so that the glide in starts before the camera's
  // place meets the solid it is coming towards.
  const float reach = ClearLength(from, direction, length, 2 * Clearance) / length;
  const float dt = time().deltaTime;
  if (Extension > reach) {
    Extension -= (Extension - reach) * std::clamp(InSpeed * dt, 0.0f, 1.0f);
  } else {
    Extension += (reach - Extension) * std::clamp(OutSpeed * dt, 0.0f, 1.0f);
  }
  Extension = std::clamp(Extension, 0.0f, 1.0f);
  // Gliding is for looks only: wherever the glide has got to, a place that touches a solid (one
  // the glide is still coming in through) is left for the nearest clear one further in.
  Extension = ClearLength(from, direction, length * Extension, 0.75f * Clearance) / length;
  // Fully out, the camera is exactly where the scene (or the shake) put it, to the last bit.
  if (Extension >= 1) node().SetLocalPosition(wantedLocal);
  else node().SetPosition(from + direction * (length * Extension));
  placedLocal_ = node().localPosition();
}

}  // namespace pq
