#pragma once
// What an object looks like: a mesh from a small built-in set, its size and its materials. No
// drawing happens here; front ends walk the live renderers and draw them.
//
// Materials in files are either a resource path ("@Materials/Brick" is
// assets/resources/Materials/Brick.json) or written inline; both use the same keys:
//   {"name": "Brick", "color": [r, g, b, a], "texture": "brick", "textureOffset": [0, 0],
//    "textureScale": [1, 1], "transparent": false}

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/scene/component.h"
#include "platform/scene/node.h"
#include "platform/view/camera.h"

namespace pq {

struct Material {
  // The one texture slot materials have, under the name game code uses for it.
  static constexpr std::string_view kMainTexture = "_MainTex";

  std::string name;
  Color color;
  std::string texture;  // a name the front end maps to a picture; empty: plain colour
  Vec2 textureOffset{0};  // in texture widths, wrapping
  Vec2 textureScale{1};
  bool transparent = false;  // drawn after the opaque ones, blended by color.a

  // Only kMainTexture exists: other names change nothing and read as zero, as a shader without
  // that property would.
  void SetTextureOffset(std::string_view property, Vec2 offset);
  Vec2 GetTextureOffset(std::string_view property) const;
};

// Fills `material` from a material object, refusing unknown keys and wrong values through `context`.
void ReadMaterial(Material& material, const nlohmann::json& object, ReadContext& context);
nlohmann::json WriteMaterial(const Material& material);

template <>
struct FieldTraits<MaterialRef> {
  static void Read(MaterialRef& v, const nlohmann::json& j, ReadContext& c) { v = c.ResolveMaterial(j); }
  static nlohmann::json Write(const MaterialRef& v) { return v ? WriteMaterial(*v) : nlohmann::json(nullptr); }
};

enum class MeshKind { Box, Sphere, Capsule, Cylinder, Plane, Character, Vehicle };
constexpr auto EnumEntries(MeshKind) {
  return std::array{EnumEntry{"Box", 0},      EnumEntry{"Sphere", 1},    EnumEntry{"Capsule", 2},
                    EnumEntry{"Cylinder", 3}, EnumEntry{"Plane", 4},     EnumEntry{"Character", 5},
                    EnumEntry{"Vehicle", 6}};
}

// Hidden by disabling the component (or deactivating its object).
class Renderer : public Component {
 public:
  static constexpr std::string_view kTypeName = "Renderer";
  using Base = Component;

  MeshKind mesh = MeshKind::Box;
  // The mesh's full size along the node's axes and its middle's offset from the node, in metres
  // before the node's scale. Every mesh fills the box (a Plane is flat: its y size only counts for
  // bounds).
  Vec3 size{1};
  Vec3 center{0};
  bool castShadows = true;

  // The world-space box around the mesh box, through the node's rotation and lossy scale. Made
  // again only after the node's pose (or an ancestor's), `size` or `center` changed.
  const Bounds& bounds() const;
  // A world box sure to hold bounds(), for turning far objects away cheaply: the kept bounds()
  // while they are up to date, and while only the topmost ancestor has moved or turned since they
  // were made, a cube about that ancestor's position wide enough for any turn of it. That case
  // reads no world pose, so a car or a person far off costs a short climb a frame, not a box.
  Bounds looseBounds() const { return BoundsKept(node()) ? bounds_ : LooseBoundsMade(); }

  const std::vector<MaterialRef>& materials() const { return materials_; }
  // Replaces the whole list (the see-through swap keeps the old list and puts it back later).
  void SetMaterials(std::vector<MaterialRef> materials) { materials_ = std::move(materials); }
  // Trades lists with the caller: a swap that runs every frame gets its storage back, not a new one.
  void SwapMaterials(std::vector<MaterialRef>& materials) { materials_.swap(materials); }
  // The first material as shared with every other user of the asset; null when there is none.
  MaterialRef sharedMaterial() const;
  // This renderer's own copy of its first material, made on the first call (and again after the
  // list was replaced by one that does not hold the copy), so edits through it do not reach other
  // renderers that share the asset. With no material at all it starts from a default one.
  Material& material();

  static void Reflect(TypeBuilder<Renderer>& t);

 private:
  std::vector<MaterialRef> materials_;
  MaterialRef instance_;  // the copy material() handed out, while it is first in the list

  // What the cached bounds were made from; poseVersion 0 is a real version, hence `known`.
  struct BoundsKey {
    bool known = false;
    uint64_t poseVersion = 0;
    Vec3 size{0}, center{0};
  };
  mutable BoundsKey boundsKey_;
  mutable Bounds bounds_;
  // Whether bounds_ is up to date for `n`, this renderer's node, compared bit for bit: inline,
  // since most of a city stands still and the see-through pass asks for every renderer every frame.
  bool BoundsKept(const Node& n) const {
    return boundsKey_.known && boundsKey_.poseVersion == n.poseVersion() &&
           std::memcmp(&boundsKey_.size, &size, sizeof size) == 0 &&
           std::memcmp(&boundsKey_.center, &center, sizeof center) == 0;
  }
  Bounds LooseBoundsMade() const;

  // What reach_ was made from: everything but the top's position and turn.
  struct ReachKey {
    bool known = false;
    Node::BelowTop chain;
    Vec3 topScale{0}, size{0}, center{0};
    bool operator==(const ReachKey& other) const;  // bit for bit
  };
  mutable ReachKey reachKey_;
  mutable float reach_ = 0;  // metres from the top's position to the far side of bounds()
};

}  // namespace pq
