/*
 * Turns a callback into an engine subsystem whose Reset runs it, registered by raw pointer while
 * the list here keeps ownership.
 */
#include "platform/launch_reset.h"

#include <memory>
#include <utility>
#include <vector>

#include "platform/engine.h"

namespace ql {

namespace {
class LaunchReset final : public EngineSubsystem {
 public:
  explicit LaunchReset(std::function<void()> reset) : reset_(std::move(reset)) {}
  void Reset() override { reset_(); }

 private:
  std::function<void()> reset_;
};

// Kept for the whole process, like the static values they reset.
std::vector<std::unique_ptr<LaunchReset>>& Resets() {
  // Built on first use, so static initialisers in any file may register, and never deleted.
  static auto* resets = new std::vector<std::unique_ptr<LaunchReset>>();
  return *resets;
}
}  // namespace

bool ResetAtEveryLaunch(std::function<void()> reset) {
  Resets().push_back(std::make_unique<LaunchReset>(std::move(reset)));
  // Growing the vector moves only the unique_ptrs, so this pointer stays valid.
  Engine::AddSubsystem(Resets().back().get());
  return true;
}

}  // namespace ql
