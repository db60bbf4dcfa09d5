/*
 * Plays the opening as short coroutines joined by outside calls. Start frames the first station
 * and sends the driver walking; OnCall halts the walk for the ringing phone, OnCallPicked runs the
 * conversation and resumes it, and OnCarReach or SkipCutScene hands over to play. Both endings
 * wait, switch the HUD pieces, deactivate this object and then start the level time. Scene
 * references are tested before use, so a missing one drops its own step while the rest goes on.
 */
#include "cutscene/starting_cut_scene.h"

#include <algorithm>

#include "platform/log.h"
#include "platform/tween.h"

using namespace ql;

QL_REGISTER_COMPONENT(StartingCutScene) {
  t.Field("Driver", &StartingCutScene::Driver);
  t.Field("DriverAnimator", &StartingCutScene::DriverAnimator);
  t.Field("CameraCutScene", &StartingCutScene::CameraCutScene);
  t.Field("CameraPositions", &StartingCutScene::CameraPositions);
  t.Field("CellPhoneUI", &StartingCutScene::CellPhoneUI);
  t.Field("CellPhoneModel", &StartingCutScene::CellPhoneModel);
  t.Field("CutsceneCanvas", &StartingCutScene::CutsceneCanvas);
  t.Field("FemaleText", &StartingCutScene::FemaleText);
  t.Field("DriverText", &StartingCutScene::DriverText);
  t.Field("FemaleVoice", &StartingCutScene::FemaleVoice);
  t.Field("DriverVoice", &StartingCutScene::DriverVoice);
  t.Field("BlurScreen", &StartingCutScene::BlurScreen);
  t.Field("GameControls", &StartingCutScene::GameControls);
  t.Field("MapCamera", &StartingCutScene::MapCamera);
  t.Field("LevelControllerHandler", &StartingCutScene::LevelControllerHandler);
  t.Method("OnCall", &StartingCutScene::OnCall);
  t.Method("OnCallPicked", &StartingCutScene::OnCallPicked);
  t.Method("OnCarReach", &StartingCutScene::OnCarReach);
  t.Method("SkipCutScene", &StartingCutScene::SkipCutScene);
}

namespace {

constexpr float kWaitBeforeWalking = 6.0f;
constexpr float kOpeningMove = 3.0f;
constexpr float kCameraMove = 2.5f;
constexpr float kAnswerPause = 2.5f;
constexpr float kPauseAfterLine = 1.0f;
constexpr float kWalkBeforeLastStation = 3.0f;
constexpr float kGettingOn = 2.0f;
constexpr float kSkipDelay = 0.7f;
constexpr float kCellPhoneClipSpeed = 1.4f;
// A line types out over 1 s of tween time played at 0.3 speed: about 3.3 s of game time.
constexpr float kTypingSeconds = 1.0f;
constexpr float kTypingSpeed = 0.3f;

void SetShown(const Ref<GameObject>& object, bool shown) {
  if (GameObject* o = object.get()) o->SetActive(shown);
}

}  // namespace

void StartingCutScene::Start() {
  // Filled in before CheckSceneReferences runs, which would otherwise report a controller that the
  // search can still find.
  if (!LevelControllerHandler) LevelControllerHandler = FindObjectOfType<LevelController>(true);
  CheckSceneReferences();
  SetShown(MapCamera, false);
  MoveCamera(0, kOpeningMove);
  StartCoroutine(DriverController());
}

void StartingCutScene::CheckSceneReferences() const {
  const std::string where = Str("StartingCutScene on ", gameObject().path(), ": ");
  if (CameraPositions.size() < kStations)
    Log::Error(Str(where, "CameraPositions has ", CameraPositions.size(), " stations; it needs ", kStations));
  if (!DriverPath()) Log::Error(Str(where, "the Driver needs a PathMover to walk its path"));
  if (!LevelControllerHandler) Log::Error(Str(where, "no LevelController in the scene; the level time cannot start"));
  if (!GetComponent<AudioSource>()) Log::Error(Str(where, "needs an AudioSource on its object for the voices"));
}

// Moves and turns the camera over the same time. A station past the end of the list or an empty
// entry leaves it where it is: with three stations, station 3 does nothing.
void StartingCutScene::MoveCamera(size_t station, float seconds) {
  GameObject* camera = CameraCutScene.get();
  GameObject* to = station < CameraPositions.size() ? CameraPositions[station].get() : nullptr;
  if (!camera || !to) return;
  tweens::MovePosition(*camera, to->transform().position(), seconds);
  tweens::RotateTo(*camera, to->transform().eulerAngles(), seconds);
}

PathMover* StartingCutScene::DriverPath() const {
  GameObject* driver = Driver.get();
  return driver ? driver->GetComponent<PathMover>().get() : nullptr;
}

void StartingCutScene::PlayDriverClip(const char* clip) {
  if (Animation* a = DriverAnimator.get()) a->Play(clip);
}

ql::Routine StartingCutScene::DriverController() {
  // The opening move takes 3 s of these 6, so the camera rests at station 0 for about 3 s before
  // the walk begins.
  co_await WaitSeconds{kWaitBeforeWalking};
  PlayDriverClip("Walk");
  MoveCamera(1, kCameraMove);
  if (PathMover* path = DriverPath()) path->StartMove();
}

void StartingCutScene::OnCall() {
  MoveCamera(2, kCameraMove);
  // The walk stays paused until CallpickingScenario resumes it, so the driver stands here for as
  // long as the call goes unanswered.
  if (PathMover* path = DriverPath()) path->Pause();
  PlayDriverClip("Idle");
  SetShown(CutsceneCanvas, true);
  SetShown(CellPhoneUI, true);
  SetShown(CellPhoneModel, true);
}

void StartingCutScene::OnCallPicked() { StartCoroutine(CallpickingScenario()); }

void StartingCutScene::StopRing() {
  if (GameObject* phone = CellPhoneModel.get())
    if (Ref<AudioSource> ring = phone->GetComponent<AudioSource>()) ring->Stop();
}

// The wait covers the clip plus 1 s: a 3 s clip returns 4. Without a clip the line is still typed
// and only the 1 s pause is returned.
float StartingCutScene::Say(const std::shared_ptr<const AudioClip>& voice, const Ref<Text>& label, const char* line) {
  if (Ref<AudioSource> source = GetComponent<AudioSource>(); source && voice) source->PlayOneShot(voice);
  TypeText(label, line);
  return (voice ? voice->length : 0.0f) + kPauseAfterLine;
}

void StartingCutScene::TypeText(const Ref<Text>& label, std::string line) {
  if (!label) return;
  // Measured before the line moves into the callback. It counts bytes, which equal letters in the
  // plain ASCII lines used here.
  const int length = static_cast<int>(line.size());
  tweens::Int(label->gameObject(), 0, length, kTypingSeconds,
              [label, line = std::move(line)](int shown) {
                // The label is looked up at each step because the tween outlives this call.
                // Clamping matters below zero, where the cast to size_t would give a huge count
                // and show the whole line.
                if (Text* text = label.get())
                  text->text = line.substr(0, static_cast<size_t>(std::clamp(shown, 0, static_cast<int>(line.size()))));
              })
      .SetSpeed(kTypingSpeed);
}

ql::Routine StartingCutScene::CallpickingScenario() {
  SetShown(CellPhoneUI, false);
  StopRing();
  if (Animation* a = DriverAnimator.get()) {
    if (AnimClip* clip = a->GetClip("CellPhone")) clip->speed = kCellPhoneClipSpeed;
    a->Play("CellPhone");
  }
  co_await WaitSeconds{kAnswerPause};

  // Each line starts only after the previous wait, which outlasts its clip, so the two voices do
  // not overlap.
  co_await WaitSeconds{Say(FemaleVoice, FemaleText, kFemaleLine)};
  co_await WaitSeconds{Say(DriverVoice, DriverText, kDriverLine)};

  if (PathMover* path = DriverPath()) path->Resume();
  SetShown(CellPhoneModel, false);
  PlayDriverClip("Walk");
  co_await WaitSeconds{kWalkBeforeLastStation};

  MoveCamera(3, kCameraMove);
}

void StartingCutScene::OnCarReach() {
  SetShown(BlurScreen, true);
  PlayDriverClip("EnteringCar");
  StartCoroutine(OnDelayedReach());
}

ql::Routine StartingCutScene::OnDelayedReach() {
  co_await WaitSeconds{kGettingOn};
  SetShown(CutsceneCanvas, false);
  SetShown(GameControls, true);
  SetShown(MapCamera, true);
  // Deactivating ends routines that are waiting, but this one does not wait again, so StartLevel
  // below still runs.
  gameObject().SetActive(false);
  StartLevel();
}

void StartingCutScene::SkipCutScene() { StartCoroutine(DelayedSkipCutScene()); }

// The scene plays on during the 0.7 s. If OnDelayedReach finishes in that time, it deactivates the
// object and this routine ends with it.
ql::Routine StartingCutScene::DelayedSkipCutScene() {
  co_await WaitSeconds{kSkipDelay};
  SetShown(BlurScreen, true);
  SetShown(GameControls, true);
  SetShown(MapCamera, true);
  SetShown(CutsceneCanvas, false);
  gameObject().SetActive(false);
  StartLevel();
}

void StartingCutScene::StartLevel() {
  if (LevelControllerHandler) LevelControllerHandler->TimeStart();
}
