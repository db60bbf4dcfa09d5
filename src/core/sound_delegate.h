#pragma once
// The hub of music and sound effects.
#include "core/event.h"
#include "platform/reflection.h"

class SoundDelegate : public ql::Component {
  QL_COMPONENT(SoundDelegate)
 public:
  static constexpr const char* kName = "SoundDelegate";

  using GamePlayNormal = Event<bool /*flag: play or stop*/>;
  using GamePlayPoliceChase = Event<bool /*flag*/>;
  using GamePlayCriminalChase = Event<bool /*flag*/>;
  using ButtonClick = Event<>;
  using CoinsSound = Event<>;
  using LevelSuccess = Event<bool /*flag*/>;
  using LevelFail = Event<bool /*flag*/>;
  using GoGo = Event<>;
  using CatchCar = Event<>;
  using KeepQuite = Event<>;
  using InHurry = Event<>;
  using StopBikeSound = Event<>;
  using StartBikeSound = Event<>;
  using PlayOhYee = Event<>;
  using checkPoint = Event<>;
  using CountDown = Event<bool /*go: the last number of the start countdown*/>;
  using Payout = Event<>;

  // The hub of the loaded scenes: the cached one while it lives, else the first active one
  // found (cached, possibly empty). Never creates one.
  static ql::Ref<SoundDelegate> Instance();
  static ql::Ref<SoundDelegate> instance;

  GamePlayNormal GamePlayNormalSound{kName, "GamePlayNormalSound"};
  GamePlayPoliceChase GamePlayPoliceChaseSound{kName, "GamePlayPoliceChaseSound"};
  GamePlayCriminalChase GamePlayCriminalChaseSound{kName, "GamePlayCriminalChaseSound"};
  ButtonClick ButtonClickSound{kName, "ButtonClickSound"};
  CoinsSound coincollectedsound{kName, "coincollectedsound"};
  LevelSuccess LevelSuccessSound{kName, "LevelSuccessSound"};
  LevelFail LevelFailSound{kName, "LevelFailSound"};
  GoGo GoGoSound{kName, "GoGoSound"};
  CatchCar CatchCarSound{kName, "CatchCarSound"};
  KeepQuite KeepQuiteSound{kName, "KeepQuiteSound"};
  InHurry InHurrySound{kName, "InHurrySound"};
  StopBikeSound StopBikeSounds{kName, "StopBikeSounds"};
  StartBikeSound StartBikeSounds{kName, "StartBikeSounds"};
  PlayOhYee OhYeaSound{kName, "OhYeaSound"};
  checkPoint CheckPoitSound{kName, "CheckPoitSound"};
  // Raised by the HUD: each number of the start countdown, and each fare or payout it pays.
  CountDown CountDownSound{kName, "CountDownSound"};
  Payout PayoutSound{kName, "PayoutSound"};
};
