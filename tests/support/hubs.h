#pragma once
// What the gameplay fixtures built in code share: the object carrying the four hubs, and how
// often a hub event was raised according to the trace.
#include <string>

#include "core/event_trace.h"
#include "core/game_delegates.h"
#include "core/level_delegates.h"
#include "core/sound_delegate.h"
#include "core/vehicle_delegates.h"
#include "platform/object.h"

namespace qltest {

inline ql::Ref<ql::GameObject> AddHubs(const ql::Ref<ql::GameObject>& parent) {
  ql::Ref<ql::GameObject> hubs = ql::CreateGameObject("Hubs", parent.get());
  hubs->AddComponent<GameDelegates>();
  hubs->AddComponent<LevelDelegates>();
  hubs->AddComponent<SoundDelegate>();
  hubs->AddComponent<VehicleDelegates>();
  return hubs;
}

// "Hub.Event" raises recorded since the trace was last cleared.
inline int TimesRaised(const std::string& event) {
  int n = 0;
  for (const RaisedEvent& e : EventTrace::Events())
    if (e.hub + "." + e.event == event) ++n;
  return n;
}

}  // namespace qltest
