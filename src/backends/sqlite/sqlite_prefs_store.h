#pragma once
// The preferences store on disk: one SQLite file in WAL mode, one row per key.
#include <memory>
#include <string>
#include <vector>

#include "platform/prefs.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ql {

class SqlitePrefsStore final : public PrefsStore {
 public:
  // Opens or creates the store at `path`. A file that cannot be used (unopenable, not a
  // database, failing its integrity check, or holding an unexpected table) is moved aside under
  // a fresh name and replaced by an empty store; the move is logged. IsOpen() is false only when
  // even a fresh store could not be created, or the file is busy in another process.
  explicit SqlitePrefsStore(const std::string& path);
  ~SqlitePrefsStore() override;
  SqlitePrefsStore(const SqlitePrefsStore&) = delete;
  SqlitePrefsStore& operator=(const SqlitePrefsStore&) = delete;

  bool IsOpen() const { return db_ != nullptr; }
  const std::string& Path() const { return path_; }

  std::vector<PrefEntry> LoadAll() override;
  bool Commit(const PrefsBatch& batch, std::string& error) override;
  bool Checkpoint(std::string& error) override;
  void Close() override;

 private:
  enum class OpenResult { Ok, Unusable, Unavailable };
  OpenResult OpenOnce(std::string& reason);
  bool PrepareStatements(std::string& reason);
  void FinalizeStatements();

  std::string path_;
  sqlite3* db_ = nullptr;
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

// Moves `path` and its -wal and -shm companions to <path>.corrupt-<UTC time>[-n], choosing a
// name that none of the three files already has and never replacing an existing file. Returns
// the new name of `path`, or an empty string (with `error` set) when nothing could be moved.
std::string MovePrefsFileAside(const std::string& path, std::string& error);

}  // namespace ql
