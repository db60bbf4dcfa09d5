// The vehicle package: a quad bike that drives, turns, brakes, reverses, jumps and resets, the
// same way at every step size and time scale; its engine sounds; the chase camera and the
// driving controls. The track (tests/data/physics/scenes/taxi.json) is a flat ground with a
// 2.5 m ramp from z = 60 to z = 72 and the bike (prefabs/quad.json) at the origin facing +z.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene_manager.h"
#include "platform/time.h"
#include "platform/vehicle.h"

using namespace ql;

namespace {

// Every test starts with the bike already at rest on its wheels. Most of them drive it through the
// DashboardInputs and read the result back from the CarController, the same path the game's
// controls take.
class VehicleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    Log::Clear();
    Launch();
  }
  void TearDown() override {
    Engine::Shutdown();
    Log::SetEcho(true);
  }
  // Kept apart from SetUp so that a test can shut the engine down and launch again for a second
  // run from the same start. The four references are looked up afresh each time, since the old
  // ones belong to the engine that was shut down.
  void Launch() {
    EngineConfig config;
    config.assetsRoot = QL_TEST_DATA "/physics";
    config.bootPrefab = "";
    Engine::Init(config);
    SceneManager::LoadScene("taxi");
    Engine::RunFrames(1);
    bike = Find("Bike");
    // A failed ASSERT returns from Launch only, not from the test that called it.
    ASSERT_TRUE(bike);
    car = bike->GetComponent<CarController>();
    controls = FindObjectOfType<DashboardInputs>();
    camera = FindObjectOfType<ChaseCamera>();
    ASSERT_TRUE(car && controls && camera);
    Engine::RunFrames(60);  // settle on the suspension
  }
  static void Seconds(double s) { Engine::RunFrames(static_cast<int>(std::lround(s * 60.0))); }
  // The speed is signed: driving backwards gives a negative number.
  float Kmh() const { return car->speed; }
  glm::vec3 Position() const { return bike->transform().position(); }
  int WheelsDown() const {
    int n = 0;
    for (const Ref<WheelCollider>& w : car->wheels()) n += w->isGrounded() ? 1 : 0;
    return n;
  }
  // Full throttle until the speed is reached; false if it never was.
  bool ReachSpeed(float kmh, float steer = 0.0f) {
    // Gives up after 20 s of frames. The speed is checked before each frame, so a bike that is
    // already fast enough returns true without running one.
    for (int f = 0; f < 60 * 20; ++f) {
      if (Kmh() >= kmh) return true;
      controls->Hold(steer, 1, 0);
      Engine::RunFrames(1);
    }
    return false;
  }
  // The yaw rate while holding full lock at about `kmh`, in degrees per second.
  float TurnRateAt(float kmh) {
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(ReachSpeed(kmh));
    float yawBefore = 0.0f;
    for (int f = 0; f < 180; ++f) {
      // Throttle below the target and coasting above it keep the speed close to kmh during the
      // turn.
      controls->Hold(1, Kmh() < kmh ? 0.7f : 0.0f, 0);
      Engine::RunFrames(1);
      // The first second lets the bike settle into the turn. The yaw is then measured over the
      // other 120 frames, two seconds, hence the division by 2 at the end.
      if (f == 59) yawBefore = bike->transform().eulerAngles().y;
    }
    // Adding 720 keeps the difference positive across the wrap: from 350 to 10 degrees gives 380,
    // and the remainder is 20. Only turns of less than a full circle in the two seconds come out
    // right, so the rate must stay under 180 degrees a second.
    float turned = std::fmod(bike->transform().eulerAngles().y - yawBefore + 720.0f, 360.0f);
    return turned / 2.0f;
  }

  Ref<GameObject> bike;
  Ref<CarController> car;
  Ref<DashboardInputs> controls;
  Ref<ChaseCamera> camera;
};

TEST_F(VehicleTest, SettlesLevelOnItsFourWheels) {
  EXPECT_EQ(WheelsDown(), 4);
  EXPECT_NEAR(bike->transform().up().y, 1.0f, 1e-3f);
  EXPECT_LT(glm::length(car->rigidbody()->velocity()), 0.05f);
  for (const Ref<WheelCollider>& w : car->wheels()) {
    EXPECT_NEAR(w->worldPosition().y, 0.3f, 0.01f) << "a 0.3 m wheel stands on the ground";
    EXPECT_NEAR(w->contactPoint().y, 0.0f, 0.01f);
  }
}

TEST_F(VehicleTest, AcceleratesBrisklyToAbout70) {
  // Negative means 50 km/h has not been reached yet, so only the first crossing is recorded.
  float to50 = -1.0f;
  bool shifted = false;
  int topGear = 0;
  for (int f = 1; f <= 60 * 12; ++f) {
    controls->Hold(0, 1, 0);
    Engine::RunFrames(1);
    if (to50 < 0 && Kmh() >= 50.0f) to50 = static_cast<float>(f) / 60.0f;
    shifted = shifted || car->changingGear;
    topGear = std::max(topGear, car->currentGear);
  }
  EXPECT_GT(to50, 1.8f);
  EXPECT_LT(to50, 3.0f);
  EXPECT_GT(Kmh(), 67.0f);
  EXPECT_LT(Kmh(), 72.0f);
  EXPECT_TRUE(shifted) << "the gear-change flag is raised while gears change";
  // Gears count from zero, so the highest is gearCount - 1.
  EXPECT_EQ(topGear, car->gearCount - 1);
  EXPECT_GT(car->engineRPM, car->idleRPM);
  EXPECT_NEAR(Position().x, 0.0f, 0.5f) << "straight ahead";
  EXPECT_GT(car->rearLeftWheelCollider->rpm(), 100.0f);
}

TEST_F(VehicleTest, TurnsTheWayItIsSteeredAndTighterWhenSlow) {
  ASSERT_TRUE(ReachSpeed(15.0f));
  for (int f = 0; f < 30; ++f) {
    controls->Hold(1, 0.3f, 0);
    Engine::RunFrames(1);
  }
  float yaw = bike->transform().eulerAngles().y;
  EXPECT_GT(yaw, 5.0f);
  // Yaw runs from 0 to 360, so a slight turn to the left would read as something near 359 and fail
  // here.
  EXPECT_LT(yaw, 90.0f) << "right input turns toward +x";
  EXPECT_GT(Position().x, 0.0f);

  float slowRate = TurnRateAt(15.0f);
  // Radius is speed over yaw rate, with km/h divided by 3.6 and degrees turned into radians. At 15
  // km/h, or 4.17 m/s, the 4 m limit below asks for about 60 degrees a second.
  float slowRadius = (15.0f / 3.6f) / (slowRate * 0.0174533f);
  // The second measurement gets a fresh launch, so it starts from rest at the origin and not from
  // wherever the slow circle ended.
  Engine::Shutdown();
  Launch();
  float fastRate = TurnRateAt(50.0f);
  float fastRadius = (50.0f / 3.6f) / (fastRate * 0.0174533f);
  EXPECT_LT(slowRadius, 4.0f) << "a tight turn at walking pace";
  EXPECT_GT(fastRadius, 2.0f * slowRadius) << "steady at speed";
  EXPECT_LT(fastRadius, 25.0f);
}

TEST_F(VehicleTest, FullLockAtTopSpeedDoesNotRollIt) {
  ASSERT_TRUE(ReachSpeed(66.0f));
  float lowestUp = 1.0f;
  for (int f = 0; f < 60 * 6; ++f) {
    // The lock changes side every 90 frames, so the 6 s hold four swerves of 1.5 s each.
    controls->Hold((f / 90) % 2 ? -1.0f : 1.0f, 1, 0);  // swerve from lock to lock
    Engine::RunFrames(1);
    lowestUp = std::min(lowestUp, bike->transform().up().y);
  }
  // The y of the up vector is the cosine of the tilt, so 0.85 allows a lean of about 32 degrees.
  EXPECT_GT(lowestUp, 0.85f);
  EXPECT_GT(Kmh(), 30.0f);
}

TEST_F(VehicleTest, BrakesToAStopThenReversesAndDrivesOnAgain) {
  ASSERT_TRUE(ReachSpeed(50.0f));
  const float z0 = Position().z;
  int frames = 0;
  // The frame limit ends the loop if the bike doesn't stop; the time check below then fails with
  // 10 s.
  while (Kmh() > 0.5f && frames < 600) {
    controls->Hold(0, 0, 1);
    Engine::RunFrames(1);
    ++frames;
  }
  EXPECT_LT(frames / 60.0f, 2.2f);
  EXPECT_LT(Position().z - z0, 16.0f);
  // A Hold lasts until the next one or a Release, so a single call covers the whole four seconds.
  controls->Hold(0, 0, 1);
  Seconds(4);
  EXPECT_LT(Kmh(), -0.9f * car->maxReverseSpeed) << "held at a standstill, the brake drives backwards";
  EXPECT_EQ(car->currentGear, -1);
  EXPECT_LT(Position().z, z0 + 16.0f);
  controls->Hold(0, 1, 0);
  Seconds(3);
  EXPECT_GT(Kmh(), 20.0f);
  EXPECT_GE(car->currentGear, 0);
  controls->Hold(0, 0, 0);
  Seconds(20);
  EXPECT_NEAR(Kmh(), 0.0f, 0.5f) << "it rolls to a stop on its own";
}

TEST_F(VehicleTest, ResetPutsItUprightAtRestWhereItStands) {
  ASSERT_TRUE(ReachSpeed(20.0f));
  controls->Hold(0, 0, 0);
  // Tip it on its roof a little way on, heading 30 degrees right.
  Physics::Teleport(*bike, {20, 1.0f, 30}, Transform::EulerToQuat({0, 30, 180}));
  // Gives the bike time to drop and come to rest. The assert after it makes sure the bike really
  // lies on its roof, as the reset would prove little otherwise.
  Seconds(2);
  ASSERT_LT(bike->transform().up().y, -0.9f);
  glm::vec3 where = Position();
  car->ResetVehicle();
  // No frame runs between the reset and these checks, so ResetVehicle has to move the body itself
  // and not leave it to the next physics step.
  EXPECT_NEAR(bike->transform().up().y, 1.0f, 1e-4f);
  EXPECT_EQ(car->rigidbody()->velocity(), glm::vec3(0.0f));
  EXPECT_NEAR(Position().x, where.x, 1e-3f);
  EXPECT_NEAR(Position().z, where.z, 1e-3f);
  EXPECT_NEAR(bike->transform().eulerAngles().y, 30.0f, 1.0f) << "facing the way it did";
  // Then a second of physics shows that the new pose is a stable one: the bike settles on its
  // wheels without sliding away.
  Seconds(1);
  EXPECT_EQ(WheelsDown(), 4);
  EXPECT_LT(glm::length(car->rigidbody()->velocity()), 0.1f);
  EXPECT_NEAR(Position().x, where.x, 0.05f);
  EXPECT_NEAR(Position().z, where.z, 0.05f);
}

// The length of a physics step in seconds of game time, and how fast game time runs against real
// time.
struct Pace {
  float fixedStep;
  float timeScale;
};

class VehicleAtPace : public VehicleTest, public ::testing::WithParamInterface<Pace> {};

TEST_P(VehicleAtPace, LeavesTheRampWithAllWheelsUpAndLandsOnThem) {
  // The pace is set after SetUp has settled the bike, so all the cases start from the same resting
  // state.
  Time::SetFixedDeltaTime(GetParam().fixedStep);
  Time::SetTimeScale(GetParam().timeScale);
  bool allUp = false, landed = false;
  float peak = 0.0f, lowestUp = 1.0f, takeoff = 0.0f;
  // The 60 s limit is in real time: at a scale of 0.2 it leaves only 12 s of game time to reach z
  // = 140, well past the ramp's end at 72.
  for (int f = 0; f < 60 * 60 && Position().z < 140.0f; ++f) {
    controls->Hold(0, 1, 0);
    Engine::RunFrames(1);
    const int down = WheelsDown();
    // This must come before the line that sets allUp, so that the speed is taken only in the first
    // frame with no wheel down.
    if (down == 0 && !allUp) takeoff = Kmh();
    if (down == 0) allUp = true;
    // Four wheels down count as a landing only after the bike has been in the air, otherwise the
    // start on the flat would pass.
    if (allUp && down == 4) landed = true;
    // The wheel's centre is tracked rather than the bike's origin, and it has to rise above the
    // 2.5 m lip.
    peak = std::max(peak, car->rearLeftWheelCollider->worldPosition().y);
    lowestUp = std::min(lowestUp, bike->transform().up().y);
    ASSERT_TRUE(std::isfinite(Position().y));
  }
  EXPECT_TRUE(allUp) << "every wheel off the ground in the jump";
  EXPECT_TRUE(landed);
  EXPECT_GT(takeoff, 60.0f);
  EXPECT_GT(peak, 2.5f) << "the rear-left wheel flies above the ramp's lip";
  EXPECT_GT(lowestUp, 0.9f) << "no flip in the air or on landing";
  EXPECT_GT(Position().z, 139.0f);
  EXPECT_GT(Kmh(), 60.0f) << "and drives on";
  EXPECT_NEAR(bike->transform().up().y, 1.0f, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(StepsAndTimeScales, VehicleAtPace,
                         ::testing::Values(Pace{0.02f, 1.0f}, Pace{0.004f, 1.0f}, Pace{0.02f, 0.2f},
                                           Pace{0.004f, 0.3f}, Pace{0.04f, 0.5f}),
                         [](const ::testing::TestParamInfo<Pace>& p) {
                           // Test names may hold only letters, digits and underscores, so the
                           // fractions are scaled up to whole numbers: a step of 0.02 at scale 1
                           // becomes step200_scale100, and 0.004 becomes step40.
                           return "step" + std::to_string(static_cast<int>(p.param.fixedStep * 10000)) + "_scale" +
                                  std::to_string(static_cast<int>(p.param.timeScale * 100));
                         });

TEST_F(VehicleTest, FrozenPlayHoldsItAndThawedPlayGoesOn) {
  // A dialog's freeze: time scale 0.001 and a fixed step of 0.02 s x 0.001.
  ASSERT_TRUE(ReachSpeed(40.0f));
  controls->Hold(0, 0, 0);
  const float before = Kmh();
  const glm::vec3 at = Position();
  Time::SetTimeScale(0.001f);
  // The step shrinks along with the time scale so that physics keeps stepping during the freeze.
  // Three seconds of it are only 0.003 s of game time, less than a single step of 0.02 s.
  Time::SetFixedDeltaTime(0.02f * 0.001f);
  Seconds(3);
  // At 40 km/h, about 11 m/s, 0.003 s of game time moves the bike some 3 cm, within the 5 cm
  // allowed.
  EXPECT_LT(glm::distance(Position(), at), 0.05f);
  EXPECT_NEAR(Kmh(), before, 0.5f);
  EXPECT_EQ(WheelsDown(), 4);
  Time::SetTimeScale(1.0f);
  Time::SetFixedDeltaTime(0.02f);
  Seconds(1);
  EXPECT_GT(Kmh(), 25.0f);
  EXPECT_NEAR(bike->transform().up().y, 1.0f, 0.01f);
}

TEST_F(VehicleTest, RollingOffTheLipSlowlyStillEndsOnItsWheels) {
  float lowestUp = 1.0f;
  for (int f = 0; f < 60 * 40 && Position().z < 80.0f; ++f) {
    // Throttle only below 15 km/h brings the bike to the lip at a crawl, where the front wheels
    // drop while the rear ones are still on the ramp.
    controls->Hold(0, Kmh() < 15.0f ? 1.0f : 0.0f, 0);
    Engine::RunFrames(1);
    lowestUp = std::min(lowestUp, bike->transform().up().y);
  }
  Seconds(2);
  // Far looser than in the fast jump: the nose may dip by up to 60 degrees as long as the bike
  // doesn't go over.
  EXPECT_GT(lowestUp, 0.5f);
  EXPECT_NEAR(bike->transform().up().y, 1.0f, 0.01f);
  EXPECT_EQ(WheelsDown(), 4);
}

// Throttle, steering, a jump and braking: the positions every second.
std::vector<glm::vec3> DriveARoute(VehicleTest& t, const Ref<DashboardInputs>& controls, const Ref<GameObject>& bike) {
  (void)t;
  // Holds two entries for each second, the position and then the Euler angles, so 12 s give 24.
  std::vector<glm::vec3> track;
  for (int f = 0; f < 60 * 12; ++f) {
    // Right from frame 301 to 359, left from 481 to 539, and full brake with the throttle released
    // from 661 on.
    float steer = (f > 300 && f < 360) ? 0.5f : (f > 480 && f < 540 ? -0.7f : 0.0f);
    float brake = f > 660 ? 1.0f : 0.0f;
    controls->Hold(steer, brake > 0 ? 0.0f : 1.0f, brake);
    Engine::RunFrames(1);
    if (f % 60 == 59) {
      track.push_back(bike->transform().position());
      track.push_back(bike->transform().eulerAngles());
    }
  }
  return track;
}

TEST_F(VehicleTest, TheSameInputsGiveBitIdenticalPositionsInTwoLaunches) {
  std::vector<glm::vec3> first = DriveARoute(*this, controls, bike);
  Engine::Shutdown();
  Launch();
  // Launch has replaced the controls and the bike, so the members passed here are the new ones.
  std::vector<glm::vec3> second = DriveARoute(*this, controls, bike);
  ASSERT_EQ(first.size(), second.size());
  // Comparing the bytes lets no rounding difference through, however small. A vec3 is three
  // floats, so there is no padding to upset the comparison.
  EXPECT_EQ(0, std::memcmp(first.data(), second.data(), first.size() * sizeof(glm::vec3)));
  // The last entry is a set of angles, so the final position is the one before it.
  EXPECT_GT(first[first.size() - 2].z, 100.0f) << "the route went over the ramp";
}

TEST_F(VehicleTest, EngineSoundsFollowTheEngineWithinTheirRanges) {
  AudioSource* on = car->engineSoundOn.get();
  AudioSource* off = car->engineSoundOff.get();
  AudioSource* idle = car->engineSoundIdle.get();
  AudioSource* start = car->engineStartSound.get();
  ASSERT_TRUE(on && off && idle && start);
  auto inRange = [&](AudioSource* s) {
    EXPECT_GE(s->pitch, car->minEngineSoundPitch - 1e-4f);
    EXPECT_LE(s->pitch, car->maxEngineSoundPitch + 1e-4f);
    EXPECT_GE(s->volume, car->minEngineSoundVolume - 1e-4f);
    EXPECT_LE(s->volume, car->maxEngineSoundVolume + 1e-4f);
  };
  for (AudioSource* s : {on, off, idle}) {
    inRange(s);
    EXPECT_TRUE(s->isPlaying());
  }
  EXPECT_NEAR(on->pitch, car->minEngineSoundPitch, 0.01f) << "idling";
  EXPECT_GT(idle->volume, on->volume);
  ASSERT_TRUE(ReachSpeed(45.0f));
  for (AudioSource* s : {on, off, idle}) inRange(s);
  EXPECT_GT(on->pitch, car->minEngineSoundPitch + 0.2f);
  EXPECT_GT(on->volume, idle->volume) << "under throttle";

  // With the range closed to 1 (sound on), the engine is heard at pitch 1 and full volume.
  car->minEngineSoundPitch = car->maxEngineSoundPitch = 1.0f;
  // With both ends of a range equal, whatever the engine does must map to exactly 1, so the checks
  // need no tolerance.
  car->minEngineSoundVolume = car->maxEngineSoundVolume = 1.0f;
  Engine::RunFrames(1);
  for (AudioSource* s : {on, off, idle}) {
    EXPECT_FLOAT_EQ(s->pitch, 1.0f);
    EXPECT_FLOAT_EQ(s->volume, 1.0f);
  }
  car->engineRunning = false;
  Engine::RunFrames(1);
  for (AudioSource* s : {on, off, idle}) EXPECT_FALSE(s->isPlaying());
  // Stopped by hand first, so that if it is playing afterwards, it was started by the engine
  // coming on.
  start->Stop();
  car->engineRunning = true;
  Engine::RunFrames(1);
  EXPECT_TRUE(start->isPlaying()) << "the start sound plays when the engine starts";
  EXPECT_TRUE(on->isPlaying());
}

TEST_F(VehicleTest, AnEngineThatIsOffDoesNotDrive) {
  car->engineRunning = false;
  controls->Hold(0, 1, 0);
  Seconds(2);
  EXPECT_NEAR(Kmh(), 0.0f, 0.5f);
  // The throttle from the Hold above is still down, so only the engine flag differs between the
  // two halves.
  car->engineRunning = true;
  Seconds(2);
  EXPECT_GT(Kmh(), 20.0f);
}

TEST_F(VehicleTest, KinematicFreezeHoldsTheBikeAndReleaseLetsItDriveOn) {
  ASSERT_TRUE(ReachSpeed(30.0f));
  Ref<Rigidbody> rb = car->rigidbody();
  // What the rider controller does for a parking zone.
  car->engineRunning = false;
  rb->SetKinematic(true);
  glm::vec3 held = Position();
  Seconds(2);
  // Taken after the body became kinematic and compared exactly: forces don't move such a body, so
  // there is no drift to allow for.
  EXPECT_EQ(Position(), held);
  EXPECT_EQ(rb->velocity(), glm::vec3(0.0f));
  // No new input is given: the full throttle that ReachSpeed last held is still on, so the bike
  // pulls away from rest once it is released.
  car->engineRunning = true;
  rb->SetKinematic(false);
  Seconds(2);
  EXPECT_GT(Kmh(), 20.0f);
  EXPECT_EQ(WheelsDown(), 4);
  EXPECT_NEAR(bike->transform().up().y, 1.0f, 0.01f);
}

TEST_F(VehicleTest, TheControlsDriveTheCarTheyPointAt) {
  controls->Release();
  controls->GasDown();
  Engine::RunFrames(6);
  // Six frames are 0.1 s, half of the 0.2 s the pedal takes, so it stands at 0.5; another six
  // bring it to the floor.
  EXPECT_NEAR(car->gasInput, 0.5f, 0.02f) << "the pedal goes down in a fifth of a second";
  Engine::RunFrames(6);
  EXPECT_FLOAT_EQ(car->gasInput, 1.0f);
  controls->LeftDown();
  Engine::RunFrames(30);
  EXPECT_FLOAT_EQ(car->steerInput, -1.0f);
  controls->LeftUp();
  controls->GasUp();
  // 13 frames is one more than the 12 of the pedal's full travel, so rounding cannot leave a trace
  // of input.
  Engine::RunFrames(13);
  EXPECT_FLOAT_EQ(car->steerInput, 0.0f);
  EXPECT_FLOAT_EQ(car->gasInput, 0.0f);
  // As the checks below show, the second flag is the brake and the fourth steers right.
  DashboardInputs::SetKeyboard(false, true, false, true);
  Engine::RunFrames(30);
  EXPECT_FLOAT_EQ(car->brakeInput, 1.0f);
  EXPECT_FLOAT_EQ(car->steerInput, 1.0f);
  DashboardInputs::SetKeyboard(false, false, false, false);
  controls->Hold(-0.25f, 0.5f, 0.0f);
  // Buttons and keys ramp up over several frames, but Hold is checked here before any frame has
  // run.
  EXPECT_FLOAT_EQ(car->steerInput, -0.25f) << "a hold takes effect at once";
  EXPECT_FLOAT_EQ(car->gasInput, 0.5f);
  Engine::RunFrames(3);
  EXPECT_FLOAT_EQ(car->steerInput, -0.25f);
  controls->Release();
  EXPECT_FLOAT_EQ(car->gasInput, 0.0f);
  // Pointed at another car, the controls leave this one alone.
  controls->carController = nullptr;
  car->gasInput = 0.7f;
  Engine::RunFrames(2);
  // The controls were released, so if they still wrote to this car the 0.7 would have gone back to
  // 0.
  EXPECT_FLOAT_EQ(car->gasInput, 0.7f);
}

TEST_F(VehicleTest, ChaseCameraFollowsBehindAndCyclesItsViews) {
  ASSERT_TRUE(ReachSpeed(40.0f));
  Seconds(1);
  // A reference to the live transform, so each later cam.position() reads where the camera is at
  // that moment.
  const Transform& cam = camera->transform();
  glm::vec3 offset = cam.position() - Position();
  // The product with the forward vector is negative behind the bike. Asking for only half the
  // distance leaves room for the camera's lag at speed.
  EXPECT_LT(glm::dot(offset, bike->transform().forward()), -0.5f * camera->tpsDistance) << "behind the bike";
  EXPECT_NEAR(offset.y, camera->tpsHeight, 0.3f);
  EXPECT_GT(glm::dot(cam.forward(), bike->transform().forward()), 0.8f) << "looking where the bike goes";

  EXPECT_EQ(camera->cameraMode, ChaseCamera::kThirdPerson);
  camera->ChangeCamera();
  EXPECT_EQ(camera->cameraMode, ChaseCamera::kHood);
  camera->ChangeCamera();
  EXPECT_EQ(camera->cameraMode, ChaseCamera::kTop);
  Engine::RunFrames(1);
  EXPECT_NEAR(cam.position().y - Position().y, camera->topHeight, 0.01f);
  EXPECT_LT(cam.forward().y, -0.99f);
  camera->ChangeCamera();
  EXPECT_EQ(camera->cameraMode, ChaseCamera::kCinematic);
  Engine::RunFrames(1);
  glm::vec3 station = cam.position();
  Engine::RunFrames(30);
  EXPECT_EQ(cam.position(), station) << "a cinematic station stays put while the bike goes by";
  // A dot product of unit vectors above 0.99 means the bike is within about 8 degrees of the
  // centre of the view.
  EXPECT_GT(glm::dot(cam.forward(), glm::normalize(Position() - cam.position())), 0.99f);
  camera->ChangeCamera();
  EXPECT_EQ(camera->cameraMode, ChaseCamera::kThirdPerson);

  // No vehicle to follow: the camera stays where it is.
  camera->SetPlayerCar(nullptr);
  glm::vec3 still = cam.position();
  Seconds(1);
  EXPECT_EQ(cam.position(), still);
  camera->SetPlayerCar(bike.get());
  // Checked without running a frame, so SetPlayerCar has to place the camera itself. Distance back
  // and height are the two legs of a right triangle, hence hypot.
  EXPECT_NEAR(glm::distance(cam.position(), Position()),
              std::hypot(camera->tpsDistance, camera->tpsHeight), 0.5f) << "it jumps to its place";
}

// However hard the bike pulls away, the camera trails its place by at most a quarter of its
// distance, so the bike never shrinks below four fifths of its size on screen.
TEST_F(VehicleTest, ChaseCameraKeepsUpWithAHardStart) {
  camera->tpsHeight = 1.7f;  // the Taxi camera, the closest of the Parts' but one
  camera->tpsDistance = 2.0f;
  // Puts the camera at its new place before measuring, so the move from the old distance isn't
  // taken for lag.
  camera->Snap();
  const float place = std::hypot(camera->tpsDistance, camera->tpsHeight);
  float farthest = 0.0f;
  controls->Hold(0, 1, 0);
  for (int frame = 0; frame < 240; ++frame) {
    Engine::RunFrames(1);
    farthest = std::max(farthest, glm::distance(camera->transform().position(), Position()));
  }
  EXPECT_GT(glm::length(car->GetComponent<Rigidbody>()->velocity()), 10.0f) << "the bike got going";
  // The place is hypot(2.0, 1.7), about 2.62 m away, so the limit is about 3.31 m: a quarter more,
  // with a little slack.
  EXPECT_LE(farthest, place * 1.26f);
}

// The place behind and above the bike is the mode's; the point looked at and the field of view
// keep the road 30 m ahead in the frame, below the HUD's top bar and above the pedals, and above
// the rider's helmet: a mode's lens lower than that (the off-road modes', level with the helmet)
// rides over it instead.
TEST_F(VehicleTest, ChaseCameraFramesTheRoadThirtyMetresAheadOverTheRider) {
  // The shipped rider seated on the quad: the helmet tops out 1.34 m above the bike's origin.
  const float helmet = 1.34f;
  const glm::vec3 riderSize{0.5f, 0.9f, 0.4f};
  Ref<GameObject> rider = CreateGameObject("Rider");
  rider->SetParent(bike.get(), false);
  // The box is placed by its centre, so half its height comes off: 1.34 - 0.45 = 0.89, which puts
  // its top at 1.34.
  rider->transform().SetLocalPosition({0.0f, helmet - riderSize.y / 2, -0.2f});
  rider->AddComponent<MeshRenderer>()->size = riderSize;
  // The lens is expected at the mode's own height when that clears the helmet. Off-road asks for
  // 1.3, below the helmet's 1.34, so it is expected at the helmet plus riderClearance.
  struct Case {
    const char* mode;
    float height, distance, lens;  // lens: its height above the bike's origin
  } cases[] = {{"City", 2.0f, 4.0f, 2.0f},    {"Stunt", 2.3f, 2.9f, 2.3f},
               {"Taxi", 1.7f, 2.0f, 1.7f},    {"Off-road", 1.3f, 1.7f, helmet + camera->riderClearance},
               {"far (a camera button)", 2.0f, 7.0f, 2.0f}};
  if (!camera->GetComponent<Camera>()) camera->gameObject().AddComponent<Camera>();  // as in the game's scenes
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    camera->tpsHeight = c.height;
    camera->tpsDistance = c.distance;
    camera->Snap();
    Engine::RunFrames(1);
    const Transform& cam = camera->transform();
    Ref<Camera> lensOf = camera->GetComponent<Camera>();
    ASSERT_TRUE(lensOf) << "the chase camera sits on the camera it steers";
    const float lens = lensOf->fieldOfView;
    auto screenY = [&](const glm::vec3& p) {  // 0 bottom, 1 top
      const glm::vec3 d = p - cam.position();
      // The up part over the forward part is the tangent of the point's angle. Dividing by the
      // tangent of half the field of view gives -1 to 1 across the screen, which is then mapped to
      // 0 to 1: a point on the axis comes out at 0.5, one at the upper edge at 1.
      return 0.5f + 0.5f * (glm::dot(d, cam.up()) / glm::dot(d, cam.forward())) / std::tan(glm::radians(lens) * 0.5f);
    };
    glm::vec3 ahead = Position() + bike->transform().forward() * 30.0f;
    ahead.y = 0.0f;  // the road surface
    const float road = screenY(ahead);
    EXPECT_GT(road, 0.35f) << "above the pedals and the riders' bodies";
    EXPECT_LT(road, 0.8f) << "below the top bar";
    // Which corner appears highest depends on where the camera stands, so all four are projected
    // and the largest is kept.
    float helmetOnScreen = -1.0f;
    for (float x : {-1.0f, 1.0f})  // the corners of the helmet's top
      for (float z : {-1.0f, 1.0f})
        helmetOnScreen = std::max(helmetOnScreen, screenY(rider->transform().TransformPoint(glm::vec3(x, 1.0f, z) * riderSize * 0.5f)));
    EXPECT_GT(road, helmetOnScreen + 0.02f) << "the road ahead shows over the rider's helmet";
    EXPECT_FLOAT_EQ(lens, ChaseCamera::ThirdPersonFieldOfView(camera->baseFieldOfView, c.distance));
    EXPECT_NEAR(cam.position().y - Position().y, c.lens, 0.02f);
  }
  // Nothing drawn on the vehicle: the mode's height as it is.
  rider->GetComponent<MeshRenderer>()->SetEnabled(false);
  // The same numbers as the off-road case, which was raised over the helmet. With the rider's
  // renderer off they are used as they are, so it is the drawn meshes that lift the lens.
  camera->tpsHeight = 1.3f;
  camera->tpsDistance = 1.7f;
  camera->Snap();
  EXPECT_NEAR(camera->transform().position().y - Position().y, 1.3f, 0.01f);
}

TEST_F(VehicleTest, ACopyPlacedOnASpawnMarkerDrivesFromThere) {
  // What the vehicle manager does: copy the template, then set the world position and rotation.
  const GameObject* prefab = LoadPrefab("quad");
  ASSERT_TRUE(prefab);
  Ref<GameObject> copy = Instantiate(*prefab);
  copy->transform().SetPosition({-30, 0.6f, 10});
  copy->transform().SetRotation(Transform::EulerToQuat({0, 90, 0}));
  Ref<CarController> other = copy->GetComponent<CarController>();
  controls->carController = other;
  Seconds(1);
  // After a second without input the copy still stands where it was put, so setting the transform
  // moved its physics body too and nothing pulled it back to the template's place.
  EXPECT_NEAR(copy->transform().position().x, -30.0f, 0.05f);
  EXPECT_NEAR(copy->transform().position().z, 10.0f, 0.05f);
  controls->Hold(0, 1, 0);
  Seconds(2);
  // Passing x = -20 from -30 means at least 10 m covered in two seconds.
  EXPECT_GT(copy->transform().position().x, -20.0f) << "it drives off along +x, the way it faces";
  EXPECT_NEAR(Position().z, 0.0f, 0.05f) << "the first bike stayed put";
}

}  // namespace
