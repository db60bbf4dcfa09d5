/*
 * Simulates a drivable vehicle from four input values, and adds the camera that follows it and the
 * component that feeds it. DashboardInputs writes steering, gas, brake and handbrake into
 * CarController every frame, from a hold or from ramped buttons and keys. On each fixed step the
 * controller reads back wheel states, picks a gear, turns the pedals into forces and hands every
 * wheel its share through vehicle_. An index into wheelSlots_ is also the wheel's index in
 * vehicle_, so the two are built and dropped together. The frame update then sets the engine
 * sounds and wheel models, and ChaseCamera places itself in LateUpdate.
 */
#include "platform/vehicle.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/render.h"
#include "platform/time.h"

namespace ql {

namespace {
constexpr float kDegToRad = 0.017453292519943295f;
constexpr float kKmh = 3.6f;  // km/h per m/s
constexpr float kAirDensity = 1.2f;
const glm::vec3 kUp(0.0f, 1.0f, 0.0f);

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float Approach(float from, float to, float maxStep) {
  if (from < to) return std::min(to, from + maxStep);
  return std::max(to, from - maxStep);
}
// Smoothing that does not depend on the frame rate.
float Blend(float rate, float dt) { return 1.0f - std::exp(-rate * dt); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Wheels

QL_REGISTER_COMPONENT(WheelCollider) {
  t.Field("radius", &WheelCollider::radius);
  t.Field("suspensionDistance", &WheelCollider::suspensionDistance);
  t.Field("wheelModel", &WheelCollider::wheelModel);
}

glm::vec3 WheelCollider::worldPosition() const {
  // Until the first SetState there is no simulated pose, so the wheel is taken to hang at its rest
  // length below the mount.
  if (hasState_) return state_.center;
  return transform().position() - transform().up() * suspensionDistance;
}

glm::quat WheelCollider::worldRotation() const { return hasState_ ? state_.rotation : transform().rotation(); }

void WheelCollider::SetState(const WheelState& state, float rpm) {
  state_ = state;
  // Nothing sets this back to false, so a wheel goes on reporting its last pose after the
  // controller has dropped its vehicle.
  hasState_ = true;
  rpm_ = rpm;
}

// ---------------------------------------------------------------------------------------------
// Car controller

QL_REGISTER_COMPONENT(CarController) {
  t.Field("steerInput", &CarController::steerInput);
  t.Field("gasInput", &CarController::gasInput);
  t.Field("brakeInput", &CarController::brakeInput);
  t.Field("handbrakeInput", &CarController::handbrakeInput);
  t.Field("engineRunning", &CarController::engineRunning);
  t.Field("changingGear", &CarController::changingGear);
  t.Field("currentGear", &CarController::currentGear);
  t.Field("engineRPM", &CarController::engineRPM);
  t.Field("speed", &CarController::speed);
  t.Field("frontLeftWheelCollider", &CarController::frontLeftWheelCollider);
  t.Field("frontRightWheelCollider", &CarController::frontRightWheelCollider);
  t.Field("rearLeftWheelCollider", &CarController::rearLeftWheelCollider);
  t.Field("rearRightWheelCollider", &CarController::rearRightWheelCollider);
  t.Field("maxEngineForce", &CarController::maxEngineForce);
  t.Field("maxBrakeForce", &CarController::maxBrakeForce);
  t.Field("maxSpeed", &CarController::maxSpeed);
  t.Field("maxReverseSpeed", &CarController::maxReverseSpeed);
  t.Field("reverseForce", &CarController::reverseForce);
  t.Field("gearCount", &CarController::gearCount);
  t.Field("gearShiftTime", &CarController::gearShiftTime);
  t.Field("idleRPM", &CarController::idleRPM);
  t.Field("maxRPM", &CarController::maxRPM);
  t.Field("frontWheelDrive", &CarController::frontWheelDrive);
  t.Field("rearWheelDrive", &CarController::rearWheelDrive);
  t.Field("engineBraking", &CarController::engineBraking);
  t.Field("rollingResistance", &CarController::rollingResistance);
  t.Field("dragArea", &CarController::dragArea);
  t.Field("steerAngle", &CarController::steerAngle);
  t.Field("highSpeedSteerAngle", &CarController::highSpeedSteerAngle);
  t.Field("steerSpeed", &CarController::steerSpeed);
  t.Field("suspensionStiffness", &CarController::suspensionStiffness);
  t.Field("suspensionDamping", &CarController::suspensionDamping);
  t.Field("suspensionRebound", &CarController::suspensionRebound);
  t.Field("suspensionTravel", &CarController::suspensionTravel);
  t.Field("tyreGrip", &CarController::tyreGrip);
  t.Field("rollInfluence", &CarController::rollInfluence);
  t.Field("airSpinDamping", &CarController::airSpinDamping);
  t.Field("airUprightStrength", &CarController::airUprightStrength);
  t.Field("downforce", &CarController::downforce);
  t.Field("engineSoundOn", &CarController::engineSoundOn);
  t.Field("engineSoundOff", &CarController::engineSoundOff);
  t.Field("engineSoundIdle", &CarController::engineSoundIdle);
  t.Field("engineStartSound", &CarController::engineStartSound);
  t.Field("minEngineSoundPitch", &CarController::minEngineSoundPitch);
  t.Field("maxEngineSoundPitch", &CarController::maxEngineSoundPitch);
  t.Field("minEngineSoundVolume", &CarController::minEngineSoundVolume);
  t.Field("maxEngineSoundVolume", &CarController::maxEngineSoundVolume);
  t.Field("engineClipOn", &CarController::engineClipOn);
  t.Field("engineClipOff", &CarController::engineClipOff);
  t.Field("engineClipIdle", &CarController::engineClipIdle);
  t.Field("engineStartClip", &CarController::engineStartClip);
  t.Method("ResetVehicle", &CarController::ResetVehicle);
  t.Method("SetEngineRunning", &CarController::SetEngineRunning);
}

CarController::CarController() = default;
CarController::~CarController() = default;

std::vector<Ref<WheelCollider>> CarController::wheels() const {
  std::vector<Ref<WheelCollider>> out;
  for (const Ref<WheelCollider>& w : {frontLeftWheelCollider, frontRightWheelCollider, rearLeftWheelCollider,
                                      rearRightWheelCollider})
    if (w) out.push_back(w);
  return out;
}

size_t CarController::wheelCount() const {
  size_t n = 0;
  // Pointers to the fields, so that counting copies no Ref; this runs on every fixed step.
  for (const Ref<WheelCollider>* w : {&frontLeftWheelCollider, &frontRightWheelCollider, &rearLeftWheelCollider,
                                      &rearRightWheelCollider})
    if (*w) ++n;
  return n;
}

// Looks at the wheels the vehicle was built with, not at the four public fields, so it is false
// while no vehicle is built.
bool CarController::grounded() const {
  for (const Ref<WheelCollider>& w : wheelSlots_)
    if (w && w->isGrounded()) return true;
  return false;
}

void CarController::Awake() {
  // A missing body is logged but not final: BuildVehicle looks for it again.
  body_ = GetComponent<Rigidbody>();
  if (!body_)
    Log::Error(Str("CarController on ", gameObject().path(), " needs a Rigidbody on the same object; it will not drive"));
  CreateMissingSources();
}

void CarController::CreateMissingSources() {
  struct Wanted {
    Ref<AudioSource>* source;
    const std::shared_ptr<const AudioClip>* clip;
    const char* name;
    bool loop;
  };
  // The table holds pointers to the fields, so storing a new source through it fills the
  // controller's own field.
  const Wanted wanted[] = {{&engineSoundOn, &engineClipOn, "Engine Sound On", true},
                           {&engineSoundOff, &engineClipOff, "Engine Sound Off", true},
                           {&engineSoundIdle, &engineClipIdle, "Engine Sound Idle", true},
                           {&engineStartSound, &engineStartClip, "Engine Start Sound", false}};
  for (const Wanted& w : wanted) {
    // A source that is already assigned is kept, and one without a clip stays empty; UpdateSounds
    // skips empty sources.
    if (*w.source || !*w.clip) continue;
    Ref<GameObject> holder = CreateGameObject(w.name, &gameObject());
    holder->SetActive(false);  // set up before it wakes, so it does not play on its own
    Ref<AudioSource> s = holder->AddComponent<AudioSource>();
    s->clip = *w.clip;
    s->loop = w.loop;
    s->playOnAwake = false;
    // Silent until UpdateSounds works out the real volume, so a layer does not start with a burst.
    s->volume = 0.0f;
    holder->SetActive(true);
    *w.source = s;
  }
}

// Drops the old vehicle first, then rebuilds from the assigned wheels. On failure vehicle_ stays
// null, and FixedUpdate tries again on its next step as long as a wheel is assigned.
bool CarController::BuildVehicle() {
  vehicle_.reset();
  wheelSlots_.clear();
  if (!body_) body_ = GetComponent<Rigidbody>();
  PhysicsBackend* backend = Physics::backend();
  if (!body_ || !backend) return false;
  const Ref<WheelCollider> slots[] = {frontLeftWheelCollider, frontRightWheelCollider, rearLeftWheelCollider,
                                      rearRightWheelCollider};
  std::vector<WheelSetup> setups;
  // The floor of 1 also keeps the square roots below valid for a zero or negative setting.
  const float stiffness = std::max(1.0f, suspensionStiffness);
  for (int i = 0; i < 4; ++i) {
    const Ref<WheelCollider>& w = slots[i];
    if (!w) continue;
    WheelSetup s;
    // The mount point is given in the vehicle's own space, so it is read from where the wheel
    // object stands at the time of the build.
    s.connection = transform().InverseTransformPoint(w->transform().position());
    s.radius = std::max(0.05f, w->radius);
    s.restLength = std::max(0.01f, w->suspensionDistance);
    s.maxTravel = std::max(0.01f, suspensionTravel);
    s.stiffness = stiffness;
    // Bullet's damping is per unit of mass; critical damping for a unit mass is 2 sqrt(k).
    s.dampingCompression = suspensionDamping * 2.0f * std::sqrt(stiffness);
    // With the defaults 2 * sqrt(35) is about 11.8, so compression gets about 4.1 and rebound
    // about 5.9.
    s.dampingRelaxation = suspensionRebound * 2.0f * std::sqrt(stiffness);
    s.frictionSlip = tyreGrip;
    s.rollInfluence = rollInfluence;
    // Tested on the slot number, not on the position in setups, so an empty front slot does not
    // turn a rear wheel into a front one.
    s.front = i < 2;
    setups.push_back(s);
    // Pushed in step with setups: ApplyDrive and RefreshWheels use the position in this list as
    // the vehicle's wheel index.
    wheelSlots_.push_back(w);
  }
  if (setups.empty()) {
    // Every OnEnable can end up here, so the flag keeps the error to one per controller.
    if (!warnedNoWheels_)
      Log::Error(Str("CarController on ", gameObject().path(), " has no wheel colliders; it will not drive"));
    warnedNoWheels_ = true;
    return false;
  }
  vehicle_ = backend->CreateVehicle(*body_, setups);
  return vehicle_ != nullptr;
}

void CarController::OnEnable() { BuildVehicle(); }

void CarController::OnDisable() {
  vehicle_.reset();
  wheelSlots_.clear();
}

// An engine that is already on when the scene starts then counts as just started, and the first
// UpdateSounds plays the start sound.
void CarController::Start() { wasRunning_ = false; }

float CarController::EngineFraction() const {
  // Avoids dividing by zero or a negative range. Otherwise the result is 0 at idle and 1 at
  // maxRPM: 3950 between 900 and 7000 gives 0.5.
  if (maxRPM <= idleRPM) return 0.0f;
  return Clamp01((engineRPM - idleRPM) / (maxRPM - idleRPM));
}

// Splits maxSpeed into equal speed bands, one per gear, moves at most one gear per call, and then
// eases engineRPM toward the revs that fit the place within the band. ComputeDrive reads
// currentGear and changingGear, so this has to run before it.
void CarController::UpdateGears(float dt, float absSpeedKmh) {
  const int gears = std::max(1, gearCount);
  float rpmTarget = idleRPM;
  if (reversing_) {
    currentGear = -1;
    rpmTarget = idleRPM + (maxRPM - idleRPM) * Clamp01(absSpeedKmh / std::max(1.0f, maxReverseSpeed));
  } else {
    // Also brings the gear back from -1 to first after reversing.
    currentGear = std::clamp(currentGear, 0, gears - 1);
    const float band = std::max(1.0f, maxSpeed) / static_cast<float>(gears);
    const float lower = band * static_cast<float>(currentGear);
    // With the defaults a band is 71.5 / 5 = 14.3 km/h: first gear shifts up above 14.3, while
    // second drops back below 14.3 - 0.15 * 14.3, about 12.2. The gap stops the gear flickering at
    // a steady speed near the border.
    if (currentGear < gears - 1 && absSpeedKmh > lower + band) {
      ++currentGear;
      shiftTimer_ = gearShiftTime;
    } else if (currentGear > 0 && absSpeedKmh < lower - 0.15f * band) {
      --currentGear;
      shiftTimer_ = 0.5f * gearShiftTime;
    }
    // Uses the gear after the shift above, so the revs fall at once when a higher gear goes in.
    const float f = Clamp01((absSpeedKmh - band * static_cast<float>(currentGear)) / band);
    // First gear starts from idle; the higher ones pick up where a shift drops the revs.
    const float from = currentGear == 0 ? 0.0f : 0.45f;
    // At the default settings first gear reaches 7000 at the top of its band, and second starts at
    // 900 + 6100 * 0.45 = 3645.
    rpmTarget = idleRPM + (maxRPM - idleRPM) * (from + (1.0f - from) * f);
    // Off the throttle and nearly stopped, the engine settles at idle whatever small speed is
    // left.
    if (gasInput < 0.05f && absSpeedKmh < 3.0f) rpmTarget = idleRPM;
  }
  if (!engineRunning) rpmTarget = 0.0f;
  // Counted down after the shift test, so the step that shifts already uses up part of the time.
  // With a gearShiftTime of 0 changingGear stays false.
  shiftTimer_ = std::max(0.0f, shiftTimer_ - dt);
  changingGear = shiftTimer_ > 0.0f;
  engineRPM += (rpmTarget - engineRPM) * Blend(8.0f, dt);
}

// Turns the pedals into total forces, and keeps reversing_ from step to step so that the pedals
// can swap roles. A change of direction made here reaches UpdateGears on the next step.
CarController::Drive CarController::ComputeDrive(float speedKmh) {
  Drive d;
  const float gas = Clamp01(gasInput);
  const float brake = Clamp01(brakeInput);
  // Set before the early return below, so the handbrake also works with the engine off.
  d.handbrake = Clamp01(handbrakeInput) * maxBrakeForce;
  // The brake pedal held at a standstill selects reverse; the gas pedal selects forward again.
  if (reversing_ && gas > 0.05f && speedKmh > -2.0f) reversing_ = false;
  // Needs the gas released and the vehicle below 1.5 km/h, so braking from speed slows it first.
  // The pedal thresholds of 0.05 ignore a barely touched pedal.
  if (!reversing_ && brake > 0.05f && gas < 0.05f && speedKmh < 1.5f && engineRunning) reversing_ = true;
  if (!engineRunning) {
    reversing_ = false;
    // A dead engine leaves the foot brake and rolling resistance, without engine braking.
    d.brake = brake * maxBrakeForce + rollingResistance;
    return d;
  }
  auto governor = [](float v, float top) {
    if (top <= 0.0f) return 0.0f;
    // With a top speed of 71.5, 64.35 km/h still gets full force and about 67.9 gets half. Moving
    // against the drive direction makes v negative, which clamps to full force.
    return Clamp01((1.0f - v / top) / 0.1f);  // full force up to 90 % of top speed, none at it
  };
  if (reversing_) {
    // In reverse the brake pedal is the throttle and the gas pedal the brake. Speed is negative
    // backwards, hence the sign change for the governor.
    d.engine = -reverseForce * brake * governor(-speedKmh, maxReverseSpeed);
    d.brake = gas * maxBrakeForce;
    if (speedKmh > 2.0f) {  // still rolling forward: brake first
      d.engine = 0.0f;
      d.brake = brake * maxBrakeForce;
    }
  } else if (brake > 0.05f) {
    // With both pedals pressed the brake wins and no engine force is applied.
    d.brake = brake * maxBrakeForce;
  } else {
    // Higher gears pull less: the fifth (index 4) gives 1 - 0.48 = 0.52, so 1352 of the default
    // 2600 N. During a shift 35 % of that is left.
    const float gearFactor = 1.0f - 0.12f * static_cast<float>(std::max(0, currentGear));
    d.engine = gas * maxEngineForce * gearFactor * governor(speedKmh, maxSpeed) * (changingGear ? 0.35f : 1.0f);
  }
  // Coasting: 60 + 250 = 310 N by default. It also applies when the governor has cut the engine
  // force to exactly zero at top speed.
  if (d.engine == 0.0f && d.brake == 0.0f) d.brake = rollingResistance + engineBraking;
  return d;
}

void CarController::ApplyDrive(const Drive& d, float dt) {
  // The wheels turn toward the steering the input asks for, narrower as speed rises.
  const float speedFraction = Clamp01(std::abs(speed) / std::max(1.0f, maxSpeed));
  // The limit falls linearly with speed: with the defaults, half of maxSpeed gives 32 - 12.5 =
  // 19.5 degrees.
  const float lock = (steerAngle + (highSpeedSteerAngle - steerAngle) * speedFraction) * kDegToRad;
  const float target = std::clamp(steerInput, -1.0f, 1.0f) * lock;
  // The rate is based on the standstill lock, not the narrowed one, so the wheels turn equally
  // fast at all speeds: 4 * 32 = 128 degrees per second by default.
  steerAngle_ = Approach(steerAngle_, target, steerSpeed * steerAngle * kDegToRad * dt);
  // Counted in a pass of its own because the engine force is a total to be divided: two driven
  // wheels get half each.
  int driven = 0;
  for (size_t i = 0; i < wheelSlots_.size(); ++i) {
    const bool front = wheelSlots_[i] == frontLeftWheelCollider || wheelSlots_[i] == frontRightWheelCollider;
    if ((front && frontWheelDrive) || (!front && rearWheelDrive)) ++driven;
  }
  const float wheelsOnBrakes = static_cast<float>(std::max<size_t>(1, wheelSlots_.size()));
  for (size_t i = 0; i < wheelSlots_.size(); ++i) {
    const bool front = wheelSlots_[i] == frontLeftWheelCollider || wheelSlots_[i] == frontRightWheelCollider;
    const bool isDriven = (front && frontWheelDrive) || (!front && rearWheelDrive);
    float engine = isDriven && driven > 0 ? d.engine / static_cast<float>(driven) : 0.0f;
    float brake = d.brake / wheelsOnBrakes;
    // The handbrake takes the drive off the rear wheels and adds half its force to each, on top of
    // their share of the foot brake: 1200 N per wheel at the default 2400.
    if (!front && d.handbrake > 0.0f) {
      engine = 0.0f;
      brake += d.handbrake * 0.5f;
    }
    vehicle_->SetWheelInput(static_cast<int>(i), engine, brake, front ? steerAngle_ : 0.0f);
  }
}

void CarController::ApplyBodyForces(float speedKmh, float) {
  const glm::vec3 v = body_->velocity();
  const float vLen = glm::length(v);
  // Multiplying the velocity by its own length makes drag grow with the square of speed and point
  // against the motion. At 20 m/s the defaults give 0.5 * 1.2 * 0.8 * 400 = 192 N.
  if (vLen > 0.01f) body_->AddForce(-0.5f * kAirDensity * dragArea * vLen * v);
  // Pushes along the vehicle's own down axis, so on a slope it presses into the slope. At 60 km/h
  // the default is 0.1 * 3600 = 360 N.
  if (grounded() && downforce > 0.0f) body_->AddForce(-transform().up() * downforce * speedKmh * speedKmh);
}

void CarController::Steady(float dt) {
  // A kinematic body is not steered by its spin, and an empty list would divide by zero below.
  if (body_->isKinematic || wheelSlots_.empty()) return;
  int onGround = 0;
  for (const Ref<WheelCollider>& w : wheelSlots_) onGround += (w && w->isGrounded()) ? 1 : 0;
  // Wheels off the ground: damp the tumbling and lean gently back toward upright, so the bike
  // comes down on its wheels; fully in the air, fully, with a wheel or two down, partly (a bike
  // rolling off an edge does not pitch over it). The yaw is left alone.
  const float share = 1.0f - static_cast<float>(onGround) / static_cast<float>(wheelSlots_.size());
  // With all wheels down the suspension is left to do the work; with one of four down the share is
  // 0.75.
  if (share <= 0.0f) return;
  const glm::vec3 w = body_->angularVelocity();
  const glm::vec3 yaw = glm::dot(w, kUp) * kUp;
  // The exponential makes the damping independent of the step length: fully airborne with the
  // default 3 per second, a step of 0.02 s keeps about 94 % of the tumble.
  glm::vec3 tumble = (w - yaw) * std::exp(-airSpinDamping * share * dt);
  // It is zero when upright and strongest when lying on the side, so the push fades out as the
  // vehicle comes level.
  const glm::vec3 lean = glm::cross(transform().up(), kUp);  // sin(angle) about the righting axis
  tumble += lean * airUprightStrength * share * dt;
  body_->SetAngularVelocity(yaw + tumble);
}

// The order matters: wheel states first, because grounded() and Steady read them, then speed,
// gears, pedals and wheel inputs, each using the result of the one before.
void CarController::FixedUpdate() {
  // Wheels given after the controller woke (a vehicle built in code) or swapped later.
  const size_t given = wheelCount();  // counted, not listed: this runs every step
  if (given != wheelSlots_.size() || (!vehicle_ && given > 0)) BuildVehicle();
  // Without a vehicle or a body the step ends here, and speed and gear keep their last values.
  if (!vehicle_ || !body_) return;
  const float dt = Time::deltaTime();
  RefreshWheels();
  forwardSpeed_ = glm::dot(body_->velocity(), transform().forward());
  speed = forwardSpeed_ * kKmh;
  UpdateGears(dt, std::abs(speed));
  const Drive d = ComputeDrive(speed);
  ApplyDrive(d, dt);
  ApplyBodyForces(speed, dt);
  Steady(dt);
}

// The wheels show what the last physics step found.
void CarController::RefreshWheels() {
  for (size_t i = 0; i < wheelSlots_.size(); ++i) {
    WheelCollider* w = wheelSlots_[i].get();
    if (!w) continue;
    // Derived from the vehicle's forward speed, not from the wheel's own spin, so a locked or
    // spinning wheel does not show in it. 10 m/s on a radius of 0.3 gives about 318 rpm.
    const float rpm = forwardSpeed_ / (2.0f * 3.14159265f * std::max(0.05f, w->radius)) * 60.0f;
    w->SetState(vehicle_->wheel(static_cast<int>(i)), rpm);
  }
}

void CarController::UpdateSounds(float dt) {
  // Fires on the change from off to on. The start sound is not one of the layers below, so
  // switching the engine off does not cut it short.
  if (engineRunning && !wasRunning_ && engineStartSound) {
    engineStartSound->pitch = minEngineSoundPitch;
    engineStartSound->volume = maxEngineSoundVolume;
    engineStartSound->Play();
  }
  wasRunning_ = engineRunning;
  // Smoothed so that a tap on the pedal fades between the on and off layers instead of jumping.
  throttleSmoothed_ += (Clamp01(gasInput) - throttleSmoothed_) * Blend(6.0f, dt);
  const float revs = EngineFraction();
  const float pitch = minEngineSoundPitch + (maxEngineSoundPitch - minEngineSoundPitch) * revs;
  auto volumeAt = [&](float level) {
    return minEngineSoundVolume + (maxEngineSoundVolume - minEngineSoundVolume) * Clamp01(level);
  };
  struct Layer {
    const Ref<AudioSource>& source;
    float volume;
  };
  // On follows the throttle, off needs a closed throttle and revs, idle fades as revs rise. With
  // throttle 0 and revs 0.5 the defaults give 0.05, 0.45 and 0.45.
  const Layer layers[] = {{engineSoundOn, volumeAt(throttleSmoothed_)},
                          {engineSoundOff, volumeAt((1.0f - throttleSmoothed_) * revs)},
                          {engineSoundIdle, volumeAt(1.0f - revs)}};
  for (const Layer& l : layers) {
    AudioSource* s = l.source.get();
    if (!s) continue;
    if (!engineRunning) {
      if (s->isPlaying()) s->Stop();
      continue;
    }
    s->pitch = pitch;
    s->volume = l.volume;
    // Started when found silent, so the layers come back by themselves after the engine is
    // switched on again.
    if (!s->isPlaying()) s->Play();
  }
}

void CarController::PlaceWheelModels() {
  for (const Ref<WheelCollider>& w : wheelSlots_) {
    if (!w || !w->wheelModel) continue;
    Transform& t = w->wheelModel->transform();
    t.SetPosition(w->worldPosition());
    t.SetRotation(w->worldRotation());
  }
}

void CarController::Update() {
  // Refreshed before PlaceWheelModels, which copies these poses to the visible wheels.
  if (vehicle_) RefreshWheels();
  UpdateSounds(Time::deltaTime());
  PlaceWheelModels();
}

// Keeps the heading, removes pitch and roll, sets the body on the ground below and clears the
// driving state. The inputs, engineRunning and engineRPM are left as they are.
void CarController::ResetVehicle() {
  if (!body_) return;
  Transform& t = transform();
  glm::vec3 pos = t.position();
  glm::vec3 fwd = t.forward();
  fwd.y = 0.0f;
  if (glm::length(fwd) < 1e-3f) fwd = t.up() * -1.0f;  // nose straight down or up: use the roof
  fwd.y = 0.0f;
  // Yaw 0 faces +z, hence atan2(x, z): a heading along +x gives 90 degrees.
  float yaw = glm::length(fwd) < 1e-3f ? 0.0f : std::atan2(fwd.x, fwd.z);
  glm::quat upright = glm::angleAxis(yaw, kUp);
  // Stand on the ground under it, at the height the wheels hold it up.
  float rideHeight = 0.0f;
  for (const Ref<WheelCollider>& w : wheels()) {
    glm::vec3 local = t.InverseTransformPoint(w->transform().position());
    // How far the bottom of the lowest wheel lies below the origin: a mount at 0.1 with suspension
    // 0.25 and radius 0.3 gives 0.45.
    rideHeight = std::max(rideHeight, -(local.y - w->suspensionDistance - w->radius));
  }
  RaycastHit hit;
  // Starting 3 above the origin finds ground the vehicle has sunk into, and a length of 10 reaches
  // 7 below it. Without a hit the height stays as it is. The extra 0.05 lets it settle from just
  // above.
  if (Physics::Raycast(pos + kUp * 3.0f, -kUp, 10.0f, hit, QueryTriggers::Ignore, body_.get()))
    pos.y = hit.point.y + rideHeight + 0.05f;
  body_->Teleport(pos, upright);
  steerAngle_ = 0.0f;
  shiftTimer_ = 0.0f;
  changingGear = false;
  reversing_ = false;
  currentGear = 0;
  forwardSpeed_ = 0.0f;
  speed = 0.0f;
  // The suspension still holds the state from the old place, so it is reset after the move.
  if (vehicle_) vehicle_->ResetSuspension();
}

// ---------------------------------------------------------------------------------------------
// Chase camera

QL_REGISTER_COMPONENT(ChaseCamera) {
  t.Order(100);  // after the things it looks at have moved
  t.Field("playerCar", &ChaseCamera::playerCar);
  t.Field("tpsHeight", &ChaseCamera::tpsHeight);
  t.Field("tpsDistance", &ChaseCamera::tpsDistance);
  t.Field("tpsLookHeight", &ChaseCamera::tpsLookHeight);
  t.Field("tpsLookAhead", &ChaseCamera::tpsLookAhead);
  t.Field("riderClearance", &ChaseCamera::riderClearance);
  t.Field("maxLagShare", &ChaseCamera::maxLagShare);
  t.Field("followSpeed", &ChaseCamera::followSpeed);
  t.Field("rotationSpeed", &ChaseCamera::rotationSpeed);
  t.Field("hoodOffset", &ChaseCamera::hoodOffset);
  t.Field("topHeight", &ChaseCamera::topHeight);
  t.Field("cinematicDistance", &ChaseCamera::cinematicDistance);
  t.Field("cameraMode", &ChaseCamera::cameraMode);
  t.Field("fieldOfView", &ChaseCamera::fieldOfView);
  t.Field("baseFieldOfView", &ChaseCamera::baseFieldOfView);
  t.Method("ChangeCamera", &ChaseCamera::ChangeCamera);
  t.Method("SetCameraMode", &ChaseCamera::SetCameraMode);
  t.Method("Snap", &ChaseCamera::Snap);
}

void ChaseCamera::SetPlayerCar(GameObject* vehicle) {
  playerCar = Ref<GameObject>(vehicle);
  // A station chosen for the previous vehicle means nothing for the new one.
  hasStation_ = false;
  if (vehicle) Snap();
}

void ChaseCamera::ChangeCamera() { SetCameraMode((cameraMode + 1) % kModeCount); }

void ChaseCamera::SetCameraMode(int mode) {
  if (mode < 0 || mode >= kModeCount) {
    Log::Warning(Str("ChaseCamera on ", gameObject().path(), ": view mode ", mode, " does not exist; using 0"));
    mode = kThirdPerson;
  }
  cameraMode = mode;
  // Returning to the cinematic view then picks a new station. The jump to the new view comes from
  // Follow, which sees that cameraMode differs from lastMode_.
  hasStation_ = false;
}

// The time step of 0 does no harm, as a snap skips both smoothing steps.
void ChaseCamera::Snap() { Follow(0.0f, true); }

// A camera closer than 3.5 behind the vehicle sees it, and its riders, large: widen by up to
// 12 degrees so the road beside and beyond them stays in the frame.
float ChaseCamera::ThirdPersonFieldOfView(float base, float distance) {
  // A distance of 2.5 adds 6 degrees and 1.5 or less adds the full 12; the default distance of 4
  // adds none.
  return base + std::clamp((3.5f - distance) * 6.0f, 0.0f, 12.0f);
}

// Takes the highest point of the enabled renderers above the origin: 1.7 plus the default
// clearance of 0.3 gives 2.0, which beats a tpsHeight of 1.6.
float ChaseCamera::ThirdPersonHeight(const GameObject& vehicle) const {
  const float origin = vehicle.transform().position().y;
  float top = -INFINITY;
  vehicle.ForEachComponentInChildren<Renderer>([&](const Renderer& r) {
    if (r.enabled()) top = std::max(top, r.bounds().max.y - origin);
  });
  // With no enabled renderer top is still minus infinity, and the set height is used.
  return std::isfinite(top) ? std::max(tpsHeight, top + riderClearance) : tpsHeight;
}

void ChaseCamera::PlaceCinematicStation(const GameObject& target) {
  const Transform& tt = target.transform();
  glm::vec3 heading = tt.forward();
  if (Ref<Rigidbody> rb = target.GetComponent<Rigidbody>()) {
    glm::vec3 v = rb->velocity();
    // Above 1 m/s the real direction of travel counts, so a reversing or sliding vehicle also
    // drives toward the station.
    if (glm::length(v) > 1.0f) heading = v;
  }
  heading.y = 0.0f;
  // The fallback covers a vehicle pointing straight up or down, whose flat heading has no length
  // to normalize.
  heading = glm::length(heading) > 1e-3f ? glm::normalize(heading) : glm::vec3(0, 0, 1);
  const glm::vec3 side = glm::normalize(glm::cross(kUp, heading));
  // Ahead of the vehicle and off to one side, a little above: it drives past the lens.
  station_ = tt.position() + heading * (0.6f * cinematicDistance) + side * 5.0f + kUp * 2.0f;
  hasStation_ = true;
}

void ChaseCamera::Follow(float dt, bool snap) {
  GameObject* target = playerCar.get();
  if (!target) return;
  const Transform& tt = target->transform();
  Transform& me = transform();
  // lastMode_ starts at -1, which matches no view, so the first call jumps into place as well.
  if (cameraMode != lastMode_) {
    snap = true;
    lastMode_ = cameraMode;
  }
  glm::vec3 flat = tt.forward();
  flat.y = 0.0f;
  flat = glm::length(flat) > 1e-3f ? glm::normalize(flat) : glm::vec3(0, 0, 1);
  // Reset on every call, so the zoom of the cinematic view does not carry over into the hood and
  // top views.
  fieldOfView = baseFieldOfView;
  switch (cameraMode) {
    case kHood:
      me.SetPosition(tt.TransformPoint(hoodOffset));
      me.SetRotation(tt.rotation());
      return;
    case kTop:
      me.SetPosition(tt.position() + kUp * topHeight);
      // Looking straight down, the world's up axis cannot tell which way the picture is turned, so
      // the flat heading is given instead.
      me.LookAt(tt.position(), flat);
      return;
    case kCinematic: {
      if (!hasStation_ || glm::distance(station_, tt.position()) > cinematicDistance) PlaceCinematicStation(*target);
      me.SetPosition(station_);
      const glm::vec3 look = tt.position() + kUp * 0.5f;
      me.LookAt(look);
      // Zoom in as the vehicle gets farther, so it stays about the same size in the frame.
      const float d = std::max(1.0f, glm::distance(station_, look));
      // With a base of 60, up to 8 away keeps 60 degrees, 16 gives 30 and 25 gives 19.2. The base
      // must be at least 12, because std::clamp needs its bounds in order.
      fieldOfView = std::clamp(baseFieldOfView * 8.0f / d, 12.0f, baseFieldOfView);
      return;
    }
    default: break;
  }
  // Third person: swing round behind the vehicle's heading and close in on the place behind it.
  glm::vec3 behind = me.position() - tt.position();
  // Height is dropped so that the swing round the vehicle is purely horizontal.
  behind.y = 0.0f;
  glm::vec3 back = -flat;
  if (!snap && glm::length(behind) > 1e-3f) {
    behind = glm::normalize(behind);
    back = glm::normalize(behind + (back - behind) * Blend(rotationSpeed, dt));
    // If the camera is exactly in front of the vehicle, the blend can pass through zero, and
    // normalizing that gives no valid direction.
    if (!std::isfinite(back.x)) back = -flat;
  }
  const glm::vec3 desired = tt.position() + back * tpsDistance + kUp * ThirdPersonHeight(*target);
  glm::vec3 pos = snap ? desired : me.position() + (desired - me.position()) * Blend(followSpeed, dt);
  // Under hard acceleration the smoothing alone falls far behind and the bike shrinks away.
  const float maxLag = std::max(0.0f, maxLagShare) * glm::distance(desired, tt.position());
  // The test also ensures that the offset being normalized is not zero, since maxLag is at least
  // 0.
  if (glm::distance(pos, desired) > maxLag) pos = desired + glm::normalize(pos - desired) * maxLag;
  me.SetPosition(pos);
  // Ahead along the camera's own line past the vehicle, not the vehicle's heading: while the
  // camera swings round (a turn, reversing) the vehicle stays in the middle of the frame.
  me.LookAt(tt.position() - back * tpsLookAhead + kUp * tpsLookHeight);
  fieldOfView = ThirdPersonFieldOfView(baseFieldOfView, tpsDistance);
}

void ChaseCamera::LateUpdate() {
  // Follow works out fieldOfView, so the lens is set after it; with no vehicle the lens is left
  // alone.
  Follow(Time::deltaTime(), false);
  if (playerCar)
    if (Ref<Camera> lens = GetComponent<Camera>()) lens->fieldOfView = fieldOfView;
}

// ---------------------------------------------------------------------------------------------
// Driving controls

namespace {
struct Keyboard {
  bool up = false, down = false, left = false, right = false, handbrake = false;
};
// One state shared by all DashboardInputs. SetKeyboard replaces it whole, and keys count as held
// until its next call.
Keyboard g_keys;
}  // namespace

QL_REGISTER_COMPONENT(DashboardInputs) {
  t.Field("carController", &DashboardInputs::carController);
  t.Field("steerSensitivity", &DashboardInputs::steerSensitivity);
  t.Field("pedalSensitivity", &DashboardInputs::pedalSensitivity);
  t.Method("GasDown", &DashboardInputs::GasDown);
  t.Method("GasUp", &DashboardInputs::GasUp);
  t.Method("BrakeDown", &DashboardInputs::BrakeDown);
  t.Method("BrakeUp", &DashboardInputs::BrakeUp);
  t.Method("LeftDown", &DashboardInputs::LeftDown);
  t.Method("LeftUp", &DashboardInputs::LeftUp);
  t.Method("RightDown", &DashboardInputs::RightDown);
  t.Method("RightUp", &DashboardInputs::RightUp);
  t.Method("HandbrakeDown", &DashboardInputs::HandbrakeDown);
  t.Method("HandbrakeUp", &DashboardInputs::HandbrakeUp);
  t.Method("Release", &DashboardInputs::Release);
}

void DashboardInputs::SetKeyboard(bool up, bool down, bool left, bool right, bool handbrake) {
  g_keys = {up, down, left, right, handbrake};
}

void DashboardInputs::Hold(float steer, float throttle, float brake, float handbrake) {
  holding_ = true;
  heldSteer_ = std::clamp(steer, -1.0f, 1.0f);
  heldThrottle_ = Clamp01(throttle);
  heldBrake_ = Clamp01(brake);
  heldHandbrake_ = Clamp01(handbrake);
  // At once, not from the next frame: the step that follows already drives with it.
  if (CarController* car = carController.get()) {
    car->steerInput = heldSteer_;
    car->gasInput = heldThrottle_;
    car->brakeInput = heldBrake_;
    car->handbrakeInput = heldHandbrake_;
  }
}

void DashboardInputs::Release() {
  holding_ = false;
  // The ramps start from zero again, but the button flags stay: a pedal still pressed builds up
  // anew from the next Update.
  steer_ = gas_ = brake_ = 0.0f;
  if (CarController* car = carController.get())
    car->steerInput = car->gasInput = car->brakeInput = car->handbrakeInput = 0.0f;
}

void DashboardInputs::Update() {
  CarController* car = carController.get();
  if (!car) return;
  // A hold bypasses the ramps and overrides buttons and keys until Release.
  if (holding_) {
    car->steerInput = heldSteer_;
    car->gasInput = heldThrottle_;
    car->brakeInput = heldBrake_;
    car->handbrakeInput = heldHandbrake_;
    return;
  }
  // Real time: the controls answer the player the same way in slow motion.
  const float dt = Time::unscaledDeltaTime();
  const bool left = leftHeld_ || g_keys.left, right = rightHeld_ || g_keys.right;
  // Left and right together cancel out to 0, which also selects the quicker centring rate.
  const float steerTarget = (right ? 1.0f : 0.0f) - (left ? 1.0f : 0.0f);
  // Centring is quicker than turning in, as with a real handlebar let go.
  const float steerRate = steerSensitivity * (steerTarget == 0.0f ? 2.0f : 1.0f);
  // At the default 3 per second, full lock takes a third of a second from centre and half that to
  // return.
  steer_ = Approach(steer_, steerTarget, steerRate * dt);
  gas_ = Approach(gas_, (gasHeld_ || g_keys.up) ? 1.0f : 0.0f, pedalSensitivity * dt);
  brake_ = Approach(brake_, (brakeHeld_ || g_keys.down) ? 1.0f : 0.0f, pedalSensitivity * dt);
  car->steerInput = steer_;
  car->gasInput = gas_;
  car->brakeInput = brake_;
  // The handbrake has no ramp: it is fully on or off.
  car->handbrakeInput = (handbrakeHeld_ || g_keys.handbrake) ? 1.0f : 0.0f;
}

}  // namespace ql
