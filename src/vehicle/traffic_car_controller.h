#pragma once
// A traffic car driven along its waypoint path by the PathMover on the same object. It spins
// its four wheels while it drives and pauses once, for 3 s, at a waypoint picked at random.
#include "platform/object.h"
#include "platform/path_mover.h"
#include "platform/reflection.h"
#include "platform/routine.h"

class TrafficCarController : public ql::Component {
  QL_COMPONENT(TrafficCarController)
 public:
  // Scene data.
  ql::Ref<ql::GameObject> tyre_1;
  ql::Ref<ql::GameObject> tyre_2;
  ql::Ref<ql::GameObject> tyre_3;
  ql::Ref<ql::GameObject> tyre_4;
  int speed = 5;  // wheel spin in degrees per frame

  int counter = 0;  // wheel angle in degrees, kept within one turn
  bool isDriving = false;
  int point = 0;  // the waypoint of the random stop
  ql::Ref<ql::PathMover> car;

  // The random stop draws from 0 to this, inclusive.
  static constexpr int kLastStopPoint = 19;
  static constexpr float kStopSeconds = 3.0f;

  void Start() override;
  void Update() override;

  void StopMoving();
  void StartMoving();

 private:
  void SpinTyres();
  void StopRandom();
  ql::Routine startAgain();
};
