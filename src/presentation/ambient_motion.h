#pragma once
// Small components that move or arrange the scenery and the menus: a spinning prop, a scrolling
// texture, the choice of sea, and a UI tab brought to the front.

#include "platform/engine.h"

namespace pq {

// Spins its node about its own axes: dir weights degrees per second per unit of Speed.
class Rotate : public Component {
 public:
  static constexpr std::string_view kTypeName = "Rotate";
  using Base = Component;

  Vec3 dir{0};
  float Speed = 5;

  // Frame time step, so it is frame-rate independent and stops while time stands still.
  void OnFrame() override { node().Rotate(dir * Speed * time().deltaTime); }

  static void Reflect(TypeBuilder<Rotate>& t);
};

// Scrolls the texture of its renderer's own material copy against DIr. The offset comes from the
// time since the scene loaded, not a running sum, so it restarts at 0 with every scene.
class TextureMove : public Component {
 public:
  static constexpr std::string_view kTypeName = "TextureMove";
  using Base = Component;

  float Speed = 5;
  Vec2 DIr{0};

  void OnFrame() override;

  static void Reflect(TypeBuilder<TextureMove>& t);

 private:
  // A scroller put on an object without a renderer has nothing to move; saying so every frame
  // would bury every other line of the log, so it is said once.
  bool toldNoRenderer_ = false;
};

// Shows the phone's sea on every device: the desktop version is never shown.
class Sea : public Component {
 public:
  static constexpr std::string_view kTypeName = "Sea";
  using Base = Component;

  Ref<SceneObject> MobileSea;
  Ref<SceneObject> PcSea;

  void OnStart() override;

  static void Reflect(TypeBuilder<Sea>& t);
};

// Bound in the scene to UI controls: the later sibling is drawn on top, so a tabCount equal to
// the last index brings the tab to the front.
class TabController : public Component {
 public:
  static constexpr std::string_view kTypeName = "TabController";
  using Base = Component;

  int tabCount = 0;

  void SetTabFront(Ref<SceneObject> tabObject) { tabObject->node().SetSiblingIndex(tabCount); }

  static void Reflect(TypeBuilder<TabController>& t);
};

}  // namespace pq
