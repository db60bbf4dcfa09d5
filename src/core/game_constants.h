#pragma once
// Values shared by the whole process. They outlive scene changes but start over on every launch
// of the engine, so one run of the game (or one scenario) never sees another's.
#include <string>

class GameConstants {
 public:
  GameConstants() = delete;

  // Set by the HUD's City next-level action; the main menu then acts as if Play was pressed.
  static bool isNext;
  static int textureNo;
  // The preference key under which the daily-reward window remembers its first showing.
  static std::string IsfirsttimeReward;

  static void ResetToInitialValues();
};
