/*
 * Reads and writes materials as JSON, and works out where a renderer's mesh box lies in the world
 * and which materials it wears. The exact box is kept under the node's pose version, size and
 * center; the loose box falls back on a reach measured from the topmost ancestor when the exact
 * one is out of date. Both caches are filled from const calls, so even reading bounds from two
 * threads at once needs a lock.
 */
#include "platform/view/renderer.h"

#include <algorithm>
#include <cstring>

#include "platform/scene/scene.h"

namespace pq {

const TypeRegistration<Renderer> kRendererType;

// --- Material ------------------------------------------------------------------------------------

void Material::SetTextureOffset(std::string_view property, Vec2 offset) {
  if (property == kMainTexture) textureOffset = offset;
}

Vec2 Material::GetTextureOffset(std::string_view property) const {
  return property == kMainTexture ? textureOffset : Vec2(0);
}

namespace {
template <class V>
void ReadKey(V& v, const nlohmann::json& object, const char* key, ReadContext& c) {
  auto it = object.find(key);
  // An absent key leaves the member as it was, so a fresh Material keeps its defaults.
  if (it == object.end()) return;
  c.Push(key);
  FieldTraits<V>::Read(v, *it, c);
  c.Pop();
}
}  // namespace

void ReadMaterial(Material& m, const nlohmann::json& object, ReadContext& c) {
  if (!object.is_object()) detail::WrongType(c, "a material object", object);
  static constexpr std::string_view kKeys[] = {"name", "color", "texture", "textureOffset", "textureScale", "transparent"};
  // Every key is checked before the first member is written, so a misspelling such as "colour" is
  // met while m is still untouched.
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (std::find(std::begin(kKeys), std::end(kKeys), it.key()) != std::end(kKeys)) continue;
    c.Push(it.key());
    c.Fail("unknown key \"" + it.key() + "\" in a material");
  }
  ReadKey(m.name, object, "name", c);
  ReadKey(m.color, object, "color", c);
  ReadKey(m.texture, object, "texture", c);
  ReadKey(m.textureOffset, object, "textureOffset", c);
  ReadKey(m.textureScale, object, "textureScale", c);
  ReadKey(m.transparent, object, "transparent", c);
}

// Writes all six keys, defaults included. A new key must also join kKeys in ReadMaterial(), which
// refuses the ones it does not list.
nlohmann::json WriteMaterial(const Material& m) {
  return {{"name", m.name},
          {"color", FieldTraits<Color>::Write(m.color)},
          {"texture", m.texture},
          {"textureOffset", FieldTraits<Vec2>::Write(m.textureOffset)},
          {"textureScale", FieldTraits<Vec2>::Write(m.textureScale)},
          {"transparent", m.transparent}};
}

// --- Renderer ------------------------------------------------------------------------------------

const Bounds& Renderer::bounds() const {
  // Read for every renderer by the frustum cull, every frame; most of a city never moves.
  const Node& n = node();
  if (BoundsKept(n)) return bounds_;
  boundsKey_ = {true, n.poseVersion(), size, center};
  const Mat4& toWorld = n.LocalToWorld();
  // The 1 in w lets the translation act on the center; the 3x3 part below drops it, since extents
  // are lengths.
  const Vec3 worldCenter = Vec3(toWorld * Vec4(center, 1));
  // Each world axis gathers the absolute reach of every local half-axis.
  const glm::mat3 linear(toWorld);
  const Vec3 half = glm::abs(size) * 0.5f;
  // For size (2, 1, 4) turned 90 degrees about y, half is (1, 0.5, 2) and the extents become (2,
  // 0.5, 1).
  const Vec3 extents = glm::abs(linear[0]) * half.x + glm::abs(linear[1]) * half.y + glm::abs(linear[2]) * half.z;
  bounds_ = {worldCenter, extents};
  return bounds_;
}

bool Renderer::ReachKey::operator==(const ReachKey& o) const {
  // With memcmp a NaN still matches itself and does not force a remake on every call; 0 against -0
  // only costs one extra.
  return known == o.known && chain.top == o.chain.top && chain.version == o.chain.version &&
         std::memcmp(&topScale, &o.topScale, sizeof topScale) == 0 && std::memcmp(&size, &o.size, sizeof size) == 0 &&
         std::memcmp(&center, &o.center, sizeof center) == 0;
}

// On a key match bounds_ stays out of date, so later calls come back here until something asks for
// bounds(). On a miss the exact box is made and a new reach is measured from it.
Bounds Renderer::LooseBoundsMade() const {
  const Node::BelowTop chain = node().ChainBelowTop();
  const Node& top = *chain.top;
  const ReachKey key{true, chain, top.localScale(), size, center};
  // The top moved or turned alone and carried the mesh rigidly about its position (a root's local
  // position is its world one): no point of the mesh box got farther from it.
  if (reachKey_ == key) return {top.localPosition(), Vec3(reach_)};
  const Bounds& exact = bounds();
  // The farthest any point of the box gets from the top, axis by axis. A farCorner of (3, 4, 0)
  // has length 5 and gives a reach of about 5.0006.
  const Vec3 farCorner = glm::abs(exact.center - top.localPosition()) + exact.extents;
  // Widened a little: the exact box at another turn is made through other roundings.
  reach_ = glm::length(farCorner) * (1 + 1e-4f) + 1e-4f;
  reachKey_ = key;
  return exact;
}

MaterialRef Renderer::sharedMaterial() const { return materials_.empty() ? nullptr : materials_.front(); }

Material& Renderer::material() {
  if (materials_.empty()) materials_.push_back(nullptr);
  MaterialRef& first = materials_.front();
  // If SetMaterials() replaced the copy with another asset, first no longer equals instance_ and
  // that asset is copied in turn. The other slots stay shared.
  if (!instance_ || first != instance_) {
    instance_ = first ? std::make_shared<Material>(*first) : std::make_shared<Material>();
    first = instance_;
  }
  return *instance_;
}

void Renderer::Reflect(TypeBuilder<Renderer>& t) {
  t.Field("mesh", &Renderer::mesh)
      .Field("size", &Renderer::size)
      .Field("center", &Renderer::center)
      .Field("materials", &Renderer::materials_)
      .Field("castShadows", &Renderer::castShadows);
}

}  // namespace pq
