// quadline: the game and its tools.
#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <string>
#include <iostream>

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

std::atomic<bool> g_quit{false};
void OnSignal(int) { g_quit = true; }

void AddCommonOptions(CLI::App& app, ql::LaunchOptions& o) {
  app.add_option("--data-dir", o.dataDir, "Folder of the store and the analytics log (default $XDG_DATA_HOME/quadline)");
  app.add_option("--assets", o.assetsDir, "Folder of the scene data (default: the installed or source-tree assets)");
  app.add_option("--seed", o.seed, "Seed of the random numbers");
}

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
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  const int frames = seconds > 0 ? static_cast<int>(seconds * 60.0 + 0.5) : -1;
  for (int i = 0; (frames < 0 || i < frames) && !g_quit; ++i) ql::Engine::RunFrames(1);
  ql::Log::Info(ql::Str("stopped in '", ql::SceneManager::activeSceneName(), "' after ", ql::Time::frameCount(), " frames"));
  ql::EndLaunch();
  return 0;
}

// 0 (until interrupted) to a year of frames; CLI11's range check lets NaN through.
CLI::Validator SecondsToRun() {
  constexpr double kMaxSeconds = 365.0 * 24 * 3600;
  return CLI::Validator(
      [](std::string& text) -> std::string {
        double v = 0;
        try {
          size_t used = 0;
          v = std::stod(text, &used);
          if (used != text.size()) return "expected a number of seconds, got " + text;
        } catch (const std::exception&) {
          return "expected a number of seconds, got " + text;
        }
        if (!(v >= 0 && v <= kMaxSeconds)) return "expected 0 to 31536000 seconds, got " + text;
        return {};
      },
      "SECONDS");
}

}  // namespace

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
  scenarioCmd->add_option("--data-dir", options.dataDir,
                          "Data folder for every scenario, its store emptied as each starts (default: a fresh "
                          "temporary folder per scenario)");
  scenarioCmd->add_option("--assets", options.assetsDir, "Folder of the scene data (default: the installed or source-tree assets)");
  scenarioCmd->add_option("--seed", options.seed, "Seed of the random numbers for scenarios that give no \"seed\"");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "quadline: " << e.what() << "\n\n";
    std::cerr << (app.get_subcommands().empty() ? app.help() : app.get_subcommands().front()->help());
    return 2;
  }

  if (*headless) return RunHeadless(options, scene, seconds);
  if (*check) {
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
    return ql::scenario::RunScenarioCommand(scenarioFiles, {options.dataDir, options.assetsDir, options.seed},
                                            scenarioJson, std::cout);
  }
  if (*prefsCmd) {
    return ql::RunPrefsCommand(options.dataDir.empty() ? ql::DefaultDataDir() : options.dataDir, prefsArgs,
                               std::cout, std::cerr);
  }
  // No sub-command: the game, in a window.
  return ql::RunWindowed(options, window);
}
