#pragma once
// The preferences store on disk: one SQLite file in WAL mode, one row per key.
#include <atomic>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "platform/prefs.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ql {

class SqlitePrefsStore final : public PrefsStore {
 public:
  // What stands between a store and the game.
  enum class Trouble {
    None,
    Damage,    // corrupt, not a database, or not ours: the only case that moves a file aside
    ReadOnly,  // the file or its folder cannot be written
    Disk,      // full, I/O error, busy, out of memory: may pass
  };

  // Opens or creates the store at `path`, logging once whatever is not as it should be:
  // - a damaged file (not a database, failing its integrity check, holding a table that is not
  //   ours) is moved aside under a fresh name and replaced by an empty store;
  // - a file that cannot be written (read-only, or in a read-only folder) is loaded through a
  //   read-only connection and never written: ReadOnly();
  // - a file the disk will not let us write now (full, I/O error) is loaded the same way and
  //   every Commit tries to open it for writing again: CanSaveNow() is false until one works.
  // IsOpen() is false when nothing could be read or created; a file that exists but cannot be
  // read at all is kept as it is.
  explicit SqlitePrefsStore(const std::string& path);
  ~SqlitePrefsStore() override;
  SqlitePrefsStore(const SqlitePrefsStore&) = delete;
  SqlitePrefsStore& operator=(const SqlitePrefsStore&) = delete;

  bool IsOpen() const { return mode_ != Mode::Closed; }
  bool ReadOnly() const override { return mode_ == Mode::ReadOnly; }
  bool CanSaveNow() const override { return mode_ == Mode::Writable; }
  const std::string& Path() const { return path_; }

  std::vector<PrefEntry> LoadAll() override;
  bool Commit(const PrefsBatch& batch, std::string& error) override;
  bool Checkpoint(std::string& error) override;
  bool WantsCheckpoint() const override;
  bool WantsPrime() const override;
  void Prime() override;
  void Close() override;

  // Called on the committing thread each time a commit (checkpoint false) or a checkpoint (true)
  // has reached the disk, for a platform whose files need syncing on top.
  static void SetReachedDiskHook(std::function<void(bool checkpoint)> hook);

 private:
  enum class Mode { Closed, Writable, ReadOnly, Deferred };
  Trouble OpenWritable(std::string& reason);
  Trouble OpenReadOnly(std::string& reason);
  void ReachedDisk(bool checkpoint);
  bool PrepareStatements(std::string& reason);
  void FinalizeStatements();

  std::string path_;
  std::atomic<Mode> mode_{Mode::Closed};
  sqlite3* db_ = nullptr;          // the commit thread's
  sqlite3* checkpointDb_ = nullptr;  // the checkpoint thread's, under checkpointMutex_
  std::mutex checkpointMutex_;
  std::atomic<int> walPages_{0};
  // The WAL holds no frame a checkpoint has not copied, so the next commit starts it over and
  // syncs its new header.
  std::atomic<bool> walStartsOver_{false};
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* erase_ = nullptr;
  sqlite3_stmt* eraseAll_ = nullptr;
  sqlite3_stmt* selectAll_ = nullptr;
};

// The game's store: <dataDir>/prefs.db, creating the directory if needed. Null when no store
// could be opened (already logged); the game then keeps its prefs in memory for this run.
std::unique_ptr<PrefsStore> OpenSqlitePrefsStore(const std::string& dataDir);

// Reads every entry of the store file at `path` without changing anything on disk, for the
// inspection commands. False, with `error` set, when the file cannot be read or is damaged.
bool ReadPrefsFile(const std::string& path, std::vector<PrefEntry>& entries, std::string& error);

// Moves `path` and its -wal and -shm companions to <path>.corrupt-<UTC time>[-n], choosing a
// name that none of the three files already has and never replacing an existing file. Returns
// the new name of `path`, or an empty string (with `error` set) when nothing could be moved.
std::string MovePrefsFileAside(const std::string& path, std::string& error);

}  // namespace ql
