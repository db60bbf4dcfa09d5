#pragma once
// One day of the daily-reward cycle, as the scene lists it. The amount is what the day's cell
// and the reward popup show.
#include <memory>
#include <string>

#include "platform/assets.h"
#include "platform/reflection.h"

struct Reward {
  std::string unit;  // the reward's name, shown beside the amount
  int reward = 0;    // the amount
  std::shared_ptr<const ql::Sprite> sprite;

  static void Reflect(ql::StructBuilder<Reward>& s);
};
