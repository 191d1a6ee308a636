#pragma once
// The values every surface program reads once per frame, and one program's copy of them: the
// locations looked up once when the program is made, and the values it was last given. Setting a
// frame sends a program only the values that changed since, and puts a program that holds them all
// already not even in use: each value sent makes the driver upload the program's constants again at
// its next draw.
//
// Needs the GL context the program was made in to be current.

#include <optional>

#include "platform/math.h"
#include "platform/view/render/gl/gl_api.h"

namespace pq::gl {

struct SurfaceFrame {
  Mat4 viewProjection{1};
  Mat4 lightViewProjection{1};
  Vec3 sunDirection{0};  // towards the sun
  Vec3 sunColor{0};
  Vec3 skyAmbient{0};
  Vec3 groundAmbient{0};
  Vec3 eye{0};
  Vec3 fogColor{0};
  Vec3 fogShape{0};  // start in metres, density per metre times sqrt(log2 e)
  float shadowBias = 0;          // in the map's depth units
  float shadowNormalOffset = 0;  // metres
  bool operator==(const SurfaceFrame&) const = default;
};

class SurfaceUniforms {
 public:
  // Looks the locations up and points the samplers at their units (the texture at 0, the shadow map
  // at 1), which never change; leaves no program in use.
  explicit SurfaceUniforms(GLuint program);

  GLuint program() const { return program_; }
  // Gives the program `frame`, switching to it first when a value must be sent; `inUse` is the
  // program last put in use, and is updated when this one is.
  void Set(const SurfaceFrame& frame, GLuint& inUse);
  // Metres of surface per repeat of the bound texture (0 stretches it over each face); the program
  // must be in use.
  void SetMetresPerTile(float metres);

 private:
  struct Locations {
    GLint viewProjection, lightViewProjection, sunDirection, sunColor, skyAmbient, groundAmbient, eye, fogColor,
        fogShape, shadowBias, shadowNormalOffset, metresPerTile;
  };
  GLuint program_;
  Locations at_;
  std::optional<SurfaceFrame> held_;  // none before the first frame
  std::optional<float> metresPerTile_;
};

}  // namespace pq::gl
