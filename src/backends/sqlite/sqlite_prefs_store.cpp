#include "backends/sqlite/sqlite_prefs_store.h"

#include <fcntl.h>
#include <sqlite3.h>

#include <cerrno>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <string_view>

#include "platform/log.h"

// How this file stays whole:
// - WAL mode: a transaction is visible only once its commit frame is in the WAL, and frames of an
//   unfinished transaction are ignored when the file is next opened. A process killed at any
//   moment therefore leaves exactly the last committed frame batch, never half of one.
// - synchronous=NORMAL: a commit is a write() into the OS page cache with no fsync. That survives
//   the process crashing (the kernel still writes it out) and costs microseconds. On power loss
//   the last few commits since a checkpoint may be lost, but WAL checksums make the file roll
//   back to an earlier commit, not corrupt it, so the store is still at the end of some frame.
//   FULL would fsync every frame, milliseconds on real storage, for commits that Flush (pause,
//   quit, scene change) makes durable anyway: the checkpoint there syncs the WAL and the file.
// - Checkpoints never run inside a commit: they fsync, which can take many milliseconds, and a
//   Flush waiting for a commit would wait for that too. The committing connection has automatic
//   checkpoints off; a second connection checkpoints when the engine asks (after each Flush and
//   once the WAL passes kWalPagesBeforeCheckpoint), from a thread of its own. PASSIVE, because
//   the other modes lock writers out while they work; the WAL starts over at the first commit
//   after a checkpoint that copied all of it. Closing the last connection checkpoints
//   everything and removes the WAL.
// - Starting the WAL over, SQLite syncs its new header inside that first commit, so that commit
//   waits for the disk. A Flush commits on the main thread, so the commit thread does it ahead
//   of time (Prime) with a commit that rewrites the header page with what it already holds.

namespace ql {
namespace {

namespace fs = std::filesystem;

constexpr int kBusyTimeoutMs = 2000;  // another process (the prefs command) mid-commit
constexpr int kWalPagesBeforeCheckpoint = 1000;  // SQLite's own default

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS prefs ("
    " key TEXT PRIMARY KEY NOT NULL,"
    // Not "IN (...)": SQLite builds a temporary table for that on every insert, doubling a commit.
    " type TEXT NOT NULL CHECK (type = 'int' OR type = 'float' OR type = 'text'),"
    " value"  // no declared type, so each value keeps its own storage class
    ") WITHOUT ROWID";

// Names a table that a store of ours would not have: any table but 'prefs', or 'prefs' itself
// when its columns differ. No row for our own files and for new, empty ones.
constexpr const char* kForeignTables =
    "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'prefs' AND substr(name, 1, 7) <> 'sqlite_'"
    " UNION ALL SELECT 'prefs' WHERE EXISTS (SELECT 1 FROM sqlite_master WHERE name = 'prefs')"
    " AND (SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_table_info('prefs') ORDER BY cid))"
    " IS NOT 'key,type,value'"
    " LIMIT 1";

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// 0 on success, else an errno value; EEXIST when `to` is taken.
int RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef __linux__
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  // The file system cannot refuse to replace; check first and accept the tiny race.
  if (Exists(to)) return EEXIST;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::string UtcStamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &tm);
  return text;
}

// Runs a fixed statement and returns its first column of its first row ("" for none).
int QueryText(sqlite3* db, const char* sql, std::string& result) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  result.clear();
  rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    if (const unsigned char* text = sqlite3_column_text(stmt, 0)) result = reinterpret_cast<const char*>(text);
    rc = SQLITE_OK;
  } else if (rc == SQLITE_DONE) {
    rc = SQLITE_OK;
  }
  sqlite3_finalize(stmt);
  return rc;
}

// A file name as the path of a file: URI, so '?', '#' and '%' in it stay part of the name.
std::string EscapeUriPath(const std::string& path) {
  std::string out;
  for (const char c : path) {
    if (c == '?' || c == '#' || c == '%') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

// Steps a prepared statement that returns no rows and makes it ready for the next use.
bool Run(sqlite3_stmt* stmt) {
  const int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return rc == SQLITE_DONE;
}

void BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
  // The text outlives the step, so SQLite need not copy it.
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

void BindValue(sqlite3_stmt* stmt, int index, const PrefValue& value) {
  switch (value.index()) {
    case 0: sqlite3_bind_int(stmt, index, std::get<0>(value)); break;
    // SQLite stores NaN as NULL; LoadAll reads a NULL float back as NaN.
    case 1: sqlite3_bind_double(stmt, index, std::get<1>(value)); break;
    default: BindText(stmt, index, std::get<2>(value)); break;
  }
}

std::optional<PrefValue> DecodeValue(std::string_view type, sqlite3_stmt* stmt, int column) {
  const int storage = sqlite3_column_type(stmt, column);
  if (type == "int" && storage == SQLITE_INTEGER) {
    const sqlite3_int64 v = sqlite3_column_int64(stmt, column);
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return {};
    return PrefValue(std::in_place_index<0>, static_cast<std::int32_t>(v));
  }
  if (type == "float") {
    if (storage == SQLITE_NULL) return PrefValue(std::in_place_index<1>, std::numeric_limits<float>::quiet_NaN());
    if (storage != SQLITE_FLOAT && storage != SQLITE_INTEGER) return {};
    const double v = sqlite3_column_double(stmt, column);
    if (std::isfinite(v) && std::fabs(v) > FLT_MAX) return {};
    return PrefValue(std::in_place_index<1>, static_cast<float>(v));
  }
  if (type == "text" && storage == SQLITE_TEXT) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return PrefValue(std::in_place_index<2>, std::string(text, sqlite3_column_bytes(stmt, column)));
  }
  return {};
}


using Trouble = SqlitePrefsStore::Trouble;

constexpr const char* kSelectAll = "SELECT key, type, value FROM prefs";

// Only a file that is really damaged is ever moved aside. Everything else is a condition of the
// disk, the permissions or other processes, and the file may well be intact.
Trouble Classify(int code) {
  switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
      return Trouble::Damage;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN:
      return Trouble::ReadOnly;
    default:  // full, I/O error, busy, locked, out of memory, interrupted
      return Trouble::Disk;
  }
}

// Whether the open file is one of our stores, reading only.
Trouble Judge(sqlite3* db, std::string& reason) {
  std::string text;
  if (const int rc = QueryText(db, "PRAGMA integrity_check", text); rc != SQLITE_OK) {
    reason = Str("integrity check: ", sqlite3_errmsg(db));
    return Classify(rc);
  }
  if (text != "ok") {
    reason = Str("integrity check: ", text);
    return Trouble::Damage;
  }
  if (const int rc = QueryText(db, kForeignTables, text); rc != SQLITE_OK) {
    reason = Str("schema: ", sqlite3_errmsg(db));
    return Classify(rc);
  }
  if (!text.empty()) {
    reason = Str("it holds a table '", text, "' that is not ours");
    return Trouble::Damage;
  }
  return Trouble::None;
}

// A connection that cannot change the file or anything beside it. With no WAL beside the file (or an empty one),
// everything committed is in the file itself, so it is opened as immutable: no -wal or -shm is
// created, which also works in a folder that cannot be written. With a WAL (the game is running,
// or was killed) its frames are needed, so SQLite's own read-only mode reads them.
Trouble OpenReadOnlyConnection(const std::string& path, sqlite3** out, std::string& reason) {
  *out = nullptr;
  std::error_code ec;
  const auto walSize = fs::file_size(path + "-wal", ec);
  const bool hasWal = !ec && walSize > 0;  // an empty one holds nothing, as after a failed open
  const std::string uri = Str("file:", EscapeUriPath(path), hasWal ? "" : "?immutable=1");
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (const Trouble t = Judge(db, reason); t != Trouble::None) {
      sqlite3_close(db);
      return t;
    }
    *out = db;
    return Trouble::None;
  }
  reason = Str("open: ", db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  sqlite3_close(db);
  return Classify(rc);
}

// Reads every row of `select`, skipping the ones that hold no value of their type.
bool ReadRows(sqlite3* db, sqlite3_stmt* select, std::vector<PrefEntry>& entries, int& skipped,
              std::string& firstSkipped, std::string& error) {
  int rc;
  while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
    std::string key(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)), sqlite3_column_bytes(select, 0));
    const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
    std::optional<PrefValue> value = DecodeValue(type ? type : "", select, 2);
    if (!value) {
      if (skipped++ == 0) firstSkipped = key;
      continue;
    }
    entries.push_back({std::move(key), std::move(*value)});
  }
  if (rc != SQLITE_DONE) error = sqlite3_errmsg(db);
  sqlite3_reset(select);
  return rc == SQLITE_DONE;
}

}  // namespace

SqlitePrefsStore::SqlitePrefsStore(const std::string& path) : path_(path) {
  const bool existed = Exists(path_);
  std::string reason;
  Trouble trouble = OpenWritable(reason);
  if (trouble == Trouble::None) return;

  if (trouble != Trouble::Damage && existed) {
    // The disk or the permissions stand in the way, not the file: read what it holds so the
    // player keeps their progress, and never move it.
    std::string readReason;
    const Trouble readTrouble = OpenReadOnly(readReason);
    if (readTrouble == Trouble::None) {
      if (trouble == Trouble::ReadOnly) {
        mode_ = Mode::ReadOnly;
        Log::Warning(Str("prefs: ", path_, " is read-only (", reason,
                         "); it was loaded, but changes will not be saved this run"));
      } else {
        mode_ = Mode::Deferred;
        Log::Error(Str("prefs: progress cannot be saved now (", reason, "); playing on with ", path_,
                       " as loaded, and saving will be retried"));
      }
      return;
    }
    if (readTrouble != Trouble::Damage) {
      Log::Error(Str("prefs: cannot read ", path_, " (", reason, "; read-only: ", readReason,
                     "); the file is kept as it is and preferences will not be saved this run"));
      return;
    }
    trouble = Trouble::Damage;
    reason = readReason;
  }

  if (trouble != Trouble::Damage) {
    // No file yet and none can be made right now.
    if (trouble == Trouble::ReadOnly) {
      Log::Error(Str("prefs: cannot create ", path_, " (", reason, "); changes will not be saved this run"));
      return;
    }
    mode_ = Mode::Deferred;
    Log::Error(Str("prefs: progress cannot be saved now (", reason, "); creating ", path_, " will be retried"));
    return;
  }

  std::string moveError;
  const std::string moved = MovePrefsFileAside(path_, moveError);
  if (moved.empty()) {
    Log::Error(Str("prefs: ", path_, " cannot be used (", reason, ") and could not be moved aside (", moveError,
                   "); preferences will not be saved this run"));
    return;
  }
  Log::Error(Str("prefs: ", path_, " cannot be used (", reason, "); moved it to ", moved,
                 " and started a fresh store"));
  if (!moveError.empty()) Log::Warning(Str("prefs: ", moveError));
  if (OpenWritable(reason) != Trouble::None) {
    Log::Error(Str("prefs: cannot create a fresh store at ", path_, " (", reason,
                   "); preferences will not be saved this run"));
  }
}

SqlitePrefsStore::~SqlitePrefsStore() { Close(); }

SqlitePrefsStore::Trouble SqlitePrefsStore::OpenWritable(std::string& reason) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);

  auto fail = [&](std::string_view step, int code) {
    reason = Str(step, ": ", db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    sqlite3_close(db);
    return Classify(code);
  };

  if (rc != SQLITE_OK) return fail("open", rc);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  if (sqlite3_db_readonly(db, "main") == 1) {
    sqlite3_close(db);
    reason = "the file cannot be written";
    return Trouble::ReadOnly;
  }

  // Judge the file before changing anything in it, so a file moved aside keeps its bytes:
  // until it passes, closing must not checkpoint its WAL into it or delete the WAL.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (const Trouble t = Judge(db, reason); t != Trouble::None) {
    sqlite3_close(db);
    return t;
  }
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);

  std::string text;
  if ((rc = QueryText(db, "PRAGMA journal_mode=WAL", text)) != SQLITE_OK) return fail("journal mode", rc);
  if (text != "wal") Log::Warning(Str("prefs: ", path_, " runs in journal mode '", text, "' instead of WAL"));
  if ((rc = QueryText(db, "PRAGMA synchronous=NORMAL", text)) != SQLITE_OK) return fail("synchronous", rc);
  if ((rc = sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr)) != SQLITE_OK) return fail("create table", rc);

  if ((rc = QueryText(db, "PRAGMA wal_autocheckpoint=0", text)) != SQLITE_OK) return fail("checkpoints", rc);
  // Once a checkpoint has copied everything, the next commit starts the WAL over and cuts it back
  // to this size, so one large batch does not leave a large file behind.
  if ((rc = QueryText(db, "PRAGMA journal_size_limit=1048576", text)) != SQLITE_OK) return fail("WAL size", rc);

  db_ = db;
  if (!PrepareStatements(reason)) {
    FinalizeStatements();
    sqlite3_close(db_);
    db_ = nullptr;
    return Trouble::Disk;
  }
  walPages_ = 0;
  walStartsOver_ = true;  // no WAL yet, or one that this connection has not written to
  sqlite3_wal_hook(
      db_,
      // Called only for commits that wrote frames: after one, the WAL is not starting over.
      [](void* self, sqlite3*, const char*, int pages) {
        auto* store = static_cast<SqlitePrefsStore*>(self);
        store->walPages_.store(pages, std::memory_order_relaxed);
        store->walStartsOver_.store(false);
        return SQLITE_OK;
      },
      this);
  {
    // Without a connection of its own, checkpoints share the committing one and wait for it.
    std::lock_guard lock(checkpointMutex_);
    sqlite3* checkpointer = nullptr;
    std::string ignored;
    // The read makes the connection find the WAL; until it has, a checkpoint through it does nothing.
    if (sqlite3_open_v2(path_.c_str(), &checkpointer, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        QueryText(checkpointer, "SELECT count(*) FROM sqlite_master", ignored) == SQLITE_OK) {
      checkpointDb_ = checkpointer;
    } else {
      sqlite3_close(checkpointer);
    }
  }
  mode_ = Mode::Writable;
  return Trouble::None;
}

SqlitePrefsStore::Trouble SqlitePrefsStore::OpenReadOnly(std::string& reason) {
  sqlite3* db = nullptr;
  if (const Trouble t = OpenReadOnlyConnection(path_, &db, reason); t != Trouble::None) return t;
  const int rc = sqlite3_prepare_v3(db, kSelectAll, -1, SQLITE_PREPARE_PERSISTENT, &selectAll_, nullptr);
  if (rc != SQLITE_OK) {
    reason = sqlite3_errmsg(db);
    sqlite3_close(db);
    return Classify(rc);
  }
  db_ = db;
  return Trouble::None;
}

bool SqlitePrefsStore::PrepareStatements(std::string& reason) {
  struct Wanted {
    sqlite3_stmt** stmt;
    const char* sql;
  };
  const Wanted wanted[] = {
      {&begin_, "BEGIN IMMEDIATE"},
      {&commit_, "COMMIT"},
      {&rollback_, "ROLLBACK"},
      {&upsert_, "INSERT OR REPLACE INTO prefs (key, type, value) VALUES (?1, ?2, ?3)"},
      {&erase_, "DELETE FROM prefs WHERE key = ?1"},
      {&eraseAll_, "DELETE FROM prefs"},
      {&selectAll_, kSelectAll},
  };
  for (const Wanted& w : wanted) {
    if (sqlite3_prepare_v3(db_, w.sql, -1, SQLITE_PREPARE_PERSISTENT, w.stmt, nullptr) != SQLITE_OK) {
      reason = sqlite3_errmsg(db_);
      return false;
    }
  }
  return true;
}

void SqlitePrefsStore::FinalizeStatements() {
  for (sqlite3_stmt** stmt : {&begin_, &commit_, &rollback_, &upsert_, &erase_, &eraseAll_, &selectAll_}) {
    sqlite3_finalize(*stmt);
    *stmt = nullptr;
  }
}

std::vector<PrefEntry> SqlitePrefsStore::LoadAll() {
  std::vector<PrefEntry> entries;
  if (!db_ || !selectAll_) return entries;
  std::string error;
  int skipped = 0;
  std::string firstSkipped;
  if (!ReadRows(db_, selectAll_, entries, skipped, firstSkipped, error)) {
    Log::Error(Str("prefs: reading ", path_, " stopped early (", error, ")"));
  }
  if (skipped > 0) {
    Log::Warning(Str("prefs: skipped ", skipped, " unreadable entries in ", path_, " (the first is '",
                     CutForLog(firstSkipped), "'); they read as absent"));
  }
  if (mode_ != Mode::Writable) {
    // Loaded once; the read-only connection must not pin an old snapshot of the file.
    FinalizeStatements();
    sqlite3_close(db_);
    db_ = nullptr;
  }
  return entries;
}

bool SqlitePrefsStore::Commit(const PrefsBatch& batch, std::string& error) {
  if (batch.Empty()) return true;
  if (mode_ == Mode::ReadOnly) {
    error = "the store is read-only";
    return false;
  }
  if (mode_ == Mode::Deferred) {
    // The disk may have room again: try the whole open, judging included.
    FinalizeStatements();
    sqlite3_close(db_);
    db_ = nullptr;
    std::string reason;
    if (OpenWritable(reason) != Trouble::None) {
      error = reason;
      return false;
    }
  }
  if (!db_) {
    error = "the store is not open";
    return false;
  }
  if (!Run(begin_)) {
    error = Str("begin: ", sqlite3_errmsg(db_));
    return false;
  }
  bool ok = !batch.clearAll || Run(eraseAll_);
  for (auto it = batch.changes.begin(); ok && it != batch.changes.end(); ++it) {
    if (it->value) {
      BindText(upsert_, 1, it->key);
      BindText(upsert_, 2, PrefTypeName(*it->value));
      BindValue(upsert_, 3, *it->value);
      ok = Run(upsert_);
    } else {
      BindText(erase_, 1, it->key);
      ok = Run(erase_);
    }
  }
  if (ok && Run(commit_)) {
    ReachedDisk(false);
    return true;
  }
  error = sqlite3_errmsg(db_);
  // A failed COMMIT may already have ended the transaction.
  if (!sqlite3_get_autocommit(db_)) Run(rollback_);
  return false;
}

bool SqlitePrefsStore::Checkpoint(std::string& error) {
  std::lock_guard lock(checkpointMutex_);
  // Nothing was committed through a store that is not writable, so nothing waits for the disk.
  const Mode mode = mode_;
  if (mode == Mode::ReadOnly || mode == Mode::Deferred) return true;
  sqlite3* db = checkpointDb_ ? checkpointDb_ : db_;
  if (mode == Mode::Closed || !db) {
    error = "the store is not open";
    return false;
  }
  walPages_ = 0;
  int walFrames = -1;
  int copied = -1;
  const int rc = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, &walFrames, &copied);
  if (rc == SQLITE_OK) {
    // A commit during the checkpoint may have added frames it did not see; then priming only
    // appends a frame, which costs nothing much.
    if (copied == walFrames) walStartsOver_.store(true);
    ReachedDisk(true);
    return true;
  }
  error = sqlite3_errmsg(db);
  return false;
}

bool SqlitePrefsStore::WantsCheckpoint() const {
  return walPages_.load(std::memory_order_relaxed) >= kWalPagesBeforeCheckpoint;
}

bool SqlitePrefsStore::WantsPrime() const { return mode_ == Mode::Writable && walStartsOver_.load(); }

void SqlitePrefsStore::Prime() {
  walStartsOver_.store(false);  // tried once per start-over: a failing disk is not retried here
  if (mode_ != Mode::Writable || !db_) return;
  std::string version;
  if (!Run(begin_)) return;
  // The header page gets the value it has, which is enough to write a frame.
  if (QueryText(db_, "PRAGMA user_version", version) == SQLITE_OK &&
      sqlite3_exec(db_, Str("PRAGMA user_version = ", version).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
      Run(commit_)) {
    return;
  }
  if (!sqlite3_get_autocommit(db_)) Run(rollback_);
}

void SqlitePrefsStore::Close() {
  {
    std::lock_guard lock(checkpointMutex_);
    mode_ = Mode::Closed;
    sqlite3_close(checkpointDb_);
    checkpointDb_ = nullptr;
  }
  if (!db_) return;
  FinalizeStatements();
  sqlite3_close(db_);
  db_ = nullptr;
}

namespace {
std::function<void(bool)>& ReachedDiskHook() {
  static std::function<void(bool)> hook;
  return hook;
}
}  // namespace

void SqlitePrefsStore::SetReachedDiskHook(std::function<void(bool checkpoint)> hook) {
  ReachedDiskHook() = std::move(hook);
}

// The one place where a commit or a checkpoint is known to be on disk.
void SqlitePrefsStore::ReachedDisk(bool checkpoint) {
  if (const auto& hook = ReachedDiskHook()) hook(checkpoint);
}

bool ReadPrefsFile(const std::string& path, std::vector<PrefEntry>& entries, std::string& error) {
  entries.clear();
  sqlite3* db = nullptr;
  if (OpenReadOnlyConnection(path, &db, error) != Trouble::None) return false;
  sqlite3_stmt* select = nullptr;
  bool ok = false;
  if (sqlite3_prepare_v2(db, kSelectAll, -1, &select, nullptr) != SQLITE_OK) {
    // A store that never got its table (created, then closed at once) simply has no keys.
    std::string table;
    ok = QueryText(db, "SELECT name FROM sqlite_master WHERE name = 'prefs'", table) == SQLITE_OK && table.empty();
    if (!ok) error = sqlite3_errmsg(db);
  } else {
    int skipped = 0;
    std::string firstSkipped;
    ok = ReadRows(db, select, entries, skipped, firstSkipped, error);
    if (ok && skipped > 0) {
      error = Str(skipped, " unreadable entries (the first is '", CutForLog(firstSkipped), "')");
      ok = false;
    }
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  return ok;
}

std::unique_ptr<PrefsStore> OpenSqlitePrefsStore(const std::string& dataDir) {
  // Memory statistics put one process-wide lock around every SQLite allocation, which the
  // low-priority checkpoint thread could hold while a commit waits. Only possible before
  // SQLite's first use; later it is refused and nothing changes.
  static const bool noMemoryStatistics [[maybe_unused]] = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  if (ec) {
    Log::Error(Str("prefs: cannot create the data directory ", dataDir, " (", ec.message(),
                   "); preferences will not be saved this run"));
    return nullptr;
  }
  auto store = std::make_unique<SqlitePrefsStore>((fs::path(dataDir) / "prefs.db").string());
  if (!store->IsOpen()) return nullptr;
  return store;
}

std::string MovePrefsFileAside(const std::string& path, std::string& error) {
  // The WAL holds committed frames of this file, so it travels with it: left behind, it would be
  // replayed into the fresh store. The moved trio keeps SQLite's naming and opens as one.
  constexpr std::string_view kSuffixes[] = {"", "-wal", "-shm"};
  std::vector<std::string_view> present;
  for (std::string_view suffix : kSuffixes) {
    if (Exists(Str(path, suffix))) present.push_back(suffix);
  }
  error.clear();
  if (present.empty()) {
    error = "there is no file to move";
    return {};
  }

  const std::string stamp = UtcStamp();
  for (int n = 0; n < 1000; ++n) {
    const std::string base = n == 0 ? Str(path, ".corrupt-", stamp) : Str(path, ".corrupt-", stamp, "-", n);
    bool taken = false;
    for (std::string_view suffix : kSuffixes) taken = taken || Exists(Str(base, suffix));
    if (taken) continue;

    const int rc = RenameNoReplace(Str(path, present[0]), Str(base, present[0]));
    if (rc == EEXIST) continue;  // taken between the check and the move
    if (rc != 0) {
      error = Str("cannot rename ", path, present[0], ": ", std::strerror(rc));
      return {};
    }
    for (size_t i = 1; i < present.size(); ++i) {
      if (const int crc = RenameNoReplace(Str(path, present[i]), Str(base, present[i])); crc != 0) {
        error = Str("could not move ", path, present[i], " along (", std::strerror(crc), ")");
      }
    }
    return base;
  }
  error = "every candidate name is taken";
  return {};
}

}  // namespace ql
