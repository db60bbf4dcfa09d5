#pragma once
// The OpenGL entry points. The GL library exports every core function we use, for GLX and EGL
// contexts alike, so no loader is needed. The browser build has WebGL 2, that is OpenGL ES 3.0.
#define GL_GLEXT_PROTOTYPES 1
#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
#else
#include <GL/glcorearb.h>
#endif
