/*
 * Supplies the GLSL text for drawing surfaces, shadow depth, particles, sky and lines. Vertex
 * stages place geometry and prepare values that survive interpolation, and fragment stages turn
 * those into colour. The surface fragment text is assembled per variant from one body, while the
 * other stages are fixed strings. A vertex stage and its fragment stage meet through the names and
 * types of their outs and ins, so both must change together. The surface and shadow stages also
 * have to receive the same light matrix, or lookups miss what the map holds.
 */
#include "platform/view/render/gl/shaders.h"

#include <string>

namespace pq::gl::shaders {

const char* const kSurfaceVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in mat4 iModel;
layout(location = 7) in vec4 iColor;
layout(location = 8) in vec4 iUvTransform;
uniform mat4 uViewProjection;
uniform mat4 uLightViewProjection;
uniform float uMetresPerTile;  // 0: the picture is stretched over each face
uniform float uShadowNormalOffset;  // metres, about a shadow texel and a half
uniform float uShadowBias;          // in the map's depth units
uniform vec3 uSunDirection;  // towards the sun
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform vec3 uSunColor;
uniform vec3 uFogColor;
uniform vec3 uEye;
uniform vec3 uFogShape;  // start in metres, density per metre times sqrt(log2(e)): fog = 1 - exp2(-d²)
// For a wide piece's fog per pixel: the offset from the eye in units of the fog's density, and,
// the same at every vertex, the fog's colour and where it starts in those units.
out vec3 vFogFromEye;
flat out vec4 vFogShape;
// For a small piece: its fog per vertex, near enough across a few metres. rgb: the fog's colour
// times its share, a: the share of the surface's own colour left.
out vec4 vFog;
out vec2 vUv;
flat out vec4 vColor;  // one colour per instance: nothing to interpolate
out vec3 vLight;  // the shadow map's coordinates and the depth to compare, in [0, 1]
// Lighting per vertex: every face of a box is flat, so there it is exact, and on the round pieces
// of people a blend between vertices is not told apart from the real thing.
// Under a software rasterizer a uniform costs a pixel more than an interpolated value does, so
// what is affine in a per-vertex value is multiplied out here: blending the product between
// vertices is the product of the blend.
out vec3 vAmbient;
out vec3 vSun;  // the sunlight before the shadow, none on a face turned from the sun
void main() {
  vec3 scale = vec3(length(iModel[0].xyz), length(iModel[1].xyz), length(iModel[2].xyz));
  vec4 world = iModel * vec4(aPosition, 1.0);
  // mat3(model) is rotation times scale; dividing by the scale twice leaves rotation over scale,
  // the normal matrix of a model without shear.
  vec3 normal = normalize(mat3(iModel) * (aNormal / (scale * scale)));
  vec2 uv = aUv;
  if (uMetresPerTile > 0.0) {
    // Tiles by metres on the face's own plane, so a long wall shows more bricks, not bigger ones.
    vec3 p = aPosition * scale / uMetresPerTile;
    vec3 n = abs(aNormal);
    uv = n.x > 0.5 ? p.zy : (n.y > 0.5 ? p.xz : p.xy);
  }
  vUv = uv * iUvTransform.zw + iUvTransform.xy;
  vColor = iColor;
  vec3 fromEye = world.xyz - uEye;
  vFogFromEye = fromEye * uFogShape.y;
  vFogShape = vec4(uFogColor, uFogShape.x * uFogShape.y);
  float fogDepth = max(length(fromEye) - uFogShape.x, 0.0) * uFogShape.y;
  float fog = 1.0 - exp2(-fogDepth * fogDepth);
  vFog = vec4(uFogColor * fog, 1.0 - fog);
  vAmbient = mix(uGroundAmbient, uSkyAmbient, normal.y * 0.5 + 0.5);
  vSun = uSunColor * max(dot(normal, uSunDirection), 0.0);
  // Pushed out along the normal before the shadow lookup: keeps flat ground free of acne. The sun's
  // projection is orthographic (w stays 1), so the map's coordinates interpolate as they are.
  vec3 light = (uLightViewProjection * vec4(world.xyz + normal * uShadowNormalOffset, 1.0)).xyz * 0.5 + 0.5;
  vLight = vec3(light.xy, light.z - uShadowBias);
  gl_Position = uViewProjection * world;
}
)";

namespace {

// One source for the surface programs, after the #version line: the textured ones define TEXTURED,
// the ones for surfaces wholly beyond the shadows' reach leave SHADOWED out, the ones for wide
// surfaces define FOG_PER_PIXEL. Under a software rasterizer a branch costs both its sides on every
// pixel, so what a surface cannot show is left out of its program instead: the texture fetch of a
// plain surface, the shadow lookup of a far one, the fog's exponential on every pixel of a small one.
const char* const kSurfaceFragmentBody = R"(
in vec3 vFogFromEye;
flat in vec4 vFogShape;
in vec4 vFog;
in vec2 vUv;
flat in vec4 vColor;
in vec3 vLight;
in vec3 vAmbient;
in vec3 vSun;
uniform sampler2D uTexture;
uniform sampler2DShadow uShadowMap;
out vec4 fragColor;
void main() {
#ifdef TEXTURED
  vec4 base = texture(uTexture, vUv) * vColor;
#else
  vec4 base = vColor;
#endif
#ifdef SHADOWED
  // One lookup with the map's linear compare: a 2×2 blend of the nearest texels, soft enough for
  // texels of a few centimetres. Beside the map is lit; so is beyond its far end (past the shadows'
  // reach), where the depth to compare would be clamped to the far end and come out dark.
  bool inMap = vLight.z < 1.0 && all(greaterThanEqual(vLight.xy, vec2(0.0))) && all(lessThanEqual(vLight.xy, vec2(1.0)));
  vec3 color = base.rgb * (vAmbient + vSun * (inMap ? texture(uShadowMap, vLight) : 1.0));
#else
  vec3 color = base.rgb * (vAmbient + vSun);
#endif
#ifdef FOG_PER_PIXEL
  // Across the ground or the sea one triangle spans hundreds of metres, and fog blended between its
  // corners would put the far corners' haze at the player's feet.
  float d = max(length(vFogFromEye) - vFogShape.w, 0.0);
  color = mix(color, vFogShape.rgb, 1.0 - exp2(-d * d));
#else
  color = color * vFog.a + vFog.rgb;
#endif
  fragColor = vec4(color, base.a);
}
)";

}  // namespace

// Each flag switches one #ifdef in the shared body, so the three give eight possible programs that
// all link with kSurfaceVertex.
std::string SurfaceFragment(bool textured, bool shadowed, bool fogPerPixel) {
  // GLSL wants #version ahead of everything but comments and white space, and the defines must
  // precede the tests that read them. Textured and fogged per pixel but unshadowed gives the
  // version line, TEXTURED, FOG_PER_PIXEL, then the body.
  return std::string("#version 330 core\n") + (textured ? "#define TEXTURED\n" : "") + (shadowed ? "#define SHADOWED\n" : "") +
         (fogPerPixel ? "#define FOG_PER_PIXEL\n" : "") + kSurfaceFragmentBody;
}

// Position and model matrix keep the locations they have in kSurfaceVertex, so the same buffers
// can feed both. No offset or bias is applied here: the surface stage applies them when it looks
// the map up, and adding them here too would shift the comparison twice.
const char* const kShadowVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 3) in mat4 iModel;
uniform mat4 uLightViewProjection;
void main() { gl_Position = uLightViewProjection * iModel * vec4(aPosition, 1.0); }
)";

// Depth is written without any help from the shader, so main stays empty. Nothing is discarded
// either, so a caster's shadow follows its triangles, not its texture's or colour's alpha.
const char* const kShadowFragment = R"(#version 330 core
void main() {}
)";

// Needs six vertices per instance, numbered from 0, as gl_VertexID indexes the corner table. The
// corners run from -1 to 1 and are halved, so a size of 0.4 reaches 0.2 m to each side, provided
// the camera vectors have unit length.
const char* const kParticleVertex = R"(#version 330 core
layout(location = 0) in vec4 iCenterSize;  // world centre, size in metres
layout(location = 1) in vec4 iColor;
uniform mat4 uViewProjection;
uniform vec3 uCameraRight;
uniform vec3 uCameraUp;
out vec2 vCorner;
out vec4 vColor;
void main() {
  // Two triangles from the vertex number alone: no corner buffer to keep.
  const vec2 corners[6] = vec2[](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));
  vCorner = corners[gl_VertexID];
  vColor = iColor;
  vec3 p = iCenterSize.xyz + (uCameraRight * vCorner.x + uCameraUp * vCorner.y) * iCenterSize.w * 0.5;
  gl_Position = uViewProjection * vec4(p, 1.0);
}
)";

// The disc touches the middle of the square's sides, and the corners, at r of about 1.41, are
// discarded. Alpha falls smoothly to zero at the rim, with three quarters left at r = 0.5. Colour
// is not multiplied by alpha, so the blend has to do that.
const char* const kParticleFragment = R"(#version 330 core
in vec2 vCorner;
in vec4 vColor;
out vec4 fragColor;
void main() {
  float r = length(vCorner);
  if (r > 1.0) discard;
  fragColor = vec4(vColor.rgb, vColor.a * (1.0 - r * r));
}
)";

// The triangle reaches to 3 so that it covers the whole -1 to 1 square without a diagonal seam.
// Its depth lands exactly on 1.0, so over a buffer cleared to 1 the depth test must accept equal
// values.
const char* const kSkyVertex = R"(#version 330 core
uniform mat4 uInverseViewProjection;
// The view ray through this corner, from the near plane to the far one. Across the screen it is an
// affine function of the pixel (the clip w of a point on either plane is the same everywhere), so
// interpolated it is each pixel's own ray: the two unprojections are made three times, not once a pixel.
out vec3 vRay;
void main() {
  const vec2 corners[3] = vec2[](vec2(-1, -1), vec2(3, -1), vec2(-1, 3));
  vec2 ndc = corners[gl_VertexID];
  vec4 nearPoint = uInverseViewProjection * vec4(ndc, -1.0, 1.0);
  vec4 farPoint = uInverseViewProjection * vec4(ndc, 1.0, 1.0);
  vRay = farPoint.xyz / farPoint.w - nearPoint.xyz / nearPoint.w;
  gl_Position = vec4(ndc, 1.0, 1.0);
}
)";

// The interpolated ray is not of unit length, hence the division; `up` is then the sine of the
// elevation. The square root lifts the blend quickly: about 14.5 degrees up, 0.25 becomes 0.5,
// halfway to the zenith. Rays below the horizon clamp to its plain colour.
const char* const kSkyFragment = R"(#version 330 core
in vec3 vRay;
uniform vec3 uHorizon;
uniform vec3 uZenith;
out vec4 fragColor;
void main() {
  float up = vRay.y * inversesqrt(dot(vRay, vRay));
  fragColor = vec4(mix(uHorizon, uZenith, sqrt(clamp(up, 0.0, 1.0))), 1.0);
}
)";

// Points are already in world space, so there is no model matrix. Ends of different colours blend
// along the line.
const char* const kLineVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProjection;
out vec4 vColor;
void main() {
  vColor = aColor;
  gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

// Neither light nor fog is applied, so a line keeps its colour at any distance.
const char* const kLineFragment = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

}  // namespace pq::gl::shaders
