// The game's additions to the player's car controller, on the shipped vehicle prefab standing
// on flat ground: the engine sounds follow the stored "Sound" setting and the HUD's requests,
// and a big jump in City mode plays in slow motion from the cinematic camera.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/pref_keys.h"
#include "core/sound_delegate.h"
#include "hud/gp_ui_controller.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/scene_manager.h"
#include "platform/time.h"
#include "platform/vehicle.h"
#include "vehicle/vehicle_adaptations.h"

using namespace ql;

namespace {

// Puts the shipped vehicle prefab on a flat floor and checks its engine sounds, slow motion and
// camera view through the state of the car, the camera and the clock. Launch stores the mode and
// the sound setting before it creates the objects, then lets the bike settle; a test next raises
// hub events or throws the body upwards and reads the result. SetUp and TearDown both wipe the
// stored preferences, and tests with a case table call them by hand for each row, so no row sees
// the settings of the one before. The last test loads a whole scene instead of calling Launch.
class VehicleAdaptationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    Log::Clear();
    EngineConfig config;
    config.assetsRoot = QL_SOURCE_ASSETS;
    config.bootPrefab = "";
    Engine::Init(config);
    PlayerPrefs::DeleteAll();
  }
  void TearDown() override {
    Engine::Shutdown();
    PlayerPrefs::DeleteAll();
    Log::SetEcho(true);
  }

  // The hub, the ground, the chase camera and the bike, settled on its wheels.
  void Launch(GameMode mode, int sound) {
    PlayerPrefs::SetInt(PrefKeys::kModeSelection, static_cast<int>(mode));
    // The setting is 0 for sound and 1 for silence, the reverse of a usual on flag.
    PlayerPrefs::SetInt(PrefKeys::kSound, sound);
    hub = CreateGameObject("Hubs")->AddComponent<SoundDelegate>();
    Ref<GameObject> ground = CreateGameObject("Ground");
    ground->transform().SetPosition({0.0f, -0.5f, 0.0f});
    // The box is one unit high and centred at -0.5, so its top lies at y = 0. The bike is created
    // at 0.6 and needs the frames at the end of Launch to come to rest.
    ground->AddComponent<BoxCollider>()->size = {200.0f, 1.0f, 200.0f};
    camera = CreateGameObject("Main Camera")->AddComponent<ChaseCamera>();
    const GameObject* prefab = LoadPrefab("vehicle_1");
    ASSERT_TRUE(prefab);
    bike = Instantiate(*prefab, glm::vec3(0.0f, 0.6f, 0.0f), glm::quat(1, 0, 0, 0));
    car = bike->GetComponent<CarController>();
    adaptations = bike->GetComponent<VehicleAdaptations>();
    ASSERT_TRUE(car && adaptations) << "the vehicle prefab carries the game's adaptations";
    camera->SetPlayerCar(bike.get());
    Engine::RunFrames(60);
  }

  // These raw pointers belong to the current car. Fetch them again after each Launch, because
  // TearDown shuts down the engine that holds them.
  std::vector<AudioSource*> EngineSources() const {
    return {car->engineSoundOn.get(), car->engineSoundOff.get(), car->engineSoundIdle.get(),
            car->engineStartSound.get()};
  }

  Ref<SoundDelegate> hub;
  Ref<ChaseCamera> camera;
  Ref<GameObject> bike;
  Ref<CarController> car;
  Ref<VehicleAdaptations> adaptations;
};

TEST_F(VehicleAdaptationsTest, EngineMuteFollowsTheLastOfTheHudsRequests) {
  struct Case {
    std::vector<std::string> raised;
    bool muted;
  };
  // The rows tell a plain flag from other designs: a toggle would unmute on the second stop of the
  // last row, and a counter would let the early start in the fourth row cancel the stop after it.
  const Case cases[] = {{{}, false},
                        {{"StopBikeSounds"}, true},
                        {{"StopBikeSounds", "StartBikeSounds"}, false},
                        {{"StartBikeSounds", "StopBikeSounds"}, true},
                        {{"StopBikeSounds", "StopBikeSounds"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.raised));
    TearDown();
    SetUp();
    Launch(GameMode::Taxi, 0);
    for (const std::string& e : c.raised) (e == "StopBikeSounds" ? hub->StopBikeSounds : hub->StartBikeSounds).Raise();
    Engine::RunFrames(2);
    for (AudioSource* s : EngineSources()) {
      ASSERT_TRUE(s);
      EXPECT_EQ(s->mute, c.muted) << s->gameObject().name;
    }
    // The mute flag is matched with what can be heard: the idle source must have a volume above
    // zero exactly when it is not muted.
    EXPECT_EQ(car->engineSoundIdle->effectiveVolume() > 0.0f, !c.muted);
  }
}

TEST_F(VehicleAdaptationsTest, SoundSettingFixesTheEngineAtFullOrSilentForTheWholeLevel) {
  struct Case {
    int sound;
    float level;
  };
  for (const Case& c : {Case{0, 1.0f}, Case{1, 0.0f}}) {
    SCOPED_TRACE(c.sound);
    TearDown();
    SetUp();
    Launch(GameMode::City, c.sound);
    // Lower and upper limits are equal, so pitch and volume have no range left to follow the
    // engine's speed.
    EXPECT_EQ(car->minEngineSoundPitch, c.level);
    EXPECT_EQ(car->maxEngineSoundPitch, c.level);
    EXPECT_EQ(car->minEngineSoundVolume, c.level);
    EXPECT_EQ(car->maxEngineSoundVolume, c.level);
    // A stop followed by a start leaves the sources unmuted. With setting 1 the silence must then
    // come from the zero volume, and the start request must not bring the sound back.
    hub->StopBikeSounds.Raise();
    hub->StartBikeSounds.Raise();
    Engine::RunFrames(2);
    for (AudioSource* s : {car->engineSoundOn.get(), car->engineSoundOff.get(), car->engineSoundIdle.get()}) {
      EXPECT_FALSE(s->mute);
      EXPECT_TRUE(s->isPlaying()) << s->gameObject().name;
      EXPECT_EQ(s->volume, c.level) << s->gameObject().name;
    }
    EXPECT_EQ(car->engineSoundIdle->pitch, c.level);
  }
}

TEST_F(VehicleAdaptationsTest, ABigJumpInCityPlaysTwoRealSecondsOfSlowMotionFromTheCinematicView) {
  struct Case {
    GameMode mode;
    bool slowMotion;
  };
  for (const Case& c : {Case{GameMode::City, true}, Case{GameMode::Stunt, false}, Case{GameMode::Taxi, false}}) {
    SCOPED_TRACE(ModeInfo(c.mode).name);
    TearDown();
    SetUp();
    Launch(c.mode, 0);
    // The hood view is chosen before the jump so that its return can be told from the cinematic
    // view.
    camera->SetCameraMode(ChaseCamera::kHood);
    car->rigidbody()->SetVelocity({0.0f, 9.0f, 0.0f});  // off a ramp: 1.5 units up in well under 0.25 s

    // -1 means not seen yet. slowFrom is the first slow frame and slowTo the first normal one
    // after it, so their difference is the length in frames.
    int slowFrom = -1, slowTo = -1, landed = -1;
    bool cinematicWhileSlow = true;
    for (int f = 0; f < 60 * 8; ++f) {
      Engine::RunFrames(1);
      const bool slow = Time::timeScale() < 1.0f;
      if (slow && slowFrom < 0) {
        slowFrom = f;
        EXPECT_FLOAT_EQ(Time::timeScale(), 0.3f);
        // The physics step shrinks with the clock. A frame at scale 0.3 lasts 0.005 s of game
        // time, so a step of 0.004 s still fits in it, where one of 0.02 s would come only every
        // fourth frame.
        EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.004f);
      }
      // One flag gathers the whole slow stretch, so a wrong view fails once after the loop and not
      // in every frame.
      if (slow) cinematicWhileSlow = cinematicWhileSlow && camera->cameraMode == ChaseCamera::kCinematic;
      if (!slow && slowFrom >= 0 && slowTo < 0) {
        slowTo = f;
        EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.02f);
      }
      // The wheel is looked at only once slow motion is over, so contact before take-off cannot
      // pass for the landing.
      if (slowTo >= 0 && landed < 0 && car->rearLeftWheelCollider->isGrounded()) landed = f;
    }
    if (!c.slowMotion) {
      EXPECT_EQ(slowFrom, -1) << "only City plays a jump in slow motion";
      EXPECT_EQ(camera->cameraMode, ChaseCamera::kHood);
      // The other modes have no slow stretch, so the checks below do not apply to them.
      continue;
    }
    ASSERT_GE(slowFrom, 0);
    ASSERT_GE(slowTo, 0);
    // The span is counted in real frames: 120 frames are 2 s for the player but only 0.6 s of game
    // time at scale 0.3.
    EXPECT_NEAR(slowTo - slowFrom, 120, 1) << "2 s of real time at 60 frames a second";
    EXPECT_TRUE(cinematicWhileSlow);
    ASSERT_GE(landed, 0);
    EXPECT_EQ(camera->cameraMode, ChaseCamera::kHood) << "the view from before the jump comes back on landing";
    EXPECT_EQ(Time::timeScale(), 1.0f);
  }
}

TEST_F(VehicleAdaptationsTest, StandingStillInCityNeverSlowsTheGame) {
  Launch(GameMode::City, 0);
  for (int f = 0; f < 60 * 3; ++f) {
    Engine::RunFrames(1);
    ASSERT_EQ(Time::timeScale(), 1.0f) << "frame " << f;
  }
}

// In a shipped gameplay scene, the HUD's objective dialog is what silences the engine, and the
// player's start is what brings it back.
TEST_F(VehicleAdaptationsTest, TheObjectiveDialogHoldsTheEngineSilentUntilThePlayerStarts) {
  // The mode, level and vehicle are stored before the scene is loaded, so they are in place when
  // its objects start.
  PlayerPrefs::SetInt(PrefKeys::kModeSelection, static_cast<int>(GameMode::Taxi));
  PlayerPrefs::SetInt(PrefKeys::kCurrentLevelTaxi, 1);
  PlayerPrefs::SetInt(PrefKeys::kCurrentTaxi, 2);
  SceneManager::LoadScene("taxi");
  Engine::RunFrames(2);
  Ref<GameObject> vehicle = FindWithTag("Bike");
  ASSERT_TRUE(vehicle);
  // Launch is not used here, so the fixture's car is set by hand for EngineSources to read.
  car = vehicle->GetComponent<CarController>();
  ASSERT_TRUE(car && vehicle->GetComponent<VehicleAdaptations>());
  // Another second passes so that the mute is seen to last while the dialog is open.
  Engine::RunFrames(60);
  ASSERT_TRUE(GPUIController::instaces->objectiveDialog->activeSelf());
  for (AudioSource* s : EngineSources()) EXPECT_TRUE(s->mute) << s->gameObject().name;
  GPUIController::instaces->HideObjectiveDialog();
  // No frame runs after the dialog is hidden, so the sources must be unmuted within that call.
  for (AudioSource* s : EngineSources()) EXPECT_FALSE(s->mute) << s->gameObject().name;
}

}  // namespace
