#pragma once
// The level timer's text.
#include <string>

class TimerUtility {
 public:
  TimerUtility() = delete;

  // "MM : SS" of what will be left after this frame: 125 s gives "02 : 05", 3600 s "60 : 00".
  // Meant for the countdown, which never goes below zero: anything above -1 s reads "00 : 00",
  // while a whole negative second comes out as "00 : 0-1".
  static std::string SecToMin(float numSec);
};
