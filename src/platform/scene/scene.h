#pragma once
// The scene: owner of every live object, the lists the frame walks, creation, copying and
// destruction.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/scene/scene_object.h"
#include "platform/scene/template_ref.h"

namespace pq {

class Camera;
class Engine;
class Template;

// Components of one kind (or with one hook) in a flat list, for walks in time proportional to their
// number. Removal is constant time; while a walk is running removed entries become holes that are
// closed once it ends, so a walk never skips or repeats an entry.
class ComponentList {
 public:
  explicit ComponentList(int slot) : slot_(slot) {}
  void Add(Component& c);
  void Remove(Component& c);
  size_t size() const { return items_.size(); }

  template <class F>
  void ForEach(F&& f) {
    ++walking_;
    // Entries added during the walk are not visited: they have not started.
    const size_t n = items_.size();
    for (size_t i = 0; i < n; ++i)
      if (Component* c = items_[i]) f(*c);
    if (--walking_ == 0 && holes_) Compact();
  }

 private:
  void Compact();
  int slot_;
  int walking_ = 0;
  bool holes_ = false;
  std::vector<Component*> items_;
};

class Scene {
 public:
  explicit Scene(Engine& engine);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  Engine& engine() const { return engine_; }

  // A new, active, empty object at the origin (or under `parent`, at its origin).
  SceneObject& CreateObject(std::string name = "Object", Node* parent = nullptr);

  // Copies an object tree (a template's or a live one): every registered field is copied and
  // references into the copied tree lead to the copy. The copy's root gets the world position
  // and rotation given and `parent`; OnCreate runs on every copied component before this returns,
  // OnStart at the next start point.
  SceneObject& Instantiate(const SceneObject& source, const Vec3& position, const Quat& rotation,
                           Node* parent = nullptr);
  // Keeps the source's local pose under `parent`.
  SceneObject& Instantiate(const SceneObject& source, Node* parent = nullptr);
  SceneObject& Instantiate(const Template& source, const Vec3& position, const Quat& rotation,
                           Node* parent = nullptr);
  SceneObject& Instantiate(const Template& source, Node* parent = nullptr);
  // An empty template reference throws MissingReference, which ends the calling hook.
  SceneObject& Instantiate(const TemplateRef& source, const Vec3& position, const Quat& rotation,
                           Node* parent = nullptr);
  SceneObject& Instantiate(const TemplateRef& source, Node* parent = nullptr);
  // A copy of the template at that pose with no parent, as Instantiate makes it, but pooled: when
  // it is destroyed (Destroy, at the end of the frame or later) it is parked instead of freed —
  // inactive, out of the hierarchy, every Ref to it or its components unset as for a destroyed
  // object — and a later call for the same template brings it back with the template's fields,
  // flags and poses. Its components then get OnReuse and OnEnable, not OnCreate and OnStart again,
  // so only templates whose components keep nothing of a life outside their fields belong here.
  // A copy whose parts changed (components or children added or removed) is freed, not reused.
  SceneObject& InstantiatePooled(const TemplateRef& source, const Vec3& position, const Quat& rotation);
  // The same under `parent`, keeping the template's local pose: a part such as a person's skin.
  // It goes back to its pool when it is destroyed after being taken off (a root again), or when
  // the pooled copy it is inside is parked; inside anything else that is freed, it is freed too.
  SceneObject& InstantiatePooled(const TemplateRef& source, Node& parent);
  // Makes copies of the template as InstantiatePooled does and parks them at once, until `count`
  // wait in its pool, with room kept for as many more: the lives taken later allocate nothing.
  // Each copy is created (OnCreate, OnEnable, OnDisable run) and never starts in this life.
  void FillPool(const TemplateRef& source, size_t count);

  // Destruction takes effect at the end of the frame (or `seconds` of game time later); Refs stay
  // set until then. DestroyNow is for editing commands.
  void Destroy(SceneObject& object);
  void Destroy(SceneObject& object, float seconds);
  void DestroyNow(SceneObject& object);
  void Destroy(Component& component);
  void DestroyNow(Component& component);

  // The first active object with the tag, in hierarchy order.
  SceneObject* FindWithTag(std::string_view tag) const;
  // Every live component of the type (or a derived type) on an active object.
  template <class T, class F>
  void ForEach(F&& f) {
    ListOfType(TypeOf<T>()).ForEach([&f](Component& c) {
      if (c.object().activeInHierarchy()) f(static_cast<T&>(c));
    });
  }
  template <class T>
  std::vector<T*> FindAll() {
    std::vector<T*> out;
    ForEach<T>([&out](T& c) { out.push_back(&c); });
    return out;
  }

  // The answer Camera::Main gave last, kept until a camera is added, removed, comes to life or stops,
  // or any object's tag changes: it is asked hundreds of times a frame and changes almost never.
  struct KeptCamera {
    bool known = false;
    Camera* camera = nullptr;
  };
  KeptCamera& keptMainCamera() { return keptMainCamera_; }
  void ForgetMainCamera() { keptMainCamera_.known = false; }

  const std::vector<Node*>& roots() const { return roots_; }
  // Parked pooled copies are not counted: to the game they are gone.
  size_t objectCount() const { return objects_.size() - parkedCount_; }
  size_t parkedCount() const { return parkedCount_; }
  // Destroys every object at once (scene unload).
  void Clear();

  // --- used by the engine's frame ----------------------------------------------------------------
  void RunStartPoint();
  void RunFrameHooks();
  void RunIkHooks();
  void RunLateFrameHooks();
  void RunSceneEndHooks();
  void RunEndOfFrame(double gameTime);
  // Puts a tree built detached (by the loader or a copy) into the scene: its roots go under
  // `parent` (or become scene roots) keeping their local poses; then OnCreate and OnEnable run on
  // every component in tree order and their starts are queued. Returns the first root.
  SceneObject* Attach(ObjectTree tree, Node* parent = nullptr, const Vec3* worldPosition = nullptr,
                      const Quat* worldRotation = nullptr);
  // Copies a tree into a detached one, fields and all, with references re-pointed.
  ObjectTree CopyTree(const SceneObject& source) const;

 private:
  friend class SceneObject;
  friend class Component;
  friend class Node;

  ComponentList& ListOfType(const TypeInfo& type);
  void AddToLists(Component& c);
  void RemoveFromLists(Component& c);
  void CreateComponent(Component& c);
  void NoteCameraChange(const Component& c);
  void UpdateLiveness(Component& c);
  void QueueStart(Component& c);
  void FreeComponent(Component& c);
  void ReleaseObject(SceneObject& object);
  // Pooled copies between lives.
  static bool SameParts(const SceneObject& copy, const SceneObject& source);
  void DestroyOrPark(SceneObject& object);
  void Park(SceneObject& object);
  // Park without looking for pooled copies inside.
  void ParkAlone(SceneObject& object);
  SceneObject* TakeParked(const Template& source);
  // Under `parent` (null: a root), at that local (or, as a root, world) pose.
  void Revive(SceneObject& copy, const SceneObject& source, Node* parent, const Vec3& position, const Quat& rotation);
  void MarkParked(SceneObject& object, bool parked);
  void RenewHandles(SceneObject& object);

  Engine& engine_;
  std::vector<std::unique_ptr<SceneObject>> objects_;  // every object in the scene, flat
  // Kept between destructions so that destroying an object allocates nothing; a destruction inside
  // another's finds it taken and makes its own.
  std::vector<SceneObject*> subtreeKept_;
  std::vector<SceneObject*> nestedKept_;  // Park's list of pooled copies inside, kept to allocate nothing
  std::vector<Node*> roots_;
  ComponentList frameList_{0};
  ComponentList ikList_{1};
  ComponentList sceneEndList_{2};
  ComponentList lateFrameList_{3};
  std::unordered_map<const TypeInfo*, std::unique_ptr<ComponentList>> typeLists_;
  std::vector<Ref<Component>> pendingStart_;
  std::vector<Ref<Component>> startBatch_;  // reused by every start point
  std::vector<Ref<SceneObject>> destroyQueue_;
  std::vector<Ref<Component>> removeQueue_;
  struct DelayedDestroy {
    double due;
    Ref<SceneObject> object;
  };
  std::vector<DelayedDestroy> delayed_;
  std::vector<Ref<SceneObject>> destroyBatch_;
  // Parked pooled copies by the template they came from, taken last in, first out.
  std::unordered_map<const Template*, std::vector<Ref<SceneObject>>> parked_;
  size_t parkedCount_ = 0;
  CopyContext reviveMap_;  // kept, so that bringing a copy back allocates nothing
  uint64_t nextSerial_ = 1;
  KeptCamera keptMainCamera_;
};

}  // namespace pq
