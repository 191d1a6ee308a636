#include "platform/scene/node.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/scene/scene.h"

namespace pq {

namespace detail {
Node* NodeOfObject(EngineObject* object) { return &static_cast<SceneObject*>(object)->node(); }
Handle HandleOfNode(const Node* node) { return node->object().handle(); }
}  // namespace detail

namespace {
// One count for every node of every scene: a stamp taken from it is newer than any taken before,
// so the newest stamp along a chain of ancestors moves on whenever any of them changes.
std::atomic<uint64_t> poseChanges{0};
}  // namespace

void Node::MarkWorldDirty() {
  poseStamp_ = poseChanges.fetch_add(1, std::memory_order_relaxed) + 1;
  MarkSubtreeDirty();
}

void Node::MarkSubtreeDirty() {
  // A dirty node's subtree is dirty already (see worldDirty_).
  if (worldDirty_) return;
  worldDirty_ = true;
  // A child already dirty has its whole subtree dirty: the walk goes down through clean ones only.
  // A skin's bones, each set in turn by its animator, thus cost one walk of the skeleton rather
  // than one per bone. The order of the marking does not matter, so a plain stack does; a chain
  // however deep keeps one entry on it.
  constexpr size_t kNear = 64;
  std::array<Node*, kNear> near;
  std::vector<Node*> far;
  size_t count = 0;
  const auto pushCleanChildren = [&](const Node& n) {
    for (Node* c : n.children_) {
      if (c->worldDirty_) continue;
      c->worldDirty_ = true;
      if (count < kNear) near[count] = c;
      else far.push_back(c);
      ++count;
    }
  };
  pushCleanChildren(*this);
  while (count > 0) {
    --count;
    Node* n = count < kNear ? near[count] : far[count - kNear];
    if (count >= kNear) far.pop_back();
    pushCleanChildren(*n);
  }
}

uint64_t Node::DirtyPoseVersion() const {
  // Up through the dirty run only: the first clean node holds its chain's newest stamp.
  uint64_t newest = 0;
  const Node* n = this;
  for (; n && n->worldDirty_; n = n->parent_) newest = std::max(newest, n->poseStamp_);
  return n ? std::max(newest, n->worldStamp_) : newest;
}

void Node::UpdateWorld() const {
  if (!worldDirty_) return;
  // Most often only this node is out of date: a moved object read back, its parent untouched.
  if (!parent_ || !parent_->worldDirty_) {
    CleanFromParent();
    return;
  }
  // The dirty nodes from here up are one unbroken run of ancestors (a clean node has clean
  // ancestors), cleaned from the top down without a call per level.
  constexpr size_t kNear = 32;
  std::array<const Node*, kNear> near;
  std::vector<const Node*> far;
  size_t count = 0;
  for (const Node* n = this; n && n->worldDirty_; n = n->parent_, ++count) {
    if (count < kNear) near[count] = n;
    else far.push_back(n);
  }
  while (count-- > 0) (count < kNear ? near[count] : far[count - kNear])->CleanFromParent();
}

void Node::CleanFromParent() const {
  if (parent_) {
    worldRotation_ = glm::normalize(parent_->worldRotation_ * localRotation_);
    worldScale_ = parent_->worldScale_ * localScale_;
    worldPosition_ = parent_->worldPosition_ + parent_->worldRotation_ * (parent_->worldScale_ * localPosition_);
    worldStamp_ = std::max(poseStamp_, parent_->worldStamp_);
  } else {
    worldRotation_ = localRotation_;
    worldScale_ = localScale_;
    worldPosition_ = localPosition_;
    worldStamp_ = poseStamp_;
  }
  worldDirty_ = false;
  matrixStale_ = true;
}

// Every set is a change, also to the value the pose has: the physics world re-reads a pose whose
// version moved, and skipping those re-reads changes how Bullet's broadphase evolves (a crowd run
// comes out different) for next to no saving. A set on a node not read since its last set costs
// only a fresh stamp: its subtree is dirty already and the walk stops at once.
void Node::SetLocalPosition(const Vec3& p) {
  localPosition_ = p;
  MarkWorldDirty();
}
void Node::SetLocalRotation(const Quat& r) {
  localRotation_ = glm::normalize(r);
  MarkWorldDirty();
}
void Node::SetLocalScale(const Vec3& s) {
  localScale_ = s;
  MarkWorldDirty();
}

void Node::SetPosition(const Vec3& p) {
  if (!parent_) {
    SetLocalPosition(p);
    return;
  }
  SetLocalPosition(parent_->InverseTransformPoint(p));
}

void Node::SetRotation(const Quat& r) {
  SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * r : r);
}

void Node::SetPositionAndRotation(const Vec3& p, const Quat& r) {
  // The very values the two sets one after the other would give, with one marking of the subtree.
  if (parent_) {
    localPosition_ = parent_->InverseTransformPoint(p);
    localRotation_ = glm::normalize(glm::inverse(parent_->rotation()) * r);
  } else {
    localPosition_ = p;
    localRotation_ = glm::normalize(r);
  }
  MarkWorldDirty();
}

void Node::SetForward(const Vec3& direction) {
  if (glm::dot(direction, direction) < 1e-12f) return;
  SetRotation(LookRotation(direction, kUp));
}

void Node::LookAt(const Vec3& target, const Vec3& worldUp) {
  const Vec3 d = target - position();
  if (glm::dot(d, d) < 1e-12f) return;
  SetRotation(LookRotation(d, worldUp));
}

void Node::Rotate(const Vec3& eulerDegrees) { SetLocalRotation(localRotation_ * EulerToQuat(eulerDegrees)); }

void Node::RotateAround(const Vec3& worldAxis, float degrees) {
  if (glm::dot(worldAxis, worldAxis) < 1e-12f) return;
  SetRotation(AngleAxis(glm::radians(degrees), glm::normalize(worldAxis)) * rotation());
}

Vec3 Node::TransformPoint(const Vec3& local) const {
  Clean();
  return worldPosition_ + worldRotation_ * (worldScale_ * local);
}

Vec3 Node::InverseTransformPoint(const Vec3& world) const {
  Clean();
  const Vec3 unrotated = glm::inverse(worldRotation_) * (world - worldPosition_);
  auto safeDiv = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
  return {safeDiv(unrotated.x, worldScale_.x), safeDiv(unrotated.y, worldScale_.y), safeDiv(unrotated.z, worldScale_.z)};
}

const Mat4& Node::LocalToWorld() const {
  Clean();
  if (!matrixStale_) return worldMatrix_;
  Mat4& m = worldMatrix_;
  m = glm::mat4_cast(worldRotation_);
  m[0] *= worldScale_.x;
  m[1] *= worldScale_.y;
  m[2] *= worldScale_.z;
  m[3] = Vec4(worldPosition_, 1);
  matrixStale_ = false;
  return m;
}

bool Node::IsChildOf(const Node& ancestor) const {
  for (const Node* n = this; n; n = n->parent_)
    if (n == &ancestor) return true;
  return false;
}

std::vector<Node*>* Node::Siblings() const {
  if (parent_) return &parent_->children_;
  if (object_->inScene()) return &object_->engine().scene().roots_;
  return nullptr;
}

bool Node::SetParent(Node* newParent, bool keepWorldPose) {
  if (newParent == parent_) return true;
  // A node without children can only be made its own parent; the climb up from the new parent is
  // left to the rest, so building a long chain leaf by leaf stays linear.
  if (newParent == this || (newParent && !children_.empty() && newParent->IsChildOf(*this))) return false;
  const Vec3 worldPos = position();
  const Quat worldRot = rotation();
  const Vec3 worldScale = lossyScale();

  if (auto* list = Siblings()) std::erase(*list, this);
  parent_ = newParent;
  if (auto* list = Siblings()) list->push_back(this);

  if (keepWorldPose) {
    if (parent_) {
      localRotation_ = glm::normalize(glm::inverse(parent_->rotation()) * worldRot);
      const Vec3 ps = parent_->lossyScale();
      auto safeDiv = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
      localScale_ = {safeDiv(worldScale.x, ps.x), safeDiv(worldScale.y, ps.y), safeDiv(worldScale.z, ps.z)};
      localPosition_ = parent_->InverseTransformPoint(worldPos);
    } else {
      localRotation_ = worldRot;
      localScale_ = worldScale;
      localPosition_ = worldPos;
    }
  }
  MarkWorldDirty();
  // What a hit shape belongs to (the body above it) is read through the hierarchy.
  if (object_->inScene()) object_->engine().physics().NoteChange();
  object_->RefreshActive();
  return true;
}

int Node::siblingIndex() const {
  const auto* list = Siblings();
  if (!list) return 0;
  auto it = std::find(list->begin(), list->end(), this);
  return it == list->end() ? 0 : int(it - list->begin());
}

void Node::SetSiblingIndex(int index) {
  auto* list = Siblings();
  if (!list) return;
  std::erase(*list, this);
  index = std::clamp(index, 0, int(list->size()));
  list->insert(list->begin() + index, this);
}

Node* Node::Find(std::string_view path) const {
  const Node* current = this;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    const Node* next = nullptr;
    for (const Node* c : current->children_) {
      if (c->object().name() == name) {
        next = c;
        break;
      }
    }
    if (!next) return nullptr;
    current = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Node*>(current);
}

Node& Node::root() {
  Node* n = this;
  while (n->parent_) n = n->parent_;
  return *n;
}

}  // namespace pq
