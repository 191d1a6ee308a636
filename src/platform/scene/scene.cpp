#include "platform/scene/scene.h"

#include <algorithm>
#include <cassert>

#include "platform/engine.h"
#include "platform/scene/resources.h"
#include "platform/scene/subtree_walk.h"
#include "platform/view/animator.h"
#include "platform/view/camera.h"

namespace pq {

// --- ComponentList -------------------------------------------------------------------------------

void ComponentList::Add(Component& c) {
  c.listSlots_[slot_] = uint32_t(items_.size());
  items_.push_back(&c);
}

void ComponentList::Remove(Component& c) {
  const uint32_t i = c.listSlots_[slot_];
  assert(i < items_.size() && items_[i] == &c);
  if (walking_) {
    items_[i] = nullptr;
    holes_ = true;
    return;
  }
  Component* last = items_.back();
  items_[i] = last;
  last->listSlots_[slot_] = i;
  items_.pop_back();
}

void ComponentList::Compact() {
  size_t out = 0;
  for (Component* c : items_) {
    if (!c) continue;
    c->listSlots_[slot_] = uint32_t(out);
    items_[out++] = c;
  }
  items_.resize(out);
  holes_ = false;
}

// --- Scene ---------------------------------------------------------------------------------------

Scene::Scene(Engine& engine) : engine_(engine) {}

Scene::~Scene() { Clear(); }

ComponentList& Scene::ListOfType(const TypeInfo& type) {
  auto& list = typeLists_[&type];
  if (!list) {
    const int slot = 4 + type.depth;
    if (slot >= Component::kListSlots) throw std::logic_error("component type chain too deep: " + type.name);
    list = std::make_unique<ComponentList>(slot);
  }
  return *list;
}

void Scene::NoteCameraChange(const Component& c) {
  if (c.type().IsA(TypeOf<Camera>())) ForgetMainCamera();
}

void Scene::AddToLists(Component& c) {
  NoteCameraChange(c);
  if (c.type().hasFrameHook) frameList_.Add(c);
  if (c.type().hasIkHook) ikList_.Add(c);
  if (c.type().hasSceneEndHook) sceneEndList_.Add(c);
  if (c.type().hasLateFrameHook) lateFrameList_.Add(c);
  for (const TypeInfo* t = &c.type(); t; t = t->base) ListOfType(*t).Add(c);
}

void Scene::RemoveFromLists(Component& c) {
  // Removal reorders the list, so even a dead camera's can change which live one comes first.
  NoteCameraChange(c);
  if (c.type().hasFrameHook) frameList_.Remove(c);
  if (c.type().hasIkHook) ikList_.Remove(c);
  if (c.type().hasSceneEndHook) sceneEndList_.Remove(c);
  if (c.type().hasLateFrameHook) lateFrameList_.Remove(c);
  for (const TypeInfo* t = &c.type(); t; t = t->base) ListOfType(*t).Remove(c);
}

SceneObject& Scene::CreateObject(std::string name, Node* parent) {
  ObjectTree tree;
  tree.objects.push_back(std::make_unique<SceneObject>(engine_, std::move(name)));
  return *Attach(std::move(tree), parent);
}

void Scene::CreateComponent(Component& c) {
  c.creationSerial_ = nextSerial_++;
  AddToLists(c);
  c.created_ = true;
  engine_.Guarded(c, "OnCreate", [&c] { c.OnCreate(); });
  UpdateLiveness(c);
}

void Scene::UpdateLiveness(Component& c) {
  NoteCameraChange(c);
  const bool live = c.IsLive();
  if (live == c.live_) return;
  c.live_ = live;
  if (live) {
    engine_.Guarded(c, "OnEnable", [&c] { c.OnEnable(); });
    if (!c.started_) QueueStart(c);
  } else {
    engine_.Guarded(c, "OnDisable", [&c] { c.OnDisable(); });
  }
}

void Scene::QueueStart(Component& c) {
  if (c.pendingStart_) return;
  c.pendingStart_ = true;
  pendingStart_.push_back(Ref<Component>(&c));
}

SceneObject* Scene::Attach(ObjectTree tree, Node* parent, const Vec3* position, const Quat* rotation) {
  if (tree.objects.empty()) return nullptr;
  std::vector<SceneObject*> order;
  order.reserve(tree.objects.size());
  for (auto& owned : tree.objects) {
    SceneObject& o = *owned;
    o.inScene_ = true;
    o.sceneSlot_ = uint32_t(objects_.size());
    objects_.push_back(std::move(owned));
    order.push_back(&o);
  }
  SceneObject* first = order.front();
  for (SceneObject* o : order) {
    if (o->node_.parent_) continue;
    if (parent) {
      o->node_.parent_ = parent;
      parent->children_.push_back(&o->node_);
    } else {
      roots_.push_back(&o->node_);
    }
    o->node_.MarkWorldDirty();
  }
  if (position) first->node_.SetPosition(*position);
  if (rotation) first->node_.SetRotation(*rotation);
  for (SceneObject* o : order) {
    const Node* p = o->node_.parent_;
    o->activeInHierarchy_ = o->activeSelf_ && (!p || p->object().activeInHierarchy_);
  }
  // Every component exists with its fields before any OnCreate runs; liveness comes after all.
  for (SceneObject* o : order) {
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component& c = *o->components_[i];
      if (c.created_) continue;  // added by an OnCreate above, already through
      c.creationSerial_ = nextSerial_++;
      AddToLists(c);
      c.created_ = true;
    }
  }
  for (SceneObject* o : order)
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component& c = *o->components_[i];
      if (!c.destroying_) engine_.Guarded(c, "OnCreate", [&c] { c.OnCreate(); });
    }
  for (SceneObject* o : order)
    for (size_t i = 0; i < o->components_.size(); ++i) UpdateLiveness(*o->components_[i]);
  return first;
}

ObjectTree Scene::CopyTree(const SceneObject& source) const {
  ObjectTree tree;
  CopyContext map;
  std::vector<std::pair<const Component*, Component*>> pairs;
  // In walk order, so every copy's parent is copied before it; the copies along the current path
  // stand by depth.
  std::vector<SceneObject*> copyAtDepth;
  for (SubtreeWalk<const Node> walk(source.node_); const Node* at = walk.current(); walk.Next()) {
    const SceneObject& src = at->object();
    SceneObject* parentCopy = walk.depth() > 0 ? copyAtDepth[walk.depth() - 1] : nullptr;
    auto owned = std::make_unique<SceneObject>(engine_, src.name());
    SceneObject& copy = *owned;
    tree.objects.push_back(std::move(owned));
    copy.tag_ = src.tag_;
    copy.layer_ = src.layer_;
    copy.activeSelf_ = src.activeSelf_;
    if (parentCopy) copy.node_.SetParent(&parentCopy->node_, false);
    copy.node_.SetLocalPosition(src.node_.localPosition());
    copy.node_.SetLocalRotation(src.node_.localRotation());
    copy.node_.SetLocalScale(src.node_.localScale());
    map.Map(src.handle(), copy.handle());
    for (const auto& c : src.components_) {
      if (c->destroying_) continue;
      Component& cc = copy.AddComponent(c->type());
      map.Map(c->handle(), cc.handle());
      pairs.emplace_back(c.get(), &cc);
    }
    copyAtDepth.resize(walk.depth() + 1);
    copyAtDepth.back() = &copy;
  }
  for (const auto& pair : pairs) {
    // Plain names, not a structured binding: clang 14 cannot capture those in the lambda below.
    const Component* src = pair.first;
    Component* dst = pair.second;
    dst->enabled_ = src->enabled_;
    src->type().ForEachField([&](const FieldInfo& f) { f.Copy(*dst, *src, map); });
  }
  return tree;
}

SceneObject& Scene::Instantiate(const SceneObject& source, const Vec3& position, const Quat& rotation, Node* parent) {
  return *Attach(CopyTree(source), parent, &position, &rotation);
}

SceneObject& Scene::Instantiate(const SceneObject& source, Node* parent) {
  return *Attach(CopyTree(source), parent);
}

SceneObject& Scene::Instantiate(const Template& source, const Vec3& position, const Quat& rotation, Node* parent) {
  return Instantiate(source.root(), position, rotation, parent);
}

SceneObject& Scene::Instantiate(const Template& source, Node* parent) { return Instantiate(source.root(), parent); }

namespace {
const Template& Target(const TemplateRef& ref) {
  if (!ref) throw MissingReference("template \"" + ref.path + "\" is not loaded");
  return *ref.target;
}
}  // namespace

SceneObject& Scene::Instantiate(const TemplateRef& source, const Vec3& position, const Quat& rotation, Node* parent) {
  return Instantiate(Target(source), position, rotation, parent);
}

SceneObject& Scene::Instantiate(const TemplateRef& source, Node* parent) { return Instantiate(Target(source), parent); }

SceneObject& Scene::InstantiatePooled(const TemplateRef& source, const Vec3& position, const Quat& rotation) {
  const Template& from = Target(source);
  if (SceneObject* copy = TakeParked(from)) {
    Revive(*copy, from.root(), nullptr, position, rotation);
    return *copy;
  }
  SceneObject& copy = Instantiate(from, position, rotation);
  copy.pooledFrom_ = &from;
  return copy;
}

SceneObject& Scene::InstantiatePooled(const TemplateRef& source, Node& parent) {
  const Template& from = Target(source);
  const Node& pose = from.root().node_;
  if (SceneObject* copy = TakeParked(from)) {
    Revive(*copy, from.root(), &parent, pose.localPosition(), pose.localRotation());
    return *copy;
  }
  SceneObject& copy = Instantiate(from, &parent);
  copy.pooledFrom_ = &from;
  return copy;
}

void Scene::FillPool(const TemplateRef& source, size_t count) {
  const Template& from = Target(source);
  std::vector<Ref<SceneObject>>& parked = parked_[&from];
  // Room for every copy parked here later as well, so that parking one never grows the list.
  parked.reserve(parked.size() + 2 * count);
  const Node& pose = from.root().node();
  // All made before any is parked: what each copy's parts took from the engine's kept blocks and
  // spare proxies goes back there as its own, rather than one copy's worth handed on and on.
  std::vector<SceneObject*> made;
  made.reserve(count > parked.size() ? count - parked.size() : 0);
  while (parked.size() + made.size() < count) {
    SceneObject& copy = Instantiate(from, pose.localPosition(), pose.localRotation());
    copy.pooledFrom_ = &from;
    made.push_back(&copy);
  }
  for (SceneObject* copy : made) Park(*copy);
}

// --- pooled copies between lives -----------------------------------------------------------------

namespace {

// Both trees in walk order side by side; they stay in step while every pair has as many children.
template <class A, class B, class Visit>
void WalkSideBySide(A& a, B& b, Visit&& visit) {
  SubtreeWalk<A> left(a);
  SubtreeWalk<B> right(b);
  while (left.current() && right.current()) {
    if (!visit(left.current()->object(), right.current()->object())) return;
    left.Next();
    right.Next();
  }
}

}  // namespace

bool Scene::SameParts(const SceneObject& copy, const SceneObject& source) {
  bool same = true;
  WalkSideBySide(copy.node_, source.node_, [&same](const SceneObject& mineObject, const SceneObject& theirObject) {
    const auto& mine = mineObject.components_;
    const auto& theirs = theirObject.components_;
    same = mine.size() == theirs.size() && mineObject.node_.childCount() == theirObject.node_.childCount();
    for (size_t i = 0; same && i < mine.size(); ++i)
      same = &mine[i]->type() == &theirs[i]->type() && !mine[i]->destroying_;
    return same;
  });
  return same;
}

void Scene::DestroyOrPark(SceneObject& object) {
  // Only a whole pooled copy, still a root, goes back; a pooled part reparented elsewhere is freed
  // like anything else.
  const bool poolable = object.pooledFrom_ && !object.node_.parent_ && !object.parked_ && !object.destroying_;
  if (poolable)
    Park(object);
  else
    DestroyNow(object);
}

void Scene::Park(SceneObject& object) {
  // Switched off as any deactivation does it: hooks told, routines stopped, shapes out of the world.
  object.SetActive(false);
  // Pooled copies put inside this one (a person's skin, its gun) go back to pools of their own,
  // deepest first, so that this one is again made of its template's parts.
  std::vector<SceneObject*>& nested = nestedKept_;
  nested.clear();
  ForEachInSubtree(object.node_, [&](Node& n) {
    if (&n != &object.node_ && n.object().pooledFrom_) nested.push_back(&n.object());
    return true;
  });
  for (auto it = nested.rbegin(); it != nested.rend(); ++it) {
    Node& part = (*it)->node_;
    std::erase(part.parent_->children_, &part);
    part.parent_ = nullptr;
    part.MarkWorldDirty();
    ParkAlone(**it);
  }
  ParkAlone(object);
}

void Scene::ParkAlone(SceneObject& object) {
  object.SetActive(false);
  std::erase(roots_, &object.node_);
  MarkParked(object, true);
  // As a freed object's would, every Ref to the last life reads as unset from here on: delayed
  // destructions, contact pairs and the game's own references cannot reach the next life.
  RenewHandles(object);
  parked_[object.pooledFrom_].push_back(Ref<SceneObject>(&object));
}

SceneObject* Scene::TakeParked(const Template& source) {
  const auto it = parked_.find(&source);
  if (it == parked_.end()) return nullptr;
  std::vector<Ref<SceneObject>>& copies = it->second;
  while (!copies.empty()) {
    SceneObject* copy = copies.back().get();
    copies.pop_back();
    if (!copy) continue;
    if (SameParts(*copy, source.root())) return copy;
    DestroyNow(*copy);
  }
  return nullptr;
}

void Scene::Revive(SceneObject& copy, const SceneObject& source, Node* parent, const Vec3& position,
                   const Quat& rotation) {
  reviveMap_.Clear();
  WalkSideBySide(source.node_, copy.node_, [this](const SceneObject& from, const SceneObject& to) {
    reviveMap_.Map(from.handle(), to.handle());
    for (size_t i = 0; i < from.components_.size(); ++i)
      reviveMap_.Map(from.components_[i]->handle(), to.components_[i]->handle());
    return true;
  });
  // The whole copy is inactive, so flags set here change no liveness until the root is switched on.
  WalkSideBySide(source.node_, copy.node_, [this, &copy](const SceneObject& from, SceneObject& to) {
    to.name_ = from.name_;
    to.tag_ = from.tag_;
    to.layer_ = from.layer_;
    if (&to != &copy) {
      to.activeSelf_ = from.activeSelf_;
      to.node_.SetLocalPosition(from.node_.localPosition());
      to.node_.SetLocalRotation(from.node_.localRotation());
    }
    to.node_.SetLocalScale(from.node_.localScale());
    for (size_t i = 0; i < from.components_.size(); ++i) {
      const Component& src = *from.components_[i];
      Component& dst = *to.components_[i];
      dst.enabled_ = src.enabled_;
      src.type().ForEachField([&](const FieldInfo& f) { f.Copy(dst, src, reviveMap_); });
    }
    return true;
  });
  ForEachInSubtree(copy.node_, [this](Node& n) {
    SceneObject& o = n.object();
    for (size_t i = 0; i < o.components_.size(); ++i) {
      Component& c = *o.components_[i];
      // Made now as far as the start order goes: a component that starts again starts among the
      // copies made in this frame where a new copy would.
      c.creationSerial_ = nextSerial_++;
      engine_.Guarded(c, "OnReuse", [&c] { c.OnReuse(); });
    }
    return true;
  });
  MarkParked(copy, false);
  if (parent) {
    copy.node_.parent_ = parent;
    parent->children_.push_back(&copy.node_);
    copy.node_.SetLocalPosition(position);
    copy.node_.SetLocalRotation(rotation);
  } else {
    roots_.push_back(&copy.node_);
    copy.node_.SetPosition(position);
    copy.node_.SetRotation(rotation);
  }
  copy.SetActive(source.activeSelf_);
}

void Scene::MarkParked(SceneObject& top, bool parked) {
  ForEachInSubtree(top.node_, [this, parked](Node& n) {
    SceneObject& object = n.object();
    if (object.parked_ != parked) {
      object.parked_ = parked;
      if (parked)
        ++parkedCount_;
      else
        --parkedCount_;
    }
    return true;
  });
}

void Scene::RenewHandles(SceneObject& top) {
  ObjectRegistry& registry = engine_.registry();
  ForEachInSubtree(top.node_, [&registry](Node& n) {
    SceneObject& object = n.object();
    for (auto& c : object.components_) {
    registry.Unregister(*c);
    registry.Register(*c);
    // A start queued under the old handle is dropped with it; a revived copy queues its own.
    c->pendingStart_ = false;
  }
    registry.Unregister(object);
    registry.Register(object);
    return true;
  });
}

// --- finding -------------------------------------------------------------------------------------

SceneObject* Scene::FindWithTag(std::string_view tag) const {
  for (const Node* r : roots_) {
    for (SubtreeWalk<const Node> walk(*r); const Node* n = walk.current();) {
      SceneObject& o = n->object();
      if (o.activeInHierarchy_ && o.tag_ == tag && !o.destroying_) return &o;
      walk.Next(o.activeInHierarchy_);
    }
  }
  return nullptr;
}

// --- the frame -----------------------------------------------------------------------------------

void Scene::RunStartPoint() {
  if (pendingStart_.empty()) return;
  std::swap(startBatch_, pendingStart_);
  // Components queued in one batch start in creation order even when they came back to life in
  // another order.
  std::sort(startBatch_.begin(), startBatch_.end(), [](const Ref<Component>& a, const Ref<Component>& b) {
    const Component* ca = a.get();
    const Component* cb = b.get();
    return (ca ? ca->creationSerial_ : 0) < (cb ? cb->creationSerial_ : 0);
  });
  for (const Ref<Component>& ref : startBatch_) {
    Component* c = ref.get();
    if (!c) continue;
    c->pendingStart_ = false;
    if (c->started_ || !c->IsLive()) continue;  // not live: queued again when it comes to life
    c->started_ = true;
    engine_.Guarded(*c, "OnStart", [c] { c->OnStart(); });
  }
  startBatch_.clear();
}

void Scene::RunFrameHooks() {
  frameList_.ForEach([this](Component& c) {
    if (c.live_ && c.started_) engine_.Guarded(c, "OnFrame", [&c] { c.OnFrame(); });
  });
}

void Scene::RunIkHooks() {
  ikList_.ForEach([this](Component& c) {
    if (!c.live_ || !c.started_) return;
    // The pass belongs to animators: only components beside a live one take part.
    const Animator* animator = c.object().GetComponent<Animator>();
    if (!animator || !animator->IsLive()) return;
    engine_.Guarded(c, "OnIkPass", [&c] { c.OnIkPass(); });
  });
}

void Scene::RunLateFrameHooks() {
  lateFrameList_.ForEach([this](Component& c) {
    if (c.live_ && c.started_) engine_.Guarded(c, "OnLateFrame", [&c] { c.OnLateFrame(); });
  });
}

void Scene::RunSceneEndHooks() {
  sceneEndList_.ForEach([this](Component& c) {
    if (!c.destroying_ && !c.object().parked_) engine_.Guarded(c, "OnSceneEnd", [&c] { c.OnSceneEnd(); });
  });
}

void Scene::RunEndOfFrame(double gameTime) {
  auto laterDue = [](const DelayedDestroy& a, const DelayedDestroy& b) { return a.due > b.due; };
  while (!delayed_.empty() && delayed_.front().due <= gameTime) {
    std::pop_heap(delayed_.begin(), delayed_.end(), laterDue);
    destroyQueue_.push_back(delayed_.back().object);
    delayed_.pop_back();
  }
  // OnDestroy may queue more; keep going until nothing is left.
  while (!removeQueue_.empty() || !destroyQueue_.empty()) {
    while (!removeQueue_.empty()) {
      Ref<Component> ref = removeQueue_.back();
      removeQueue_.pop_back();
      if (Component* c = ref.get()) DestroyNow(*c);
    }
    std::swap(destroyBatch_, destroyQueue_);
    for (const Ref<SceneObject>& ref : destroyBatch_)
      if (SceneObject* o = ref.get()) DestroyOrPark(*o);
    destroyBatch_.clear();
  }
}

// --- destruction ---------------------------------------------------------------------------------

void Scene::Destroy(SceneObject& object) {
  if (!object.inScene_) return;
  destroyQueue_.push_back(Ref<SceneObject>(&object));
}

void Scene::Destroy(SceneObject& object, float seconds) {
  if (!object.inScene_) return;
  if (seconds <= 0) {
    Destroy(object);
    return;
  }
  delayed_.push_back({engine_.time().gameTime + seconds, Ref<SceneObject>(&object)});
  std::push_heap(delayed_.begin(), delayed_.end(),
                 [](const DelayedDestroy& a, const DelayedDestroy& b) { return a.due > b.due; });
}

void Scene::Destroy(Component& component) {
  if (!component.object().inScene_) return;
  removeQueue_.push_back(Ref<Component>(&component));
}

void Scene::DestroyNow(Component& c) {
  if (c.destroying_ || !c.object().inScene_) return;
  c.destroying_ = true;
  UpdateLiveness(c);
  c.StopAllRoutines();
  engine_.Guarded(c, "OnDestroy", [&c] { c.OnDestroy(); });
  FreeComponent(c);
  SceneObject& owner = c.object();
  engine_.registry().Unregister(c);
  auto it = std::find_if(owner.components_.begin(), owner.components_.end(),
                         [&c](const auto& p) { return p.get() == &c; });
  owner.components_.erase(it);
}

void Scene::FreeComponent(Component& c) {
  if (!c.created_) return;
  RemoveFromLists(c);
  c.created_ = false;
}

void Scene::DestroyNow(SceneObject& object) {
  if (object.destroying_ || !object.inScene_) return;
  std::vector<SceneObject*> subtree = std::move(subtreeKept_);
  subtree.clear();
  ForEachInSubtree(object.node_, [&subtree](Node& n) {
    subtree.push_back(&n.object());
    return true;
  });
  for (SceneObject* o : subtree) o->destroying_ = true;
  for (SceneObject* o : subtree) {
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component& c = *o->components_[i];
      if (c.destroying_) continue;
      c.destroying_ = true;
      UpdateLiveness(c);
      c.StopAllRoutines();
      engine_.Guarded(c, "OnDestroy", [&c] { c.OnDestroy(); });
    }
  }
  // Unhook the root from its parent; the rest goes with it.
  if (auto* siblings = object.node_.Siblings()) std::erase(*siblings, &object.node_);
  object.node_.parent_ = nullptr;
  for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) ReleaseObject(**it);
  subtreeKept_ = std::move(subtree);
}

void Scene::ReleaseObject(SceneObject& object) {
  for (auto& c : object.components_) FreeComponent(*c);
  if (object.parked_) --parkedCount_;
  const uint32_t slot = object.sceneSlot_;
  std::unique_ptr<SceneObject> owned = std::move(objects_[slot]);
  if (slot + 1 != objects_.size()) {
    objects_[slot] = std::move(objects_.back());
    objects_[slot]->sceneSlot_ = slot;
  }
  objects_.pop_back();
  owned->inScene_ = false;
  owned.reset();
}

void Scene::Clear() {
  while (!roots_.empty()) DestroyNow(roots_.back()->object());
  // Taken out first: an OnDestroy may make pooled copies of its own.
  const auto parked = std::move(parked_);
  parked_.clear();
  for (const auto& [source, copies] : parked)
    for (const Ref<SceneObject>& ref : copies)
      if (SceneObject* copy = ref.get()) DestroyNow(*copy);
  pendingStart_.clear();
  destroyQueue_.clear();
  removeQueue_.clear();
  delayed_.clear();
}

}  // namespace pq
