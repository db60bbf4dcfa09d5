#pragma once
// Hands the player's driving to the game's DashboardInputs: the keyboard as its keyboard, a
// gamepad's sticks and triggers as a held analog input, and fingers or the mouse on its
// on-screen controls (its children Left, Right, Throttle or Gas, Brake and Handbrake) as presses
// and releases of those controls.
#include <map>
#include <vector>

#include "platform/device.h"
#include "platform/object.h"

namespace ql {
class DashboardInputs;
}

namespace ql::sdl {

struct DriveInput {
  // Keys held: arrows or WASD, space for the handbrake.
  bool up = false, down = false, left = false, right = false, handbrake = false;
  // Gamepad: -1..1 steer, 0..1 throttle and brake; active while any is off its rest.
  float padSteer = 0.0f, padThrottle = 0.0f, padBrake = 0.0f;
  bool padActive = false;
};

class DashboardDriver {
 public:
  // Once per frame, before the engine's: the inputs of this frame and the touches on screen
  // (screen pixels, origin lower-left).
  void Apply(const DriveInput& input, const std::vector<Touch>& touches);

 private:
  void Controls(DashboardInputs& dash, const std::vector<Touch>& touches);
  std::map<uint64_t, bool> held_;  // on-screen control object -> held last frame
  Ref<DashboardInputs> holding_;   // the one the gamepad holds
};

// The chase camera's next view: the HUD's camera button when there is one (it may do more
// than turn the camera), otherwise the first chase camera directly.
void NextCameraView();

}  // namespace ql::sdl
