#include "app/window_app.h"

#include <SDL2/SDL.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include <stb_image_write.h>

#include "backends/gl/gl_renderer.h"
#include "backends/sdl/sdl_audio.h"
#include "backends/sdl/sdl_input.h"
#include "backends/sdl/sdl_window.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/scene_manager.h"
#include "platform/time.h"
#include "platform/ui.h"

extern char** environ;

namespace ql {

namespace {

// The browser gets the address as one argument of its own: no shell ever sees it.
bool OpenInBrowser(const std::string& url) {
  pid_t pid = 0;
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
    Log::Warning(Str("could not start xdg-open for ", url));
    return false;
  }
  // xdg-open hands over to the browser and returns at once.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}

// Frame times and draw calls over the last second, for --profile.
class Profile {
 public:
  void Add(double seconds, int drawCalls) {
    total_ += seconds;
    worst_ = std::max(worst_, seconds);
    drawCalls_ = std::max(drawCalls_, drawCalls);
    ++frames_;
  }
  bool Due() const { return total_ >= 1.0; }
  void Print() {
    if (frames_ == 0) return;
    std::printf("frames %d  mean %.2f ms  worst %.2f ms  draw calls (most) %d\n", frames_, 1000.0 * total_ / frames_,
                1000.0 * worst_, drawCalls_);
    std::fflush(stdout);
    *this = Profile();
  }

 private:
  double total_ = 0, worst_ = 0;
  int drawCalls_ = 0, frames_ = 0;
};

class WindowedGame {
 public:
  WindowedGame(LaunchOptions options, const WindowRunOptions& run) : options_(std::move(options)), run_(run) {}

  int Run() {
    const bool capture = !run_.screenshot.empty();
    if (capture) sdl::Window::PreferOffscreenWithoutDisplay();
    if (!window_.Open({"Quadline", run_.width, run_.height, !capture})) return 1;
    renderer_ = std::make_unique<gl::Renderer>();
    if (!renderer_->Init(window_.gles())) return 1;
    audio_.Open();
    options_.headless = false;
    StartLaunch(options_);
    if (!capture) Device::UseSystemClock();
    Device::SetUrlOpener(OpenInBrowser);
    int status = 0;
    if (!SceneManager::IsRegistered(run_.scene)) {
      Log::Error(Str("unknown scene '", run_.scene, "'"));
      status = 2;
    } else {
      if (run_.onLaunch) run_.onLaunch();
      else SceneManager::LoadScene(run_.scene);
      status = capture ? Capture() : Play();
    }
    EndLaunch();
    audio_.Close();
    renderer_.reset();
    window_.Close();
    return status;
  }

 private:
  void PrepareFrame() {
    const glm::ivec2 size = window_.drawableSize();
    int w = 0, h = 0;
    SDL_GetWindowSize(window_.handle(), &w, &h);
    input_.SetScreen(size, {w, h});
    Canvas::SetScreenSize(glm::vec2(size));
    Camera::SetScreenAspect(static_cast<float>(size.x) / static_cast<float>(size.y));
  }

  void Draw() {
    renderer_->ui().SetPressedButton(input_.pressedButton());
    renderer_->ui().SetFocusedButton(input_.focusedButton());
    renderer_->Render(window_.drawableSize(), Device::qualityLevel());
  }

  // False when the player asked to quit.
  bool PumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (input_.Handle(e)) return false;
      if (e.type == SDL_WINDOWEVENT) {
        switch (e.window.event) {
          case SDL_WINDOWEVENT_FOCUS_LOST:
          case SDL_WINDOWEVENT_MINIMIZED:
          case SDL_WINDOWEVENT_HIDDEN: SetPaused(true); break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN: SetPaused(false); break;
          default: break;
        }
      }
    }
    if (input_.fullscreenRequested()) window_.ToggleFullscreen();
    return true;
  }

  void SetPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    Engine::SetApplicationPaused(paused);
    audio_.SetApplicationPaused(paused);
  }

  int Play() {
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    Profile profile;
    for (;;) {
      if (!PumpEvents()) break;
      if (paused_) {
        SDL_WaitEventTimeout(nullptr, 100);
        last = Clock::now();  // the time away is not game time
        continue;
      }
      const auto now = Clock::now();
      // However long the last frame stalled, the game moves on by at most the engine's limit.
      const double dt = std::min(std::chrono::duration<double>(now - last).count(), Time::kMaximumDeltaTime);
      last = now;
      if (run_.beforeFrame && !run_.beforeFrame()) break;
      PrepareFrame();
      input_.BeginFrame();
      Engine::Frame(dt);
      if (Device::neverSleep())
        SDL_DisableScreenSaver();
      else
        SDL_EnableScreenSaver();
      Draw();
      window_.Swap();
      if (run_.profile) {
        profile.Add(dt, renderer_->stats().drawCalls);
        if (profile.Due()) profile.Print();
      }
      // Without vsync, hold to about 120 frames a second rather than spin.
      if (SDL_GL_GetSwapInterval() == 0) std::this_thread::sleep_until(now + std::chrono::microseconds(8333));
    }
    return 0;
  }

  int Capture() {
    using Clock = std::chrono::steady_clock;
    Profile profile;
    const int frames = std::max(run_.frames, 1);
    for (int i = 0; i < frames; ++i) {
      if (!PumpEvents()) return 0;
      const auto start = Clock::now();
      PrepareFrame();
      input_.BeginFrame();
      Engine::Frame(Engine::kHeadlessFrame);
      Draw();
      if (i + 1 < frames) window_.Swap();
      profile.Add(std::chrono::duration<double>(Clock::now() - start).count(), renderer_->stats().drawCalls);
    }
    const glm::ivec2 size = window_.drawableSize();
    const std::vector<uint8_t> pixels = renderer_->ReadPixels(size);
    if (run_.profile) profile.Print();
    if (!WritePng(run_.screenshot, size.x, size.y, pixels.data())) {
      Log::Error(Str("could not write ", run_.screenshot));
      return 1;
    }
    Log::Info(Str("wrote ", run_.screenshot, " (", size.x, "x", size.y, ", scene '", SceneManager::activeSceneName(),
                  "', ", frames, " frames)"));
    return 0;
  }

  LaunchOptions options_;
  WindowRunOptions run_;
  sdl::Window window_;
  std::unique_ptr<gl::Renderer> renderer_;
  sdl::MixerAudio audio_;
  sdl::Input input_;
  bool paused_ = false;
};

}  // namespace

bool WritePng(const std::string& path, int width, int height, const unsigned char* rgba) {
  return stbi_write_png(path.c_str(), width, height, 4, rgba, width * 4) != 0;
}

int RunWindowed(LaunchOptions options, const WindowRunOptions& run) { return WindowedGame(std::move(options), run).Run(); }

}  // namespace ql
