#pragma once
// What one frame draws, gathered from the scene on the CPU: instances grouped by mesh, mesh part
// and texture, the transparent ones sorted far to near, and the particles. No GL here, so the
// gathering can be checked without a context.

#include <compare>
#include <cstdint>
#include <tuple>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/scene/scene.h"
#include "platform/view/camera.h"
#include "platform/view/render/gl/limb_layout.h"
#include "platform/view/render/gl/shadow_view.h"

namespace pq::gl {

enum class MeshId : int { Box, Sphere, Cylinder, Plane, Vehicle, FirstCapsule };

// A capsule mesh per half step of length over width, from 1 (a sphere) to kMaxCapsuleStretch.
inline constexpr float kMaxCapsuleStretch = 8;
MeshId CapsuleFor(float lengthOverWidth);

// The per-instance data the surface program reads (locations 3..8), 96 bytes.
struct SurfaceInstance {
  Mat4 model{1};
  Vec4 color{1};
  Vec4 uvTransform{0, 0, 1, 1};  // offset x, y; scale x, y
};

struct BatchKey {
  MeshId mesh = MeshId::Box;
  int part = 0;
  std::string texture;  // empty: plain colour
  bool castsShadow = true;
  bool inView = true;  // false: only drawn into the shadow map (a caster just off screen)
  bool moved = false;  // a caster that moved since the shadow map's still layer was drawn
  bool operator==(const BatchKey&) const = default;
  // Spelled out: the browser build's C++ library has no three-way comparison of strings.
  bool operator<(const BatchKey& o) const {
    return std::tie(mesh, part, texture, castsShadow, inView, moved) <
           std::tie(o.mesh, o.part, o.texture, o.castsShadow, o.inView, o.moved);
  }
};

struct Batch {
  BatchKey key;
  std::vector<SurfaceInstance> instances;  // nearest first
  std::vector<float> distances;            // each instance's place in the opaque order (see Gather)

  // Metres from the eye to instance i's nearest point (its place in the order, wide boxes' delay
  // taken off).
  float NearestMetres(size_t i) const;
  // Whether instance i is a wide box (the ground, a road), drawn after the rest.
  bool Wide(size_t i) const;
};

struct TransparentItem {
  float distance = 0;  // metres from the eye to the renderer's bounds centre
  BatchKey key;
  SurfaceInstance instance;
};

struct ParticleInstance {
  Vec4 centerSize{0};  // world centre, size in metres
  Vec4 color{1};       // alpha already faded by age
};

class DrawList {
 public:
  DrawList() = default;
  // Its batch order points into its own batches: a copy's would point into the original's.
  DrawList(const DrawList&) = delete;
  DrawList& operator=(const DrawList&) = delete;
  DrawList(DrawList&&) = default;
  DrawList& operator=(DrawList&&) = default;

  // Empties the lists but keeps their storage for the next frame.
  void Clear();
  // Out of view, only the casters whose shadow can fall inside `shadows` are kept. A caster whose
  // pose stamp (Node::poseVersion) is newer than `stillUpTo` is keyed as moved, and so is every
  // character: its limbs follow its animation, not its node.
  void Gather(Scene& scene, const Camera& camera, const ShadowView& shadows, uint64_t stillUpTo = UINT64_MAX);

  // Batches with at least one instance, the one with the nearest instance first: drawn in this
  // order, surfaces behind others mostly fail the depth test before they are shaded. Boxes wider
  // than 20 m across the ground (the ground itself, roads) count as farther than all the rest.
  // Ordered when gathered; empty after Clear.
  const std::vector<const Batch*>& OpaqueBatches() const { return opaqueOrder_; }
  const std::vector<TransparentItem>& transparent() const { return transparent_; }
  const std::vector<ParticleInstance>& particles() const { return particles_; }
  int instancesInView() const { return inView_; }
  // The newest pose stamp among the renderers gathered: whatever moves after this gathering has a
  // newer one.
  uint64_t newestPose() const { return newestPose_; }

 private:
  // `distance`: to the box's centre for a see-through surface, to its nearest point otherwise.
  void Add(const BatchKey& key, const SurfaceInstance& instance, bool transparent, float distance);
  // Sorts each batch near to far, then the batches by their nearest instance.
  void SortNearToFar();
  std::map<BatchKey, Batch> opaque_;
  std::vector<TransparentItem> transparent_;
  std::vector<ParticleInstance> particles_;
  int inView_ = 0;
  uint64_t newestPose_ = 0;
  std::vector<const Batch*> opaqueOrder_;
  // Scratch kept so a frame does not allocate it anew: for SortNearToFar, and a character's limbs.
  std::vector<std::pair<float, uint32_t>> order_;
  std::vector<SurfaceInstance> sorted_;
  std::vector<Limb> limbs_;
};

// Where the camera's view meets the ground plane y = 0 (or a point 20 m ahead when it looks up).
Vec3 CameraFocus(const Camera& camera);

// Whether any of the camera's view looks above the horizon. Below it the sky is the horizon's
// colour, which the picture is cleared to: a view that looks only downwards needs no sky drawn.
bool SeesAboveTheHorizon(const Camera& camera);

}  // namespace pq::gl
