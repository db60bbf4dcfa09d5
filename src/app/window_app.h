#pragma once
// The windowed game: a window on a scene, driven by the real clock, drawn, heard and played
// with mouse, touch, keyboard or gamepad; or a fixed number of frames rendered to a PNG.
#include <functional>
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

// Writes RGBA rows (top to bottom) as a PNG; false when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const unsigned char* rgba);

}  // namespace ql
