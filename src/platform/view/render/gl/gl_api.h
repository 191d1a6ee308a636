#pragma once
// The OpenGL 3.3 core entry points. They are linked from GLVND's libOpenGL, which dispatches to
// whatever context is current (GLX from a window, EGL from SDL's offscreen driver), so no loader
// runs and no function pointers are kept.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
