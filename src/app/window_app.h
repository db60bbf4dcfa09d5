#pragma once
// The windowed game: a window on a scene, driven by the real clock, drawn, heard and played
// with mouse, touch, keyboard or gamepad; or a fixed number of frames rendered to a PNG.
#include <functional>
#include <memory>
#include <string>

#include "app/launch.h"

namespace ql {

struct WindowRunOptions {
  std::string scene = "MainMenu";
  std::string screenshot;  // non-empty: render `frames` frames, write this PNG and quit
  int frames = 60;
  int width = 1280;
  int height = 720;
  // Prints frame times and draw calls every second (and at the end of a screenshot run).
  bool profile = false;
  // Something that plays in the window (the autoplay driver): called once the launch has begun,
  // in place of loading `scene`, and before every frame; returning false closes the window.
  std::function<void()> onLaunch;
  std::function<bool()> beforeFrame;
};

int RunWindowed(LaunchOptions options, const WindowRunOptions& run);

// The same game for a host that owns the loop and calls Frame once per displayed frame (the
// browser's animation callback). Close, or destroying the session, ends the launch.
class WindowedSession {
 public:
  virtual ~WindowedSession() = default;
  // One frame on the real clock: events, the engine's frame, drawing. False when the player
  // asked to quit.
  virtual bool Frame() = 0;
  virtual bool paused() const = 0;
  // The app went to the background (true) or came back, as the window's own events say it; for
  // hosts that learn it outside the frame (a hidden page runs no frames).
  virtual void SetPaused(bool paused) = 0;
  virtual void Close() = 0;
};
// Null, with the exit status of the failure in `status`, when the game could not start.
std::unique_ptr<WindowedSession> OpenWindowedSession(LaunchOptions options, const WindowRunOptions& run, int& status);

// Writes RGBA rows (top to bottom) as a PNG; false when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const unsigned char* rgba);

}  // namespace ql
