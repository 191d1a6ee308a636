#pragma once
// The base of every behaviour. Components are created by the scene (file load, AddComponent,
// Instantiate) and owned by their scene object; game code keeps Ref<T>, never owning pointers.
//
// Hooks are called by the engine only, each with the world in the state its comment gives. A hook
// that dereferences an unset Ref ends there; the engine counts it and goes on.

#include <array>
#include <cstdint>
#include <exception>
#include <string_view>
#include <vector>

#include "platform/scene/reflection.h"
#include "platform/scene/routine.h"

namespace pq {

class Engine;
class Scene;
class SceneObject;
class Node;
struct Time;
class CollisionShape;
struct Contact;
struct ControllerTouch;

class Component : public EngineObject {
 public:
  static constexpr std::string_view kTypeName = "Component";

  Component() = default;
  ~Component() override;

  // --- hooks -------------------------------------------------------------------------------------
  // At creation, once, with every field set from the file or the template. Other components of the
  // same load or copy exist and have their fields, but none has started.
  virtual void OnCreate() {}
  // When the component becomes live (its object active in the hierarchy and the component
  // enabled), after OnCreate; and on every later return to life.
  virtual void OnEnable() {}
  // When it stops being live: disabled, its object deactivated, or before OnDestroy.
  virtual void OnDisable() {}
  // At the first start point after it became live; never inside the call that created it, so a
  // spawner may set fields on a fresh copy first. Components start in creation order.
  virtual void OnStart() {}
  // Once per frame while live and started; the order among components is not fixed.
  virtual void OnFrame() {}
  // Once per fixed step for every non-trigger shape overlapping a trigger of this object (or of
  // this object's body).
  virtual void OnTriggerStay(CollisionShape& /*other*/) {}
  // In the first fixed step in which a contact pair touches after a step in which it did not.
  virtual void OnCollisionBegin(const Contact& /*contact*/) {}
  // During CapsuleController::Move, once for every shape the capsule touched (the ground too).
  virtual void OnControllerTouch(const ControllerTouch& /*touch*/) {}
  // After the animators of the frame have advanced, on components beside an animator.
  virtual void OnIkPass() {}
  // Once per frame while live and started, after every OnFrame, routine and the IK pass and just
  // before drawing: everything that moves this frame has moved. The order among components is not
  // fixed.
  virtual void OnLateFrame() {}
  // Once, when the scene is about to be unloaded or the engine to close, with every object still in
  // place, live or not: settle what must not be lost with the scene (money on its way). No frame
  // follows it, so routines and delayed work will not run again.
  virtual void OnSceneEnd() {}
  // When a pooled copy comes back from the pool for a new life (Scene::InstantiatePooled): its
  // fields hold the template's values again and its object is still inactive and out of the world.
  // Clears what the last life left that no field holds. OnCreate and OnStart do not run again;
  // OnEnable follows as the copy is switched on.
  virtual void OnReuse() {}
  // Just before the component is freed; Refs to it still resolve here.
  virtual void OnDestroy() {}

  // --- where it lives ----------------------------------------------------------------------------
  SceneObject& object() const { return *object_; }
  // Kept beside the object: asked for millions of times a frame in a big crowd, too often for a call.
  Node& node() const { return *node_; }
  Engine& engine() const;
  Scene& scene() const;
  Time& time() const;
  const TypeInfo& type() const { return *type_; }

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, on an object active in the hierarchy, in the scene and not being destroyed.
  bool IsLive() const;
  bool started() const { return started_; }

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInParent() const;
  template <class T>
  T* GetComponentInChildren() const;

  // --- steps of an operation ---------------------------------------------------------------------
  // Runs one step of a longer operation inside the net for missing references: a part that is not
  // there ends this step only (counted and logged like a hook's end), and the operation goes on
  // with its next step.
  template <class F>
  void RunStep(const char* what, F&& step) {
    try {
      step();
    } catch (const MissingReference& e) {
      ReportStepEnded(what, e, true);
    } catch (const std::exception& e) {
      ReportStepEnded(what, e, false);
    }
  }

  // --- pooled copies -----------------------------------------------------------------------------
  // From OnReuse: OnStart runs again at the next start point, where a new copy's first would run,
  // for a component whose start sets up each life (draws, lookups) rather than the copy once.
  void StartAgain() { started_ = false; }

  // --- timed routines ----------------------------------------------------------------------------
  // Runs the routine at once up to its first wait. It ends when it returns, when this component is
  // destroyed or when its object is deactivated.
  RoutineId StartRoutine(Routine routine);
  void StopRoutine(RoutineId id);
  void StopAllRoutines();

 private:
  friend class SceneObject;
  friend class Scene;
  friend class RoutineScheduler;
  friend class ComponentList;

  // Counted and logged by the engine as the net of a hook would (`missing`: on a missing reference).
  void ReportStepEnded(const char* what, const std::exception& e, bool missing);

  SceneObject* object_ = nullptr;
  Node* node_ = nullptr;  // the object's, which lives as long as the object
  const TypeInfo* type_ = nullptr;
  uint64_t creationSerial_ = 0;
  bool enabled_ = true;
  bool live_ = false;  // last liveness the enable/disable hooks reported
  bool created_ = false;
  bool started_ = false;
  bool pendingStart_ = false;
  bool destroying_ = false;
  // Positions in the scene's component lists (frame list, IK list, scene-end list, one per level of
  // the type chain), so removal is constant time.
  static constexpr int kListSlots = 12;
  std::array<uint32_t, kListSlots> listSlots_{};
  std::vector<RoutineId> routines_;
};

namespace detail {
template <class T>
TypeInfo& BuildType() {
  auto info = std::make_unique<TypeInfo>();
  info->name = std::string(T::kTypeName);
  info->base = BaseTypeOf<T>();
  info->depth = info->base ? info->base->depth + 1 : 0;
  if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
    info->create = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
  }
  if constexpr (!std::is_same_v<T, Component>) {
    static_assert(std::is_base_of_v<Component, T>, "only components have types");
    info->hasFrameHook = !std::is_same_v<decltype(&T::OnFrame), void (Component::*)()>;
    info->hasIkHook = !std::is_same_v<decltype(&T::OnIkPass), void (Component::*)()>;
    info->hasLateFrameHook = !std::is_same_v<decltype(&T::OnLateFrame), void (Component::*)()>;
    info->hasSceneEndHook = !std::is_same_v<decltype(&T::OnSceneEnd), void (Component::*)()>;
    info->hasFrameHook |= info->base->hasFrameHook;
    info->hasIkHook |= info->base->hasIkHook;
    info->hasLateFrameHook |= info->base->hasLateFrameHook;
    info->hasSceneEndHook |= info->base->hasSceneEndHook;
  }
  if constexpr (requires(const T& c) { { T::CheckLoaded(c) } -> std::convertible_to<std::string>; }) {
    info->checkLoaded = [](const Component& c) { return T::CheckLoaded(static_cast<const T&>(c)); };
  }
  TypeInfo& added = TypeRegistry::Instance().Add(std::move(info));
  if constexpr (requires(TypeBuilder<T>& b) { T::Reflect(b); }) {
    TypeBuilder<T> builder(added);
    T::Reflect(builder);
  }
  return added;
}
}  // namespace detail

}  // namespace pq

#include "platform/scene/type_builder.h"
