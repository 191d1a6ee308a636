#pragma once
// Where the pieces of a character go, from its animator's pose: boxes for the pelvis, chest, hands
// and feet, capsules for the limbs, a sphere for the head. Each piece is a unit mesh (see
// mesh_builder.h) placed by one matrix.

#include <vector>

#include "platform/view/animator.h"

namespace pq::gl {

enum class LimbShape { Box, Sphere, Capsule };

// Which of the character renderer's materials a piece takes: the skin templates list the shirt,
// the skin and the trousers in that order.
enum class LimbMaterial { Shirt = 0, Skin = 1, Trousers = 2 };

struct Limb {
  LimbShape shape = LimbShape::Box;
  LimbMaterial material = LimbMaterial::Shirt;
  Mat4 model{1};             // unit mesh to world
  float lengthOverWidth = 1;  // capsules: pick the mesh whose caps stay round at this stretch
};

// Appends the pieces (15 of them) to `out`.
void LayoutCharacter(const Pose& pose, std::vector<Limb>& out);

}  // namespace pq::gl
