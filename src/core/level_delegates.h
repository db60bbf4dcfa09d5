#pragma once
// The mission flow's hub: building the level, customers, destinations and time-outs.
#include <string>

#include "core/event.h"
#include "platform/reflection.h"

class LevelDelegates : public ql::Component {
  QL_COMPONENT(LevelDelegates)
 public:
  static constexpr const char* kName = "LevelDelegates";

  using SetLevel = Event<>;
  using LevelSet = Event<ql::Ref<ql::GameObject> /*levelGO: the active level object*/>;
  using UserReachedCustomer = Event<>;
  using CustomerPicked = Event<>;
  using UserReachedDestination = Event<>;
  // The reason: "time_over", "fuel", "caught" or "busted".
  using TimeUp = Event<const std::string& /*str*/>;

  // The hub of the loaded scenes: the cached one while it lives, else the first active one
  // found (cached, possibly empty). Never creates one.
  static ql::Ref<LevelDelegates> Instance();
  static ql::Ref<LevelDelegates> instance;

  SetLevel SetTheLevel{kName, "SetTheLevel"};
  LevelSet LevelHasSet{kName, "LevelHasSet"};
  UserReachedCustomer ReachedCustomer{kName, "ReachedCustomer"};
  CustomerPicked CustomerInTaxi{kName, "CustomerInTaxi"};
  UserReachedDestination ReachedDestination{kName, "ReachedDestination"};
  TimeUp TimerOver{kName, "TimerOver"};
};
