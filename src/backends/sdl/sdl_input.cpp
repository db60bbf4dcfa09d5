/*
 * Gathers SDL events between frames into pointer records, key states and stick values, then passes
 * them on once per frame in BeginFrame. Button clicks, scrolling and focus moves happen at once,
 * inside the event that causes them; back, pause and camera presses are only flagged and wait for
 * BeginFrame, and the fullscreen flag waits until it is asked for. Pointer positions are converted
 * to drawable pixels with y up before they are stored, so SetScreen has to be kept current with
 * the window size. Each frame's events should go through Handle before BeginFrame, which also ages
 * the pointers and drops the lifted ones.
 */
#include "backends/sdl/sdl_input.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/log.h"
#include "platform/scene_manager.h"

namespace ql::sdl {

namespace {

constexpr int kMouseFinger = 0;
constexpr float kStickDeadZone = 0.15f;

// Maps a raw axis to -1..1 with the dead zone cut out and the rest stretched, so the value starts
// from 0 at the zone's edge instead of jumping to 0.15. A raw 16384 is about 0.5 and gives (0.5 -
// 0.15) / 0.85, about 0.41. The clamp matters for -32768, which would otherwise fall just below
// -1.
float Axis(Sint16 v) {
  const float f = std::clamp(static_cast<float>(v) / 32767.0f, -1.0f, 1.0f);
  if (std::fabs(f) < kStickDeadZone) return 0.0f;
  return (f - std::copysign(kStickDeadZone, f)) / (1.0f - kStickDeadZone);
}

// Walks depth first, a parent before its children, so the order of the result follows the
// hierarchy. An inactive object ends the walk for its whole subtree.
void CollectClickable(const GameObject& o, std::vector<Button*>& out) {
  if (!o.activeInHierarchy()) return;
  if (Ref<Button> b = o.GetComponent<Button>(); b && b->IsClickable()) out.push_back(b.get());
  for (size_t i = 0; i < o.childCount(); ++i) CollectClickable(*o.childPtr(i), out);
}

// Every button a press could reach now, on the canvases that are up.
std::vector<Button*> ClickableButtons() {
  std::vector<Button*> out;
  for (Canvas* c : Canvas::Instances())
    if (c->isActiveAndEnabled() && ui::CanvasOf(c->gameObject()) == c) CollectClickable(c->gameObject(), out);
  return out;
}

// Canvas units times the scale factor give screen pixels, so buttons on canvases of different
// scales can be compared. A centre at (100, 50) on a canvas scaled 1.5 is at (150, 75).
glm::vec2 ScreenCenterOf(const Button& b) {
  Canvas* canvas = ui::CanvasOf(b.gameObject());
  const float scale = canvas ? canvas->scaleFactor() : 1.0f;
  return ui::CanvasRectOf(b.gameObject()).center() * scale;
}

// Screen pixels a finger travels before a press in a scroll view becomes a drag.
constexpr float kDragThreshold = 12.0f;
constexpr float kWheelStep = 60.0f;  // canvas units per wheel line

// Each match overwrites `hit`, and children are visited after their parent, so a nested scroll
// view wins over the one around it and a later sibling over an earlier one. Views without content
// are passed over, which lets ScrollBy use `content` without a check.
void CollectScrolls(const GameObject& o, glm::vec2 screen, float scale, Ref<ScrollRect>& hit) {
  if (!o.activeInHierarchy()) return;
  if (Ref<ScrollRect> sr = o.GetComponent<ScrollRect>(); sr && sr->isActiveAndEnabled() && sr->content) {
    const UiRect view = sr->viewport ? ui::CanvasRectOf(sr->viewport->gameObject()) : ui::CanvasRectOf(o);
    if (view.Contains(screen / scale)) hit = sr;
  }
  for (size_t i = 0; i < o.childCount(); ++i) CollectScrolls(*o.childPtr(i), screen, scale, hit);
}

// The innermost scroll view under a screen point, on the topmost canvas that has one there.
Ref<ScrollRect> ScrollAt(glm::vec2 screen) {
  std::vector<Canvas*> canvases;
  for (Canvas* c : Canvas::Instances())
    if (c->isActiveAndEnabled() && ui::CanvasOf(c->gameObject()) == c) canvases.push_back(c);
  // Highest sorting order first; the stable sort leaves canvases of equal order as Instances lists
  // them.
  std::stable_sort(canvases.begin(), canvases.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder > b->sortingOrder; });
  for (Canvas* c : canvases) {
    Ref<ScrollRect> hit;
    CollectScrolls(c->gameObject(), screen, c->scaleFactor(), hit);
    if (hit) return hit;
  }
  return {};
}

// Moves a scroll view's content by `delta` canvas units, through its normalised positions so
// the content stops at its ends.
void ScrollBy(ScrollRect& sr, glm::vec2 delta) {
  const UiRect view = sr.viewport ? ui::CanvasRectOf(sr.viewport->gameObject()) : ui::CanvasRectOf(sr.gameObject());
  // How far the content is larger than the view, which is the distance a normalised position of 0
  // to 1 covers. With content 1000 high in a view of 400, a delta of 60 upward lowers the vertical
  // position by 60 / 600 = 0.1. The 0.5 limit below skips content that fits, where the division
  // would be by zero or a negative size.
  const glm::vec2 overflow = ui::CanvasRectOf(sr.content->gameObject()).size() - view.size();
  if (sr.vertical && overflow.y > 0.5f)
    sr.SetVerticalNormalizedPosition(std::clamp(sr.verticalNormalizedPosition() - delta.y / overflow.y, 0.0f, 1.0f));
  if (sr.horizontal && overflow.x > 0.5f)
    sr.SetHorizontalNormalizedPosition(std::clamp(sr.horizontalNormalizedPosition() - delta.x / overflow.x, 0.0f, 1.0f));
}

float ScaleOf(const ScrollRect& sr) {
  const Canvas* c = ui::CanvasOf(sr.gameObject());
  return c ? c->scaleFactor() : 1.0f;
}

}  // namespace

// Stops at the first match and returns what its Click returns; later buttons with the same binding
// are not tried.
bool ClickButtonBoundTo(std::string_view method) {
  for (Button* b : ClickableButtons())
    for (const MethodBinding& binding : b->onClick)
      if (binding.method == method) return b->Click();
  return false;
}

Input::Input() = default;

Input::~Input() {
  if (controller_) SDL_GameControllerClose(controller_);
}

void Input::SetScreen(glm::ivec2 drawablePixels, glm::ivec2 windowPoints) {
  // At least 1 in each direction, so a window reported with no size cannot make ToScreen divide by
  // zero.
  drawable_ = glm::max(drawablePixels, glm::ivec2(1));
  window_ = glm::max(windowPoints, glm::ivec2(1));
}

// With a drawable of 2560x1440 for a window of 1280x720, the point (100, 200) becomes (200, 1440 -
// 400) = (200, 1040).
glm::vec2 Input::ToScreen(float x, float y) const {
  const glm::vec2 scale = glm::vec2(drawable_) / glm::vec2(window_);
  return {x * scale.x, static_cast<float>(drawable_.y) - y * scale.y};
}

// The button and scroll view are looked up once here and belong to the press from then on; later
// moves can drop the button but never pick up another.
void Input::PointerDown(int finger, glm::vec2 p) {
  Pointer& ptr = pointers_[finger];
  ptr = {p, TouchPhase::Began, ui::ButtonAtScreen(p), false, ScrollAt(p), p, false};
}

void Input::PointerMove(int finger, glm::vec2 p) {
  auto it = pointers_.find(finger);
  // The mouse also moves with no button held; without a press there is no entry and nothing to do.
  if (it == pointers_.end() || it->second.ended) return;
  // Has to run before the position is overwritten, since a running drag scrolls by the step from
  // the old position to the new one.
  Drag(it->second, p);
  it->second.position = p;
  // Began is kept until BeginFrame has reported it, even when the finger moves within the same
  // frame.
  if (it->second.phase != TouchPhase::Began) it->second.phase = TouchPhase::Moved;
}

// A finger that travels in a scroll view scrolls it, and then no longer presses the button it
// went down on (a level card in the grid).
void Input::Drag(Pointer& ptr, glm::vec2 to) {
  if (!ptr.scroll) return;
  if (!ptr.dragging && glm::length(to - ptr.start) < kDragThreshold) return;
  if (!ptr.dragging) {
    // The first scroll covers all the travel since the press, so the content catches up with the
    // finger: a move to 10 pixels does nothing, the next to 15 scrolls by the full 15, divided by
    // the canvas scale.
    ptr.dragging = true;
    ptr.button = {};
    ScrollBy(*ptr.scroll, (to - ptr.start) / ScaleOf(*ptr.scroll));
    return;
  }
  ScrollBy(*ptr.scroll, (to - ptr.position) / ScaleOf(*ptr.scroll));
}

void Input::Wheel(glm::vec2 screen, float lines) {
  // Wheel up shows what is above, as dragging the content down does.
  if (Ref<ScrollRect> sr = ScrollAt(screen)) ScrollBy(*sr, {0.0f, -lines * kWheelStep});
}

void Input::PointerUp(int finger, glm::vec2 p) {
  auto it = pointers_.find(finger);
  if (it == pointers_.end()) return;
  it->second.position = p;
  // The entry stays in the map so that BeginFrame can report the touch as Ended; it is erased
  // there.
  it->second.ended = true;
  // A button takes the press when the finger lifts over the button it went down on.
  Ref<Button> down = it->second.button;
  it->second.button = {};
  if (down && ui::ButtonAtScreen(p) == down) down->Click();
}

// Gives the button only while the finger is still over it, so sliding off releases it and sliding
// back presses it again. With several fingers down the lowest id is looked at first, which puts
// the mouse ahead.
Ref<Button> Input::pressedButton() const {
  for (const auto& [id, p] : pointers_)
    if (!p.ended && p.button && ui::ButtonAtScreen(p.position) == p.button) return p.button;
  return {};
}

void Input::Key(int key, bool down, bool repeat) {
  keys_[key] = down;
  // Holding a key makes the system send repeats; without this check, holding Escape or P would
  // raise its request again and again.
  if (down && !repeat) {
    switch (key) {
      case SDLK_ESCAPE: backRequest_ = true; break;
      case SDLK_F11: fullscreenRequest_ = true; break;
      case SDLK_c: cameraRequest_ = true; break;
      case SDLK_p: pauseRequest_ = true; break;
      case SDLK_RETURN:
      case SDLK_KP_ENTER: PressFocused(); break;
      case SDLK_TAB: {
        // Tab walks forward, Shift+Tab back, both wrapping, inside the topmost dialog.
        const bool shift = keys_[SDLK_LSHIFT] || keys_[SDLK_RSHIFT];
        focused_ = ui::NextFocus(focused_, !shift);
        break;
      }
      default: break;
    }
  }
  UpdateDrive();
}

// Rebuilds the whole driving state from the keys and the pad, so it must follow every change to
// either.
void Input::UpdateDrive() {
  auto held = [&](std::initializer_list<int> ks) {
    for (int k : ks)
      if (auto it = keys_.find(k); it != keys_.end() && it->second) return true;
    return false;
  };
  drive_.up = held({SDLK_UP, SDLK_w});
  drive_.down = held({SDLK_DOWN, SDLK_s});
  drive_.left = held({SDLK_LEFT, SDLK_a});
  drive_.right = held({SDLK_RIGHT, SDLK_d});
  // Either source holds the handbrake, so letting go of one does not release it while the other is
  // held.
  drive_.handbrake = held({SDLK_SPACE}) || padHandbrake_;
  drive_.padSteer = stick_[0];
  drive_.padThrottle = triggers_[1];
  drive_.padBrake = triggers_[0];
  // Comparing with exactly zero works because Axis returns 0 for anything inside the dead zone.
  drive_.padActive = drive_.padSteer != 0.0f || drive_.padThrottle > 0.0f || drive_.padBrake > 0.0f;
}

void Input::MoveFocus(glm::vec2 direction) {
  std::vector<Button*> buttons;
  for (const Ref<Button>& b : ui::FocusableButtons()) buttons.push_back(b.get());
  if (buttons.empty()) {
    focused_ = {};
    return;
  }
  // With no usable focus, the first press only puts it on the first button; the direction counts
  // from the next press on.
  if (!focused_ || !ui::IsFocusable(*focused_)) {
    focused_ = Ref<Button>(buttons.front());
    return;
  }
  // The nearest button whose centre lies within 60 degrees of the direction pressed.
  const glm::vec2 from = ScreenCenterOf(*focused_);
  Button* best = nullptr;
  float bestScore = std::numeric_limits<float>::max();
  for (Button* b : buttons) {
    if (b == focused_.get()) continue;
    const glm::vec2 d = ScreenCenterOf(*b) - from;
    const float length = glm::length(d);
    // The length test comes first so that a button at the same spot is skipped before its distance
    // is divided by.
    if (length < 1.0f || glm::dot(d / length, direction) < 0.5f) continue;
    // Distance weighted by angle, from 1 times straight ahead to 1.5 times at 60 degrees. A button
    // 80 pixels away at 60 degrees scores 120 and loses to one 100 pixels straight ahead.
    const float score = length * (2.0f - glm::dot(d / length, direction));
    if (score < bestScore) {
      bestScore = score;
      best = b;
    }
  }
  if (best) focused_ = Ref<Button>(best);
}

// Checked again here because a dialog may have covered the button since BeginFrame last cleared
// the focus.
void Input::PressFocused() {
  if (focused_ && ui::IsFocusable(*focused_)) focused_->Click();
}

void Input::OpenController(int deviceIndex) {
  // One gamepad at a time: while one is open, others that are plugged in are ignored.
  if (controller_ || !SDL_IsGameController(deviceIndex)) return;
  controller_ = SDL_GameControllerOpen(deviceIndex);
  if (controller_) Log::Info(Str("gamepad: ", SDL_GameControllerName(controller_)));
}

bool Input::Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP: Key(e.key.keysym.sym, e.type == SDL_KEYDOWN, e.key.repeat != 0); break;
    case SDL_MOUSEBUTTONDOWN:
      // SDL can also send a finger as mouse events; those are skipped here and below, or one touch
      // would press twice.
      if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
        PointerDown(kMouseFinger, ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which != SDL_TOUCH_MOUSEID) {
        // Kept up to date with no button held too, as the wheel scrolls whatever lies under this
        // point.
        mouse_ = ToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        PointerMove(kMouseFinger, mouse_);
      }
      break;
    case SDL_MOUSEWHEEL:
      if (e.wheel.which != SDL_TOUCH_MOUSEID)
        Wheel(mouse_, e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.preciseY : e.wheel.preciseY);
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
        PointerUp(kMouseFinger, ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Finger ids after the mouse's; the position comes normalised to the window.
      const int id = 1 + static_cast<int>(e.tfinger.fingerId & 0xFFFF);
      // SDL's y runs down from the top, so 0.25 on a drawable 720 high becomes 0.75 * 720 = 540
      // from the bottom.
      const glm::vec2 p{e.tfinger.x * static_cast<float>(drawable_.x), (1.0f - e.tfinger.y) * static_cast<float>(drawable_.y)};
      if (e.type == SDL_FINGERDOWN) PointerDown(id, p);
      if (e.type == SDL_FINGERMOTION) PointerMove(id, p);
      if (e.type == SDL_FINGERUP) PointerUp(id, p);
      break;
    }
    case SDL_CONTROLLERDEVICEADDED: OpenController(e.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED:
      // The added event carries a device index but the removed event an instance id, so the open
      // pad is asked for its own id before the two are compared.
      if (controller_ && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_)) == e.cdevice.which) {
        SDL_GameControllerClose(controller_);
        controller_ = nullptr;
        // Cleared by hand so that a stick or trigger held at the moment of unplugging does not go
        // on driving.
        stick_[0] = stick_[1] = triggers_[0] = triggers_[1] = 0;
        padHandbrake_ = false;
        UpdateDrive();
      }
      break;
    case SDL_CONTROLLERAXISMOTION: {
      const float v = Axis(e.caxis.value);
      switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX: stick_[0] = v; break;
        case SDL_CONTROLLER_AXIS_LEFTY: stick_[1] = v; break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: triggers_[0] = std::max(v, 0.0f); break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: triggers_[1] = std::max(v, 0.0f); break;
        default: break;
      }
      UpdateDrive();
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
      switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A: PressFocused(); break;
        case SDL_CONTROLLER_BUTTON_B: backRequest_ = true; break;
        case SDL_CONTROLLER_BUTTON_X:
          padHandbrake_ = true;
          UpdateDrive();
          break;
        case SDL_CONTROLLER_BUTTON_Y: cameraRequest_ = true; break;
        case SDL_CONTROLLER_BUTTON_START: pauseRequest_ = true; break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: MoveFocus({0, 1}); break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: MoveFocus({0, -1}); break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: MoveFocus({-1, 0}); break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: MoveFocus({1, 0}); break;
        default: break;
      }
      break;
    case SDL_CONTROLLERBUTTONUP:
      if (e.cbutton.button == SDL_CONTROLLER_BUTTON_X) {
        padHandbrake_ = false;
        UpdateDrive();
      }
      break;
    default: break;
  }
  return false;
}

void Input::BeginFrame() {
  std::vector<Touch> touches;
  // The list is built before lifted pointers are erased below, so both the device and the
  // dashboard see each release once.
  for (auto& [id, p] : pointers_) touches.push_back({id, p.position, p.ended ? TouchPhase::Ended : p.phase});
  Device::SetTouches(touches);
  driver_.Apply(drive_, touches);
  // Began and Ended last one frame; a finger that did not move since is stationary.
  for (auto it = pointers_.begin(); it != pointers_.end();) {
    if (it->second.ended) {
      it = pointers_.erase(it);
      continue;
    }
    it->second.phase = TouchPhase::Stationary;
    ++it;
  }
  // Reading a request also clears it, so several presses between two frames count as one.
  if (std::exchange(backRequest_, false)) Device::PressBackKey();
  // Focus never rests behind a dialog that opened over it.
  if (focused_ && !ui::IsFocusable(*focused_)) focused_ = {};
  // P leaves the pause it entered; behind any other dialog the pause control is covered.
  if (std::exchange(pauseRequest_, false) && !ui::ClickFocusableBoundTo("ResumeGame"))
    ui::ClickFocusableBoundTo("ShowPauseDialog");
  if (std::exchange(cameraRequest_, false)) NextCameraView();
}

}  // namespace ql::sdl
