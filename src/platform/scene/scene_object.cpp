#include "platform/scene/scene_object.h"

#include "platform/engine.h"
#include "platform/scene/subtree_walk.h"
#include "platform/physics.h"

namespace pq {

SceneObject::SceneObject(Engine& engine, std::string name)
    : engine_(&engine), name_(std::move(name)), node_(*this) {
  engine.registry().Register(*this);
}

SceneObject::~SceneObject() {
  // Components first: their Refs must read as unset no later than the object's.
  for (auto& c : components_) engine_->registry().Unregister(*c);
  components_.clear();
  engine_->registry().Unregister(*this);
}

void SceneObject::SetTag(std::string tag) {
  tag_ = std::move(tag);
  // Which camera is the main one goes by tag.
  if (inScene_) engine_->scene().ForgetMainCamera();
}

void SceneObject::SetLayer(int layer) {
  const int clamped = layer < 0 ? 0 : (layer > 31 ? 31 : layer);
  if (clamped == layer_) return;
  layer_ = clamped;
  // Queries filter by the layer of the object they hit, as it is now.
  if (inScene_) engine_->physics().NoteChange();
}

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  RefreshActive();
}

void SceneObject::RefreshActive() {
  ForEachInSubtree(node_, [](Node& n) { return n.object().RefreshActiveHere(); });
}

bool SceneObject::RefreshActiveHere() {
  const Node* p = node_.parent();
  const bool nowActive = activeSelf_ && (!p || p->object().activeInHierarchy_);
  const bool changed = nowActive != activeInHierarchy_;
  activeInHierarchy_ = nowActive;
  if (changed && inScene_) {
    Scene& scene = engine_->scene();
    for (auto& c : components_) {
      if (!nowActive) c->StopAllRoutines();
      scene.UpdateLiveness(*c);
    }
  }
  return changed;
}

Component& SceneObject::AddComponent(const TypeInfo& type) {
  if (!type.create) throw std::logic_error("cannot create a component of abstract type " + type.name);
  std::unique_ptr<Component> c = type.create();
  c->object_ = this;
  c->node_ = &node_;
  c->type_ = &type;
  engine_->registry().Register(*c);
  Component& added = *c;
  components_.push_back(std::move(c));
  if (inScene_) engine_->scene().CreateComponent(added);
  return added;
}

Component* SceneObject::FindComponent(const TypeInfo& type) const {
  // Most types asked for have no subtypes, and for them the first of that very type is the answer:
  // one comparison a component instead of a climb of each one's chain of bases.
  if (!type.hasSubtypes) {
    for (const auto& c : components_)
      if (c->type_ == &type) return c.get();
    return nullptr;
  }
  for (const auto& c : components_)
    if (c->type().IsA(type)) return c.get();
  return nullptr;
}

Component* SceneObject::FindInSubtree(const TypeInfo& type, bool includeInactive) const {
  for (SubtreeWalk<const Node> walk(node_); const Node* n = walk.current();) {
    const SceneObject& o = n->object();
    if (!includeInactive && o.inScene_ && !o.activeInHierarchy_) {
      walk.Next(false);
      continue;
    }
    if (Component* c = o.FindComponent(type)) return c;
    walk.Next();
  }
  return nullptr;
}

}  // namespace pq
