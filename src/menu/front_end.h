#pragma once
// The few steps every front-end screen shares: the click, showing and hiding scene objects that
// a layout may leave out, the ads gateway's calls, and the return to the level grid.
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/object.h"

class AdsController;

namespace frontend {

struct Required {
  const char* field;
  bool set;
};
// Names, as an error, every reference the scene must set and left empty; the screen then skips
// what it cannot reach instead of failing later without a word.
void CheckRequired(const ql::Component& owner, std::initializer_list<Required> fields);

// Plays the button click; a screen without one stays silent.
void Click(const ql::Ref<ql::AudioSource>& sound);
void SetShown(const ql::Ref<ql::GameObject>& object, bool shown);
void SetShownAll(const std::vector<ql::Ref<ql::GameObject>>& objects, bool shown);

// The gateway survives scene loads, but a menu scene started on its own (a test) has none.
AdsController* Ads();
void LogEvent(const std::string& eventname, const std::string& eventAction, const std::string& eventLabel);
void ShowInterstitial();

// The gameplay HUD's "go straight to the level grid" flag, kept on the ads gateway.
bool LevelGridRequested();
void SetLevelValue(int value);
// Hides every level grid of `levels` (indexed by game mode) and shows the stored mode's.
void OpenStoredModeLevelGrid(const std::vector<ql::Ref<ql::GameObject>>& levels);

// Coin balances stop at the 32-bit edges instead of wrapping.
int SaturatingAdd(int balance, long long amount);

}  // namespace frontend
