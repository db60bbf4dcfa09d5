#pragma once
// `quadline autoplay`: levels played to their end by the autoplay driver, through the player's
// controls and dialog buttons only, headless on the virtual clock (or in the game window with
// --watch), with a report per level and the par times the worlds generator sets limits from.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "core/pref_keys.h"

namespace ql::autoplay {

using Json = nlohmann::ordered_json;

struct LevelRef {
  GameMode mode = GameMode::City;
  int level = 1;
};

struct PlayOptions {
  std::string driver = "route";  // "route" or "throttle"
  std::string dataDir;           // empty: a fresh temporary folder per level
  std::string assetsDir;         // empty: the default assets
  uint64_t seed = 0;
  bool watch = false;            // in the game window, on the real clock
  bool trace = false;            // the driver's state on stderr twice a second
  int jobs = 4;                  // levels played side by side, each in a process of its own
};

struct LevelResult {
  std::string scene;
  GameMode mode = GameMode::City;
  int level = 0;
  bool won = false;
  std::string why;           // how it ended: "won", "time over", "fell off the course", ...
  double timeUsed = 0.0;     // game seconds from the start of driving (of the clock, if any) to the end
  double timeLimit = 0.0;    // seconds on the clock, time added on the way included; 0: no clock
  double marginPercent = 0.0;  // time left as a share of the limit; 0 without a clock
  int coinsBefore = 0;
  int coinsAfter = 0;
  int falls = 0;             // tipped over or dropped from a height
  int hits = 0;              // sudden stops against something
  int recoveries = 0;        // times the driver backed off and tried again
  std::string lastTarget;    // what the driver went for last
  glm::vec3 position{0.0f};  // where the bike was at the end

  bool hasClock() const { return timeLimit > 0.0; }
  Json ToJson() const;
  static LevelResult FromJson(const Json& j);
  // One line, as the command prints it.
  std::string Line() const;
};

// Every level of every mode, in mode order.
std::vector<LevelRef> AllLevels();
// The levels of the mode whose gameplay scene is `scene`; empty for a scene that is none.
std::vector<LevelRef> LevelsOfScene(const std::string& scene);

// Plays one level in this process: a launch of its own, from the scene load to its end.
LevelResult PlayLevel(const LevelRef& level, const PlayOptions& options);
// Plays the levels, `options.jobs` at a time, each in a child process of its own (in order, in
// this process, for one job, --watch or a given data folder); results in the order given.
std::vector<LevelResult> PlayLevels(const std::vector<LevelRef>& levels, const PlayOptions& options);

// {"<scene>": {"<level>": seconds}} from the won levels (whole seconds, rounded up), merged over
// what `file` already holds.
bool WriteParTimes(const std::string& file, const std::vector<LevelResult>& results, std::string& error);

}  // namespace ql::autoplay
