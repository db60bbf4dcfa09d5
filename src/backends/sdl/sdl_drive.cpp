/*
 * Each frame Apply passes the keyboard state to DashboardInputs, then the gamepad's analog values
 * while the pad is in use, then the on-screen controls. Controls matches the dashboard's direct
 * children by name and turns touches into down and up calls, sent only on a change. What was held
 * last frame is remembered between calls, so Apply has to run every frame for releases to arrive.
 */
#include "backends/sdl/sdl_drive.h"

#include <string_view>

#include "backends/sdl/sdl_input.h"
#include "platform/ui.h"
#include "platform/vehicle.h"

namespace ql::sdl {

namespace {

// The generation fills the upper half, so a new object that reuses an index does not inherit the
// old one's held state.
uint64_t Key(Handle h) { return (static_cast<uint64_t>(h.generation) << 32) | h.index; }

struct Control {
  std::string_view name;
  void (DashboardInputs::*down)();
  void (DashboardInputs::*up)();
};
constexpr Control kControls[] = {
    {"Left", &DashboardInputs::LeftDown, &DashboardInputs::LeftUp},
    {"Right", &DashboardInputs::RightDown, &DashboardInputs::RightUp},
    {"Throttle", &DashboardInputs::GasDown, &DashboardInputs::GasUp},
    {"Gas", &DashboardInputs::GasDown, &DashboardInputs::GasUp},
    {"Brake", &DashboardInputs::BrakeDown, &DashboardInputs::BrakeUp},
    {"Handbrake", &DashboardInputs::HandbrakeDown, &DashboardInputs::HandbrakeUp},
};

bool Pressed(const GameObject& control, const std::vector<Touch>& touches) {
  // A control hidden during a press counts as not pressed, so Controls then sends its release.
  if (!control.activeInHierarchy()) return false;
  const Canvas* canvas = ui::CanvasOf(control);
  if (!canvas || !canvas->isActiveAndEnabled()) return false;
  const UiRect r = ui::CanvasRectOf(control);
  for (const Touch& t : touches) {
    if (t.phase == TouchPhase::Ended) continue;
    // A button drawn over the control (a dialog's) takes the finger instead.
    if (r.Contains(canvas->ScreenToCanvas(t.position)) && !ui::ButtonAtScreen(t.position)) return true;
  }
  return false;
}

}  // namespace

void DashboardDriver::Apply(const DriveInput& in, const std::vector<Touch>& touches) {
  DashboardInputs::SetKeyboard(in.up, in.down, in.left, in.right, in.handbrake);
  Ref<DashboardInputs> dash = FindObjectOfType<DashboardInputs>();
  // Released once, when the pad comes to rest or another dashboard takes over. This stands before
  // the return below so that it also happens when no dashboard is found.
  if (holding_ && (holding_ != dash || !in.padActive)) {
    holding_->Release();
    holding_ = {};
  }
  if (!dash) return;
  if (in.padActive) {
    dash->Hold(in.padSteer, in.padThrottle, in.padBrake);
    holding_ = dash;
  }
  Controls(*dash, touches);
}

void DashboardDriver::Controls(DashboardInputs& dash, const std::vector<Touch>& touches) {
  const GameObject& owner = dash.gameObject();
  for (size_t i = 0; i < owner.childCount(); ++i) {
    const GameObject* child = owner.childPtr(i);
    for (const Control& c : kControls) {
      if (child->name != c.name) continue;
      const bool now = Pressed(*child, touches);
      // A new entry starts as false, so a first press counts as a change. Held for three frames,
      // Throttle gets one GasDown, and one GasUp after the finger lifts.
      bool& was = held_[Key(child->handle())];
      if (now != was) (dash.*(now ? c.down : c.up))();
      was = now;
    }
  }
}

void NextCameraView() {
  // If the click reports false, the camera is turned directly instead.
  if (ClickButtonBoundTo("ChangeCamera")) return;
  if (Ref<ChaseCamera> cam = FindObjectOfType<ChaseCamera>()) cam->ChangeCamera();
}

}  // namespace ql::sdl
