#include "platform/view/render/gl/draw_list.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/view/animator.h"
#include "platform/view/particles.h"
#include "platform/view/render/gl/limb_layout.h"
#include "platform/view/renderer.h"

namespace pq::gl {

MeshId CapsuleFor(float lengthOverWidth) {
  const float stretch = std::clamp(lengthOverWidth, 1.0f, kMaxCapsuleStretch);
  return MeshId(int(MeshId::FirstCapsule) + int(std::lround((stretch - 1) * 2)));
}

namespace {

int PartCount(MeshId mesh) {
  switch (mesh) {
    case MeshId::Box: return 2;
    case MeshId::Vehicle: return 3;
    default: return 1;
  }
}

MeshId MeshFor(MeshKind kind) {
  switch (kind) {
    case MeshKind::Sphere: return MeshId::Sphere;
    case MeshKind::Capsule: return MeshId::FirstCapsule;  // stretched per renderer below
    case MeshKind::Cylinder: return MeshId::Cylinder;
    case MeshKind::Plane: return MeshId::Plane;
    case MeshKind::Vehicle: return MeshId::Vehicle;
    default: return MeshId::Box;
  }
}

const Material& MaterialFor(const Renderer& r, int part) {
  static const Material kPlain;  // what a renderer without materials shows: white
  const auto& list = r.materials();
  if (list.empty()) return kPlain;
  const MaterialRef& m = list[size_t(std::min(part, int(list.size()) - 1))];
  return m ? *m : kPlain;
}

Vec4 ToVec4(Color c) { return {c.r, c.g, c.b, c.a}; }

// A box wider than this across the ground is drawn after the other opaque surfaces.
constexpr float kWideMetres = 20;
constexpr float kAfterTheRest = 1e4f;  // metres added to its order: farther than anything in view

// The opaque order's key: metres from the eye to the box's nearest point, so a wall close by comes
// before what it hides. A wide box (the ground, a road, a long floor) comes after everything else:
// its nearest point lies right under the camera while most of its pixels hide behind what stands
// on it, and drawn first it would have them all shaded before they are covered.
float OpaqueOrder(const Bounds& box, Vec3 eye) {
  const float nearest = glm::length(glm::max(glm::abs(eye - box.center) - box.extents, Vec3(0)));
  const bool wide = 2 * std::max(box.extents.x, box.extents.z) > kWideMetres;
  return wide ? nearest + kAfterTheRest : nearest;
}

// A box whose top lies this little above the ground plane casts no shadow: all it could shade lies
// below the ground, where the map does not look, and drawn into the map the ground, the sea and the
// roads each cover every texel of it.
constexpr float kFlatOnTheGround = 0.05f;

bool CastsShadow(const Renderer& r, const Bounds& box) {
  return r.castShadows && box.center.y + box.extents.y > kFlatOnTheGround;
}

// The box around a character's joints: its pose, not its renderer's box, says where it is once it
// has fallen over.
Bounds PoseBounds(const Pose& pose) {
  Bounds b{pose.joints[0].position, Vec3(0)};
  for (const JointPose& j : pose.joints) b.Encapsulate(j.position);
  b.extents += Vec3(0.25f);
  return b;
}

}  // namespace

void DrawList::Clear() {
  for (auto& [key, batch] : opaque_) {
    batch.instances.clear();
    batch.distances.clear();
  }
  opaqueOrder_.clear();
  transparent_.clear();
  particles_.clear();
  inView_ = 0;
  newestPose_ = 0;
}

float Batch::NearestMetres(size_t i) const {
  const float order = distances[i];
  return order >= kAfterTheRest ? order - kAfterTheRest : order;
}

bool Batch::Wide(size_t i) const { return distances[i] >= kAfterTheRest; }

void DrawList::Add(const BatchKey& key, const SurfaceInstance& instance, bool transparent, float distance) {
  if (key.inView) ++inView_;
  if (transparent) {
    transparent_.push_back({distance, key, instance});
    return;
  }
  Batch& batch = opaque_[key];
  if (batch.instances.empty()) batch.key = key;
  batch.instances.push_back(instance);
  batch.distances.push_back(distance);
}

void DrawList::SortNearToFar() {
  for (auto& [key, batch] : opaque_) {
    if (std::is_sorted(batch.distances.begin(), batch.distances.end())) continue;
    order_.clear();
    for (size_t i = 0; i < batch.distances.size(); ++i) order_.push_back({batch.distances[i], uint32_t(i)});
    std::sort(order_.begin(), order_.end());  // ties keep their gathering order: the index decides
    sorted_.clear();
    for (const auto& [distance, index] : order_) sorted_.push_back(batch.instances[index]);
    batch.instances.assign(sorted_.begin(), sorted_.end());
    for (size_t i = 0; i < order_.size(); ++i) batch.distances[i] = order_[i].first;
  }
  opaqueOrder_.clear();
  for (const auto& [key, batch] : opaque_)
    if (!batch.instances.empty()) opaqueOrder_.push_back(&batch);
  std::stable_sort(opaqueOrder_.begin(), opaqueOrder_.end(),
                   [](const Batch* a, const Batch* b) { return a->distances[0] < b->distances[0]; });
}

void DrawList::Gather(Scene& scene, const Camera& camera, const ShadowView& shadows, uint64_t stillUpTo) {
  const auto planes = camera.FrustumPlanes();
  const Vec3 eye = camera.node().position();
  std::vector<Limb>& limbs = limbs_;
  scene.ForEach<Renderer>([&](Renderer& r) {
    if (!r.IsLive()) return;
    const Animator* animator = r.mesh == MeshKind::Character ? r.GetComponent<Animator>() : nullptr;
    const Bounds bounds = animator ? PoseBounds(animator->pose()) : r.bounds();
    const bool inView = TestPlanesAABB(planes, bounds);
    const bool casts = CastsShadow(r, bounds);
    const bool caster = casts && shadows.Covers(bounds);
    const uint64_t pose = r.node().poseVersion();
    newestPose_ = std::max(newestPose_, pose);
    if (!inView && !caster) return;
    const bool moved = casts && (animator || pose > stillUpTo);
    const float distance = glm::length(bounds.center - eye);
    const float nearest = OpaqueOrder(bounds, eye);

    const auto add = [&](MeshId mesh, int part, const Mat4& model) {
      const Material& m = MaterialFor(r, part);
      // See-through and glass stay out of the shadow map: light passes through them.
      if (m.transparent && !inView) return;
      const BatchKey key{mesh, part, m.texture, casts && !m.transparent, inView, moved && !m.transparent};
      SurfaceInstance instance{model, ToVec4(m.color), Vec4(m.textureOffset, m.textureScale)};
      if (mesh == MeshId::Vehicle && part == 2 && r.materials().size() < 3) {
        instance.color = Vec4(0.08f, 0.08f, 0.09f, 1);  // tyres, unless a third material says otherwise
      }
      Add(key, instance, m.transparent, m.transparent ? distance : nearest);
    };

    if (r.mesh == MeshKind::Character && animator) {
      limbs.clear();
      LayoutCharacter(animator->pose(), limbs);
      for (const Limb& limb : limbs) {
        const MeshId mesh = limb.shape == LimbShape::Box      ? MeshId::Box
                            : limb.shape == LimbShape::Sphere ? MeshId::Sphere
                                                              : CapsuleFor(limb.lengthOverWidth);
        // Character pieces are one part each: the box's roof part would otherwise take the skin.
        const Material& m = MaterialFor(r, int(limb.material));
        const BatchKey key{mesh, 0, m.texture, casts && !m.transparent, inView, moved && !m.transparent};
        const float order = m.transparent ? distance : nearest;
        Add(key, {limb.model, ToVec4(m.color), Vec4(m.textureOffset, m.textureScale)}, m.transparent, order);
        if (mesh == MeshId::Box) {
          Add({mesh, 1, m.texture, key.castsShadow, inView, key.moved}, {limb.model, ToVec4(m.color), Vec4(m.textureOffset, m.textureScale)},
              m.transparent, order);
        }
      }
      return;
    }

    // A flat plane still needs some thickness in its matrix, or its normals collapse.
    const Vec3 size = glm::max(glm::abs(r.size), Vec3(1e-3f));
    const Mat4 model = r.node().LocalToWorld() * glm::translate(Mat4(1), r.center) * glm::scale(Mat4(1), size);
    MeshId mesh = MeshFor(r.mesh);
    if (r.mesh == MeshKind::Capsule) mesh = CapsuleFor(size.y / std::max(std::max(size.x, size.z), 1e-3f));
    for (int part = 0; part < PartCount(mesh); ++part) add(mesh, part, model);
  });

  scene.ForEach<ParticleEffect>([&](ParticleEffect& effect) {
    if (!effect.IsLive()) return;
    const float life = std::max(effect.lifetime, 1e-3f);
    for (const Particle& p : effect.particles()) {
      const float fade = std::clamp(1 - p.age / life, 0.0f, 1.0f);
      particles_.push_back({Vec4(p.position, p.size), Vec4(p.color.r, p.color.g, p.color.b, p.color.a * fade)});
    }
  });

  SortNearToFar();
  // Far to near, so each see-through surface blends over what lies behind it.
  std::stable_sort(transparent_.begin(), transparent_.end(),
                   [](const TransparentItem& a, const TransparentItem& b) { return a.distance > b.distance; });
}

Vec3 CameraFocus(const Camera& camera) {
  const Vec3 eye = camera.node().position();
  const Vec3 f = camera.node().forward();
  if (f.y < -0.05f) return eye + f * (-eye.y / f.y);
  return eye + f * 20.0f;
}

bool SeesAboveTheHorizon(const Camera& camera) {
  // Every ray in the view is a blend of the four corner rays: if none of those climbs, none does.
  const Mat4 inverse = glm::inverse(camera.ProjectionMatrix() * camera.ViewMatrix());
  for (int i = 0; i < 4; ++i) {
    const float x = i & 1 ? 1.0f : -1.0f, y = i & 2 ? 1.0f : -1.0f;
    const Vec4 from = inverse * Vec4(x, y, -1, 1), to = inverse * Vec4(x, y, 1, 1);
    if (to.y / to.w - from.y / from.w > 0) return true;
  }
  return false;
}

}  // namespace pq::gl
