#include "app/window_app.h"

#include <SDL2/SDL.h>
#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#endif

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

#if !defined(__EMSCRIPTEN__)
extern char** environ;
#endif

namespace ql {

namespace {

#if defined(__EMSCRIPTEN__)
// In a page: a new browsing context that cannot reach back into the game's page. With noopener
// the browser answers null even when it opened the address, so there is no failure to report.
bool OpenInBrowser(const std::string& url) {
  EM_ASM({ window.open(UTF8ToString($0), '_blank', 'noopener,noreferrer'); }, url.c_str());
  return true;
}
#else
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
#endif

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
    // The mean is total time over frames: 50 frames adding up to 1.0 s print 20.00 ms. Resetting
    // the whole object afterwards starts the next interval from zero.
    std::printf("frames %d  mean %.2f ms  worst %.2f ms  draw calls (most) %d\n", frames_, 1000.0 * total_ / frames_,
                1000.0 * worst_, drawCalls_);
    std::fflush(stdout);
    *this = Profile();
  }

 private:
  double total_ = 0, worst_ = 0;
  int drawCalls_ = 0, frames_ = 0;
};

class WindowedGame final : public WindowedSession {
 public:
  using Clock = std::chrono::steady_clock;

  WindowedGame(LaunchOptions options, const WindowRunOptions& run) : options_(std::move(options)), run_(run) {}
  ~WindowedGame() override { Close(); }

  int Run() {
    int status = Open();
    if (status == 0) status = run_.screenshot.empty() ? Play() : Capture();
    Close();
    return status;
  }

  // Window, renderer, sound, store and engine up and the first scene requested: 0, or the exit
  // status of the failure.
  int Open() {
    const bool capture = !run_.screenshot.empty();
    if (capture) sdl::Window::PreferOffscreenWithoutDisplay();
    if (!window_.Open({"Quadline", run_.width, run_.height, !capture})) return 1;
    renderer_ = std::make_unique<gl::Renderer>();
    if (!renderer_->Init(window_.gles())) return 1;
    audio_.Open();
    options_.headless = false;
    StartLaunch(options_);
    launched_ = true;
    if (!capture) Device::UseSystemClock();
    Device::SetUrlOpener(OpenInBrowser);
    if (!SceneManager::IsRegistered(run_.scene)) {
      Log::Error(Str("unknown scene '", run_.scene, "'"));
      return 2;
    }
    if (run_.onLaunch) run_.onLaunch();
    else SceneManager::LoadScene(run_.scene);
    last_ = Clock::now();
    return 0;
  }

  void Close() override {
    if (launched_) EndLaunch();
    launched_ = false;
    audio_.Close();
    renderer_.reset();
    window_.Close();
  }

  // One frame on the real clock; false when the player asked to quit.
  bool Frame() override {
    if (!PumpEvents()) return false;
    const auto now = Clock::now();
    frameStart_ = now;
    if (paused_) {
      last_ = now;  // the time away is not game time
      return true;
    }
    // However long the last frame stalled, the game moves on by at most the engine's limit.
    const double dt = std::min(std::chrono::duration<double>(now - last_).count(), Time::kMaximumDeltaTime);
    last_ = now;
    if (run_.beforeFrame && !run_.beforeFrame()) return false;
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
      profile_.Add(dt, renderer_->stats().drawCalls);
      if (profile_.Due()) profile_.Print();
    }
    return true;
  }

  bool paused() const override { return paused_; }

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

  void SetPaused(bool paused) override {
    if (paused == paused_) return;
    paused_ = paused;
    Engine::SetApplicationPaused(paused);
    audio_.SetApplicationPaused(paused);
  }

  int Play() {
    while (Frame()) {
      if (paused_) {
        SDL_WaitEventTimeout(nullptr, 100);
        last_ = Clock::now();
      } else if (SDL_GL_GetSwapInterval() == 0) {
        // Without vsync, hold to about 120 frames a second rather than spin.
        std::this_thread::sleep_until(frameStart_ + std::chrono::microseconds(8333));
      }
    }
    return 0;
  }

  int Capture() {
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
  bool launched_ = false;
  Clock::time_point last_, frameStart_;
  Profile profile_;
};

}  // namespace

bool WritePng(const std::string& path, int width, int height, const unsigned char* rgba) {
  // The stride is width * 4 because the rows are tightly packed RGBA: a 1280 pixel row takes 5120
  // bytes.
  return stbi_write_png(path.c_str(), width, height, 4, rgba, width * 4) != 0;
}

int RunWindowed(LaunchOptions options, const WindowRunOptions& run) { return WindowedGame(std::move(options), run).Run(); }

std::unique_ptr<WindowedSession> OpenWindowedSession(LaunchOptions options, const WindowRunOptions& run, int& status) {
  auto game = std::make_unique<WindowedGame>(std::move(options), run);
  status = game->Open();
  if (status != 0) return nullptr;
  return game;
}

}  // namespace ql
