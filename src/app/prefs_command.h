#pragma once
// `quadline prefs ...`: look at and edit the preferences store of a data directory.
#include <ostream>
#include <string>
#include <vector>

namespace ql {

// `args` are the words after "prefs":
//   dump             every key, sorted, as `KEY TYPE VALUE` (text quoted)
//   get KEY          `TYPE VALUE` of one key; exit 1 when it is absent
//   set KEY VALUE    an int ("12", "-3"), a float with a point ("1.5"), else text
//   reset            removes every key, without asking
// Returns the exit code: 0 done, 1 absent key or unusable store, 2 wrong usage.
// Talks to the file directly, so a game running on the same directory keeps its own values in
// memory and will write its keys back over these.
int RunPrefsCommand(const std::string& dataDir, const std::vector<std::string>& args, std::ostream& out,
                    std::ostream& err);

}  // namespace ql
