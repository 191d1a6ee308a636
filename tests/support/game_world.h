#pragma once
// The block scene (or another) in a test engine: the real templates, the hub, the player and the HUD.

#include <filesystem>

#include "core/character.h"
#include "core/game_manager.h"
#include "core/health.h"
#include "core/ui_manager.h"
#include "platform/physics.h"
#include "platform/view/camera.h"
#include "population/path_man.h"
#include "presentation/the_cam.h"
#include "support/test_world.h"

namespace pq::test {

class GameWorld : public TestWorld {
 public:
  static constexpr const char* kBlockScene = PQ_ASSETS_DIR "/scenes/block.json";
  static constexpr const char* kCityScene = PQ_ASSETS_DIR "/scenes/city.json";

  // `before` runs after the scene is loaded and before anything has started.
  template <class Before>
  GameWorld(const std::filesystem::path& sceneFile, Before&& before) {
    engine().LoadScene(sceneFile);
    before(*this);
    Step();
  }
  template <class Before>
  explicit GameWorld(Before&& before) : GameWorld(kBlockScene, std::forward<Before>(before)) {}
  GameWorld() : GameWorld([](GameWorld&) {}) {}

  // A `before` for tests of something else than the roaming population: the block without its
  // pedestrians, cops and traffic, so nobody walks, drives or shoots into the test.
  static void Unpopulated(GameWorld& g) {
    PathMan& paths = *g.hub().pathMan;
    paths.MaxNpc = paths.MaxCops = paths.MaxVehs = paths.MaxCopVehs = 0;
  }

  // For tests of placements that are not about what the camera sees: the main camera stops
  // following the player and looks out from far below the world, where it sees nothing.
  void LookAway() {
    Camera& camera = Required(Camera::Main(scene()));
    std::vector<TheCam*> followers;
    scene().ForEach<TheCam>([&](TheCam& c) { followers.push_back(&c); });
    for (TheCam* c : followers) c->SetEnabled(false);
    camera.node().SetPosition({0, -5000, 0});
    camera.node().LookAt({0, -5000, 100});
  }

  // For tests that give the population manager paths of their own: the player at the origin (every
  // distance is measured from there), the manager's path lists empty, the camera looking away.
  void PlayerAtTheOriginWithNoPaths() {
    player().node().SetPosition({0, 0.05f, 0});
    hub().pathMan->NpcPaths.clear();
    hub().pathMan->VehPaths.clear();
    LookAway();
  }

  GameManager& hub() { return Required(GameManager::Find(scene())); }
  Character& player() { return *hub().TheP; }
  Health& playerHealth() { return Required(player().GetComponent<Health>()); }
  SceneObject& Find(std::string_view name) {
    for (Node* root : scene().roots())
      if (SceneObject* found = FindIn(*root, name)) return *found;
    throw std::runtime_error("no object named " + std::string(name));
  }

 private:
  static SceneObject* FindIn(Node& n, std::string_view name) {
    if (n.object().name() == name) return &n.object();
    for (Node* c : n.children())
      if (SceneObject* found = FindIn(*c, name)) return found;
    return nullptr;
  }
};

}  // namespace pq::test
