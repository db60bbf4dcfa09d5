#pragma once
// Turns SDL's events into what the game reads: touches (the mouse is finger 0), the back key,
// button presses through the UI's hit-testing, dragging of scroll views, keyboard and gamepad
// driving, and a gamepad focus that walks between the buttons on screen.
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "backends/sdl/sdl_drive.h"
#include "platform/device.h"
#include "platform/object.h"
#include "platform/ui.h"

union SDL_Event;
struct _SDL_GameController;

namespace ql::sdl {

class Input {
 public:
  Input();
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The window's drawable size (pixels) and its size in window coordinates, which mouse events use.
  void SetScreen(glm::ivec2 drawablePixels, glm::ivec2 windowPoints);
  // One SDL event. Returns true when it asked to quit.
  bool Handle(const SDL_Event& event);
  // Before each engine frame: touches and driving handed to the engine and the game.
  void BeginFrame();

  // What the event handlers would see, for tests and for drivers other than SDL.
  void PointerDown(int finger, glm::vec2 screenPixels);
  void PointerMove(int finger, glm::vec2 screenPixels);
  void PointerUp(int finger, glm::vec2 screenPixels);
  void Key(int sdlKeycode, bool down, bool repeat);
  // The mouse wheel over a scroll view: `lines` up (positive) or down.
  void Wheel(glm::vec2 screenPixels, float lines);

  const DriveInput& drive() const { return drive_; }
  Ref<Button> pressedButton() const;
  Ref<Button> focusedButton() const { return focused_; }
  bool fullscreenRequested() { return std::exchange(fullscreenRequest_, false); }

 private:
  struct Pointer {
    glm::vec2 position;
    TouchPhase phase;
    Ref<Button> button;  // the button it went down on
    bool ended = false;
    Ref<ScrollRect> scroll;  // the scroll view it went down in
    glm::vec2 start{0.0f};
    bool dragging = false;   // moved far enough to scroll instead of press
  };
  glm::vec2 ToScreen(float x, float y) const;  // window points, y down -> drawable pixels, y up
  void UpdateDrive();
  void Drag(Pointer& p, glm::vec2 to);
  void MoveFocus(glm::vec2 direction);
  void PressFocused();
  void OpenController(int deviceIndex);

  std::map<int, Pointer> pointers_;
  std::map<int, bool> keys_;
  DriveInput drive_;
  glm::ivec2 drawable_{1280, 720};
  glm::vec2 mouse_{0.0f};
  glm::ivec2 window_{1280, 720};
  Ref<Button> focused_;
  _SDL_GameController* controller_ = nullptr;
  float stick_[2] = {0, 0};
  float triggers_[2] = {0, 0};
  bool padHandbrake_ = false;
  DashboardDriver driver_;
  bool fullscreenRequest_ = false;
  bool cameraRequest_ = false;
  bool pauseRequest_ = false;
  bool backRequest_ = false;
};

// Presses the first clickable button on screen that is bound to `method` (the HUD's pause
// button for the P key). False when there is none.
bool ClickButtonBoundTo(std::string_view method);

}  // namespace ql::sdl
