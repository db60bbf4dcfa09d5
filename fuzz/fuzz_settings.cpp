// The settings file: the input is the override in the data folder, over the shipped settings.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/assets.h"
#include "platform/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = ql::assets::DefaultRoot() + "/settings.json";
  static const std::string override = qlfuzz::ScratchDir() + "/settings.json";
  qlfuzz::WriteFile(override, data, size);
  std::vector<std::string> errors;
  const ql::Settings settings = ql::LoadSettings(base, override, errors);
  (void)settings;
  return 0;
}
