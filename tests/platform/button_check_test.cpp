// The dead-control rule of `quadline check`, on small files of each kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/button_check.h"

using namespace ql;

namespace {

// Runs the binding check on small JSON files in the temporary folder and compares the problems it
// returns. A message must start with the file and the JSON path of the onClick field, and must
// name the button by its place in the object tree. Files differ only by the name given, so writing
// a name again replaces the earlier content.
std::string Write(const std::string& name, const std::string& json) {
  const std::string path = (std::filesystem::temp_directory_path() / ("ql-button-check-" + name + ".json")).string();
  std::ofstream(path) << json;
  return path;
}

TEST(ButtonCheck, AButtonThatCallsNothingIsAProblemUnlessItSaysWhy) {
  const std::string bound = R"({"type": "Button", "fields": {"onClick": [{"target": "/A", "component": "X", "method": "M"}]}})";
  const std::string inert = R"({"type": "Button", "fields": {"inertReason": "bound in code"}})";
  struct Case {
    const char* name;
    std::string button;
    bool problem;
  } cases[] = {{"bound", bound, false},
               {"inert", inert, false},
               {"empty", R"({"type": "Button", "fields": {"onClick": []}})", true},
               {"no fields", R"({"type": "Button"})", true},
               {"blank reason", R"({"type": "Button", "fields": {"onClick": [], "inertReason": ""}})", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The RectTransform takes index 0, which puts the button under test at components/1 in the
    // expected path.
    const std::string prefab = Write("prefab", R"({"name": "Popup", "children": [{"name": "Window", "children": [
        {"name": "Close", "components": [{"type": "RectTransform"}, )" + c.button + R"(]}]}]})");
    const auto problems = CheckButtonBindings(prefab);
    ASSERT_EQ(problems.size(), c.problem ? 1u : 0u);
    if (c.problem) {
      EXPECT_EQ(problems[0].rfind(prefab + ": /children/0/children/0/components/1/fields/onClick: ", 0), 0u) << problems[0];
      EXPECT_NE(problems[0].find("'Popup/Window/Close'"), std::string::npos) << problems[0];
      EXPECT_NE(problems[0].find("inertReason"), std::string::npos) << problems[0];
    }
  }
}

TEST(ButtonCheck, ScenesAreWalkedFromTheirObjectsAndPrefabInstancesAreLeftToTheirOwnFile) {
  // The prefab instance holds index 0, so the canvas is /objects/1. The instance adds no problem
  // of its own, which leaves the dead button as the only one.
  const std::string scene = Write("scene", R"({"scene": "S", "objects": [
      {"prefab": "popup", "name": "Popup"},
      {"name": "Canvas", "children": [{"name": "Dead", "components": [{"type": "Button"}]}]}]})");
  const auto problems = CheckButtonBindings(scene);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].rfind(scene + ": /objects/1/children/0/components/0/fields/onClick: the button 'Canvas/Dead'", 0), 0u)
      << problems[0];
  EXPECT_TRUE(CheckButtonBindings(Write("broken", "{ not json")).empty()) << "the loader reports unreadable files";
}

}  // namespace
