#pragma once
// Meshes made in code, on the CPU. Every shape fills the unit box [-0.5, 0.5]³ around its origin
// (a plane lies in y = 0), so a Renderer's size and centre place it with one scale and one shift.
//
// Winding: seen from outside, each triangle turns counter-clockwise in the usual right-handed
// sense, i.e. cross(b − a, c − a) points out of the surface. Camera::ViewMatrix mirrors z, so on
// screen these come out clockwise and the GL renderer culls with glFrontFace(GL_CW).

#include <cstdint>
#include <vector>

#include "platform/math.h"

namespace pq::gl {

struct MeshVertex {
  Vec3 position{0};
  Vec3 normal{0, 1, 0};  // unit
  Vec2 uv{0};            // 0..1 across each face, for textures stretched to fit
};

// A run of indices drawn with one of the renderer's materials: part i takes material i (the last
// material when there are fewer).
struct MeshPart {
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<MeshPart> parts;
};

// Mesh piece 0: the four sides and the bottom; piece 1: the top (a building's roof, a machine's screen).
MeshData BuildBox();
MeshData BuildSphere(int slices = 16, int stacks = 10);
// Capsule along y whose length is `lengthOverWidth` times its diameter (at least 1: a sphere).
MeshData BuildCapsule(float lengthOverWidth, int slices = 12, int capStacks = 4);
// Along y, caps included.
MeshData BuildCylinder(int slices = 16);
// One quad facing +y.
MeshData BuildPlane();
// A car facing +z: piece 0 the body, piece 1 the cabin, piece 2 the wheels.
MeshData BuildVehicle();

}  // namespace pq::gl
