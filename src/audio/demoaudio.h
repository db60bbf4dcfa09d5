#pragma once
// A background track that is heard only on the very first start of its scene, ever: every later
// start mutes it. "got" remembers that it has sounded once.
#include "platform/audio.h"
#include "platform/object.h"
#include "platform/reflection.h"

class demoaudio : public ql::Component {
  QL_COMPONENT(demoaudio)
 public:
  ql::Ref<ql::AudioSource> bg;  // scene data

  void Start() override;
};
