#pragma once
// The game's window and its OpenGL context: resizable, with a title and icon, vsync, and a
// fullscreen toggle. With SDL's offscreen video driver the same window renders with no display.
#include <string>

#include <glm/glm.hpp>

struct SDL_Window;

namespace ql::sdl {

struct WindowOptions {
  std::string title = "Quadline";
  int width = 1280;
  int height = 720;
  bool vsync = true;
};

class Window {
 public:
  Window() = default;
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Video up, window shown, context current: OpenGL 3.3 core, else OpenGL ES 3.0. False with
  // the reason in the log.
  bool Open(const WindowOptions& options);
  void Close();

  glm::ivec2 drawableSize() const;
  void Swap();
  void ToggleFullscreen();
  bool fullscreen() const { return fullscreen_; }
  bool gles() const { return gles_; }
  SDL_Window* handle() const { return window_; }
  // With no display to open a window on, the offscreen driver is chosen (for screenshots).
  static void PreferOffscreenWithoutDisplay();

 private:
  void SetIcon();
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool gles_ = false;
  bool fullscreen_ = false;
};

}  // namespace ql::sdl
