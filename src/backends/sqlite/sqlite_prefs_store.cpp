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
// - Automatic checkpoints stay on (every 1000 WAL pages): the engine commits from its own
//   thread, so their occasional stall never reaches a frame, and they keep the WAL small during
//   long sessions that write every frame. Flush does a TRUNCATE checkpoint on top.

namespace ql {
namespace {

namespace fs = std::filesystem;

constexpr int kBusyTimeoutMs = 2000;  // another process (the prefs command) mid-commit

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

}  // namespace

SqlitePrefsStore::SqlitePrefsStore(const std::string& path) : path_(path) {
  std::string reason;
  OpenResult result = OpenOnce(reason);
  if (result == OpenResult::Ok) return;
  if (result == OpenResult::Unavailable) {
    Log::Error(Str("prefs: cannot open ", path_, " (", reason, "); preferences will not be saved this run"));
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
  result = OpenOnce(reason);
  if (result != OpenResult::Ok) {
    Log::Error(Str("prefs: cannot create a fresh store at ", path_, " (", reason,
                   "); preferences will not be saved this run"));
  }
}

SqlitePrefsStore::~SqlitePrefsStore() { Close(); }

SqlitePrefsStore::OpenResult SqlitePrefsStore::OpenOnce(std::string& reason) {
  const bool existed = Exists(path_);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);

  auto fail = [&](std::string_view step, int code) {
    reason = Str(step, ": ", db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    sqlite3_close(db);
    db_ = nullptr;
    switch (code & 0xff) {
      // Someone else holds it or we ran out of something: the file itself may be fine.
      case SQLITE_BUSY:
      case SQLITE_LOCKED:
      case SQLITE_NOMEM:
      case SQLITE_INTERRUPT:
      case SQLITE_FULL:
        return OpenResult::Unavailable;
      default:
        // Nothing to move aside when there was no file (a missing or unwritable directory).
        return existed ? OpenResult::Unusable : OpenResult::Unavailable;
    }
  };

  if (rc != SQLITE_OK) return fail("open", rc);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  if (sqlite3_db_readonly(db, "main") == 1) {
    sqlite3_close(db);
    reason = "the file is read-only";
    return OpenResult::Unusable;
  }

  // Judge the file before changing anything in it, so a file moved aside keeps its bytes:
  // until it passes, closing must not checkpoint its WAL into it or delete the WAL.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  std::string text;
  if ((rc = QueryText(db, "PRAGMA integrity_check", text)) != SQLITE_OK) return fail("integrity check", rc);
  if (text != "ok") {
    sqlite3_close(db);
    reason = Str("integrity check: ", text);
    return OpenResult::Unusable;
  }
  if ((rc = QueryText(db, kForeignTables, text)) != SQLITE_OK) return fail("schema", rc);
  if (!text.empty()) {
    sqlite3_close(db);
    reason = Str("it holds a table '", text, "' that is not ours");
    return OpenResult::Unusable;
  }

  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);

  if ((rc = QueryText(db, "PRAGMA journal_mode=WAL", text)) != SQLITE_OK) return fail("journal mode", rc);
  if (text != "wal") Log::Warning(Str("prefs: ", path_, " runs in journal mode '", text, "' instead of WAL"));
  if ((rc = QueryText(db, "PRAGMA synchronous=NORMAL", text)) != SQLITE_OK) return fail("synchronous", rc);
  if ((rc = sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr)) != SQLITE_OK) return fail("create table", rc);

  db_ = db;
  if (!PrepareStatements(reason)) {
    FinalizeStatements();
    sqlite3_close(db_);
    db_ = nullptr;
    return OpenResult::Unavailable;
  }
  return OpenResult::Ok;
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
      {&selectAll_, "SELECT key, type, value FROM prefs"},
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
  if (!db_) return entries;
  int skipped = 0;
  std::string firstSkipped;
  int rc;
  while ((rc = sqlite3_step(selectAll_)) == SQLITE_ROW) {
    std::string key(reinterpret_cast<const char*>(sqlite3_column_text(selectAll_, 0)),
                    sqlite3_column_bytes(selectAll_, 0));
    const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(selectAll_, 1));
    std::optional<PrefValue> value = DecodeValue(type ? type : "", selectAll_, 2);
    if (!value) {
      if (skipped++ == 0) firstSkipped = key;
      continue;
    }
    entries.push_back({std::move(key), std::move(*value)});
  }
  if (rc != SQLITE_DONE) Log::Error(Str("prefs: reading ", path_, " stopped early (", sqlite3_errmsg(db_), ")"));
  sqlite3_reset(selectAll_);
  if (skipped > 0) {
    Log::Warning(Str("prefs: skipped ", skipped, " unreadable entries in ", path_, " (the first is '", firstSkipped,
                     "'); they read as absent"));
  }
  return entries;
}

bool SqlitePrefsStore::Commit(const PrefsBatch& batch, std::string& error) {
  if (!db_) {
    error = "the store is not open";
    return false;
  }
  if (batch.Empty()) return true;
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
  if (ok && Run(commit_)) return true;
  error = sqlite3_errmsg(db_);
  // A failed COMMIT may already have ended the transaction.
  if (!sqlite3_get_autocommit(db_)) Run(rollback_);
  return false;
}

bool SqlitePrefsStore::Checkpoint(std::string& error) {
  if (!db_) {
    error = "the store is not open";
    return false;
  }
  const int rc = sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  if (rc == SQLITE_OK) return true;
  error = sqlite3_errmsg(db_);
  return false;
}

void SqlitePrefsStore::Close() {
  if (!db_) return;
  FinalizeStatements();
  sqlite3_close(db_);
  db_ = nullptr;
}

std::unique_ptr<PrefsStore> OpenSqlitePrefsStore(const std::string& dataDir) {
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
