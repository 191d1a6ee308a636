/*
 * Keeps the table of component types and reads colours and event listeners from file data. Types
 * enter through Add, which indexes them by name; lookups of fields and methods then climb from a
 * type to its bases. Reading an event leans on those lookups: each listener's target is resolved
 * first, its method is found on the target's actual type, and that method decides which argument
 * the file must give.
 */
#include "platform/scene/reflection.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/scene/component.h"
#include "platform/scene/scene_object.h"

namespace pq {

// Built on the first call, so registrations run by static objects in different source files find
// it ready in whatever order they start.
TypeRegistry& TypeRegistry::Instance() {
  static TypeRegistry registry;
  return registry;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
  auto it = byName_.find(std::string(name));
  return it == byName_.end() ? nullptr : it->second;
}

std::vector<std::string> TypeRegistry::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, _] : byName_) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

TypeInfo& TypeRegistry::Add(std::unique_ptr<TypeInfo> info) {
  // Two classes under one name means one of them forgot its own kTypeName and inherited it.
  if (byName_.contains(info->name)) throw std::logic_error("two component types are named " + info->name);
  // Taken before the move below empties `info`. The TypeInfo itself stays where it is on the heap,
  // so pointers to it survive the growth of types_.
  TypeInfo& added = *info;
  for (auto& t : types_)
    if (t.get() == added.base) t->hasSubtypes = true;
  byName_[added.name] = &added;
  types_.push_back(std::move(info));
  return added;
}

// The nearest type wins: a field declared again in a derived type hides its base's.
const FieldInfo* TypeInfo::FindField(std::string_view fieldName) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (const auto& f : t->fields)
      if (f->name() == fieldName) return f.get();
  return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view methodName) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (const auto& m : t->methods)
      if (m.name == methodName) return &m;
  return nullptr;
}

// --- value types defined out of line -------------------------------------------------------------

void FieldTraits<Color>::Read(Color& v, const nlohmann::json& j, ReadContext& c) {
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    const bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#' &&
                    std::all_of(s.begin() + 1, s.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); });
    if (!ok) c.Fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
    // Two hex digits over 255: "#ff8000" gives 1, about 0.5, 0, and alpha 1 for want of a fourth
    // pair.
    auto channel = [&s](size_t at) { return float(std::stoi(s.substr(at, 2), nullptr, 16)) / 255.0f; };
    v = {channel(1), channel(3), channel(5), s.size() == 9 ? channel(7) : 1.0f};
    return;
  }
  if (!j.is_array() || (j.size() != 3 && j.size() != 4)) detail::WrongType(c, "a colour [r, g, b(, a)]", j);
  float f[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) detail::WrongType(c, "a colour [r, g, b(, a)]", j);
    // Numbers are taken as they stand, neither divided by 255 nor clamped.
    f[i] = j[i].get<float>();
  }
  v = {f[0], f[1], f[2], f[3]};
}

void FieldTraits<Event>::Read(Event& v, const nlohmann::json& j, ReadContext& c) {
  if (!j.is_array()) detail::WrongType(c, "an array of listeners", j);
  // The file's listeners replace those already bound; an empty array leaves none.
  v.bound().clear();
  for (size_t i = 0; i < j.size(); ++i) {
    // Push and Pop keep the context's path on the value being read, so a failure inside names that
    // value.
    c.Push(i);
    const nlohmann::json& l = j[i];
    if (!l.is_object() || !l.contains("target") || !l.contains("method") || !l["method"].is_string())
      c.Fail("a listener is {\"target\": \"id/Type\", \"method\": \"Name\"}");
    EventListener listener;
    c.Push("target");
    listener.target = Ref<Component>::FromHandle(c.ResolveReference(l["target"], &TypeOf<Component>()));
    c.Pop();
    // The target has to exist by now, since its actual type is what the method name is looked up
    // on.
    Component* target = listener.target.get();
    const std::string method = l["method"].get<std::string>();
    c.Push("method");
    listener.method = target ? target->type().FindMethod(method) : nullptr;
    if (!listener.method) c.Fail("unknown method \"" + method + "\" on " + (target ? target->type().name : "nothing"));
    c.Pop();
    const auto arg = l.find("argument");
    c.Push("argument");
    // The method's declared kind decides, not the JSON value's: even a null argument is refused
    // for a method that takes none.
    switch (listener.method->argument) {
      case EventArgument::Kind::None:
        if (arg != l.end()) c.Fail("\"" + method + "\" takes no argument");
        break;
      case EventArgument::Kind::String:
        if (arg == l.end() || !arg->is_string()) c.Fail("\"" + method + "\" takes a string argument");
        listener.argument = {EventArgument::Kind::String, arg->get<std::string>(), {}};
        break;
      case EventArgument::Kind::Object:
        if (arg == l.end()) c.Fail("\"" + method + "\" takes an object argument");
        listener.argument = {EventArgument::Kind::Object, {},
                             Ref<SceneObject>::FromHandle(c.ResolveReference(*arg, nullptr))};
        break;
      case EventArgument::Kind::Int:
        if (arg == l.end()) c.Fail("\"" + method + "\" takes an integer argument");
        listener.argument.kind = EventArgument::Kind::Int;
        FieldTraits<int>::Read(listener.argument.integer, *arg, c);
        break;
      case EventArgument::Kind::Float:
        if (arg == l.end()) c.Fail("\"" + method + "\" takes a number argument");
        listener.argument.kind = EventArgument::Kind::Float;
        FieldTraits<float>::Read(listener.argument.number, *arg, c);
        break;
    }
    c.Pop();
    v.AddListener(std::move(listener));
    c.Pop();
  }
}

// Method pointers stay as copied, since they belong to the type and not to the component; only the
// references to objects need remapping.
void FieldTraits<Event>::Copy(Event& dst, const Event& src, const CopyContext& c) {
  dst.bound() = src.bound();
  for (EventListener& l : dst.bound()) {
    l.target = Ref<Component>::FromHandle(c.Remap(l.target.handle()));
    l.argument.object = Ref<SceneObject>::FromHandle(c.Remap(l.argument.object.handle()));
  }
}

}  // namespace pq
