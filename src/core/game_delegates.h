/*
 * Gathers the HUD's events in one component, so a raiser and the screens that react need to know
 * only the hub, not each other. A raiser gets the hub from Instance() and calls Raise on a member;
 * a listener calls Subscribe on the same member beforehand. The events are part of the component,
 * so a newly created hub starts with no subscriptions and listeners must subscribe again.
 */
#pragma once
// The HUD's hub: dialogs, screens, bars and coins.
#include <string>

#include "core/event.h"
#include "platform/reflection.h"

class GameDelegates : public ql::Component {
  QL_COMPONENT(GameDelegates)
 public:
  static constexpr const char* kName = "GameDelegates";

  using ObjectiveDialog = Event<const std::string& /*levelText*/>;
  using LevelFailDialog = Event<>;
  using LevelSuccessDialog = Event<>;
  using RateUsDialog = Event<>;
  using TimeOverScreen = Event<>;
  using CriminalEscapedScreen = Event<>;
  using FuelEndedScreen = Event<>;
  using CriminalLostScreen = Event<>;
  using LoadingScreen = Event<bool /*flag*/>;
  using LoadingFinish = Event<>;
  using LogEventScreen = Event<const std::string& /*str*/>;
  using StopTime = Event<>;
  using DangerBar_S = Event<>;
  using DangerBar_I = Event<bool /*flag*/>;
  using Timer_S = Event<float /*numSec*/>;
  using Timer_I = Event<>;
  using FuelBar_S = Event<float /*numSec*/>;
  using FuelBar_I = Event<>;
  using DamageBar_S = Event<>;
  using DamageBar_I = Event<>;
  using CoinBar_S = Event<>;
  using CoinBarCollected_S = Event<>;
  using RingBarCollected_S = Event<>;
  using StuntBarCollected_S = Event<>;
  using TaskBarCollected_S = Event<>;
  using BikeControls = Event<>;
  using CoinBar_M = Event<int /*val: coins to add*/>;

  // The hub of the loaded scenes: the cached one while it lives, else the first active one
  // found (cached, possibly empty). Never creates one.
  static ql::Ref<GameDelegates> Instance();
  // Filled by Instance(). Read directly, it may be empty even though a hub exists in the scene.
  static ql::Ref<GameDelegates> instance;

  // The second text is the name that traces record and subscription errors print. hub_registry.cpp
  // lists the events by hand, so one added here can be raised by name only after it gets a
  // Describe line there.
  ObjectiveDialog ShowObjectiveDialog{kName, "ShowObjectiveDialog"};
  LevelFailDialog ShowLevelFailDialog{kName, "ShowLevelFailDialog"};
  LevelSuccessDialog ShowLevelSuccessDialog{kName, "ShowLevelSuccessDialog"};
  RateUsDialog ShowRateUsDialog{kName, "ShowRateUsDialog"};
  TimeOverScreen ShowTimeOverScreen{kName, "ShowTimeOverScreen"};
  CriminalEscapedScreen ShowCriminalEscapedScreen{kName, "ShowCriminalEscapedScreen"};
  FuelEndedScreen ShowFuelEndedScreen{kName, "ShowFuelEndedScreen"};
  CriminalLostScreen ShowCriminalLostScreen{kName, "ShowCriminalLostScreen"};
  LoadingScreen ShowLoadingScreen{kName, "ShowLoadingScreen"};
  LoadingFinish LoadingComplete{kName, "LoadingComplete"};
  // The text travels by reference, so the raiser's string must outlive the raise.
  LogEventScreen LogTheEvent{kName, "LogTheEvent"};
  StopTime StopTimerAnim{kName, "StopTimerAnim"};
  DangerBar_S ShowDangerBar{kName, "ShowDangerBar"};
  DangerBar_I InitDangerBar{kName, "InitDangerBar"};
  Timer_S ShowTimer{kName, "ShowTimer"};
  Timer_I InitTimer{kName, "InitTimer"};
  FuelBar_S ShowFuelBar{kName, "ShowFuelBar"};
  FuelBar_I InitFuelBar{kName, "InitFuelBar"};
  DamageBar_S ShowDamageBar{kName, "ShowDamageBar"};
  DamageBar_I InitDamageBar{kName, "InitDamageBar"};
  CoinBar_S ShowCoinBar{kName, "ShowCoinBar"};
  CoinBarCollected_S ShowCoinCollectedBar{kName, "ShowCoinCollectedBar"};
  RingBarCollected_S ShowRingsCollectedBar{kName, "ShowRingsCollectedBar"};
  StuntBarCollected_S ShowStuntCollectedBar{kName, "ShowStuntCollectedBar"};
  TaskBarCollected_S ShowTaskCollectedBar{kName, "ShowTaskCollectedBar"};
  BikeControls ResetBikeControls{kName, "ResetBikeControls"};
  // Takes an int, so a raise by name refuses 5.0 here, while ShowTimer accepts the integer 90 and
  // receives 90.0f.
  CoinBar_M ManageCoinBar{kName, "ManageCoinBar"};
};
