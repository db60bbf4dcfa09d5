#pragma once
// Back buttons of the level grids and of the showroom.
#include <vector>

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/reflection.h"

class BackScreenHandler : public ql::Component {
  QL_COMPONENT(BackScreenHandler)
 public:
  // Scene data.
  ql::Ref<ql::GameObject> levelselection;
  std::vector<ql::Ref<ql::GameObject>> levels;  // every grid the level-back action hides
  ql::Ref<ql::GameObject> bikeselection;
  ql::Ref<ql::GameObject> vehcalselection;
  ql::Ref<ql::GameObject> menuscreen;
  ql::Ref<ql::AudioSource> buttonSound;

  void Awake() override;

  void level_backButtonPressed();
  void vehicle_backButtonPressed();
};
