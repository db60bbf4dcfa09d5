#include "backends/sdl/sdl_window.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "backends/gl/gl_api.h"
#include "backends/sdl/sdl_lsan.h"
#include "platform/log.h"

namespace ql::sdl {

namespace {

// Mesa sets up per-context state on the first draw and keeps it past the leak check, so under
// the sanitizer one throwaway draw is made while the driver's allocations are being ignored.
void WarmUpDriver(bool gles) {
#if defined(__SANITIZE_ADDRESS__)
  const char* version = gles ? "#version 300 es\nprecision mediump float;\n" : "#version 330 core\n";
  const std::string vs = std::string(version) + "void main() { gl_Position = vec4(0.0); }";
  const std::string fs = std::string(version) + "out vec4 c; void main() { c = vec4(0.0); }";
  GLuint program = glCreateProgram();
  for (auto [kind, text] : {std::pair{GL_VERTEX_SHADER, vs.c_str()}, std::pair{GL_FRAGMENT_SHADER, fs.c_str()}}) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    glDeleteShader(shader);
  }
  glLinkProgram(program);
  GLuint vao = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glUseProgram(program);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glFinish();
  glUseProgram(0);
  glBindVertexArray(0);
  glDeleteVertexArrays(1, &vao);
  glDeleteProgram(program);
#else
  (void)gles;
#endif
}

}  // namespace

Window::~Window() { Close(); }

void Window::PreferOffscreenWithoutDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x || !*x) && (!wayland || !*wayland)) setenv("SDL_VIDEODRIVER", "offscreen", 0);
}

bool Window::Open(const WindowOptions& options) {
  QL_DRIVER_ALLOCATIONS_BEGIN();
  struct End {
    ~End() { QL_DRIVER_ALLOCATIONS_END(); }
  } end;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0) {
    Log::Error(Str("the video system could not start: ", SDL_GetError()));
    return false;
  }
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // fingers arrive as touches, not as a mouse too
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  struct Attempt {
    int profile, major, minor;
  };
  std::vector<Attempt> attempts = {{SDL_GL_CONTEXT_PROFILE_CORE, 3, 3}, {SDL_GL_CONTEXT_PROFILE_ES, 3, 0}};
  // QUADLINE_GLES=1 tries the phones' OpenGL ES first, to check that path on a desktop.
  if (const char* gles = std::getenv("QUADLINE_GLES"); gles && std::string(gles) == "1") std::swap(attempts[0], attempts[1]);
  for (const Attempt& a : attempts) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a.profile);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, a.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.minor);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                               options.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) break;
    context_ = SDL_GL_CreateContext(window_);
    if (context_) {
      gles_ = a.profile == SDL_GL_CONTEXT_PROFILE_ES;
      break;
    }
    SDL_DestroyWindow(window_);
    window_ = nullptr;
  }
  if (!window_ || !context_) {
    Log::Error(Str("no OpenGL 3.3 or OpenGL ES 3.0 window could be made: ", SDL_GetError()));
    return false;
  }
  Log::Info(Str("OpenGL ", reinterpret_cast<const char*>(glGetString(GL_VERSION)), " on ",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER))));
  WarmUpDriver(gles_);
  SDL_SetWindowMinimumSize(window_, 320, 180);
  // Adaptive vsync where the driver has it, plain vsync otherwise.
  if (options.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  if (!options.vsync) SDL_GL_SetSwapInterval(0);
  SetIcon();
  return true;
}

void Window::Close() {
  // The video system stays up: unloading the GL driver mid-run gains nothing, and a window
  // opened again later (the tests do) finds it ready.
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  context_ = nullptr;
  window_ = nullptr;
}

glm::ivec2 Window::drawableSize() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return {std::max(w, 1), std::max(h, 1)};
}

void Window::Swap() { SDL_GL_SwapWindow(window_); }

void Window::ToggleFullscreen() {
  fullscreen_ = !fullscreen_;
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// The icon is drawn here rather than shipped: a wheel, orange on dark, at 32x32.
void Window::SetIcon() {
  constexpr int n = 32;
  std::vector<Uint32> px(n * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float dx = x - 15.5f, dy = y - 15.5f, r = std::sqrt(dx * dx + dy * dy);
      const bool spoke = r < 11.0f && (std::fabs(dx) < 1.5f || std::fabs(dy) < 1.5f);
      Uint32 c = 0x00000000;
      if (r < 15.5f) c = 0xFF202228;              // background disc
      if (r >= 11.0f && r < 14.5f) c = 0xFFFF8A1E;  // tyre
      if (spoke || r < 3.5f) c = 0xFFFFB347;      // hub and spokes
      px[static_cast<size_t>(y * n + x)] = c;
    }
  SDL_Surface* s = SDL_CreateRGBSurfaceFrom(px.data(), n, n, 32, n * 4, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
  if (!s) return;
  SDL_SetWindowIcon(window_, s);
  SDL_FreeSurface(s);
}

}  // namespace ql::sdl
