#pragma once
// Plays a ring tone on its own audio source each time its object is enabled: the first tone
// once per installation, the second one ever after.
#include <memory>
#include <vector>

#include "platform/assets.h"
#include "platform/object.h"
#include "platform/reflection.h"

class RandomRingTone : public ql::Component {
  QL_COMPONENT(RandomRingTone)
 public:
  std::vector<std::shared_ptr<const ql::AudioClip>> Ringtones;  // scene data, at least 2

  void OnEnable() override;

 private:
  std::shared_ptr<const ql::AudioClip> ChooseRingtone();
};
