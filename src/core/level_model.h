#pragma once
// What the level designer sets on each level object; game code only reads it.
#include <string>

#include "platform/reflection.h"

class LevelModel : public ql::Component {
  QL_COMPONENT(LevelModel)
 public:
  bool stuntLevel = false;
  bool hasCutScene = false;   // opens with a cut scene instead of the countdown
  bool isCustomer = false;    // a passenger rides along once boarded
  bool isCriminal = false;    // running out of time counts as success; a second vehicle is placed
  bool parkingLevel = false;  // every completed zone also counts as the destination
  bool isSpy = false;         // running out of time counts as success; a second vehicle is placed
  bool isCop = false;         // a second vehicle is placed; 5 car hits end the level as "caught"
  int numOfCustomer = 1;      // points to complete
  std::string levelText;      // the objective shown when loading is complete
  float cutSceneTime = 0.0f;
};
