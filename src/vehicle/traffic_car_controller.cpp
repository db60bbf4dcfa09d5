#include "vehicle/traffic_car_controller.h"

#include <cstdint>

#include <glm/gtc/quaternion.hpp>

#include "platform/device.h"
#include "platform/log.h"

using namespace ql;

QL_REGISTER_COMPONENT(TrafficCarController) {
  t.Field("tyre_1", &TrafficCarController::tyre_1);
  t.Field("tyre_2", &TrafficCarController::tyre_2);
  t.Field("tyre_3", &TrafficCarController::tyre_3);
  t.Field("tyre_4", &TrafficCarController::tyre_4);
  t.Field("speed", &TrafficCarController::speed);
  t.Field("counter", &TrafficCarController::counter);
  t.Field("isDriving", &TrafficCarController::isDriving);
  t.Field("point", &TrafficCarController::point);
  t.Field("car", &TrafficCarController::car);
  t.Method("StopMoving", &TrafficCarController::StopMoving);
  t.Method("StartMoving", &TrafficCarController::StartMoving);
}

void TrafficCarController::Start() {
  point = Device::RandomRange(0, kLastStopPoint + 1);
  isDriving = true;
  car = GetComponent<PathMover>();
  if (!car) Log::Error(Str("TrafficCarController on ", gameObject().path(), " needs a PathMover on its object"));
}

void TrafficCarController::Update() {
  if (!isDriving) return;
  // One turn is the same pose as none: wrapping keeps a car that drives for days from
  // overflowing its angle.
  counter = static_cast<int>((static_cast<int64_t>(counter) + speed) % 360);
  SpinTyres();
  PathMover* mover = car.get();
  if (mover && point == mover->currentPoint) StopRandom();
}

void TrafficCarController::SpinTyres() {
  const glm::quat spin = glm::angleAxis(glm::radians(static_cast<float>(counter)), glm::vec3(1.0f, 0.0f, 0.0f));
  for (const Ref<GameObject>* tyre : {&tyre_1, &tyre_2, &tyre_3, &tyre_4})
    if (GameObject* t = tyre->get()) t->transform().SetLocalRotation(spin);
}

void TrafficCarController::StopMoving() {
  isDriving = false;
  if (car) car->Pause();
}

void TrafficCarController::StartMoving() {
  isDriving = true;
  if (car) car->Resume();
}

void TrafficCarController::StopRandom() {
  isDriving = false;
  car->Pause();
  StartCoroutine(startAgain());
}

ql::Routine TrafficCarController::startAgain() {
  // One waypoint lower, so the car stops here once per pass and a looping car one waypoint
  // earlier each time round.
  --point;
  co_await WaitSeconds{kStopSeconds};
  isDriving = true;
  if (car) car->Resume();
}
