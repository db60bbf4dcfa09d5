#pragma once
// Holds a traffic car (and sounds its horn) while the player's vehicle is in its trigger zone.
// The wheels keep turning: the car only waits for the player to get out of the way.
#include "platform/audio.h"
#include "platform/object.h"
#include "platform/path_mover.h"
#include "platform/physics.h"
#include "platform/reflection.h"

class TraficTrigger : public ql::Component {
  QL_COMPONENT(TraficTrigger)
 public:
  ql::Ref<ql::AudioSource> horn;  // scene data

  void Start() override;
  void OnTriggerEnter(ql::Collider& other) override;
  void OnTriggerExit(ql::Collider& other) override;

 private:
  static bool IsPlayerVehicle(const ql::Collider& other);
  void SoundHorn();

  ql::Ref<ql::PathMover> car_;
};
