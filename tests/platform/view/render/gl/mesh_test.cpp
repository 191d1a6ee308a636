// The meshes, textures and character pieces the GL renderer draws, checked on the CPU.

#include <gtest/gtest.h>

#include <functional>

#include "platform/view/render/gl/limb_layout.h"
#include "platform/view/render/gl/mesh_builder.h"
#include "platform/view/render/gl/texture_library.h"

namespace pq::gl {
namespace {

// One row of the mesh table; the mesh itself is built inside the test, when build is called.
struct Shape {
  const char* name;
  std::function<MeshData()> build;
  size_t parts;
  bool closed;  // a solid: every triangle's outside faces away from the middle
};

// The lambdas give builders called with arguments or defaults the plain no-argument form that
// build needs. Both capsule proportions must still fill the same unit box.
const Shape kShapes[] = {
    {"box", BuildBox, 2, true},
    {"sphere", [] { return BuildSphere(); }, 1, true},
    {"round capsule", [] { return BuildCapsule(1); }, 1, true},
    {"long capsule", [] { return BuildCapsule(4); }, 1, true},
    {"cylinder", [] { return BuildCylinder(); }, 1, true},
    {"plane", BuildPlane, 1, false},
    {"vehicle", BuildVehicle, 3, false},  // several solids: outward is per piece, checked by normals
};

TEST(Meshes, FillTheUnitBoxWindOutwardAndSplitIntoTheirParts) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    const MeshData m = shape.build();
    ASSERT_EQ(m.parts.size(), shape.parts);
    ASSERT_EQ(m.indices.size() % 3, 0u);
    // The bounds start inside out and far away, so the first vertex replaces both.
    Vec3 lo(1e9f), hi(-1e9f);
    for (const MeshVertex& v : m.vertices) {
      lo = glm::min(lo, v.position);
      hi = glm::max(hi, v.position);
      EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
    }
    EXPECT_NEAR(hi.x - lo.x, 1.0f, 1e-4f);
    EXPECT_NEAR(hi.z - lo.z, 1.0f, 1e-4f);
    // The plane has no height to measure; every other shape must be one unit tall.
    if (std::string(shape.name) != "plane") {
      EXPECT_NEAR(hi.y - lo.y, 1.0f, 1e-4f);
    }
    EXPECT_GE(lo.x, -0.5f - 1e-4f);
    // Parts run back to back over every index.
    uint32_t next = 0;
    for (const MeshPart& p : m.parts) {
      EXPECT_EQ(p.firstIndex, next);
      EXPECT_GT(p.indexCount, 0u);
      next += p.indexCount;
    }
    // Together with the running start above, this leaves no index undrawn and none drawn twice.
    EXPECT_EQ(next, m.indices.size());
    for (size_t i = 0; i < m.indices.size(); i += 3) {
      const MeshVertex& a = m.vertices[m.indices[i]];
      // The cross product of two edges points to the side the winding makes the front. It is zero
      // for a triangle without area, so the strict comparison below rejects those as well.
      const Vec3 n = glm::cross(m.vertices[m.indices[i + 1]].position - a.position,
                                m.vertices[m.indices[i + 2]].position - a.position);
      const Vec3 shading = a.normal + m.vertices[m.indices[i + 1]].normal + m.vertices[m.indices[i + 2]].normal;
      ASSERT_GT(glm::dot(n, shading), 0.0f) << "triangle " << i / 3 << " faces inwards";
      if (shape.closed) {
        // The shapes sit round the origin, so the triangle's centre also serves as the direction
        // outwards from the middle.
        const Vec3 middle = (a.position + m.vertices[m.indices[i + 1]].position + m.vertices[m.indices[i + 2]].position) / 3.0f;
        ASSERT_GE(glm::dot(n, middle), 0.0f) << "triangle " << i / 3 << " faces the middle";
      }
    }
  }
}

// Materials go to parts by index, so the roof has to stay part 1, after the sides. The test walks
// the part's index range, because that is what gets drawn.
TEST(Meshes, TheBoxRoofIsItsTopFace) {
  const MeshData m = BuildBox();
  const MeshPart roof = m.parts[1];
  for (uint32_t i = roof.firstIndex; i < roof.firstIndex + roof.indexCount; ++i) {
    EXPECT_FLOAT_EQ(m.vertices[m.indices[i]].position.y, 0.5f);
    EXPECT_FLOAT_EQ(m.vertices[m.indices[i]].normal.y, 1.0f);
  }
}

TEST(Textures, KnownNamesPaintTileablePowerOfTwoPicturesAndOthersNone) {
  for (const char* name : {"brick", "asphalt", "water", "banknote", "planks"}) {
    SCOPED_TRACE(name);
    const auto t = PaintTexture(name);
    ASSERT_TRUE(t.has_value());
    EXPECT_GT(t->width, 0);
    // Taking away one flips the lowest set bit and all below it, so only a power of two leaves
    // nothing in common: 64 & 63 is 0, but 96 & 95 is 64. Zero would pass too, hence the check
    // before.
    EXPECT_EQ(t->width & (t->width - 1), 0);
    EXPECT_EQ(t->rgba.size(), size_t(t->width) * size_t(t->height) * 4);
    // Not one flat grey: the picture has some detail for the colour to tint.
    const auto [lo, hi] = std::minmax_element(t->rgba.begin(), t->rgba.end());
    EXPECT_GT(int(*hi) - int(*lo), 20);
  }
  // The results are used unchecked here because the loop above has already ended the test if
  // either name has no picture.
  EXPECT_EQ(PaintTexture("banknote")->metresPerTile, 0.0f);  // printed once per face
  EXPECT_GT(PaintTexture("brick")->metresPerTile, 0.0f);     // repeats along a wall
  EXPECT_FALSE(PaintTexture("velvet").has_value());
  EXPECT_FALSE(PaintTexture("").has_value());
}

// Only positions are filled in, with the left side at negative x; whatever else a Pose holds keeps
// its default.
Pose StandingPose() {
  // A plausible standing body, metres above the origin.
  Pose p;
  const auto at = [&](Joint j, Vec3 v) { p[j].position = v; };
  at(Joint::Hips, {0, 0.95f, 0});
  at(Joint::Spine, {0, 1.3f, 0});
  at(Joint::Head, {0, 1.6f, 0});
  at(Joint::LeftUpperArm, {-0.19f, 1.4f, 0});
  at(Joint::LeftForearm, {-0.19f, 1.12f, 0});
  at(Joint::LeftHand, {-0.19f, 0.86f, 0});
  at(Joint::RightUpperArm, {0.19f, 1.4f, 0});
  at(Joint::RightForearm, {0.19f, 1.12f, 0});
  at(Joint::RightHand, {0.19f, 0.86f, 0});
  at(Joint::LeftThigh, {-0.1f, 0.92f, 0});
  at(Joint::LeftShin, {-0.1f, 0.47f, 0});
  at(Joint::LeftFoot, {-0.1f, 0.04f, 0});
  at(Joint::RightThigh, {0.1f, 0.92f, 0});
  at(Joint::RightShin, {0.1f, 0.47f, 0});
  at(Joint::RightFoot, {0.1f, 0.04f, 0});
  return p;
}

// Of the 15 pieces, eight are capsules and one is the head's sphere; the remaining six are only
// counted.
TEST(CharacterPieces, FollowTheJointsOfThePose) {
  std::vector<Limb> limbs;
  const Pose pose = StandingPose();
  LayoutCharacter(pose, limbs);
  ASSERT_EQ(limbs.size(), 15u);
  int capsules = 0, heads = 0;
  for (const Limb& l : limbs) {
    // The fourth column of the model matrix is its translation, the place where the piece's own
    // origin lands.
    const Vec3 center(l.model[3]);
    if (l.shape == LimbShape::Sphere) {
      ++heads;
      EXPECT_NEAR(glm::distance(center, pose[Joint::Head].position), 0, 1e-5f);
      EXPECT_EQ(l.material, LimbMaterial::Skin);
    }
    if (l.shape == LimbShape::Capsule) {
      ++capsules;
      // Every capsule spans a bone: its middle is halfway along some pair of neighbouring joints.
      bool onBone = false;
      // With the pose above, the left thigh runs from y = 0.92 to 0.47, so its capsule must be
      // centred at 0.695. The first pair is spelled out to give the braced list an element type.
      for (auto [a, b] : {std::pair{Joint::LeftThigh, Joint::LeftShin}, {Joint::LeftShin, Joint::LeftFoot},
                          {Joint::RightThigh, Joint::RightShin}, {Joint::RightShin, Joint::RightFoot},
                          {Joint::LeftUpperArm, Joint::LeftForearm}, {Joint::LeftForearm, Joint::LeftHand},
                          {Joint::RightUpperArm, Joint::RightForearm}, {Joint::RightForearm, Joint::RightHand}})
        onBone |= glm::distance(center, (pose[a].position + pose[b].position) * 0.5f) < 1e-4f;
      EXPECT_TRUE(onBone) << center.x << " " << center.y;
      EXPECT_GE(l.lengthOverWidth, 1.0f);
    }
  }
  // Two bones in each of the four arms and legs.
  EXPECT_EQ(capsules, 8);
  EXPECT_EQ(heads, 1);
}

}  // namespace
}  // namespace pq::gl
