/*
 * Maps the scene's member names to one reward day's fields.
 */
#include "menu/reward.h"

void Reward::Reflect(ql::StructBuilder<Reward>& s) {
  s.Member("unit", &Reward::unit);
  s.Member("reward", &Reward::reward);
  s.Member("sprite", &Reward::sprite);
}
