#include "platform/view/camera.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine.h"

namespace pq {

const TypeRegistration<Camera> kCameraType;

// --- Bounds and planes ---------------------------------------------------------------------------

void Bounds::Encapsulate(const Bounds& other) { *this = FromMinMax(glm::min(min(), other.min()), glm::max(max(), other.max())); }

void Bounds::Encapsulate(const Vec3& point) { *this = FromMinMax(glm::min(min(), point), glm::max(max(), point)); }

bool Bounds::Intersects(const Bounds& other) const {
  const Vec3 gap = glm::abs(center - other.center) - (extents + other.extents);
  return gap.x <= 0 && gap.y <= 0 && gap.z <= 0;
}

bool Bounds::Contains(const Vec3& point) const {
  const Vec3 d = glm::abs(point - center) - extents;
  return d.x <= 0 && d.y <= 0 && d.z <= 0;
}

Plane Plane::FromNormalAndPoint(const Vec3& normal, const Vec3& point) {
  const Vec3 n = glm::normalize(normal);
  return {n, -glm::dot(n, point)};
}

bool TestPlanesAABB(const std::array<Plane, 6>& planes, const Bounds& box) {
  for (const Plane& p : planes) {
    // The corner furthest along the normal: if even it is outside, the whole box is.
    const float reach = glm::dot(glm::abs(p.normal), box.extents);
    if (p.SignedDistance(box.center) + reach < 0) return false;
  }
  return true;
}

bool Camera::FrustumKey::operator==(const FrustumKey& o) const {
  const auto same = [](float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); };
  return known == o.known && poseVersion == o.poseVersion && same(fieldOfView, o.fieldOfView) &&
         same(nearClip, o.nearClip) && same(farClip, o.farClip) && same(aspect, o.aspect);
}

// --- Camera --------------------------------------------------------------------------------------

Camera* Camera::Main(Scene& scene) {
  Scene::KeptCamera& kept = scene.keptMainCamera();
  if (kept.known) return kept.camera;
  Camera* firstLive = nullptr;
  Camera* tagged = nullptr;
  scene.ForEach<Camera>([&](Camera& c) {
    if (tagged || !c.IsLive()) return;
    if (!firstLive) firstLive = &c;
    if (c.object().CompareTag("MainCamera")) tagged = &c;
  });
  kept = {true, tagged ? tagged : firstLive};
  return kept.camera;
}

float Camera::aspect() const { return engine().screen().aspect(); }

float Camera::tanHalfFov() const { return Tan(glm::radians(fieldOfView) * 0.5f); }

Mat4 Camera::ViewMatrix() const {
  const Mat4 pose = glm::translate(Mat4(1), node().position()) * glm::mat4_cast(node().rotation());
  const Mat4 flipZ = glm::scale(Mat4(1), Vec3(1, 1, -1));
  return flipZ * glm::inverse(pose);
}

Mat4 Camera::ProjectionMatrix() const {
  return glm::perspective(glm::radians(fieldOfView), aspect(), nearClip, farClip);
}

const std::array<Plane, 6>& Camera::FrustumPlanes() const {
  // The population asks for every spot it considers: one camera pose serves them all. Compared
  // bit for bit, so a key never matches inputs that could give other planes.
  const FrustumKey key{true, node().poseVersion(), fieldOfView, nearClip, farClip, aspect()};
  if (frustumKey_ == key) return frustum_;
  frustumKey_ = key;
  const Vec3 eye = node().position();
  const Vec3 f = node().forward();
  const Vec3 r = node().right();
  const Vec3 u = node().up();
  const float tanV = tanHalfFov();
  const float tanH = tanV * aspect();
  // A side plane through the eye holds the forward edge direction f ∓ r·tanH; r + f·tanH is
  // perpendicular to it and leans inwards.
  frustum_ = {Plane::FromNormalAndPoint(r + f * tanH, eye),   // left
              Plane::FromNormalAndPoint(-r + f * tanH, eye),  // right
              Plane::FromNormalAndPoint(u + f * tanV, eye),   // bottom
              Plane::FromNormalAndPoint(-u + f * tanV, eye),  // top
              Plane::FromNormalAndPoint(f, eye + f * nearClip),
              Plane::FromNormalAndPoint(-f, eye + f * farClip)};
  return frustum_;
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
  const Vec3 local = node().InverseTransformDirection(world - node().position());
  const float depth = local.z;
  // At zero depth the point is in the camera's own plane and has no picture; keep the sign so it
  // lands far off screen instead of dividing by zero.
  constexpr float kTiny = 1e-6f;
  const float d = std::abs(depth) < kTiny ? std::copysign(kTiny, depth) : depth;
  const float tanV = tanHalfFov();
  const Vec2 ndc(local.x / (d * tanV * aspect()), local.y / (d * tanV));
  const Screen& s = engine().screen();
  return {(ndc.x + 1) * 0.5f * float(s.width), (ndc.y + 1) * 0.5f * float(s.height), depth};
}

Vec3 Camera::ScreenToWorldPoint(Vec3 p) const {
  const Screen& s = engine().screen();
  const Vec2 ndc(2 * p.x / float(std::max(s.width, 1)) - 1, 2 * p.y / float(std::max(s.height, 1)) - 1);
  const float tanV = tanHalfFov();
  const Vec3 local(ndc.x * p.z * tanV * aspect(), ndc.y * p.z * tanV, p.z);
  return node().position() + node().TransformDirection(local);
}

Ray Camera::ScreenPointToRay(Vec2 pixel) const {
  const Vec3 nearPoint = ScreenToWorldPoint({pixel.x, pixel.y, nearClip});
  return {nearPoint, glm::normalize(nearPoint - node().position())};
}

void Camera::Reflect(TypeBuilder<Camera>& t) {
  t.Field("fieldOfView", &Camera::fieldOfView).Field("nearClip", &Camera::nearClip).Field("farClip", &Camera::farClip);
}

}  // namespace pq
