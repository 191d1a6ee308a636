#include "platform/view/render/gl/mesh_builder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pq::gl {

namespace {

constexpr float kTau = 2 * std::numbers::pi_v<float>;

// Adds a triangle, swapping two corners when it would face away from `outward`: shapes then only
// need to know which way is out, not which order their loops run in.
void AddTriangle(MeshData& m, uint32_t a, uint32_t b, uint32_t c, Vec3 outward) {
  const Vec3 pa = m.vertices[a].position;
  const Vec3 n = glm::cross(m.vertices[b].position - pa, m.vertices[c].position - pa);
  if (glm::dot(n, outward) < 0) std::swap(b, c);
  m.indices.insert(m.indices.end(), {a, b, c});
}

uint32_t AddVertex(MeshData& m, Vec3 p, Vec3 n, Vec2 uv) {
  m.vertices.push_back({p, glm::normalize(n), uv});
  return uint32_t(m.vertices.size() - 1);
}

void BeginPart(MeshData& m) { m.parts.push_back({uint32_t(m.indices.size()), 0}); }
void EndPart(MeshData& m) { m.parts.back().indexCount = uint32_t(m.indices.size()) - m.parts.back().firstIndex; }

struct Face {
  Vec3 normal, u, v;  // cross(u, v) == normal
};
constexpr Face kFaces[6] = {
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
};

void AddQuadFace(MeshData& m, const Face& f, Vec3 center, Vec3 half) {
  const Vec3 c = center + f.normal * half;
  const Vec3 u = f.u * half;
  const Vec3 v = f.v * half;
  const uint32_t i0 = AddVertex(m, c - u - v, f.normal, {0, 0});
  const uint32_t i1 = AddVertex(m, c + u - v, f.normal, {1, 0});
  const uint32_t i2 = AddVertex(m, c + u + v, f.normal, {1, 1});
  const uint32_t i3 = AddVertex(m, c - u + v, f.normal, {0, 1});
  AddTriangle(m, i0, i1, i2, f.normal);
  AddTriangle(m, i0, i2, i3, f.normal);
}

// A surface of revolution around y: rings of (radius, y, normal) from bottom to top.
struct Ring {
  float radius;
  float y;
  Vec2 normal;  // (radial, y)
};

void AddRevolution(MeshData& m, const std::vector<Ring>& rings, int slices, Vec3 offset = Vec3(0),
                   Vec3 scale = Vec3(1)) {
  const uint32_t base = uint32_t(m.vertices.size());
  for (size_t r = 0; r < rings.size(); ++r) {
    for (int s = 0; s <= slices; ++s) {
      const float a = kTau * float(s) / float(slices);
      const Vec3 dir(std::cos(a), 0, std::sin(a));
      const Vec3 p = offset + scale * Vec3(dir.x * rings[r].radius, rings[r].y, dir.z * rings[r].radius);
      const Vec3 n = dir * rings[r].normal.x + Vec3(0, rings[r].normal.y, 0);
      AddVertex(m, p, n / scale, {float(s) / float(slices), float(r) / float(rings.size() - 1)});
    }
  }
  const uint32_t row = uint32_t(slices + 1);
  for (size_t r = 0; r + 1 < rings.size(); ++r) {
    // A round capsule's two caps meet in one ring: the band between them has no area.
    if (rings[r].y == rings[r + 1].y && rings[r].radius == rings[r + 1].radius) continue;
    for (int s = 0; s < slices; ++s) {
      const uint32_t a = base + uint32_t(r) * row + uint32_t(s);
      const uint32_t b = a + 1, c = a + row, d = a + row + 1;
      // Rings of zero radius (poles) would give zero-area triangles: skip that half of the quad.
      const Vec3 out = (m.vertices[a].normal + m.vertices[d].normal) * 0.5f;
      if (rings[r].radius > 0) AddTriangle(m, a, b, d, out);
      if (rings[r + 1].radius > 0) AddTriangle(m, a, d, c, out);
    }
  }
}

void AddDisc(MeshData& m, float y, float radius, int slices, float facing, Vec3 offset, Vec3 scale) {
  const Vec3 n(0, facing, 0);
  const uint32_t centre = AddVertex(m, offset + scale * Vec3(0, y, 0), n, {0.5f, 0.5f});
  for (int s = 0; s <= slices; ++s) {
    const float a = kTau * float(s) / float(slices);
    AddVertex(m, offset + scale * Vec3(std::cos(a) * radius, y, std::sin(a) * radius), n,
              {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
  }
  for (int s = 0; s < slices; ++s) AddTriangle(m, centre, centre + 1 + uint32_t(s), centre + 2 + uint32_t(s), n);
}

void AddCylinder(MeshData& m, int slices, Vec3 offset, Vec3 scale) {
  AddRevolution(m, {{0.5f, -0.5f, {1, 0}}, {0.5f, 0.5f, {1, 0}}}, slices, offset, scale);
  AddDisc(m, 0.5f, 0.5f, slices, 1, offset, scale);
  AddDisc(m, -0.5f, 0.5f, slices, -1, offset, scale);
}

// A wheel: a cylinder lying along x.
void AddWheel(MeshData& m, Vec3 center, float radius, float width) {
  MeshData w;
  AddCylinder(w, 12, Vec3(0), Vec3(radius * 2, width, radius * 2));
  const uint32_t base = uint32_t(m.vertices.size());
  for (const MeshVertex& v : w.vertices) {
    // (x, y, z) -> (y, -x, z) turns the y axis onto x and keeps the winding (a proper rotation).
    m.vertices.push_back({center + Vec3(v.position.y, -v.position.x, v.position.z),
                          Vec3(v.normal.y, -v.normal.x, v.normal.z), v.uv});
  }
  for (uint32_t i : w.indices) m.indices.push_back(base + i);
}

void AddBox(MeshData& m, Vec3 center, Vec3 half) {
  for (const Face& f : kFaces) AddQuadFace(m, f, center, half);
}

}  // namespace

MeshData BuildBox() {
  MeshData m;
  BeginPart(m);
  for (int i = 0; i < 5; ++i) AddQuadFace(m, kFaces[i], Vec3(0), Vec3(0.5f));
  EndPart(m);
  BeginPart(m);
  AddQuadFace(m, kFaces[5], Vec3(0), Vec3(0.5f));
  EndPart(m);
  return m;
}

MeshData BuildSphere(int slices, int stacks) {
  MeshData m;
  std::vector<Ring> rings;
  for (int i = 0; i <= stacks; ++i) {
    const float t = std::numbers::pi_v<float> * float(i) / float(stacks);  // 0 at the bottom
    const float radial = std::sin(t), y = -std::cos(t);
    rings.push_back({i == 0 || i == stacks ? 0.0f : 0.5f * radial, 0.5f * y, {radial, y}});
  }
  BeginPart(m);
  AddRevolution(m, rings, slices);
  EndPart(m);
  return m;
}

MeshData BuildCapsule(float lengthOverWidth, int slices, int capStacks) {
  // In units of the diameter the capsule is `length` tall; scaled to fit height 1 afterwards.
  const float length = std::max(lengthOverWidth, 1.0f);
  const float r = 0.5f / length;  // radius once the total height is 1
  const float half = 0.5f - r;    // centre of each cap
  std::vector<Ring> rings;
  const auto cap = [&](float centerY, float from, float to) {
    for (int i = 0; i <= capStacks; ++i) {
      const float t = from + (to - from) * float(i) / float(capStacks);
      const float radial = std::sin(t), y = -std::cos(t);
      const bool pole = t <= 0 || t >= std::numbers::pi_v<float>;
      rings.push_back({pole ? 0.0f : r * radial, centerY + r * y, {radial, y}});
    }
  };
  cap(-half, 0, std::numbers::pi_v<float> / 2);
  cap(half, std::numbers::pi_v<float> / 2, std::numbers::pi_v<float>);
  MeshData m;
  BeginPart(m);
  // Radii are in [0, r]; the ring list spans height 1, and x, z stretch to fill the unit box.
  AddRevolution(m, rings, slices, Vec3(0), Vec3(0.5f / r, 1, 0.5f / r));
  EndPart(m);
  return m;
}

MeshData BuildCylinder(int slices) {
  MeshData m;
  BeginPart(m);
  AddCylinder(m, slices, Vec3(0), Vec3(1));
  EndPart(m);
  return m;
}

MeshData BuildPlane() {
  MeshData m;
  BeginPart(m);
  AddQuadFace(m, kFaces[5], Vec3(0, -0.5f, 0), Vec3(0.5f));
  EndPart(m);
  return m;
}

MeshData BuildVehicle() {
  MeshData m;
  BeginPart(m);
  AddBox(m, {0, -0.12f, 0}, {0.5f, 0.2f, 0.5f});
  EndPart(m);
  BeginPart(m);
  AddBox(m, {0, 0.28f, -0.05f}, {0.44f, 0.22f, 0.28f});
  EndPart(m);
  BeginPart(m);
  for (float x : {-0.42f, 0.42f})
    for (float z : {-0.32f, 0.32f}) AddWheel(m, {x, -0.32f, z}, 0.18f, 0.16f);
  EndPart(m);
  return m;
}

}  // namespace pq::gl
