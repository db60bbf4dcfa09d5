/*
 * Reads a base settings file and then an optional override into one Settings value, and caches the
 * result for the launch. ReadFile loads the JSON, and Reader checks it key by key, writing a field
 * only after its value has passed, so a rejected value leaves what the defaults or the earlier
 * file gave. Problems are collected as strings, and one bad key does not stop the others from
 * being read. Current fills the cache on first use; SetDataDir and an engine reset mark it stale.
 */
#include "platform/settings.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/assets.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/json_file.h"
#include "platform/log.h"

namespace ql {
namespace {

using json = nlohmann::json;

// Both members are references, so the file name and the error list must outlive the reader;
// ReadFile keeps it for a single call.
struct Reader {
  const std::string& file;
  std::vector<std::string>& errors;

  // Returns void so that a handler can report and leave in one statement, `return Fail(...)`,
  // before it touches its output.
  void Fail(std::string_view key, std::string_view expected) {
    errors.push_back(Str(file, ": \"", key, "\": ", expected));
  }

  void Url(const json& v, std::string_view key, std::string& out) {
    if (!v.is_string()) return Fail(key, "expected a text");
    const std::string& url = v.get_ref<const std::string&>();
    // Only the browser gets these, and only https:// pages of the game.
    if (url.rfind("https://", 0) != 0 || url.size() <= 8) return Fail(key, Str("expected an https:// address, got \"", url, "\""));
    out = url;
  }

  void Seconds(const json& v, std::string_view key, double& out) {
    if (!v.is_number()) return Fail(key, "expected a number of seconds");
    double s = v.get<double>();
    // A day is far beyond any delay the ads need, and keeps the count of ticks in range.
    constexpr double kMaxSeconds = 86400.0;
    // Both ends are allowed: 0 and 86400 pass. The isfinite test is needed for NaN, which compares
    // false with both bounds and would slip through them.
    if (!std::isfinite(s) || s < 0.0 || s > kMaxSeconds) return Fail(key, Str("expected 0 to ", kMaxSeconds, " seconds, got ", v.dump()));
    out = s;
  }

  // Each key stands alone: an override of {"fill": false} changes only `fill`, and a bad delay
  // next to it is reported without undoing it.
  void Ads(const json& v, AdNetworkSettings& out) {
    if (!v.is_object())
      return Fail("ads", "expected an object with \"fill\", \"loadDelaySeconds\", \"advertSeconds\", "
                         "\"interstitialFirstSeconds\", \"interstitialIntervalSeconds\"");
    for (const auto& [key, value] : v.items()) {
      if (key == "fill") {
        if (value.is_boolean()) out.fill = value.get<bool>();
        else Fail("ads.fill", "expected true or false");
      } else if (key == "loadDelaySeconds") {
        Seconds(value, "ads.loadDelaySeconds", out.loadDelaySeconds);
      } else if (key == "advertSeconds") {
        Seconds(value, "ads.advertSeconds", out.advertSeconds);
      } else if (key == "interstitialFirstSeconds") {
        Seconds(value, "ads.interstitialFirstSeconds", out.interstitialFirstSeconds);
      } else if (key == "interstitialIntervalSeconds") {
        Seconds(value, "ads.interstitialIntervalSeconds", out.interstitialIntervalSeconds);
      } else {
        Fail("ads." + key, "unknown key; expected \"fill\", \"loadDelaySeconds\", \"advertSeconds\", "
                           "\"interstitialFirstSeconds\" or \"interstitialIntervalSeconds\"");
      }
    }
  }

  // All or nothing: names gather in a local list and replace `out` only once each has passed, so a
  // bad fourth name leaves the previous list whole.
  void QualityLevels(const json& v, std::vector<std::string>& out) {
    const std::string expected = Str("expected an array of ", Device::kQualityLevels, " names, one per quality level");
    if (!v.is_array() || v.size() != static_cast<size_t>(Device::kQualityLevels)) return Fail("qualityLevels", expected);
    std::vector<std::string> names;
    for (const json& n : v) {
      if (!n.is_string() || n.get_ref<const std::string&>().empty()) return Fail("qualityLevels", expected);
      names.push_back(n.get<std::string>());
    }
    out = std::move(names);
  }

  void Apply(const json& root, Settings& s) {
    if (!root.is_object()) return Fail("/", "expected an object");
    const std::map<std::string, std::string*> urls = {
        {"storeUrl", &s.storeUrl},   {"privacyUrl", &s.privacyUrl},     {"socialUrl", &s.socialUrl},
        {"videoUrl", &s.videoUrl},   {"developerUrl", &s.developerUrl}};
    for (const auto& [key, value] : root.items()) {
      if (key == "adAppKey") {
        // The format is checked where adverts start, so that a bad key is one message there.
        if (!value.is_string()) {
          Fail(key, "expected a text of 8 lowercase hexadecimal characters");
          continue;
        }
        s.adAppKey = value.get<std::string>();
        // Set together with the key, so when the override supplies one, messages name the override
        // and not the base file.
        s.adAppKeySource = file;
      } else if (auto u = urls.find(key); u != urls.end()) {
        Url(value, key, *u->second);
      } else if (key == "ads") {
        Ads(value, s.ads);
      } else if (key == "qualityLevels") {
        QualityLevels(value, s.qualityLevels);
      } else {
        Fail(key, "unknown key; expected adAppKey, storeUrl, privacyUrl, socialUrl, videoUrl, developerUrl, ads or qualityLevels");
      }
    }
  }
};

// False when the file does not exist; parse errors are reported and count as read.
bool ReadFile(const std::string& file, Settings& s, std::vector<std::string>& errors) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as present and goes on to the
  // read instead of passing for a missing file. The error code overload keeps a failed lookup from
  // throwing.
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return false;
  // Regular files only and small ones: a FIFO put in its place must not hold up the launch.
  constexpr std::size_t kMaxSettingsBytes = std::size_t{1} << 20;
  json root;
  std::string error;
  if (!ReadJsonFile(file, root, error, kMaxSettingsBytes)) {
    errors.push_back(error + "; its settings are not used");
    return true;
  }
  Reader r{file, errors};
  r.Apply(root, s);
  return true;
}

// `loaded` false means `current` is stale. A reset clears only that flag, so the data folder
// carries over to the next engine start.
struct SettingsState {
  std::string dataDir;
  Settings current;
  bool loaded = false;
};
// Built on the first call, so it is ready even if another file's static initialization gets here
// first.
SettingsState& S() {
  static SettingsState s;
  return s;
}

// Every launch reads the files afresh: a scenario or a test may have written new ones.
struct SettingsLaunchReset final : EngineSubsystem {
  void Reset() override { S().loaded = false; }
};
// Declared before `g_registered` because statics in one file are initialized in order: the object
// exists by the time its address is handed over.
SettingsLaunchReset g_launchReset;
[[maybe_unused]] const bool g_registered = (Engine::AddSubsystem(&g_launchReset), true);

}  // namespace

bool IsValidAdAppKey(std::string_view key) {
  if (key.size() != 8) return false;
  for (char c : key)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The order sets the precedence: defaults, then the base file, then the override. A missing base
// file is reported, yet the override is still applied.
Settings LoadSettings(const std::string& baseFile, const std::string& overrideFile, std::vector<std::string>& errors) {
  Settings s;
  if (!ReadFile(baseFile, s, errors)) errors.push_back(Str(baseFile, ": missing; using built-in defaults"));
  if (!overrideFile.empty()) ReadFile(overrideFile, s, errors);
  return s;
}

namespace settings {

void SetDataDir(std::string dir) {
  S().dataDir = std::move(dir);
  S().loaded = false;
}
const std::string& DataDir() { return S().dataDir; }

// `loaded` is set even when there were errors, so a bad file is neither reread nor logged again
// until the cache is marked stale. The reference points at the cache itself: a later reload
// changes the values behind it.
const Settings& Current() {
  SettingsState& s = S();
  if (!s.loaded) {
    std::vector<std::string> errors;
    std::string override = s.dataDir.empty() ? std::string() : s.dataDir + "/settings.json";
    s.current = LoadSettings(assets::Root() + "/settings.json", override, errors);
    for (const std::string& e : errors) Log::Error(e);
    s.loaded = true;
  }
  return s.current;
}

}  // namespace settings
}  // namespace ql
