#pragma once
// Keeps its node (placed at the player's chest) visible from the camera. Every drawn object that
// stands on the line from the camera to the node wears the see-through material until the line is
// clear of it again; an object under a SeeThroughGroup (a building, a car, a person) turns
// see-through with its whole group, roof, windows and signs included, shapes or none. The object
// the node hangs on (the player) never does.
//
// It also keeps the count of frames in which, for all that, the player was hidden while alive: the
// line from the camera to the node still crossed an opaque drawn surface, or the camera was inside
// a solid shape.

#include <vector>

#include "platform/scene/component.h"
#include "platform/view/renderer.h"

namespace pq {

class Camera;

// Marks an object whose whole subtree turns see-through as one when any drawn part of it is in the
// way. A group inside another (a person in a building) is a group of its own.
class SeeThroughGroup : public Component {
 public:
  static constexpr std::string_view kTypeName = "SeeThroughGroup";
  using Base = Component;
};

class SeeThroughObstacles : public Component {
 public:
  static constexpr std::string_view kTypeName = "SeeThroughObstacles";
  using Base = Component;

  Ref<Camera> TheCam;
  MaterialRef SeeThroughMat;
  // Metres around the line that count as in the way, so what the camera's next few centimetres of
  // glide would bring into the line is see-through already.
  float Clearance = 0.5f;
  int HiddenFrames = 0;  // frames in which the player, alive, was hidden all the same

  // Late in the frame, when the camera and the player have both moved.
  void OnLateFrame() override;

  static void Reflect(TypeBuilder<SeeThroughObstacles>& t);

 private:
  struct Faded {
    Ref<Renderer> renderer;
    Ref<SceneObject> group;
    std::vector<MaterialRef> own;  // its materials, given back when its group leaves the line
  };
  const Node* Kept() const;
  bool IsFaded(const Renderer& r) const;
  SceneObject& GroupOf(Renderer& r) const;
  void FadeGroup(SceneObject& group);
  void MakeRoomForAnotherList();
  void RestoreGroupsOffTheLine();
  bool PlayerAlive() const;

  std::vector<Faded> faded_;
  // Lists given back by restored renderers, reused for the next fade: groups come onto the line
  // and leave it all the time as cars pass, and each fade would otherwise allocate a list.
  std::vector<std::vector<MaterialRef>> spareLists_;
  std::vector<SceneObject*> onLine_;
  std::vector<Ref<Renderer>> near_;  // this frame's drawn objects on or by the line
  std::vector<Renderer*> scratch_;
  std::vector<CollisionShape*> shapes_;
};

}  // namespace pq
