#pragma once
// Field and method registration, and the value types a registered field may have: numbers, bools,
// strings, enums, vectors, colours, Refs to objects, nodes and components, template references,
// events and arrays of these.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/math.h"
#include "platform/scene/event.h"
#include "platform/scene/reflection.h"
#include "platform/scene/template_ref.h"

namespace pq {

// A value that does not fit its field; the loader adds the file and the position.
class FieldError : public std::runtime_error {
 public:
  FieldError(std::string pointer, const std::string& problem)
      : std::runtime_error(problem), pointer_(std::move(pointer)) {}
  const std::string& pointer() const { return pointer_; }

 private:
  std::string pointer_;
};

struct Material;
// Materials are shared assets: every renderer naming one file holds the same one.
using MaterialRef = std::shared_ptr<Material>;

// What reading a field may ask of the file being loaded.
class ReadContext {
 public:
  virtual ~ReadContext() = default;
  // `value` names an object by id ("player"), a descendant of it by child names ("gun.Muzzle")
  // and optionally a component on it ("player/Character"). `componentType` is null for a Ref to an
  // object or a node. Null reads as unset.
  virtual Handle ResolveReference(const nlohmann::json& value, const TypeInfo* componentType) = 0;
  // "@Items/Gun", or null.
  virtual TemplateRef ResolveTemplate(const nlohmann::json& value) = 0;
  // "@Materials/Brick", an inline material object, or null. Contexts without materials refuse them.
  virtual MaterialRef ResolveMaterial(const nlohmann::json& /*value*/) { Fail("no material can be named here"); }

  // The JSON position of the value being read, as a JSON pointer.
  void Push(std::string_view key) { path_.push_back("/" + std::string(key)); }
  void Push(size_t index) { path_.push_back("/" + std::to_string(index)); }
  void Pop() { path_.pop_back(); }
  std::string Pointer() const {
    std::string p;
    for (const auto& part : path_) p += part;
    return p;
  }
  [[noreturn]] void Fail(const std::string& problem) const { throw FieldError(Pointer(), problem); }

 private:
  std::vector<std::string> path_;
};

// The mapping from objects and components of a copied tree to their copies. A flat list, sorted on
// the first lookup after a change: one kept across copies allocates nothing once it has grown.
class CopyContext {
 public:
  void Map(const Handle& from, const Handle& to) {
    entries_.push_back({Key(from), to});
    sorted_ = false;
  }
  // References into the copied tree lead to the copy; all others stay as they are.
  Handle Remap(const Handle& h) const {
    if (!sorted_) {
      std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
      sorted_ = true;
    }
    const uint64_t key = Key(h);
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key, [](const Entry& e, uint64_t k) { return e.key < k; });
    return it != entries_.end() && it->key == key ? it->to : h;
  }
  void Clear() {
    entries_.clear();
    sorted_ = true;
  }

 private:
  struct Entry {
    uint64_t key;
    Handle to;
  };
  static uint64_t Key(const Handle& h) { return (uint64_t(h.index) << 32) | h.generation; }
  mutable std::vector<Entry> entries_;
  mutable bool sorted_ = true;
};

// --- value types ---------------------------------------------------------------------------------

struct EnumEntry {
  std::string_view name;
  int value;
};

template <class T>
struct FieldTraits;

namespace detail {
inline const char* JsonKind(const nlohmann::json& j) { return j.type_name(); }

[[noreturn]] inline void WrongType(ReadContext& c, const char* expected, const nlohmann::json& j) {
  c.Fail(std::string("expected ") + expected + ", found " + JsonKind(j));
}

template <int N>
std::array<float, N> ReadFloats(const nlohmann::json& j, ReadContext& c, const char* what) {
  if (!j.is_array() || j.size() != size_t(N)) WrongType(c, what, j);
  std::array<float, N> out{};
  for (int i = 0; i < N; ++i) {
    if (!j[i].is_number()) WrongType(c, what, j);
    out[i] = j[i].get<float>();
  }
  return out;
}

template <class E>
concept HasEnumEntries = requires(E e) { EnumEntries(e); };
}  // namespace detail

template <>
struct FieldTraits<bool> {
  static void Read(bool& v, const nlohmann::json& j, ReadContext& c) {
    if (!j.is_boolean()) detail::WrongType(c, "a boolean", j);
    v = j.get<bool>();
  }
  static nlohmann::json Write(bool v) { return v; }
};

template <>
struct FieldTraits<int> {
  // Whole numbers in the int range only: a wider one is refused, never cut to its low bits, and a
  // float is checked before it is converted (converting one out of range is undefined).
  static void Read(int& v, const nlohmann::json& j, ReadContext& c) {
    if (!j.is_number()) detail::WrongType(c, "an integer", j);
    const double d = j.get<double>();
    if (j.is_number_float() && (!std::isfinite(d) || d != std::floor(d))) detail::WrongType(c, "an integer", j);
    const bool inRange = j.is_number_unsigned() ? j.get<uint64_t>() <= uint64_t(std::numeric_limits<int>::max())
                         : j.is_number_integer() ? j.get<int64_t>() >= std::numeric_limits<int>::min() &&
                                                       j.get<int64_t>() <= std::numeric_limits<int>::max()
                                                 : d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max();
    if (!inRange) c.Fail("the integer " + j.dump() + " is outside " + std::to_string(std::numeric_limits<int>::min()) + ".." +
                         std::to_string(std::numeric_limits<int>::max()));
    v = j.is_number_float() ? int(d) : int(j.get<int64_t>());
  }
  static nlohmann::json Write(int v) { return v; }
};

template <>
struct FieldTraits<float> {
  static void Read(float& v, const nlohmann::json& j, ReadContext& c) {
    if (!j.is_number()) detail::WrongType(c, "a number", j);
    v = j.get<float>();
  }
  static nlohmann::json Write(float v) { return v; }
};

template <>
struct FieldTraits<std::string> {
  static void Read(std::string& v, const nlohmann::json& j, ReadContext& c) {
    if (!j.is_string()) detail::WrongType(c, "a string", j);
    v = j.get<std::string>();
  }
  static nlohmann::json Write(const std::string& v) { return v; }
};

template <>
struct FieldTraits<Vec2> {
  static void Read(Vec2& v, const nlohmann::json& j, ReadContext& c) {
    auto f = detail::ReadFloats<2>(j, c, "[x, y]");
    v = {f[0], f[1]};
  }
  static nlohmann::json Write(const Vec2& v) { return {v.x, v.y}; }
};

template <>
struct FieldTraits<Vec3> {
  static void Read(Vec3& v, const nlohmann::json& j, ReadContext& c) {
    auto f = detail::ReadFloats<3>(j, c, "[x, y, z]");
    v = {f[0], f[1], f[2]};
  }
  static nlohmann::json Write(const Vec3& v) { return {v.x, v.y, v.z}; }
};

// Colours are [r, g, b] or [r, g, b, a] in 0..1, or "#rrggbb" / "#rrggbbaa".
template <>
struct FieldTraits<Color> {
  static void Read(Color& v, const nlohmann::json& j, ReadContext& c);
  static nlohmann::json Write(const Color& v) { return {v.r, v.g, v.b, v.a}; }
};

template <class E>
  requires std::is_enum_v<E>
struct FieldTraits<E> {
  // By name (when the enum lists its names with EnumEntries) or by number.
  // A number must be one of the enum's own values, as a name must be one of its names.
  static void Read(E& v, const nlohmann::json& j, ReadContext& c) {
    if constexpr (detail::HasEnumEntries<E>) {
      if (!j.is_string() && !j.is_number_integer()) detail::WrongType(c, "an enum name or number", j);
      for (const EnumEntry& e : EnumEntries(E{})) {
        if (j.is_string() ? e.name == j.get<std::string>() : j.get<int64_t>() == e.value) {
          v = E(e.value);
          return;
        }
      }
      std::string names;
      for (const EnumEntry& e : EnumEntries(E{})) names += (names.empty() ? "" : ", ") + std::string(e.name);
      c.Fail("unknown value " + j.dump() + " for this enum (" + names + ")");
    } else {
      int number = 0;
      FieldTraits<int>::Read(number, j, c);
      v = E(number);
    }
  }
  static nlohmann::json Write(E v) {
    if constexpr (detail::HasEnumEntries<E>) {
      for (const EnumEntry& e : EnumEntries(E{}))
        if (e.value == int(v)) return std::string(e.name);
    }
    return int(v);
  }
};

template <class T>
struct FieldTraits<Ref<T>> {
  static void Read(Ref<T>& v, const nlohmann::json& j, ReadContext& c) {
    if constexpr (std::is_base_of_v<Component, T>) {
      v = Ref<T>::FromHandle(c.ResolveReference(j, &TypeOf<T>()));
    } else {
      static_assert(std::is_same_v<T, SceneObject> || std::is_same_v<T, Node>,
                    "a Ref field leads to an object, a node or a component");
      v = Ref<T>::FromHandle(c.ResolveReference(j, nullptr));
    }
  }
  static void Copy(Ref<T>& dst, const Ref<T>& src, const CopyContext& c) {
    dst = Ref<T>::FromHandle(c.Remap(src.handle()));
  }
  static nlohmann::json Write(const Ref<T>& v) { return v ? nlohmann::json(true) : nlohmann::json(nullptr); }
};

template <>
struct FieldTraits<TemplateRef> {
  static void Read(TemplateRef& v, const nlohmann::json& j, ReadContext& c) { v = c.ResolveTemplate(j); }
  static nlohmann::json Write(const TemplateRef& v) {
    return v.path.empty() ? nlohmann::json(nullptr) : nlohmann::json("@" + v.path);
  }
};

template <>
struct FieldTraits<Event> {
  // [{"target": "zone/Bridge", "method": "Unlock"}, {"target": "gm", "method": "ButtonDown",
  //   "argument": "Fire"}]
  static void Read(Event& v, const nlohmann::json& j, ReadContext& c);
  static void Copy(Event& dst, const Event& src, const CopyContext& c);
  static nlohmann::json Write(const Event& v) { return v.bound().size(); }
};

template <class V>
struct FieldTraits<std::vector<V>> {
  static void Read(std::vector<V>& v, const nlohmann::json& j, ReadContext& c) {
    if (!j.is_array()) detail::WrongType(c, "an array", j);
    v.clear();
    v.resize(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
      c.Push(i);
      FieldTraits<V>::Read(v[i], j[i], c);
      c.Pop();
    }
  }
  static void Copy(std::vector<V>& dst, const std::vector<V>& src, const CopyContext& c) {
    dst.resize(src.size());
    for (size_t i = 0; i < src.size(); ++i) CopyValue(dst[i], src[i], c);
  }
  static nlohmann::json Write(const std::vector<V>& v) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& e : v) out.push_back(FieldTraits<V>::Write(e));
    return out;
  }
  template <class X>
  static void CopyValue(X& dst, const X& src, const CopyContext& c) {
    if constexpr (requires { FieldTraits<X>::Copy(dst, src, c); }) {
      FieldTraits<X>::Copy(dst, src, c);
    } else {
      dst = src;
    }
  }
};

// A plain-data record edited in the scene as one JSON object of named fields. The record lists
// its fields once: `static constexpr auto Fields() { return std::tuple{RecordField{"x", &R::x}, …}; }`.
template <class R, class V>
struct RecordField {
  const char* name;
  V R::*member;
};
// Spelled out for compilers that do not deduce an aggregate's template arguments yet.
template <class R, class V>
RecordField(const char*, V R::*) -> RecordField<R, V>;

template <class R>
  requires requires { R::Fields(); }
struct FieldTraits<R> {
  static void Read(R& r, const nlohmann::json& j, ReadContext& c) {
    if (!j.is_object()) detail::WrongType(c, "an object", j);
    for (const auto& item : j.items()) {
      // Named, not bound: a lambda cannot capture a structured binding in every compiler we build with.
      const std::string& key = item.key();
      const nlohmann::json& value = item.value();
      c.Push(key);
      bool known = false;
      std::apply([&](const auto&... f) { ((known = known || ReadOne(r, f, key, value, c)), ...); }, R::Fields());
      if (!known) c.Fail("no field named \"" + key + "\" in this record");
      c.Pop();
    }
  }
  static nlohmann::json Write(const R& r) {
    nlohmann::json out = nlohmann::json::object();
    std::apply([&](const auto&... f) { ((out[f.name] = FieldTraits<std::decay_t<decltype(r.*f.member)>>::Write(r.*f.member)), ...); },
               R::Fields());
    return out;
  }

 private:
  template <class V>
  static bool ReadOne(R& r, const RecordField<R, V>& f, const std::string& key, const nlohmann::json& value, ReadContext& c) {
    if (key != f.name) return false;
    FieldTraits<V>::Read(r.*f.member, value, c);
    return true;
  }
};

template <class C, class V>
class MemberField final : public FieldInfo {
 public:
  MemberField(std::string name, V C::*member) : FieldInfo(std::move(name)), member_(member) {}

  void Read(Component& target, const nlohmann::json& value, ReadContext& context) const override {
    FieldTraits<V>::Read(static_cast<C&>(target).*member_, value, context);
  }
  void Copy(Component& target, const Component& source, const CopyContext& context) const override {
    V& dst = static_cast<C&>(target).*member_;
    const V& src = static_cast<const C&>(source).*member_;
    if constexpr (requires { FieldTraits<V>::Copy(dst, src, context); }) {
      FieldTraits<V>::Copy(dst, src, context);
    } else {
      dst = src;
    }
  }
  nlohmann::json Write(const Component& source) const override {
    return FieldTraits<V>::Write(static_cast<const C&>(source).*member_);
  }

 private:
  V C::*member_;
};

// The values a count may take, for an integer field that sizes an allocation or a loop: a file
// may not ask for two billion particles.
struct IntRange {
  int min, max;
};

template <class C>
class RangedIntField final : public FieldInfo {
 public:
  RangedIntField(std::string name, int C::*member, IntRange range)
      : FieldInfo(std::move(name)), member_(member), range_(range) {}

  void Read(Component& target, const nlohmann::json& value, ReadContext& context) const override {
    int v = 0;
    FieldTraits<int>::Read(v, value, context);
    if (v < range_.min || v > range_.max)
      context.Fail("the value " + std::to_string(v) + " is outside " + std::to_string(range_.min) + ".." +
                   std::to_string(range_.max));
    static_cast<C&>(target).*member_ = v;
  }
  void Copy(Component& target, const Component& source, const CopyContext&) const override {
    static_cast<C&>(target).*member_ = static_cast<const C&>(source).*member_;
  }
  nlohmann::json Write(const Component& source) const override { return static_cast<const C&>(source).*member_; }

 private:
  int C::*member_;
  IntRange range_;
};

// The values a float field may take, for a quantity whose arithmetic stops being exact beyond a
// bound (a price paid down in whole steps) or that sizes something.
struct FloatRange {
  float min, max;
};

template <class C>
class RangedFloatField final : public FieldInfo {
 public:
  RangedFloatField(std::string name, float C::*member, FloatRange range)
      : FieldInfo(std::move(name)), member_(member), range_(range) {}

  void Read(Component& target, const nlohmann::json& value, ReadContext& context) const override {
    if (!value.is_number()) detail::WrongType(context, "a number", value);
    const double v = value.get<double>();
    if (!(v >= range_.min && v <= range_.max))
      context.Fail("the value " + value.dump() + " is outside " + nlohmann::json(range_.min).dump() + ".." +
                   nlohmann::json(range_.max).dump());
    static_cast<C&>(target).*member_ = float(v);
  }
  void Copy(Component& target, const Component& source, const CopyContext&) const override {
    static_cast<C&>(target).*member_ = static_cast<const C&>(source).*member_;
  }
  nlohmann::json Write(const Component& source) const override { return static_cast<const C&>(source).*member_; }

 private:
  float C::*member_;
  FloatRange range_;
};

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  template <class C, class V>
    requires std::is_base_of_v<C, T>
  TypeBuilder& Field(std::string name, V C::*member) {
    info_.fields.push_back(std::make_unique<MemberField<C, V>>(std::move(name), member));
    return *this;
  }
  template <class C>
    requires std::is_base_of_v<C, T>
  TypeBuilder& Field(std::string name, int C::*member, IntRange range) {
    info_.fields.push_back(std::make_unique<RangedIntField<C>>(std::move(name), member, range));
    return *this;
  }
  template <class C>
    requires std::is_base_of_v<C, T>
  TypeBuilder& Field(std::string name, float C::*member, FloatRange range) {
    info_.fields.push_back(std::make_unique<RangedFloatField<C>>(std::move(name), member, range));
    return *this;
  }

  // Methods the scene may bind to events: no argument, one string, one scene object, or one number
  // (an int or a float, the value written in the binding).
  template <class C>
  TypeBuilder& Method(std::string name, void (C::*m)()) {
    info_.methods.push_back({std::move(name), EventArgument::Kind::None,
                             [m](Component& c, const EventArgument&) { (static_cast<T&>(c).*m)(); }});
    return *this;
  }
  template <class C>
  TypeBuilder& Method(std::string name, void (C::*m)(std::string)) {
    info_.methods.push_back({std::move(name), EventArgument::Kind::String,
                             [m](Component& c, const EventArgument& a) { (static_cast<T&>(c).*m)(a.text); }});
    return *this;
  }
  template <class C>
  TypeBuilder& Method(std::string name, void (C::*m)(Ref<SceneObject>)) {
    info_.methods.push_back({std::move(name), EventArgument::Kind::Object,
                             [m](Component& c, const EventArgument& a) { (static_cast<T&>(c).*m)(a.object); }});
    return *this;
  }
  template <class C>
  TypeBuilder& Method(std::string name, void (C::*m)(int)) {
    info_.methods.push_back({std::move(name), EventArgument::Kind::Int,
                             [m](Component& c, const EventArgument& a) { (static_cast<T&>(c).*m)(a.integer); }});
    return *this;
  }
  template <class C>
  TypeBuilder& Method(std::string name, void (C::*m)(float)) {
    info_.methods.push_back({std::move(name), EventArgument::Kind::Float,
                             [m](Component& c, const EventArgument& a) { (static_cast<T&>(c).*m)(a.number); }});
    return *this;
  }

 private:
  TypeInfo& info_;
};

}  // namespace pq
