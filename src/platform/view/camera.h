#pragma once
// The camera, boxes and planes for visibility tests, and the mapping between the world and screen
// pixels.
//
// Screen points are pixels of engine.screen() with (0, 0) at the bottom-left corner, x right and
// y up; their z is the depth in metres along the camera's forward (negative behind the camera).
//
// Matrices for OpenGL: our space looks along +z with +x to the right, GL's eye space along -z with
// +x to the right. ViewMatrix() is the camera's world pose inverted and then z negated, so a point
// ahead of the camera gets a negative eye z and a point to its right a positive eye x;
// ProjectionMatrix() is GL's usual perspective (depth -1 at the near plane, +1 at the far plane).
// Trap: negating z mirrors the scene, so a triangle wound counter-clockwise in our space shows up
// clockwise on screen; the GL renderer must treat clockwise as front-facing (or flip its meshes).

#include <array>
#include <cstdint>

#include "platform/math.h"
#include "platform/scene/component.h"

namespace pq {

// An axis-aligned box in world space.
struct Bounds {
  Vec3 center{0};
  Vec3 extents{0};  // half the size along each axis, never negative

  static Bounds FromMinMax(const Vec3& min, const Vec3& max) { return {(min + max) * 0.5f, (max - min) * 0.5f}; }
  Vec3 min() const { return center - extents; }
  Vec3 max() const { return center + extents; }
  Vec3 size() const { return extents * 2.0f; }
  // Grows to hold the other box (or point) as well.
  void Encapsulate(const Bounds& other);
  void Encapsulate(const Vec3& point);
  // Touching faces count as intersecting.
  bool Intersects(const Bounds& other) const;
  bool Contains(const Vec3& point) const;
};

// The points p with dot(normal, p) + distance == 0; positive on the side the normal points to.
struct Plane {
  Vec3 normal{0, 1, 0};  // unit
  float distance = 0;
  // From a normal (need not be unit) and a point on the plane.
  static Plane FromNormalAndPoint(const Vec3& normal, const Vec3& point);
  float SignedDistance(Vec3 p) const { return glm::dot(normal, p) + distance; }
};

struct Ray {
  Vec3 origin{0};
  Vec3 direction{0, 0, 1};  // unit
  Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

// False only when the box lies wholly on the outer (negative) side of at least one plane. Like every
// plane-by-plane test it may keep a box that is outside near a corner of the frustum; that only costs
// drawing it.
bool TestPlanesAABB(const std::array<Plane, 6>& planes, const Bounds& box);

class Camera : public Component {
 public:
  static constexpr std::string_view kTypeName = "Camera";
  using Base = Component;

  float fieldOfView = 60;  // vertical, degrees; the horizontal one follows the screen's aspect
  float nearClip = 0.3f;   // metres
  float farClip = 1000;    // metres

  // The first live camera on an object tagged "MainCamera", else the first live camera, else null.
  static Camera* Main(Scene& scene);

  // World to GL eye space (see the top of this file); the node's scale is ignored.
  Mat4 ViewMatrix() const;
  // GL eye space to clip space, with the aspect of engine.screen().
  Mat4 ProjectionMatrix() const;
  // Left, right, bottom, top, near, far; normals point into the visible volume. Made again only
  // after the node's pose, the field of view, the clip distances or the screen's aspect changed;
  // the array is the camera's own, rewritten in place by a later call that finds such a change.
  const std::array<Plane, 6>& FrustumPlanes() const;

  // World point to (x pixels, y pixels, depth metres). A point behind the camera comes out mirrored
  // through the screen centre with a negative depth; callers check z before using x and y.
  Vec3 WorldToScreenPoint(Vec3 world) const;
  // The inverse: (x pixels, y pixels, depth metres along forward) to a world point.
  Vec3 ScreenToWorldPoint(Vec3 screenAndDepth) const;
  // From the near plane through the pixel, away from the camera.
  Ray ScreenPointToRay(Vec2 pixel) const;

  static void Reflect(TypeBuilder<Camera>& t);

 private:
  float aspect() const;
  float tanHalfFov() const;

  // What the cached planes were made from; poseVersion 0 is a real version, hence `known`.
  struct FrustumKey {
    bool known = false;
    uint64_t poseVersion = 0;
    float fieldOfView = 0, nearClip = 0, farClip = 0, aspect = 0;
    bool operator==(const FrustumKey& other) const;  // bit for bit
  };
  mutable FrustumKey frustumKey_;
  mutable std::array<Plane, 6> frustum_{};
};

}  // namespace pq
