#pragma once
// Non-owning references that know when their target is gone.
//
// Every scene object and component is an EngineObject with a slot in the engine's ObjectRegistry.
// A Ref<T> is the slot index plus the generation the slot had when the target was registered; the
// generation advances when the target is destroyed, so a stale Ref reads as unset and a reused slot
// never revives it. Refs are cheap to copy and safe to keep for as long as their engine lives.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace pq {

class ObjectRegistry;
class SceneObject;
class Node;
class Component;

// Thrown when an unset Ref is dereferenced. The engine catches it at the boundary of every hook,
// routine step and event listener, ending that call only.
class MissingReference : public std::runtime_error {
 public:
  explicit MissingReference(const std::string& what) : std::runtime_error(what) {}
};

struct Handle {
  ObjectRegistry* registry = nullptr;
  uint32_t index = 0;
  uint32_t generation = 0;
  friend bool operator==(const Handle&, const Handle&) = default;
};

class EngineObject {
 public:
  EngineObject() = default;
  EngineObject(const EngineObject&) = delete;
  EngineObject& operator=(const EngineObject&) = delete;
  virtual ~EngineObject();

  const Handle& handle() const { return handle_; }

 private:
  friend class ObjectRegistry;
  Handle handle_;
};

class ObjectRegistry {
 public:
  ObjectRegistry() = default;
  ObjectRegistry(const ObjectRegistry&) = delete;
  ObjectRegistry& operator=(const ObjectRegistry&) = delete;

  void Register(EngineObject& object);
  // Advances the slot's generation: every Ref to the object reads as unset from now on.
  void Unregister(EngineObject& object);

  EngineObject* Resolve(uint32_t index, uint32_t generation) const {
    if (index >= slots_.size()) return nullptr;
    const Slot& slot = slots_[index];
    return slot.generation == generation ? slot.object : nullptr;
  }

  size_t LiveCount() const { return slots_.size() - free_.size(); }

 private:
  struct Slot {
    EngineObject* object = nullptr;
    uint32_t generation = 1;  // 0 is never live, so a default Handle never resolves
  };
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
};

namespace detail {
// A node is not an EngineObject of its own: it lives and dies with its scene object.
Node* NodeOfObject(EngineObject* object);
Handle HandleOfNode(const Node* node);

template <class T>
T* CastFromEngineObject(EngineObject* object) {
  if constexpr (std::is_same_v<std::remove_const_t<T>, Node>) {
    return object ? NodeOfObject(object) : nullptr;
  } else {
    return static_cast<T*>(object);
  }
}

template <class T>
Handle HandleOf(const T* target) {
  if (!target) return {};
  if constexpr (std::is_same_v<std::remove_const_t<T>, Node>) {
    return HandleOfNode(target);
  } else {
    return static_cast<const EngineObject*>(target)->handle();
  }
}

[[noreturn]] void ThrowMissingReference(const char* typeName);
}  // namespace detail

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  // From a live object (or null). For Ref<Node> pass the node; it is tracked through its object.
  Ref(T* target) : handle_(detail::HandleOf(target)) {}
  template <class U>
    requires(std::is_base_of_v<T, U> && !std::is_same_v<T, U>)
  Ref(const Ref<U>& other) : handle_(other.handle()) {}

  static Ref FromHandle(const Handle& h) {
    Ref r;
    r.handle_ = h;
    return r;
  }

  // The target, or nullptr once it has been destroyed (or was never set).
  T* get() const {
    if (!handle_.registry) return nullptr;
    return detail::CastFromEngineObject<T>(handle_.registry->Resolve(handle_.index, handle_.generation));
  }
  // The target; throws MissingReference when unset.
  T& operator*() const { return deref(); }
  T* operator->() const { return &deref(); }
  explicit operator bool() const { return get() != nullptr; }

  // A Ref of a more derived type, unset when the target is not one.
  template <class U>
  Ref<U> As() const {
    T* p = get();
    return Ref<U>(p ? dynamic_cast<U*>(p) : nullptr);
  }

  void Reset() { handle_ = {}; }
  const Handle& handle() const { return handle_; }

  // Two Refs are equal when they were made from the same target (gone or not).
  friend bool operator==(const Ref& a, const Ref& b) { return a.handle_ == b.handle_; }
  friend bool operator==(const Ref& a, std::nullptr_t) { return !a; }

 private:
  T& deref() const {
    T* p = get();
    if (!p) detail::ThrowMissingReference(typeid(T).name());
    return *p;
  }
  Handle handle_;
};

// A component or object that must be there: null ends the calling hook like an unset Ref does.
template <class T>
T& Required(T* p) {
  if (!p) detail::ThrowMissingReference(typeid(T).name());
  return *p;
}

}  // namespace pq
