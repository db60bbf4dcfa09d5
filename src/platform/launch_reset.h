#pragma once
// Process-wide values of the game go back to their initial values at every launch (a scenario
// or a test starts as a new launch of the game). A game .cpp file registers its reset once:
//
//   [[maybe_unused]] static const bool kResetsAtLaunch = ql::ResetAtEveryLaunch([] { Coins::total = 0; });
#include <functional>

namespace ql {

// Runs `reset` whenever the engine starts a launch, before any persistent service is created.
// Always returns true, so that the registration can initialise a static.
bool ResetAtEveryLaunch(std::function<void()> reset);

}  // namespace ql
