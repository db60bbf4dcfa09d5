#pragma once
// The OpenGL entry points. The GL library exports every core function we use, for GLX and EGL
// contexts alike, so no loader is needed.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
