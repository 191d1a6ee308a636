/*
 * Reduces the engine's frame count, clock, scene and preferences to one running value. HashState
 * creates a single Fnv and passes it by reference down through HashObject to HashOne, so the order
 * of the calls is part of the result. Adding, dropping or reordering a call changes the hash of an
 * unchanged state.
 */
#include "app/run/state_hash.h"

#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "platform/scene/subtree_walk.h"

namespace pq::app {

namespace {

class Fnv {
 public:
  void Bytes(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
      value_ ^= p[i];
      value_ *= 0x100000001b3ull;
    }
  }
  template <class T>
  void Value(const T& v) {
    // The bytes go in as they lie in memory, padding included, so pass scalars and split structs
    // into their members, as Vector does.
    static_assert(std::is_trivially_copyable_v<T>);
    Bytes(&v, sizeof v);
  }
  void Text(std::string_view s) {
    // Without the length, "ab" then "c" would hash the same as "a" then "bc".
    Value(uint64_t(s.size()));
    Bytes(s.data(), s.size());
  }
  void Vector(const Vec3& v) { Value(v.x), Value(v.y), Value(v.z); }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_ = 0xcbf29ce484222325ull;
};

void HashOne(Fnv& h, const Node& node) {
  const SceneObject& o = node.object();
  h.Text(o.name());
  h.Text(o.tag());
  // Casts to fixed-width types keep the number of bytes hashed independent of the engine's own
  // types.
  h.Value(int32_t(o.layer()));
  h.Value(uint8_t(o.activeSelf()));
  h.Vector(node.position());
  const Quat r = node.rotation();
  h.Value(r.x), h.Value(r.y), h.Value(r.z), h.Value(r.w);
  h.Vector(node.localScale());
  for (const auto& c : o.components()) {
    h.Text(c->type().name);
    h.Value(uint8_t(c->enabled()));
    c->type().ForEachField([&](const FieldInfo& field) {
      h.Text(field.name());
      h.Text(field.Write(*c).dump());
    });
  }
}

void HashObject(Fnv& h, const Node& top) {
  ForEachInSubtree(top, [&h](const Node& node) {
    HashOne(h, node);
    return true;
  });
}

}  // namespace

uint64_t HashState(Engine& engine) {
  Fnv h;
  h.Value(uint64_t(engine.time().frameCount));
  h.Value(engine.time().gameTime);
  for (const Node* root : engine.scene().roots()) HashObject(h, *root);
  for (const PreferenceEntry& p : engine.preferences().List()) {
    h.Text(p.key);
    h.Value(uint8_t(p.type));
    if (p.type == PreferenceType::Int) h.Value(int32_t(p.intValue));
    else h.Value(p.floatValue);
  }
  return h.value();
}

std::string FormatHash(uint64_t hash) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace pq::app
