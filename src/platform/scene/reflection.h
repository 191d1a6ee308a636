#pragma once
// The type registry: one table per component type, written once beside its declaration, that
// drives loading scene and template files, copying templates, adding components by type name and
// the debug inspector.
//
// A component type declares
//   static constexpr std::string_view kTypeName = "Glass";   // the name files use
//   using Base = Component;                                  // its direct base class
//   static void Reflect(TypeBuilder<Glass>& t) {             // optional
//     t.Field("Broken", &Glass::Broken).Method("Hit", &Glass::Hit);
//   }
//   static std::string CheckLoaded(const Glass&);            // optional: refuses a file
// and its source file holds `const TypeRegistration<Glass> kGlassType;` so that files can name it.

#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/scene/ref.h"

namespace pq {

class Component;
class SceneObject;
class ReadContext;
class CopyContext;
struct TypeInfo;

// What an event passes to a bound method: nothing, a string or a scene object.
struct EventArgument {
  enum class Kind { None, String, Object, Int, Float };
  Kind kind = Kind::None;
  std::string text;
  Ref<SceneObject> object;
  int integer = 0;
  float number = 0;
};

class FieldInfo {
 public:
  explicit FieldInfo(std::string name) : name_(std::move(name)) {}
  virtual ~FieldInfo() = default;
  const std::string& name() const { return name_; }

  // Sets the field from file data; throws FieldError (naming the value's JSON pointer) on a wrong
  // value, which the loader turns into a LoadError with the file's line and column.
  virtual void Read(Component& target, const nlohmann::json& value, ReadContext& context) const = 0;
  // Copies the field from `source` into `target`, re-pointing references that lead inside the
  // copied tree.
  virtual void Copy(Component& target, const Component& source, const CopyContext& context) const = 0;
  // The current value as file data (for the inspector and for tests).
  virtual nlohmann::json Write(const Component& source) const = 0;

 private:
  std::string name_;
};

struct MethodInfo {
  std::string name;
  EventArgument::Kind argument = EventArgument::Kind::None;
  std::function<void(Component&, const EventArgument&)> invoke;
};

struct TypeInfo {
  std::string name;
  const TypeInfo* base = nullptr;
  int depth = 0;  // Component is 0
  std::function<std::unique_ptr<Component>()> create;  // empty for abstract types
  std::vector<std::unique_ptr<FieldInfo>> fields;      // own fields, in declaration order
  std::vector<MethodInfo> methods;
  // What is wrong with a freshly loaded component beyond its fields' own values (empty when
  // nothing is); from the type's `static std::string CheckLoaded(const T&)`, when it has one.
  std::function<std::string(const Component&)> checkLoaded;
  bool hasFrameHook = false;
  bool hasIkHook = false;
  bool hasLateFrameHook = false;
  bool hasSceneEndHook = false;
  // Some registered type names this one as its base: only then can IsA(this) hold for another type.
  bool hasSubtypes = false;

  bool IsA(const TypeInfo& other) const {
    for (const TypeInfo* t = this; t; t = t->base)
      if (t == &other) return true;
    return false;
  }
  // Fields and methods of this type and its bases, nearest first.
  const FieldInfo* FindField(std::string_view fieldName) const;
  const MethodInfo* FindMethod(std::string_view methodName) const;
  template <class F>
  void ForEachField(F&& f) const {
    if (base) base->ForEachField(f);
    for (const auto& field : fields) f(*field);
  }
};

// Process-wide, immutable after start-up: type metadata is part of the program like its vtables,
// not game state, so it is the one registry that is not owned by an engine.
class TypeRegistry {
 public:
  static TypeRegistry& Instance();
  const TypeInfo* Find(std::string_view name) const;
  // Names registered so far, for messages.
  std::vector<std::string> Names() const;
  TypeInfo& Add(std::unique_ptr<TypeInfo> info);

 private:
  std::unordered_map<std::string, TypeInfo*> byName_;
  std::vector<std::unique_ptr<TypeInfo>> types_;
};

template <class T>
class TypeBuilder;

template <class T>
const TypeInfo& TypeOf();

namespace detail {
template <class T>
const TypeInfo* BaseTypeOf() {
  if constexpr (requires { typename T::Base; }) {
    static_assert(std::is_base_of_v<typename T::Base, T>, "Base must name the direct base class");
    return &TypeOf<typename T::Base>();
  } else {
    return nullptr;
  }
}

template <class T>
TypeInfo& BuildType();
}  // namespace detail

template <class T>
const TypeInfo& TypeOf() {
  static const TypeInfo& info = detail::BuildType<T>();
  return info;
}

// Makes a type known by name before any file is loaded. Lives in the type's source file.
template <class T>
struct TypeRegistration {
  TypeRegistration() { (void)TypeOf<T>(); }
};

}  // namespace pq
