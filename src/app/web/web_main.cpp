// The game in a browser page.
//
// The store and the analytics log live in /data, a file system the browser keeps in IndexedDB:
// it is read in before the game starts, and written back each time the store has committed and
// checkpointed (pause, scene change, quit, and the page being hidden, which pauses the game).
// The browser runs one game frame per animation frame; the page's JavaScript (web/pre.js) owns
// the file system sync and the few read-only queries the page's tests use.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/launch.h"
#include "app/scenario_refs.h"
#include "app/window_app.h"
#include "platform/analytics.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/prefs.h"
#include "platform/scene_manager.h"
#include "platform/ui.h"

namespace {

constexpr char kDataDir[] = "/data";
constexpr char kAssetsDir[] = "/assets";

std::unique_ptr<ql::WindowedSession> g_session;
bool g_wakeLock = false;  // the screen is asked to stay on

// Every event goes to the JSON-lines log in /data, as on the desktop, and to the console.
class PageAnalytics final : public ql::AnalyticsSink {
 public:
  explicit PageAnalytics(std::string path) : file_(std::move(path)) {}
  void Send(const ql::AnalyticsEvent& event) override {
    file_.Send(event);
    const std::string line = ql::analytics::ToJsonLine(event);
    EM_ASM({ console.info('analytics ' + UTF8ToString($0)); }, line.c_str());
  }

 private:
  ql::JsonLinesAnalytics file_;
};

void StoreSynced() { EM_ASM({ Module.qlSyncData(); }); }

void RunFrame() {
  const double start = emscripten_get_now();
  const bool playing = g_session->Frame();
  // What the page shows and its tests measure: the scene drawn and how long the frame took.
  EM_ASM({ Module.qlFrame(UTF8ToString($0), $1); }, ql::SceneManager::activeSceneName().c_str(),
         emscripten_get_now() - start);
  if (ql::Device::neverSleep() != g_wakeLock) {
    g_wakeLock = ql::Device::neverSleep();
    EM_ASM({ Module.qlWakeLock($0); }, g_wakeLock);
  }
  if (playing) return;
  // The player quit: the launch ends (the store is committed and synced) and the page says so.
  emscripten_cancel_main_loop();
  g_session->Close();
  g_session.reset();
  EM_ASM({ Module.qlStopped(); });
}

}  // namespace

extern "C" {

// Starts the game once /data has been read in from the browser's storage.
EMSCRIPTEN_KEEPALIVE void ql_web_start() {
  ql::prefs::SetFlushHook(StoreSynced);
  ql::analytics::SetSink(std::make_unique<PageAnalytics>(std::string(kDataDir) + "/analytics.jsonl"));
  ql::LaunchOptions options;
  options.dataDir = kDataDir;
  options.assetsDir = kAssetsDir;
  options.seed = static_cast<uint64_t>(emscripten_get_now() * 1000.0);
  ql::WindowRunOptions run;
  // The canvas takes the page's size from its style sheet; SDL follows it and the pixel ratio.
  double cssWidth = 0, cssHeight = 0;
  emscripten_get_element_css_size("#canvas", &cssWidth, &cssHeight);
  if (cssWidth >= 1 && cssHeight >= 1) {
    run.width = static_cast<int>(cssWidth);
    run.height = static_cast<int>(cssHeight);
  }
  int status = 0;
  g_session = ql::OpenWindowedSession(options, run, status);
  if (!g_session) {
    EM_ASM({ Module.qlFailed($0); }, status);
    return;
  }
  emscripten_set_main_loop(RunFrame, 0, 0);
}

// The page was hidden (0) or shown again (1). A hidden page runs no frames, so the pause, and
// with it the store's flush and the sync to the browser storage, happen here and now.
EMSCRIPTEN_KEEPALIVE void ql_web_visible(int visible) {
  if (g_session) g_session->SetPaused(visible == 0);
}

// Read-only queries for the page's tests, answered as JSON text (the caller frees nothing: the
// buffer lives until the next call).
EMSCRIPTEN_KEEPALIVE const char* ql_web_query(const char* what, const char* ref) {
  static std::string answer;
  nlohmann::json out;
  const std::string kind = what ? what : "";
  try {
    if (kind == "scene") {
      out["scene"] = ql::SceneManager::activeSceneName();
      out["paused"] = g_session && g_session->paused();
    } else if (kind == "pref") {
      const std::string key = ref ? ref : "";
      out["key"] = key;
      out["exists"] = ql::PlayerPrefs::HasKey(key);
      out["int"] = ql::PlayerPrefs::GetInt(key, 0);
      out["text"] = ql::PlayerPrefs::GetString(key, "");
    } else if (kind == "object") {
      ql::GameObject& object = ql::scenario::ResolveObject(ref ? ref : "");
      out["active"] = object.activeInHierarchy();
      if (ql::Ref<ql::Text> text = object.GetComponent<ql::Text>()) out["text"] = text->text;
      if (ql::Canvas* canvas = ql::ui::CanvasOf(object)) {
        // Screen pixels: the canvas element's backing pixels, y up from the lower left.
        const ql::UiRect r = ql::ui::CanvasRectOf(object);
        const float s = canvas->scaleFactor();
        out["screen"] = {r.min.x * s, r.min.y * s, r.max.x * s, r.max.y * s};
      }
    } else {
      out["error"] = "unknown query '" + kind + "'";
    }
  } catch (const std::exception& e) {
    out = {{"error", e.what()}};
  }
  answer = out.dump();
  return answer.c_str();
}

}  // extern "C"

int main() {
  EM_ASM({ Module.qlMountData(UTF8ToString($0)); }, kDataDir);
  return 0;
}
