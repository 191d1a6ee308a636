#pragma once
// The OpenGL entry points. On the desktop, OpenGL 3.3 core linked from GLVND's libOpenGL, which
// dispatches to whatever context is current (GLX from a window, EGL from SDL's offscreen driver),
// so no loader runs and no function pointers are kept. In the browser, OpenGL ES 3.0, which
// emscripten maps onto WebGL2. The renderer is one for both; where ES lacks something (a texture
// border, glDrawBuffer), the code takes the form both have.

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
#endif

#include "platform/view/render/gl/glsl_dialect.h"

namespace pq::gl {

#ifdef __EMSCRIPTEN__
inline constexpr GlslDialect kContextDialect = GlslDialect::Es300;
#else
inline constexpr GlslDialect kContextDialect = GlslDialect::Core330;
#endif

}  // namespace pq::gl
