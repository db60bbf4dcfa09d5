#pragma once
// The scripted opening of a level: the driver walks toward the vehicle, the phone rings, the
// player answers, the customer asks for a pick-up and the driver agrees, and the level starts
// once the driver is on the vehicle. The player may skip it at any moment.
//
// Its object starts inactive; the HUD activates it when the objective dialog closes. The
// driver's path calls OnCall at the ring point and OnCarReach at its end; the call panel's
// answer control calls OnCallPicked and the skip control SkipCutScene. Whichever way it ends,
// the level time starts exactly once, because deactivating this object ends every routine
// still waiting.
#include <memory>
#include <string>
#include <vector>

#include "level/level_controller.h"
#include "platform/animation.h"
#include "platform/assets.h"
#include "platform/audio.h"
#include "platform/object.h"
#include "platform/path_mover.h"
#include "platform/reflection.h"
#include "platform/routine.h"
#include "platform/ui.h"

class StartingCutScene : public ql::Component {
  QL_COMPONENT(StartingCutScene)
 public:
  // Scene data.
  ql::Ref<ql::GameObject> Driver;  // walks its PathMover's path
  ql::Ref<ql::Animation> DriverAnimator;
  ql::Ref<ql::GameObject> CameraCutScene;
  std::vector<ql::Ref<ql::GameObject>> CameraPositions;  // stations 0 to 3
  ql::Ref<ql::GameObject> CellPhoneUI;
  ql::Ref<ql::GameObject> CellPhoneModel;  // its AudioSource rings
  ql::Ref<ql::GameObject> CutsceneCanvas;
  ql::Ref<ql::Text> FemaleText;
  ql::Ref<ql::Text> DriverText;
  std::shared_ptr<const ql::AudioClip> FemaleVoice;
  std::shared_ptr<const ql::AudioClip> DriverVoice;
  ql::Ref<ql::GameObject> BlurScreen;
  ql::Ref<ql::GameObject> GameControls;
  ql::Ref<ql::GameObject> MapCamera;
  ql::Ref<LevelController> LevelControllerHandler;  // the scene's own when the scene names none

  static constexpr const char* kFemaleLine = "Hello Captain! Can you pick me from my location?";
  static constexpr const char* kDriverLine = "Yeah Sure! I'll be there as soon as possible.";
  static constexpr size_t kStations = 4;

  void Start() override;

  void OnCall();
  void OnCallPicked();
  void OnCarReach();
  void SkipCutScene();

 private:
  void CheckSceneReferences() const;
  void MoveCamera(size_t station, float seconds);
  void PlayDriverClip(const char* clip);
  ql::PathMover* DriverPath() const;
  void StopRing();
  // Speaks a line on this object's source and types it out; returns how long to wait after.
  float Say(const std::shared_ptr<const ql::AudioClip>& voice, const ql::Ref<ql::Text>& label, const char* line);
  void TypeText(const ql::Ref<ql::Text>& label, std::string line);
  void StartLevel();

  ql::Routine DriverController();
  ql::Routine CallpickingScenario();
  ql::Routine OnDelayedReach();
  ql::Routine DelayedSkipCutScene();
};
