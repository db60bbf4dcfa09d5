#pragma once
// Build settings: assets/settings.json, optionally overridden key by key by
// <data-dir>/settings.json (a tester's or a store build's own values without a rebuild).
//
//   { "adAppKey": "0a1b2c3d",
//     "storeUrl": "https://...", "privacyUrl": "https://...", "socialUrl": "https://...",
//     "videoUrl": "https://...", "developerUrl": "https://...",
//     "ads": { "fill": true, "loadDelaySeconds": 1.0, "advertSeconds": 5.0,
//              "interstitialFirstSeconds": 60, "interstitialIntervalSeconds": 90 },
//     "qualityLevels": ["Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"] }
//
// Loading is strict: an unknown key, a value of the wrong type or out of range is an error that
// names the file and the key, and the value stays what it was before that file.
#include <string>
#include <string_view>
#include <vector>

namespace ql {

// The local ad network's behaviour (see ads.h).
struct AdNetworkSettings {
  bool fill = true;               // loads find an advert
  double loadDelaySeconds = 1.0;  // real time from a load request to its answer
  double advertSeconds = 5.0;     // real time a full-screen advert stays up before it closes
  // The network's frequency cap on interstitials, in real time: none in the first seconds of a
  // run, then at most one per interval. Rewarded videos are never capped.
  double interstitialFirstSeconds = 60.0;
  double interstitialIntervalSeconds = 90.0;
  bool operator==(const AdNetworkSettings&) const = default;
};

struct Settings {
  std::string adAppKey;        // checked by whoever starts the ad network: see IsValidAdAppKey
  std::string adAppKeySource;  // the file the key came from, for messages (never the key itself)
  std::string storeUrl;
  std::string privacyUrl;
  std::string socialUrl;
  std::string videoUrl;
  std::string developerUrl;
  AdNetworkSettings ads;
  std::vector<std::string> qualityLevels;  // one name per engine quality level
  bool operator==(const Settings&) const = default;
};

// 8 lowercase hexadecimal characters, the form the ad service issues.
bool IsValidAdAppKey(std::string_view key);

// Reads `baseFile` (required) and then `overrideFile` (optional: a missing file is no error) on
// top of it. Every problem is appended to `errors` as "<file>: \"<key>\": <what was expected>".
Settings LoadSettings(const std::string& baseFile, const std::string& overrideFile,
                      std::vector<std::string>& errors);

namespace settings {
// The data folder of this launch (store, analytics log, settings override). Set before the
// engine starts; empty means none: no override and no analytics file.
void SetDataDir(std::string dir);
const std::string& DataDir();
// This launch's settings, read on first use after each engine start; problems are logged once.
const Settings& Current();
}  // namespace settings

}  // namespace ql
