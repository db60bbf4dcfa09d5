/*
 * Plays levels without a player and reports how each one went. PlayLevel launches the game with
 * its own driver and steps a LevelSession once before each frame; the session loads the scene,
 * closes the objective dialog, passes the bike's state to the driver and holds the controls it
 * returns until a win or fail dialog appears. PlayLevels runs the levels one after another or
 * spreads them over child processes, whose results travel back as JSON through pipes.
 * WriteParTimes then merges the times of won levels into a file.
 */
#include "app/autoplay.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "app/autoplay_driver.h"
#include "app/launch.h"
#include "app/window_app.h"
#include "hud/gp_ui_controller.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scene_manager.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "platform/vehicle.h"
#include "vehicle/vehicle_manager_controller.h"

namespace ql::autoplay {
namespace {

namespace fs = std::filesystem;

// A level with no clock is given up after this long; one with a clock a little after it runs out.
constexpr double kNoClockGiveUp = 300.0;
constexpr double kPastTheClock = 20.0;
constexpr double kLoadGiveUp = 30.0;  // seconds for the scene and its objective dialog to come up
constexpr double kAfterWin = 1.0;     // the payouts that follow the dialog settle meanwhile

// Active in the hierarchy, not only in itself: a dialog under a hidden parent does not count. A
// null reference counts as not shown.
bool Shown(const Ref<GameObject>& o) { return o && o->activeInHierarchy(); }

// The clickable button under `dialog` bound to `method`, as a player would find it on screen.
Button* ButtonFor(const Ref<GameObject>& dialog, const char* method) {
  // A button on a hidden dialog is never pressed, even if it would accept a click. Of several
  // buttons bound to the method, the first clickable one is taken.
  if (!Shown(dialog)) return nullptr;
  for (const Ref<Button>& b : dialog->GetComponentsInChildren<Button>())
    for (const MethodBinding& binding : b->onClick)
      if (binding.method == method && b->IsClickable()) return b.get();
  return nullptr;
}

// True only when a button was found and its Click reported success, so callers can move on to the
// next phase on the result.
bool Press(const Ref<GameObject>& dialog, const char* method) {
  Button* b = ButtonFor(dialog, method);
  return b && b->Click();
}

std::string Fixed(double v, int decimals) {
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(decimals);
  s << v;
  return s.str();
}

// One level from the scene load to its dialog, a frame at a time: it looks at the screen,
// presses what a player would press, and holds the driver's controls.
class LevelSession {
 public:
  // The driver is held by reference and has to outlive the session.
  LevelSession(const LevelRef& level, Driver& driver, bool trace) : level_(level), driver_(driver), trace_(trace) {
    result_.scene = ModeInfo(level.mode).scene;
    result_.mode = level.mode;
    result_.level = level.level;
  }

  // Right after the launch: what the front end would have stored, then the gameplay scene.
  void Begin() {
    const GameModeInfo& info = ModeInfo(level_.mode);
    // The mode and level are stored before LoadScene, so that the scene finds them in place when
    // it starts. A vehicle choice already in the data folder is kept; only 0 or no value becomes
    // 1.
    PlayerPrefs::SetInt(PrefKeys::kModeSelection, static_cast<int>(level_.mode));
    PlayerPrefs::SetInt(info.currentLevelKey, level_.level);
    if (PlayerPrefs::GetInt(PrefKeys::kCurrentTaxi, 0) == 0) PlayerPrefs::SetInt(PrefKeys::kCurrentTaxi, 1);
    SceneManager::LoadScene(info.scene);
  }

  // Before each frame; false once the level is over and reported.
  bool Step() {
    // Game time, which stands still while the time scale is 0. The waits that must end even then
    // also look at unscaledTime.
    const double now = Time::time();
    switch (phase_) {
      case Phase::Loading: return Loading(now);
      case Phase::Driving: return Driving(now);
      case Phase::Ending: return Ending(now);
      case Phase::Done: return false;
    }
    return false;
  }

  const LevelResult& result() const { return result_; }

 private:
  enum class Phase { Loading, Driving, Ending, Done };

  // Waits for the right scene and its HUD, then for a successful press on the objective dialog.
  // The give-up test reads the unscaled clock itself and not a difference, so it counts from where
  // that clock starts, not from Begin.
  bool Loading(double now) {
    auto hud = GPUIController::instaces;
    if (SceneManager::activeSceneName() != result_.scene || !hud) {
      if (Time::unscaledTime() > kLoadGiveUp) return Finish(false, "the scene did not load");
      return true;
    }
    // A prompt over the objective is put aside, as a player would.
    Press(hud->rateUsDialog, "RemindMeLaterClicked");
    if (Press(hud->objectiveDialog, "HideObjectiveDialog")) {
      phase_ = Phase::Driving;
      // The balance and the start time are taken at the press that starts the level, so loading
      // time is not part of the result.
      result_.coinsBefore = PlayerPrefs::GetInt(PrefKeys::kMyCoins, 0);
      startedAt_ = now;
      return true;
    }
    if (Time::unscaledTime() > kLoadGiveUp) return Finish(false, "no objective dialog to start the level from");
    return true;
  }

  bool Driving(double now) {
    auto hud = GPUIController::instaces;
    auto vmc = VehicleManagerController::vmc;
    if (!hud || !vmc || !vmc->currentTaxiGO) return Finish(false, "the level lost its HUD or vehicle");
    // Comes before the dialog checks because FailReason relies on the banners and damage reading
    // gathered here, including those of the final frame.
    Observe(*hud);
    // The dialogs are looked at before the time limit, so a level that ends on the same frame is
    // reported by its dialog. Settle moves to Ending, and true keeps the frames running for the
    // payouts.
    if (Shown(hud->levelCompleteDialog)) {
      Settle(now, true, "won");
      return true;
    }
    if (Shown(hud->levelFailDialog)) {
      Settle(now, false, FailReason());
      return true;
    }
    const double limit = clockAt_ >= 0.0 ? (now - clockAt_) + hud->numOfSecs + kPastTheClock : kNoClockGiveUp;
    const double driving = clockAt_ >= 0.0 ? now - clockAt_ : now - startedAt_;
    if (driving > limit) {
      Settle(now, false, Str("not finished after ", Fixed(driving, 0), " s"));
      return true;
    }
    // Without the vehicle manager's own reference, the scene is searched. If that finds nothing
    // either, the frame passes with no input and the next one tries again.
    Ref<DashboardInputs> controls = vmc->dashboardInputs ? vmc->dashboardInputs : FindObjectOfType<DashboardInputs>();
    if (!controls) return true;
    // The controls are on screen only when the level lets the player drive; the phone of an
    // opening cut scene is picked up meanwhile, as a player would.
    if (!Shown(hud->gameControls)) {
      // Hold replaces the last input with zeros, so a throttle from before the controls vanished
      // is not carried through the cut scene.
      controls->Hold(0.0f, 0.0f, 0.0f, 0.0f);
      Press(hud->CutSceneObj, "OnCallPicked");
      return true;
    }
    // Bike also does the counting of falls and hits through Watch, so these are only counted on
    // frames where the player could drive.
    BikeState bike = Bike(*vmc->currentTaxiGO);
    const Controls c = driver_.Drive(bike);
    controls->Hold(c.steer, c.throttle, c.brake, c.handbrake);
    if (trace_ && now >= nextTrace_) {
      // Limits the trace to one line per half second of game time, whatever the frame rate.
      nextTrace_ = now + 0.5;
      const glm::vec3 p = bike.position;
      std::fprintf(stderr, "%7.1f s  (%.1f, %.1f, %.1f)  %s\n", now - startedAt_, p.x, p.y, p.z, driver_.Status().c_str());
    }
    return true;
  }

  bool Ending(double now) {
    // Ends at whichever comes first: 1 s of game time, or 4 s of unscaled time. With the time
    // scale at 0 the first never passes, and the second ends the wait.
    if (now - endedAt_ < kAfterWin && Time::unscaledTime() - endedAtReal_ < kAfterWin * 4) return true;
    auto hud = GPUIController::instaces;
    // Read before the button is pressed, so that nothing the way out does can change the reported
    // balance.
    result_.coinsAfter = PlayerPrefs::GetInt(PrefKeys::kMyCoins, 0);
    // The way out a player takes: on to the next level, or back to the menu.
    if (hud) {
      if (result_.won) Press(hud->levelCompleteDialog, "NextLevel");
      else Press(hud->levelFailDialog, "GotoMainMenu");
    }
    phase_ = Phase::Done;
    return false;
  }

  // The level has ended: times and where the bike stood, then a moment for the payouts.
  void Settle(double now, bool won, std::string why) {
    // Driving, the one caller, has already checked that the HUD exists on this frame.
    auto hud = GPUIController::instaces;
    result_.won = won;
    result_.why = std::move(why);
    const bool clock = clockAt_ >= 0.0;
    // A level with a clock is timed from the moment the clock was first seen running, so an
    // opening cut scene before it is not charged. Without a clock, time counts from the closing of
    // the objective dialog.
    result_.timeUsed = now - (clock ? clockAt_ : startedAt_);
    if (clock) {
      // The limit is rebuilt from time used plus time left: 45 s used with 15 s left gives a limit
      // of 60 s and a margin of 25 percent. Seconds added to numOfSecs on the way therefore count
      // towards the limit.
      const double left = std::max(0.0f, hud->numOfSecs);
      result_.timeLimit = result_.timeUsed + left;
      result_.marginPercent = result_.timeLimit > 0.0 ? 100.0 * left / result_.timeLimit : 0.0;
    }
    result_.lastTarget = driver_.LastTarget();
    result_.recoveries = driver_.recoveries();
    if (auto vmc = VehicleManagerController::vmc; vmc && vmc->currentTaxiGO)
      result_.position = vmc->currentTaxiGO->transform().position();
    // Lets go of the controls, which would otherwise keep the driver's last input during the
    // Ending phase.
    if (auto controls = FindObjectOfType<DashboardInputs>()) controls->Hold(0.0f, 0.0f, 0.0f, 0.0f);
    endedAt_ = now;
    endedAtReal_ = Time::unscaledTime();
    phase_ = Phase::Ending;
  }

  // Ends the session at once, without the wait for payouts or a press on a way out. It returns
  // false so that a phase handler can return its result directly to stop the stepping.
  bool Finish(bool won, std::string why) {
    result_.won = won;
    result_.why = std::move(why);
    result_.lastTarget = driver_.LastTarget();
    phase_ = Phase::Done;
    return false;
  }

  // The time banner stands for two endings, told apart by the damage bar's last reading. With
  // neither banner seen, a fall off the course is what remains.
  std::string FailReason() const {
    if (sawFuelBanner_) return "out of fuel";
    if (sawTimeBanner_) return damageEmpty_ ? "the damage bar ran empty" : "time over";
    return "fell off the course (a failure volume or water)";
  }

  // What the screen shows this frame: the clock, the banners; what the bike went through.
  void Observe(const GPUIController& hud) {
    // Set once, on the first frame where the timer both runs and is visible. Until then the
    // negative value means that no clock has been seen.
    if (clockAt_ < 0.0 && hud.timerStart && Shown(hud.timer)) clockAt_ = Time::time();
    // The banners are remembered, so the reason is still known if one has gone by the time the
    // fail dialog opens.
    sawTimeBanner_ = sawTimeBanner_ || Shown(hud.timeOverScreen);
    sawFuelBanner_ = sawFuelBanner_ || Shown(hud.fuelEndedScreen);
    // Unlike the banners, this follows the bar: it holds the latest reading taken while the bar
    // was shown, so a refilled bar clears it.
    if (Shown(hud.damageBar) && hud.damageBar->childCount() > 0)
      if (auto fill = hud.damageBar->childPtr(0)->GetComponent<Image>()) damageEmpty_ = fill->fillAmount() <= 0.0f;
  }

  BikeState Bike(GameObject& vehicle) {
    BikeState b;
    const Transform& t = vehicle.transform();
    b.position = t.position();
    b.forward = t.forward();
    b.right = t.right();
    b.up = t.up();
    b.dt = Time::deltaTime();
    auto car = vehicle.GetComponent<CarController>();
    if (car) {
      b.speed = car->forwardSpeed();
      b.grounded = car->grounded();
      if (auto body = car->rigidbody()) {
        b.velocity = body->velocity();
        b.spin = body->angularVelocity();
        b.body = body.get();
        b.held = body->isKinematic;
      }
      // Measured between the wheels along the vehicle's length, and kept at 0.5 or more so that a
      // driver can divide by it.
      if (car->frontLeftWheelCollider && car->rearLeftWheelCollider)
        b.wheelbase = std::max(0.5f, std::abs(car->frontLeftWheelCollider->transform().localPosition().z -
                                              car->rearLeftWheelCollider->transform().localPosition().z));
      // The steering lock slides from steerAngle at rest to highSpeedSteerAngle at top speed. With
      // 40 and 10 degrees at half of maxSpeed it is 25 degrees, handed over in radians. The floor
      // of 1 avoids dividing by a zero maxSpeed.
      const float fraction = std::clamp(std::abs(car->speed) / std::max(1.0f, car->maxSpeed), 0.0f, 1.0f);
      b.steerLock = glm::radians(car->steerAngle + (car->highSpeedSteerAngle - car->steerAngle) * fraction);
    }
    Watch(b);
    return b;
  }

  // Falls (tipped over, or a drop from a height) and hits (stops no brake can make).
  void Watch(const BikeState& b) {
    // The finish sequence lifts the bike and drops it back: that is the game's, not a fall.
    finishSeen_ = finishSeen_ || TargetPicker::FinishReached();
    // Once the finish has been reached, counting stops for the rest of the level.
    if (finishSeen_) return;
    const glm::vec3 flat(b.velocity.x, 0.0f, b.velocity.z);
    // Needs two samples in a row with the bike not held, since a body being held or released can
    // change speed abruptly without a collision. Vertical speed is left out, so a hard landing
    // alone is no hit.
    if (hasLast_ && !b.held && !lastHeld_ && b.dt > 0.0f) {
      const float change = glm::length(flat - lastVelocity_) / b.dt;
      // At a frame of 0.02 s the threshold is a change of 1.6 m/s: losing 2 m/s in one frame is
      // 100 m/s^2 and counts. Each frame above it adds a hit.
      if (change > 80.0f) {
        ++result_.hits;
        if (trace_) std::fprintf(stderr, "%7.1f s  hit: %.0f m/s^2 at (%.1f, %.1f, %.1f)\n", Time::time() - startedAt_,
                                 change, b.position.x, b.position.y, b.position.z);
      }
    }
    // Tipped means leaning more than about 78 degrees for over half a second in total, and it ends
    // only below about 46 degrees. Between the two the timer and flag keep their values, so a bike
    // rocking near the limit is one fall, not several.
    if (b.up.y < 0.2f) {
      tippedFor_ += b.dt;
      if (tippedFor_ > 0.5f && !tipped_) {
        tipped_ = true;
        ++result_.falls;
      }
    } else if (b.up.y > 0.7f) {
      tippedFor_ = 0.0f;
      tipped_ = false;
    }
    // In the air only: down the far side of a loop the bike falls as fast, on its wheels.
    if (!b.grounded && b.velocity.y < -12.0f && !dropping_) {
      // The flag stays set until the bike is grounded again, so one long drop is counted once.
      dropping_ = true;
      ++result_.falls;
    } else if (b.grounded) {
      dropping_ = false;
    }
    // Stored last, because the hit test above compares this frame with the previous one.
    lastVelocity_ = flat;
    lastHeld_ = b.held;
    hasLast_ = true;
  }

  LevelRef level_;
  Driver& driver_;
  bool trace_ = false;
  double nextTrace_ = 0.0;
  LevelResult result_;
  Phase phase_ = Phase::Loading;
  // startedAt_, clockAt_ and endedAt_ are in game time, endedAtReal_ in unscaled time; the two
  // kinds must not be mixed in a difference.
  double startedAt_ = 0.0, clockAt_ = -1.0, endedAt_ = 0.0, endedAtReal_ = 0.0;
  bool sawTimeBanner_ = false, sawFuelBanner_ = false, damageEmpty_ = false;
  glm::vec3 lastVelocity_{0.0f};
  bool hasLast_ = false, lastHeld_ = false;
  float tippedFor_ = 0.0f;
  bool tipped_ = false, dropping_ = false, finishSeen_ = false;
};

// A folder that lasts as long as the object. If it could not be made, the path stays empty, which
// PlayLevel checks before launching.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quadline-autoplay-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    // The error code overload reports a failed removal without throwing, as a destructor must not
    // let an exception out.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A result for a level that gave none of its own: not won, with the reason in place of times and
// counts.
LevelResult Unplayed(const LevelRef& level, const std::string& why) {
  LevelResult r;
  r.scene = ModeInfo(level.mode).scene;
  r.mode = level.mode;
  r.level = level.level;
  r.why = why;
  r.lastTarget = "none";
  return r;
}

}  // namespace

// ---- Results ------------------------------------------------------------------------------------

Json LevelResult::ToJson() const {
  Json j = Json::object();
  j["scene"] = scene;
  j["mode"] = ModeInfo(mode).name;
  j["level"] = level;
  j["won"] = won;
  j["why"] = why;
  // Times, margin and position are rounded to one decimal, so 61.26 is written as 61.3. Results
  // that come from child processes carry the rounded values.
  j["time_used"] = std::round(timeUsed * 10.0) / 10.0;
  j["time_limit"] = hasClock() ? Json(std::round(timeLimit * 10.0) / 10.0) : Json(nullptr);
  j["margin_percent"] = hasClock() ? Json(std::round(marginPercent * 10.0) / 10.0) : Json(nullptr);
  j["coins_before"] = coinsBefore;
  j["coins_after"] = coinsAfter;
  j["falls"] = falls;
  j["hits"] = hits;
  j["recoveries"] = recoveries;
  j["last_target"] = lastTarget;
  j["position"] = {std::round(position.x * 10.0f) / 10.0f, std::round(position.y * 10.0f) / 10.0f,
                   std::round(position.z * 10.0f) / 10.0f};
  return j;
}

LevelResult LevelResult::FromJson(const Json& j) {
  LevelResult r;
  r.scene = j.value("scene", "");
  // The mode is recovered from the scene name, not from the "mode" text. If modes shared a scene,
  // the last of them would be taken.
  for (int m = 0; m < kGameModeCount; ++m)
    if (r.scene == ModeInfo(static_cast<GameMode>(m)).scene) r.mode = static_cast<GameMode>(m);
  r.level = j.value("level", 0);
  r.won = j.value("won", false);
  r.why = j.value("why", "");
  r.timeUsed = j.value("time_used", 0.0);
  // A null, which ToJson writes for a level without a clock, reads back as 0.
  r.timeLimit = j["time_limit"].is_number() ? j["time_limit"].get<double>() : 0.0;
  r.marginPercent = j["margin_percent"].is_number() ? j["margin_percent"].get<double>() : 0.0;
  r.coinsBefore = j.value("coins_before", 0);
  r.coinsAfter = j.value("coins_after", 0);
  r.falls = j.value("falls", 0);
  r.hits = j.value("hits", 0);
  r.recoveries = j.value("recoveries", 0);
  r.lastTarget = j.value("last_target", "");
  if (j.contains("position") && j["position"].is_array() && j["position"].size() == 3)
    r.position = {j["position"][0].get<float>(), j["position"][1].get<float>(), j["position"][2].get<float>()};
  return r;
}

std::string LevelResult::Line() const {
  std::ostringstream s;
  s << scene << " level " << level << " (" << ModeInfo(mode).name << "): ";
  if (won) {
    s << "won in " << Fixed(timeUsed, 1) << " s";
    if (hasClock()) s << " of " << Fixed(timeLimit, 1) << " s, " << Fixed(marginPercent, 1) << " % left";
    else s << ", no clock";
  } else {
    s << "NOT WON: " << why << " after " << Fixed(timeUsed, 1) << " s";
    if (hasClock()) s << " (limit " << Fixed(timeLimit, 1) << " s)";
  }
  s << "; coins " << coinsBefore << " -> " << coinsAfter << "; falls " << falls << ", hits " << hits;
  if (!won)
    s << "; last target " << lastTarget << ", bike at (" << Fixed(position.x, 1) << ", " << Fixed(position.y, 1)
      << ", " << Fixed(position.z, 1) << ")";
  return s.str();
}

// ---- Levels -------------------------------------------------------------------------------------

std::vector<LevelRef> AllLevels() {
  std::vector<LevelRef> out;
  for (int m = 0; m < kGameModeCount; ++m) {
    const GameModeInfo& info = ModeInfo(static_cast<GameMode>(m));
    // Levels are numbered from 1, so a mode with 10 levels gives 1 to 10.
    for (int n = 1; n <= info.levels; ++n) out.push_back({info.mode, n});
  }
  return out;
}

std::vector<LevelRef> LevelsOfScene(const std::string& scene) {
  std::vector<LevelRef> out;
  for (const LevelRef& l : AllLevels())
    if (scene == ModeInfo(l.mode).scene) out.push_back(l);
  return out;
}

// ---- Playing ------------------------------------------------------------------------------------

LevelResult PlayLevel(const LevelRef& level, const PlayOptions& options) {
  std::unique_ptr<Driver> driver = MakeDriver(options.driver);
  // An unknown driver name is caught before anything is launched, so there is no engine to shut
  // down on this path.
  if (!driver) return Unplayed(level, Str("no driver named '", options.driver, "'"));
  // Never the player's own store: a run of its own unless a folder is given.
  TempDir temp;
  LaunchOptions launch;
  launch.dataDir = options.dataDir.empty() ? temp.path() : options.dataDir;
  if (launch.dataDir.empty()) return Unplayed(level, "could not create a temporary data folder");
  launch.assetsDir = options.assetsDir;
  launch.seed = options.seed;
  LevelSession session(level, *driver, options.trace);
  // In a window the frame loop belongs to RunWindowed, so the session is attached through hooks.
  // The headless path below makes the same calls itself: Begin after the launch, then Step before
  // each frame.
  if (options.watch) {
    WindowRunOptions window;
    window.onLaunch = [&] { session.Begin(); };
    window.beforeFrame = [&] { return session.Step(); };
    RunWindowed(launch, window);
    return session.result();
  }
  launch.headless = true;
  StartLaunch(launch);
  session.Begin();
  while (session.Step()) Engine::RunFrames(1);
  // The launch ends while the temporary folder still exists; TempDir removes it only when the
  // function returns.
  EndLaunch();
  return session.result();
}

namespace {

// A child process per level; each sends its result back as one line of JSON through a pipe.
std::vector<LevelResult> PlayInProcesses(const std::vector<LevelRef>& levels, const PlayOptions& options) {
  // Each child carries the index of its level, so the results keep the order of the request
  // whichever child finishes first.
  std::vector<LevelResult> results(levels.size());
  struct Child {
    pid_t pid;
    int fd;
    size_t index;
  };
  std::vector<Child> running;
  size_t next = 0;
  // The pipe is read to its end before waitpid. A child blocked on a full pipe cannot exit, so
  // waiting for it first could hang both processes.
  auto collect = [&](const Child& c) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(c.fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(c.fd);
    int status = 0;
    waitpid(c.pid, &status, 0);
    try {
      // Text that is empty or cut short fails to parse, and the exit status then tells a crash by
      // signal from a run that merely ended without a result.
      results[c.index] = LevelResult::FromJson(Json::parse(text));
    } catch (const std::exception&) {
      results[c.index] = Unplayed(levels[c.index], WIFSIGNALED(status)
                                                       ? Str("the run crashed (signal ", WTERMSIG(status), ")")
                                                       : Str("the run ended without a result (status ", status, ")"));
    }
  };
  while (next < levels.size() || !running.empty()) {
    // Tops the pool up to options.jobs children. With 3 jobs and 5 levels, three start at once and
    // each later one starts after a result has been collected.
    while (next < levels.size() && static_cast<int>(running.size()) < options.jobs) {
      int fds[2];
      if (pipe(fds) != 0) {
        results[next] = Unplayed(levels[next], "could not open a pipe");
        ++next;
        continue;
      }
      const pid_t pid = fork();
      if (pid == 0) {
        close(fds[0]);
        // The child plays a single level through the ordinary path. No data folder is given in
        // this mode, so PlayLevel makes a temporary one for each child.
        const std::string text = PlayLevel(levels[next], options).ToJson().dump() + "\n";
        size_t written = 0;
        // A write may take only part of the text, so it continues from where the last one stopped.
        while (written < text.size()) {
          const ssize_t n = write(fds[1], text.data() + written, text.size() - written);
          if (n <= 0) break;
          written += static_cast<size_t>(n);
        }
        close(fds[1]);
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be flushed a second time.
        _exit(0);
      }
      // The parent must close its write end or its read would never see the end of the data. Doing
      // so before the next fork also keeps later children from inheriting it.
      close(fds[1]);
      if (pid < 0) {
        close(fds[0]);
        results[next] = Unplayed(levels[next], "could not start a process");
      } else {
        running.push_back({pid, fds[0], next});
      }
      ++next;
    }
    // Nothing may be running if pipe or fork failed for the levels just tried, and front() needs
    // an element.
    if (running.empty()) continue;
    // The oldest first: each reads to its end, so results come in as the children finish.
    collect(running.front());
    running.erase(running.begin());
  }
  return results;
}

}  // namespace

// Child processes are used only with more than one job, no window and no given data folder, since
// children sharing a folder would write to the same store. Otherwise the levels run in turn in
// this process.
std::vector<LevelResult> PlayLevels(const std::vector<LevelRef>& levels, const PlayOptions& options) {
  if (options.jobs > 1 && !options.watch && options.dataDir.empty())
    return PlayInProcesses(levels, options);
  std::vector<LevelResult> results;
  for (const LevelRef& l : levels) results.push_back(PlayLevel(l, options));
  return results;
}

bool WriteParTimes(const std::string& file, const std::vector<LevelResult>& results, std::string& error) {
  nlohmann::json doc = nlohmann::json::object();
  std::error_code ec;
  // An existing file is merged, not replaced: levels that were not played or not won keep their
  // entries. One that cannot be understood is left untouched and reported.
  if (fs::exists(file, ec)) {
    std::ifstream in(file);
    try {
      doc = nlohmann::json::parse(in);
    } catch (const std::exception& e) {
      error = Str(file, ": not JSON (", e.what(), "); not overwritten");
      return false;
    }
    if (!doc.is_object()) {
      error = Str(file, ": holds no object of scenes; not overwritten");
      return false;
    }
  }
  // A win in 61.2 s is stored as 62. It replaces the earlier entry even when that one was faster.
  for (const LevelResult& r : results)
    // Whole seconds, rounded up: a limit set from par stays clear of a run a little slower.
    if (r.won) doc[r.scene][std::to_string(r.level)] = static_cast<int>(std::ceil(r.timeUsed));
  // The text goes to a file beside the target and is renamed over it at the end, so a failed write
  // leaves the old par times whole. The inner block closes the stream before the rename.
  const std::string temp = file + ".tmp";
  {
    std::ofstream out(temp);
    if (!out) {
      error = Str("cannot write ", file);
      return false;
    }
    out << doc.dump(2) << "\n";
    if (!out) {
      error = Str("cannot write ", file);
      return false;
    }
  }
  fs::rename(temp, file, ec);
  if (ec) {
    error = Str("cannot write ", file, ": ", ec.message());
    return false;
  }
  return true;
}

}  // namespace ql::autoplay
