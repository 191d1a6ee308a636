#pragma once
// Draws a scene as its main camera sees it, with OpenGL 3.3 core: one sun with a shadow map, an
// ambient light from sky and ground, fog towards the horizon, transparency for transparent
// materials and camera-facing particles. Objects that share a mesh, a mesh part and a texture are
// drawn together as instances, so a frame costs a few dozen draw calls whatever the object count.
//
// Needs a current GL 3.3 core context for its whole life, from construction to destruction.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/scene/scene.h"
#include "platform/view/camera.h"

namespace pq::gl {

// A line in the world, for paths and other debug drawing.
struct LineSegment {
  Vec3 from{0};
  Vec3 to{0};
  Color color;
};

struct RenderStats {
  int drawCalls = 0;
  int shadowDrawCalls = 0;  // of drawCalls, those into the shadow map
  int64_t triangles = 0;    // every pass's, the shadow map's included
  int instances = 0;  // mesh instances drawn in the camera's view (character pieces count singly)
  int particles = 0;
  bool shadowRedrawn = false;      // false: the map of an earlier frame served
  bool shadowStillRedrawn = false;  // the map's still casters drawn anew, not copied from before
  float shadowMetresPerTexel = 0;  // of the map the frame used
  int width = 0, height = 0;       // pixels the scene was drawn at (less than the target's when scaled)
  // Only with SceneRenderer::SetTimePasses: the shadow pass up to its last pixel, in milliseconds,
  // and the pixels shaded per pixel of the scene: by the opaque surfaces (1 would be no overdraw)
  // and by the passes after them (sky, see-through surfaces, particles).
  double shadowMilliseconds = 0;
  double opaqueShadedPerPixel = 0;
  double laterShadedPerPixel = 0;
};

struct Lighting {
  Vec3 towardsSun = glm::normalize(Vec3(0.45f, 0.8f, -0.4f));
  Vec3 sunColor{1.0f, 0.95f, 0.85f};
  Vec3 skyAmbient{0.42f, 0.47f, 0.55f};
  Vec3 groundAmbient{0.25f, 0.23f, 0.2f};
  Vec3 horizon{0.72f, 0.8f, 0.88f};  // also the fog's colour
  Vec3 zenith{0.35f, 0.55f, 0.85f};
  float fogStart = 35;       // metres from the eye before fog begins
  float fogDensity = 0.011f;  // per metre past fogStart; exp² falloff
  float shadowReach = 45;    // metres from the eye within which surfaces show shadows
};

class SceneRenderer {
 public:
  // Throws std::runtime_error when a program does not compile or link.
  SceneRenderer();
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Draws into the bound framebuffer over (0, 0, width, height) pixels. Without a live camera the
  // picture is just the horizon colour.
  void Draw(Scene& scene, int width, int height, std::span<const LineSegment> lines = {});

  const RenderStats& stats() const { return stats_; }
  // The scene's pixels per target pixel along each side, (0, 1]: below 1 the scene is drawn smaller
  // and stretched over the target, for machines that cannot fill every pixel in time. The HUD,
  // drawn afterwards by the caller, stays sharp.
  void SetRenderScale(float scale) { renderScale_ = scale > 0 && scale < 1 ? scale : 1.0f; }
  float renderScale() const { return renderScale_; }
  // Makes the shadow pass finish before the rest is sent, so its share of the frame can be timed,
  // and counts the pixels each pass shades; for benchmarks: it takes away the little overlap the
  // driver had and waits for the counts at the frame's end.
  void SetTimePasses(bool on) { timePasses_ = on; }
  Lighting& lighting() { return lighting_; }
  const Lighting& lighting() const { return lighting_; }

 private:
  struct State;
  void DrawScene(Scene& scene, Camera& camera, glm::ivec2 size, unsigned target, std::span<const LineSegment> lines);

  std::unique_ptr<State> state_;
  RenderStats stats_;
  Lighting lighting_;
  bool timePasses_ = false;
  float renderScale_ = 1;
};

}  // namespace pq::gl
