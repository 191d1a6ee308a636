#pragma once
// GLSL 3.30 core sources of the scene renderer's programs.

#include <string>

namespace pq::gl::shaders {

// Lit, fogged and shadowed meshes, one instance per object (or character piece), in plain colour
// or textured. Instance attributes: the model matrix (locations 3..6), the colour (7) and the
// texture's offset and scale (8). `shadowed`: with the sun's shadow map, for surfaces within the
// shadows' reach; `fogPerPixel`: for surfaces too wide for fog blended between their corners.
extern const char* const kSurfaceVertex;
std::string SurfaceFragment(bool textured, bool shadowed = true, bool fogPerPixel = true);
// Depth only, from the sun.
extern const char* const kShadowVertex;
extern const char* const kShadowFragment;
// Camera-facing round particles: centre and size (0), colour (1).
extern const char* const kParticleVertex;
extern const char* const kParticleFragment;
// The sky behind everything: one triangle over the whole screen, at the far plane, so drawn after
// the surfaces it only shades the pixels they left empty.
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
// Plain coloured lines (paths and other debug drawing).
extern const char* const kLineVertex;
extern const char* const kLineFragment;

}  // namespace pq::gl::shaders
