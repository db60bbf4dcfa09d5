// quadline: the game and its tools.
#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <string>
#include <iostream>

#include "app/autoplay.h"
#include "app/launch.h"
#include "app/prefs_command.h"
#include "app/scenario.h"
#include "app/window_app.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene_manager.h"
#include "platform/time.h"
#include "platform/world.h"

namespace {

// The handler does nothing but set this flag. RunHeadless looks at it between frames, so an
// interrupt leaves the loop in the normal way and still reaches EndLaunch, which commits the
// store.
std::atomic<bool> g_quit{false};
void OnSignal(int) { g_quit = true; }

// Called for the app itself and again for sub-commands with the same `o`, so these options can
// stand before or after the sub-command's name. CLI11 keeps references to the fields and fills
// them during the parse, so `o` has to outlive it.
void AddCommonOptions(CLI::App& app, ql::LaunchOptions& o) {
  app.add_option("--data-dir", o.dataDir, "Folder of the store and the analytics log (default $XDG_DATA_HOME/quadline)");
  app.add_option("--assets", o.assetsDir, "Folder of the scene data (default: the installed or source-tree assets)");
  app.add_option("--seed", o.seed, "Seed of the random numbers");
}

// Once StartLaunch has run, every way out passes through EndLaunch. The exit code is 2 for a scene
// name nobody registered, 1 for a registered scene that does not load and 0 for a run that ended
// or was interrupted.
int RunHeadless(const ql::LaunchOptions& options, const std::string& scene, double seconds) {
  ql::StartLaunch(options);
  if (!ql::SceneManager::IsRegistered(scene)) {
    ql::Log::Error(ql::Str("unknown scene '", scene, "'"));
    ql::EndLaunch();
    return 2;
  }
  if (!ql::LoadSceneAndSettle(scene)) {
    ql::Log::Error(ql::Str("the scene '", scene, "' could not be loaded; see the errors above"));
    ql::EndLaunch();
    return 1;
  }
  ql::Log::Info(ql::Str("running '", scene, "' headless", seconds > 0 ? ql::Str(" for ", seconds, " s") : std::string(" until interrupted")));
  // Installed only once the scene is up, because nothing reads the flag before the loop below.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // Game time becomes 60 frames a second, rounded to the nearest frame: 10 s gives 600, 0.04 s
  // gives 2.4 and so 2. Zero seconds turns into -1, which the loop takes as no limit.
  const int frames = seconds > 0 ? static_cast<int>(seconds * 60.0 + 0.5) : -1;
  // One frame per call, so that the flag is checked before each frame and not after a whole batch.
  for (int i = 0; (frames < 0 || i < frames) && !g_quit; ++i) ql::Engine::RunFrames(1);
  ql::Log::Info(ql::Str("stopped in '", ql::SceneManager::activeSceneName(), "' after ", ql::Time::frameCount(), " frames"));
  ql::EndLaunch();
  return 0;
}

// 0 (until interrupted) to a year of frames; CLI11's range check lets NaN through.
CLI::Validator SecondsToRun() {
  // At 60 frames a second this is 1,892,160,000 frames, which still fits the 32-bit int that
  // RunHeadless counts in. A larger limit would need a wider counter there.
  constexpr double kMaxSeconds = 365.0 * 24 * 3600;
  return CLI::Validator(
      [](std::string& text) -> std::string {
        double v = 0;
        try {
          size_t used = 0;
          v = std::stod(text, &used);
          // std::stod stops at the first character it cannot use, so "10s" would pass as 10.
          // Comparing the used length (2) with the text's (3) turns it down.
          if (used != text.size()) return "expected a number of seconds, got " + text;
        } catch (const std::exception&) {
          return "expected a number of seconds, got " + text;
        }
        // Written as a negated range because each comparison with NaN is false: `v < 0 || v >
        // kMaxSeconds` would let NaN through.
        if (!(v >= 0 && v <= kMaxSeconds)) return "expected 0 to 31536000 seconds, got " + text;
        // For CLI11 an empty text means the value is accepted; a text with something in it is the
        // error message.
        return {};
      },
      "SECONDS");
}

// What the autoplay options are parsed into. `scene`, `level` and `all` choose the levels, and
// `play` goes to PlayLevels as it is, after main has copied the shared options into it.
struct AutoplayArgs {
  std::string scene;
  int level = 0;
  bool all = false;
  bool json = false;
  std::string parFile;
  ql::autoplay::PlayOptions play;
};

int AutoplayUsage(const std::string& message, const std::string& usage) {
  std::cerr << "quadline autoplay: " << message << "\n\n" << usage;
  return 2;
}

// Rejects contradictory choices first (exit 2), then plays, reports and optionally writes the par
// file. A level of 0 means --level was not given, which holds because the option's own check
// admits positive numbers only.
int RunAutoplay(AutoplayArgs& a, const std::string& usage) {
  namespace ap = ql::autoplay;
  if (a.all && (!a.scene.empty() || a.level > 0)) return AutoplayUsage("--all plays every level; give it without --scene or --level", usage);
  if (a.level > 0 && a.scene.empty()) return AutoplayUsage("--level needs --scene", usage);
  if (!a.all && a.scene.empty()) return AutoplayUsage("give --scene S [--level N], or --all", usage);
  std::vector<ap::LevelRef> levels = a.all ? ap::AllLevels() : ap::LevelsOfScene(a.scene);
  // No levels for the given scene means it is not a gameplay scene, so the message lists the scene
  // of each game mode.
  if (levels.empty()) {
    std::string scenes;
    for (int m = 0; m < kGameModeCount; ++m) scenes += std::string(scenes.empty() ? "" : ", ") + ModeInfo(static_cast<GameMode>(m)).scene;
    return AutoplayUsage("'" + a.scene + "' is not a gameplay scene (" + scenes + ")", usage);
  }
  if (a.level > 0) {
    if (a.level > static_cast<int>(levels.size()))
      return AutoplayUsage(a.scene + " has levels 1 to " + std::to_string(levels.size()) + ", not " + std::to_string(a.level), usage);
    // Level numbers start at 1 and the vector at 0, so --level 3 takes element 2. The braces copy
    // that element before the vector is overwritten.
    levels = {levels[static_cast<size_t>(a.level - 1)]};
  }
  // Without --watch only errors are echoed, which keeps the engine's ordinary messages out of the
  // report.
  if (!a.play.watch) ql::Log::SetMinimumEchoLevel(ql::LogLevel::Error);
  std::vector<ap::LevelResult> results = ap::PlayLevels(levels, a.play);
  int won = 0;
  for (const auto& r : results) won += r.won ? 1 : 0;
  if (a.json) {
    ap::Json doc = ap::Json::object();
    doc["levels"] = ap::Json::array();
    for (const auto& r : results) doc["levels"].push_back(r.ToJson());
    doc["won"] = won;
    doc["played"] = results.size();
    std::cout << doc.dump(2) << "\n";
  } else {
    for (const auto& r : results) std::cout << r.Line() << "\n";
    std::cout << won << " of " << results.size() << " levels won\n";
  }
  // Comes after the report is printed, so a par file that cannot be written costs the exit code
  // but not the results.
  if (!a.parFile.empty()) {
    std::string error;
    if (!ap::WriteParTimes(a.parFile, results, error)) {
      std::cerr << "quadline autoplay: " << error << "\n";
      return 1;
    }
  }
  // One lost level is enough for exit code 1: 9 won out of 10 is a failure to a calling script.
  return won == static_cast<int>(results.size()) ? 0 : 1;
}

}  // namespace

// Declares the options, parses once, then runs the sub-command that was named. The variables bound
// to options are locals of main, so they live through both the parse and the run.
int main(int argc, char** argv) {
  CLI::App app{"Quadline: ride a quad bike through City, Stunt, Taxi, Survival, Time Attack and Loop Count missions."};
  app.require_subcommand(0, 1);
  ql::LaunchOptions options;
  AddCommonOptions(app, options);
  ql::WindowRunOptions window;
  app.add_option("--screenshot", window.screenshot, "Render --frames frames, write this PNG and quit (offscreen when there is no display)");
  app.add_option("--frames", window.frames, "Frames to run before the screenshot")->capture_default_str()->check(CLI::PositiveNumber);
  app.add_option("--scene", window.scene, "Scene to open the window on")->capture_default_str();
  app.add_flag("--profile", window.profile, "Print frame times and draw calls");

  auto* headless = app.add_subcommand("headless", "Run the game loop with no window on the virtual clock");
  std::string scene = "MainMenu";
  double seconds = 10.0;
  // capture_default_str copies the variable's present value into the help text, so `scene` and
  // `seconds` need their defaults before this point.
  headless->add_option("--scene", scene, "Scene to start in")->capture_default_str();
  headless->add_option("--seconds", seconds, "Seconds of game time to run (0: until interrupted)")
      ->capture_default_str()
      ->check(SecondsToRun());
  AddCommonOptions(*headless, options);

  auto* check = app.add_subcommand("check", "Validate every scene, prefab and asset reference");
  AddCommonOptions(*check, options);

  auto* prefsCmd = app.add_subcommand("prefs", "Inspect and edit the store: dump | get KEY | set KEY VALUE | reset");
  std::vector<std::string> prefsArgs;
  prefsCmd->add_option("args", prefsArgs, "dump | get KEY | set KEY VALUE | reset")->required();
  AddCommonOptions(*prefsCmd, options);

  auto* scenarioCmd = app.add_subcommand("scenario", "Run scripted scenarios headless and check what the game shows");
  std::vector<std::string> scenarioFiles;
  bool scenarioJson = false;
  scenarioCmd->add_option("files", scenarioFiles, "Scenario files (JSON)")->required();
  scenarioCmd->add_flag("--json", scenarioJson, "Print a JSON report instead of the failures and the summary");
  // Declared by hand instead of through AddCommonOptions because an empty data folder means
  // something else here: a temporary folder for each scenario, not the player's own.
  scenarioCmd->add_option("--data-dir", options.dataDir,
                          "Data folder for every scenario, its store emptied as each starts (default: a fresh "
                          "temporary folder per scenario)");
  scenarioCmd->add_option("--assets", options.assetsDir, "Folder of the scene data (default: the installed or source-tree assets)");
  scenarioCmd->add_option("--seed", options.seed, "Seed of the random numbers for scenarios that give no \"seed\"");

  auto* autoplayCmd = app.add_subcommand(
      "autoplay", "Drive levels through the player's controls, headless at full speed, and report each one");
  AutoplayArgs autoplay;
  autoplayCmd->add_option("--scene", autoplay.scene, "Gameplay scene of the levels to play (all its levels without --level)");
  autoplayCmd->add_option("--level", autoplay.level, "Level number to play (with --scene)")->check(CLI::PositiveNumber);
  autoplayCmd->add_flag("--all", autoplay.all, "Play every level of every mode");
  autoplayCmd->add_flag("--json", autoplay.json, "Print a JSON report instead of one line per level");
  autoplayCmd->add_flag("--watch", autoplay.play.watch, "Play in the game window on the real clock, to watch");
  autoplayCmd->add_option("--write-par", autoplay.parFile, "Write the won levels' times as par times into this JSON file");
  autoplayCmd->add_option("--driver", autoplay.play.driver, "route (plays the level) or throttle (full throttle, wheel centred)")
      ->capture_default_str()
      ->check(CLI::IsMember({"route", "throttle"}));
  autoplayCmd->add_flag("--trace", autoplay.play.trace, "Print what the driver is doing twice a second (on stderr)");
  autoplayCmd->add_option("--jobs", autoplay.play.jobs, "Levels played side by side, each in a process of its own")
      ->capture_default_str()
      ->check(CLI::Range(1, 64));
  AddCommonOptions(*autoplayCmd, options);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "quadline: " << e.what() << "\n\n";
    // Shows the help of the sub-command that was being parsed, or the general help when none was
    // recognised.
    std::cerr << (app.get_subcommands().empty() ? app.help() : app.get_subcommands().front()->help());
    return 2;
  }

  if (*headless) return RunHeadless(options, scene, seconds);
  if (*check) {
    // The list of problems is the output here, so log echo is off before the engine starts.
    ql::Log::SetEcho(false);
    ql::Engine::Init(ql::EngineConfig{options.assetsDir, options.seed, true, ""});
    auto problems = ql::CheckAllAssets();
    for (const auto& p : problems) std::cout << p << "\n";
    std::cout << (problems.empty() ? "all scenes and prefabs are valid\n"
                                   : std::to_string(problems.size()) + " problem(s) found\n");
    ql::Engine::Shutdown();
    return problems.empty() ? 0 : 1;
  }
  if (*scenarioCmd) {
    ql::Log::SetMinimumEchoLevel(ql::LogLevel::Warning);
    // An empty dataDir is passed on unchanged, since the scenario runner reads it as a request for
    // temporary folders.
    return ql::scenario::RunScenarioCommand(scenarioFiles, {options.dataDir, options.assetsDir, options.seed},
                                            scenarioJson, std::cout);
  }
  if (*autoplayCmd) {
    // Can only be copied now: the shared options have no values before the parse.
    autoplay.play.dataDir = options.dataDir;
    autoplay.play.assetsDir = options.assetsDir;
    autoplay.play.seed = options.seed;
    return RunAutoplay(autoplay, autoplayCmd->help());
  }
  if (*prefsCmd) {
    // The default is filled in here because the prefs command joins its file name to whatever it
    // gets; an empty folder would mean the current directory.
    return ql::RunPrefsCommand(options.dataDir.empty() ? ql::DefaultDataDir() : options.dataDir, prefsArgs,
                               std::cout, std::cerr);
  }
  // No sub-command: the game, in a window.
  return ql::RunWindowed(options, window);
}
