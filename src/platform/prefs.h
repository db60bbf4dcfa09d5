#pragma once
// Player preferences: the typed key-value store that keeps settings and progress between runs.
//
// Game code sees only PlayerPrefs. Reads and writes touch memory only; the engine hands each
// frame's writes to a durable PrefsStore as one batch (prefs::EndOfFrame), so a crash leaves the
// stored state as it was at the end of some frame. With no store installed everything stays in
// memory, which is what tests and tools want. All of it is main-thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ql {

class PlayerPrefs {
 public:
  // A key stored with another type reads as absent: the default comes back.
  static int GetInt(const std::string& key, int def = 0);
  static float GetFloat(const std::string& key, float def = 0.f);
  static std::string GetString(const std::string& key, const std::string& def = "");
  // The same for literal keys, which would otherwise build a std::string (an allocation for
  // the longer keys) at every read.
  static int GetInt(const char* key, int def = 0);
  static float GetFloat(const char* key, float def = 0.f);
  static std::string GetString(const char* key, const std::string& def = "");

  // Visible to every later read at once; a write replaces the key's value and its type.
  static void SetInt(const std::string& key, int value);
  static void SetFloat(const std::string& key, float value);
  static void SetString(const std::string& key, const std::string& value);

  static bool HasKey(const std::string& key);
  static bool HasKey(const char* key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();
};

// ---- Engine side -------------------------------------------------------------------------------

// Alternatives in this order: int, float, text.
using PrefValue = std::variant<std::int32_t, float, std::string>;

// "int", "float" or "text": the names the store file and the prefs command use.
const char* PrefTypeName(const PrefValue& value);

struct PrefEntry {
  std::string key;
  PrefValue value;
};

struct PrefChange {
  std::string key;
  std::optional<PrefValue> value;  // empty: the key is deleted
};

// What changed between two frame ends. Applying it takes the store from the state at the end of
// one frame to the state at the end of a later one.
struct PrefsBatch {
  bool clearAll = false;            // every stored key goes before `changes` are applied
  std::vector<PrefChange> changes;  // applied in order, so a later change to a key wins

  bool Empty() const { return !clearAll && changes.empty(); }
};

// The durable back end. Install calls LoadAll on the main thread; after that Commit and Prime are
// called by one thread at a time (the commit thread, or the main thread in a Flush) and
// Checkpoint by a checkpoint thread, possibly at the same time, until Close (called once all
// have stopped). Failures come back through `error` instead of the log, which is main-thread only.
class PrefsStore {
 public:
  virtual ~PrefsStore();
  virtual std::vector<PrefEntry> LoadAll() = 0;
  // All of the batch or none of it.
  virtual bool Commit(const PrefsBatch& batch, std::string& error) = 0;
  // Makes what was committed safe against power loss: afterwards the main file holds it.
  virtual bool Checkpoint(std::string& error) = 0;
  // True when enough was committed since the last checkpoint that one is due (checked after
  // each commit).
  virtual bool WantsCheckpoint() const { return false; }
  // True when the next Commit would wait for the disk as well as write to it, which Prime does
  // ahead of time on the commit thread so that a Flush on the main thread only writes.
  virtual bool WantsPrime() const { return false; }
  // Changes nothing stored. A failure is left for the next Commit to meet and report.
  virtual void Prime() {}
  virtual void Close() = 0;
  // Loaded, but never to be written this run.
  virtual bool ReadOnly() const { return false; }
  // False while commits are known to fail for now (a full disk); they are retried.
  virtual bool CanSaveNow() const { return true; }
};

namespace prefs {
// Replaces the in-memory values with the store's entries and commits to it from then on.
// A null store is accepted and leaves the prefs in memory only.
void Install(std::unique_ptr<PrefsStore> store);
// Commits what is pending, checkpoints and closes the store; the values stay in memory.
void Uninstall();
// Hands this frame's writes, if any, to the store as one transaction. Never waits for the disk.
void EndOfFrame();
// Commits everything written so far before returning: at pause and scene change, where the OS
// may kill us next. A commit survives the process being killed; the checkpoint that makes it safe
// against power loss follows on a thread of its own without holding up the game.
void Flush();
// Runs on the main thread after every Flush and Uninstall that had a store: the browser build
// copies its in-memory files to the browser's persistent storage there. Null: nothing runs.
void SetFlushHook(std::function<void()> hook);
}  // namespace prefs

}  // namespace ql
