#pragma once
// A scene object: name, tag, layer, its own active flag, ordered components and one node.

#include <memory>
#include <string>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/node.h"
#include "platform/scene/subtree_walk.h"

namespace pq {

class Engine;
class Scene;
class Template;

class SceneObject final : public EngineObject {
 public:
  SceneObject(Engine& engine, std::string name);
  ~SceneObject() override;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag);
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  // 0..31; the physics world's collision matrix and query masks work on it.
  int layer() const { return layer_; }
  void SetLayer(int layer);

  bool activeSelf() const { return activeSelf_; }
  // Its own flag and every ancestor's are on.
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Deactivating stops the routines of every component below and takes its shapes out of the
  // physics world; activating lets components that never started start at the next start point.
  void SetActive(bool active);

  Node& node() { return node_; }
  const Node& node() const { return node_; }
  Engine& engine() const { return *engine_; }
  // False for the detached trees that templates keep.
  bool inScene() const { return inScene_; }
  bool destroying() const { return destroying_; }

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Adds a component; its OnCreate runs at once when the object is in the scene.
  template <class T>
  T& AddComponent() {
    return static_cast<T&>(AddComponent(TypeOf<T>()));
  }
  Component& AddComponent(const TypeInfo& type);

  // Lookups in hierarchy order: this object's components in order, then (InParent) each ancestor,
  // or (InChildren) the subtree depth-first, parents before children, siblings in order.
  // Components being destroyed still count until the end of the frame, as the Refs to them do.
  template <class T>
  T* GetComponent() const {
    return static_cast<T*>(FindComponent(TypeOf<T>()));
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const Node* n = &node_; n; n = n->parent())
      if (T* c = n->object().GetComponent<T>()) return c;
    return nullptr;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    return static_cast<T*>(FindInSubtree(TypeOf<T>(), includeInactive));
  }
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    CollectInSubtree(TypeOf<T>(), includeInactive, [&out](Component* c) { out.push_back(static_cast<T*>(c)); });
  }
  Component* FindComponent(const TypeInfo& type) const;
  Component* FindInSubtree(const TypeInfo& type, bool includeInactive) const;

 private:
  friend class Scene;
  friend class Node;
  template <class F>
  void CollectInSubtree(const TypeInfo& type, bool includeInactive, F&& f) const {
    ForEachInSubtree(node_, [&](const Node& n) {
      const SceneObject& o = n.object();
      if (!includeInactive && !o.activeInHierarchy_ && o.inScene_) return false;
      for (const auto& c : o.components_)
        if (c->type().IsA(type)) f(c.get());
      return true;
    });
  }
  // Recomputes activeInHierarchy below this object and reports liveness changes.
  void RefreshActive();
  // This object's part of it; true when its activeInHierarchy changed, so the children's may have.
  bool RefreshActiveHere();

  Engine* engine_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool inScene_ = false;
  bool destroying_ = false;
  // Kept out of the hierarchy between two lives of a pooled copy (the whole subtree is marked).
  bool parked_ = false;
  // The template a pooled copy's root came from; destroying such a root parks it for the next copy.
  const Template* pooledFrom_ = nullptr;
  Node node_;
  std::vector<std::unique_ptr<Component>> components_;
  uint32_t sceneSlot_ = 0;  // place in the scene's object list
};

// Objects built outside the scene: a template's tree, or a load or copy in progress. Roots (objects
// without a parent) come in file order; every object appears after its parent.
struct ObjectTree {
  std::vector<std::unique_ptr<SceneObject>> objects;
  SceneObject* root() const { return objects.empty() ? nullptr : objects.front().get(); }
};

template <class T>
T* Component::GetComponent() const {
  return object_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInParent() const {
  return object_->GetComponentInParent<T>();
}
template <class T>
T* Component::GetComponentInChildren() const {
  return object_->GetComponentInChildren<T>();
}

}  // namespace pq
