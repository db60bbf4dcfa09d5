#pragma once
// A launch of the real persistent services (the ads controller and the app services) with a
// data folder of its own, whose settings.json sets the local ad network's timing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace qltest {

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ql::Log::SetEcho(false);
    ql::Log::Clear();
    std::string pattern = (std::filesystem::temp_directory_path() / "ql-services-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dataDir_ = pattern;
    ql::settings::SetDataDir(dataDir_);
  }
  void TearDown() override {
    ql::Engine::Shutdown();
    ql::settings::SetDataDir("");
    std::filesystem::remove_all(dataDir_);
    ql::Log::SetEcho(true);
  }
  // Loads answer after 0.5 s, adverts close after 2 s, interstitials uncapped unless `capped`
  // (then the network's own defaults); `extra` adds settings ("adAppKey": ...).
  void Launch(const std::string& extra = "", bool capped = false) {
    std::ofstream(dataDir_ + "/settings.json")
        << R"({"ads": {"fill": true, "loadDelaySeconds": 0.5, "advertSeconds": 2)"
        << (capped ? "" : R"(, "interstitialFirstSeconds": 0, "interstitialIntervalSeconds": 0)") << "}" << extra << "}";
    ql::EngineConfig config;
    config.assetsRoot = QL_SOURCE_ASSETS;
    ql::Engine::Init(config);
  }
  std::string dataDir_;
};

}  // namespace qltest
