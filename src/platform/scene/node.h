#pragma once
// The position, rotation, scale and place in the hierarchy of a scene object.
// World values are derived from the parent chain and cached until something above changes.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace pq {

class SceneObject;

class Node {
 public:
  explicit Node(SceneObject& owner) : object_(&owner) {}
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  SceneObject& object() const { return *object_; }

  // --- local pose (relative to the parent) ---
  const Vec3& localPosition() const { return localPosition_; }
  const Quat& localRotation() const { return localRotation_; }
  const Vec3& localScale() const { return localScale_; }
  Vec3 localEulerAngles() const { return QuatToEuler(localRotation_); }
  void SetLocalPosition(const Vec3& p);
  void SetLocalRotation(const Quat& r);
  void SetLocalEulerAngles(const Vec3& degrees) { SetLocalRotation(EulerToQuat(degrees)); }
  void SetLocalScale(const Vec3& s);

  // --- world pose ---
  Vec3 position() const {
    Clean();
    return worldPosition_;
  }
  Quat rotation() const {
    Clean();
    return worldRotation_;
  }
  Vec3 eulerAngles() const { return QuatToEuler(rotation()); }
  // The product of the scales up the chain, ignoring the skew a rotated parent can cause.
  Vec3 lossyScale() const {
    Clean();
    return worldScale_;
  }
  void SetPosition(const Vec3& p);
  void SetRotation(const Quat& r);
  void SetEulerAngles(const Vec3& degrees) { SetRotation(EulerToQuat(degrees)); }
  void SetPositionAndRotation(const Vec3& p, const Quat& r);

  Vec3 forward() const { return rotation() * kForward; }
  Vec3 right() const { return rotation() * kRight; }
  Vec3 up() const { return rotation() * kUp; }
  // Turns the node so that its forward points along `direction` (world); zero leaves it as is.
  void SetForward(const Vec3& direction);
  // Turns the node's forward towards a world point, keeping its up as close to `worldUp` as it can.
  void LookAt(const Vec3& target, const Vec3& worldUp = kUp);
  // Rotates about the node's own axes by Euler angles in degrees (z, then x, then y).
  void Rotate(const Vec3& eulerDegrees);
  // Rotates about a world axis through the node's own position.
  void RotateAround(const Vec3& worldAxis, float degrees);
  void Translate(const Vec3& worldOffset) { SetPosition(position() + worldOffset); }

  Vec3 TransformPoint(const Vec3& local) const;
  Vec3 InverseTransformPoint(const Vec3& world) const;
  Vec3 TransformDirection(const Vec3& local) const { return rotation() * local; }
  Vec3 InverseTransformDirection(const Vec3& world) const { return glm::inverse(rotation()) * world; }
  const Mat4& LocalToWorld() const;

  // --- hierarchy ---
  Node* parent() const { return parent_; }
  const std::vector<Node*>& children() const { return children_; }
  size_t childCount() const { return children_.size(); }
  Node* child(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
  // Re-parents; with keepWorldPose the node stays where it is in the world. Parenting a node under
  // itself or its own descendant is refused (returns false). nullptr makes it a root.
  bool SetParent(Node* newParent, bool keepWorldPose = true);
  // The place among the siblings (the parent's children, or the scene's roots).
  int siblingIndex() const;
  void SetSiblingIndex(int index);
  bool IsChildOf(const Node& ancestor) const;
  // A descendant by child names separated by '/', e.g. "Body/Muzzle"; nullptr when there is none.
  Node* Find(std::string_view path) const;
  Node& root();

  // Changes whenever the world pose may have changed, including through an ancestor; never takes
  // a value it had before.
  uint64_t poseVersion() const { return worldDirty_ ? DirtyPoseVersion() : worldStamp_; }

  // The topmost ancestor (the node itself for a root) and a version of the chain below it: the
  // chain's own poses and its parenting up to, not including, the top. While both stay the same,
  // whatever moved this node's world pose moved the top alone, so the node is carried rigidly
  // about the top's position. Reads no world pose: a far object that moves all the time is not
  // brought up to date by asking.
  struct BelowTop {
    const Node* top = nullptr;
    uint64_t version = 0;
  };
  BelowTop ChainBelowTop() const {
    // A node's own stamp moves with every set of its local pose and with every re-parenting, so
    // the newest stamp below the top changes exactly when anything below the top does.
    uint64_t newest = 0;
    const Node* n = this;
    for (; n->parent_; n = n->parent_) newest = newest < n->poseStamp_ ? n->poseStamp_ : newest;
    return {n, newest};
  }

 private:
  friend class SceneObject;
  friend class Scene;
  void MarkWorldDirty();
  void MarkSubtreeDirty();
  // Inline so that the common read of a clean node costs a test, not a call.
  void Clean() const {
    if (worldDirty_) UpdateWorld();
  }
  void UpdateWorld() const;
  uint64_t DirtyPoseVersion() const;
  void CleanFromParent() const;  // the parent, if any, is clean
  std::vector<Node*>* Siblings() const;

  SceneObject* object_;
  Node* parent_ = nullptr;
  std::vector<Node*> children_;
  Vec3 localPosition_{0};
  Quat localRotation_{1, 0, 0, 0};
  Vec3 localScale_{1};
  mutable Vec3 worldPosition_{0};
  mutable Quat worldRotation_{1, 0, 0, 0};
  mutable Vec3 worldScale_{1};
  // A dirty node's descendants are all dirty too: only cleaning makes a node clean, and it cleans
  // the ancestors first.
  mutable bool worldDirty_ = false;
  mutable bool matrixStale_ = true;  // worldMatrix_ is made on demand, after the pose it was made from
  uint64_t poseStamp_ = 0;  // the engine-wide count of pose changes when this node's last came
  // The newest stamp along the chain when the node was last cleaned: exact while it stays clean,
  // since any change at or above it makes it dirty.
  mutable uint64_t worldStamp_ = 0;
  mutable Mat4 worldMatrix_{1};
};

}  // namespace pq
