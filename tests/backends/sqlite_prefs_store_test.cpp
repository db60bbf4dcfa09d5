/*
 * Tests a SQLite-backed store for PlayerPrefs against loss, damage and disk trouble, on real files
 * in a temporary folder made anew for each test. Values go in through Commit or along the game's
 * path of PlayerPrefs setters, EndOfFrame and sometimes Flush. A second store on the same file
 * then reads them back, so the checks mostly see the disk and not memory. PlayerPrefs, the log,
 * the FailingDisk counters and SQLite's VFS list are process-wide, so the order of Install,
 * Uninstall, DeleteAll and Log::Clear matters. Tests that need fewer privileges or a sudden death
 * play the game in a forked child.
 */
#include "backends/sqlite/sqlite_prefs_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <thread>

#include "platform/log.h"

namespace ql {
namespace {

namespace fs = std::filesystem;

// The index is given explicitly because the tests tell types apart by it: 0 is an int, 1 a float,
// 2 a string.
PrefValue Int(std::int32_t v) { return PrefValue(std::in_place_index<0>, v); }
PrefValue Float(float v) { return PrefValue(std::in_place_index<1>, v); }
PrefValue Text(std::string v) { return PrefValue(std::in_place_index<2>, std::move(v)); }

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The same seed gives the same bytes, so a test can call this again to get the expected content
// instead of keeping a copy.
std::string Garbage(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Opens a store of its own and closes it on return. A key returned twice would collapse into one
// map entry, so callers also compare sizes or whole maps.
std::map<std::string, PrefValue> Load(const std::string& path) {
  SqlitePrefsStore store(path);
  EXPECT_TRUE(store.IsOpen());
  std::map<std::string, PrefValue> rows;
  for (PrefEntry& e : store.LoadAll()) rows.emplace(std::move(e.key), std::move(e.value));
  return rows;
}

// Bitwise, so -0.0 and NaN compare as stored.
bool SameBits(const PrefValue& a, const PrefValue& b) {
  // Must come first: std::get<1>(b) below throws when b holds another type.
  if (a.index() != b.index()) return false;
  if (a.index() == 1) return std::bit_cast<std::uint32_t>(std::get<1>(a)) == std::bit_cast<std::uint32_t>(std::get<1>(b));
  return a == b;
}

// Returns "ok" for a sound file, else the first problem found. Opening without SQLITE_OPEN_CREATE
// makes a missing file an error, where creating an empty database would pass the check.
std::string IntegrityCheck(const std::string& path) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK) {
      // The text belongs to the statement, so it is copied into the result before the finalize
      // below frees it.
      result = sqlite3_step(stmt) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))
                                                : sqlite3_errmsg(db);
    }
    sqlite3_finalize(stmt);
  }
  // Outside the if, because SQLite normally hands back a handle even when opening fails, and that
  // handle must be closed too.
  sqlite3_close(db);
  return result;
}

// The path the store said it moved a file to, from its log line.
std::string MovedTo() {
  constexpr std::string_view kMarker = "moved it to ";
  for (const LogLine& line : Log::Lines()) {
    const size_t at = line.text.find(kMarker);
    if (at == std::string::npos) continue;
    const size_t start = at + kMarker.size();
    return line.text.substr(start, line.text.find(' ', start) - start);
  }
  return {};
}


// A VFS over the default one whose writes fail with a chosen code while `failWith` is set, as
// on a full disk or a failing device. Reads keep working, as they do there. Counts syncs.
class FailingDisk {
 public:
  FailingDisk() {
    base_ = sqlite3_vfs_find(nullptr);
    vfs_ = *base_;
    vfs_.zName = "ql-failing-disk";
    // SQLite allocates this many bytes per open file. Our File comes first and the real VFS's own
    // file object sits right behind it, so both sizes are needed.
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + base_->szOsFile;
    vfs_.pAppData = this;
    vfs_.xOpen = &Open;
    // The 1 makes this the default VFS, so stores that name no VFS go through it.
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~FailingDisk() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(base_, 1);
  }
  // Static because the method table below holds plain function pointers that receive a file and no
  // FailingDisk. The values therefore outlive an instance: syncs keeps adding up, and tests
  // compare it with an earlier reading.
  static inline std::atomic<int> failWith{0};
  static inline std::atomic<int> syncs{0};

 private:
  // SQLite sees just the leading sqlite3_file, so base must stay the first member for the casts to
  // hold.
  struct File {
    sqlite3_file base;
    sqlite3_file* real;
  };
  static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
  static int Fail() { return failWith.load(); }

  static int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* self = static_cast<FailingDisk*>(vfs->pAppData);
    auto* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    const int rc = self->base_->xOpen(self->base_, name, file->real, flags, outFlags);
    // SQLite calls xClose whenever pMethods is set, even after a failed open. Copying the null
    // case keeps it from closing a file the real VFS never set up.
    file->base.pMethods = file->real->pMethods ? &kMethods : nullptr;
    return rc;
  }

  // Version 3 of the table includes the shared-memory calls, which WAL mode needs, and the
  // memory-mapping calls. The entries are positional, so their order must match
  // sqlite3_io_methods.
  static constexpr sqlite3_io_methods kMethods = {
      3,
      [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); },
      [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return Real(f)->pMethods->xRead(Real(f), b, n, o); },
      [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
        return Fail() ? Fail() : Real(f)->pMethods->xWrite(Real(f), b, n, o);
      },
      [](sqlite3_file* f, sqlite3_int64 size) { return Fail() ? Fail() : Real(f)->pMethods->xTruncate(Real(f), size); },
      [](sqlite3_file* f, int flags) {
        // Syncs are counted but still succeed while failWith is set; writes, truncations and
        // shared-memory growth are what fail.
        ++syncs;
        return Real(f)->pMethods->xSync(Real(f), flags);
      },
      [](sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); },
      [](sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); },
      [](sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); },
      [](sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); },
      [](sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); },
      [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); },
      [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); },
      // Growing the shared-memory file needs the disk too.
      [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
        // A mapping that does not ask to extend still goes through, which lets readers use shared
        // memory that already exists.
        if (Fail() && extend) return SQLITE_IOERR_SHMSIZE;
        return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
      },
      [](sqlite3_file* f, int offset, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags); },
      [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); },
      [](sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); },
      [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return Real(f)->pMethods->xFetch(Real(f), o, n, p); },
      [](sqlite3_file* f, sqlite3_int64 o, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), o, p); },
  };

  sqlite3_vfs* base_ = nullptr;
  sqlite3_vfs vfs_{};
};

// Counts lines, not occurrences: a line that holds the text twice adds one.
int CountLines(std::string_view part) {
  int n = 0;
  for (const LogLine& line : Log::Lines()) n += line.text.find(part) != std::string::npos;
  return n;
}

bool AnyMovedAside(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().find(".corrupt-") != std::string::npos) return true;
  }
  return false;
}

class SqlitePrefsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ql-prefs-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // The tests open the store by folder and check it by this path, so the name must be the one
    // OpenSqlitePrefsStore uses.
    path_ = (dir_ / "prefs.db").string();
    // Uninstall goes before DeleteAll, so that clearing the values in memory is not taken as a
    // change to an installed store.
    prefs::Uninstall();
    PlayerPrefs::DeleteAll();
    Log::SetEcho(false);
    Log::Clear();
  }
  void TearDown() override {
    prefs::Uninstall();
    PlayerPrefs::DeleteAll();
    Log::SetEcho(true);
    // With an error code remove_all does not throw, so a failed cleanup cannot fail the test.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(SqlitePrefsStoreTest, ValuesSurviveClosingTheGameExactly) {
  // The values probe the edges of each type. "got" holds the text "1", which must not come back as
  // a number, and strings with an embedded NUL are given with their length, or they would be cut
  // there: "nul\0key" is 7 bytes.
  const std::pair<std::string, PrefValue> cases[] = {
      {"MyCoins", Int(100)},
      {"Low", Int(INT_MIN)},
      {"High", Int(INT_MAX)},
      {"BestScore", Float(12.5f)},
      {"Tiny", Float(std::numeric_limits<float>::denorm_min())},
      {"NegativeZero", Float(-0.f)},
      {"Infinite", Float(-std::numeric_limits<float>::infinity())},
      {"NotANumber", Float(std::numeric_limits<float>::quiet_NaN())},
      {"got", Text("1")},
      {"Empty", Text("")},
      {"Robert'); DROP TABLE prefs; --", Text("it's \"quoted\"")},
      {std::string("nul\0key", 7), Text(std::string("a\0b", 3))},
      {"Ключ", Text("ünïcödé ✓")},
  };
  prefs::Install(OpenSqlitePrefsStore(dir_.string()));
  for (const auto& [key, value] : cases) {
    switch (value.index()) {
      case 0: PlayerPrefs::SetInt(key, std::get<0>(value)); break;
      case 1: PlayerPrefs::SetFloat(key, std::get<1>(value)); break;
      default: PlayerPrefs::SetString(key, std::get<2>(value)); break;
    }
  }
  // There is no Flush here: ending the frame and uninstalling must be enough to get the values
  // into the file.
  prefs::EndOfFrame();
  prefs::Uninstall();

  const auto rows = Load(path_);
  EXPECT_EQ(rows.size(), std::size(cases));
  for (const auto& [key, value] : cases) {
    SCOPED_TRACE(key);
    auto it = rows.find(key);
    ASSERT_NE(it, rows.end());
    // A NaN need not keep its exact bits, so the check is that a float comes back and is still
    // NaN.
    if (key == "NotANumber") {
      EXPECT_TRUE(std::isnan(std::get<1>(it->second)));
    } else {
      EXPECT_TRUE(SameBits(it->second, value));
    }
  }

  // Drops the values still in memory, so the reads below can succeed only with what the new store
  // loads.
  PlayerPrefs::DeleteAll();
  prefs::Install(OpenSqlitePrefsStore(dir_.string()));
  EXPECT_EQ(PlayerPrefs::GetInt("MyCoins"), 100);
  EXPECT_EQ(PlayerPrefs::GetFloat("BestScore"), 12.5f);
  EXPECT_EQ(PlayerPrefs::GetString("got"), "1");
  EXPECT_EQ(PlayerPrefs::GetInt("got", -1), -1);
}

TEST_F(SqlitePrefsStoreTest, EachCommitIsVisibleToTheNextOpenerAsAWhole) {
  struct Step {
    PrefsBatch batch;
    std::map<std::string, PrefValue> expected;
  };
  // A true flag drops what was stored before the changes apply, and nullopt removes a key. In the
  // second step b goes, a turns from int 1 into text "2", and c is written as 3 then 4, so the
  // later change wins and c ends as 4. The last step has no changes and leaves the store empty.
  const Step steps[] = {
      {{false, {{"a", Int(1)}, {"b", Float(1.5f)}, {"c", Text("x")}}},
       {{"a", Int(1)}, {"b", Float(1.5f)}, {"c", Text("x")}}},
      {{false, {{"b", std::nullopt}, {"a", Text("2")}, {"c", Int(3)}, {"c", Int(4)}}},
       {{"a", Text("2")}, {"c", Int(4)}}},
      {{true, {{"d", Int(5)}}}, {{"d", Int(5)}}},
      {{true, {}}, {}},
  };
  SqlitePrefsStore writer(path_);
  ASSERT_TRUE(writer.IsOpen());
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    std::string error;
    ASSERT_TRUE(writer.Commit(steps[i].batch, error)) << error;
    // Still in the WAL: the writer has not checkpointed.
    EXPECT_EQ(Load(path_), steps[i].expected);
  }
  std::string error;
  // The last step emptied the store, so after this commit it holds exactly what steps[0] expects.
  ASSERT_TRUE(writer.Commit(steps[0].batch, error)) << error;
  EXPECT_TRUE(writer.Checkpoint(error)) << error;
  // The main file alone holds it now, as it would after a power loss took the WAL.
  const std::string alone = (dir_ / "alone.db").string();
  // The copy has no WAL beside it, so a row the checkpoint had left there would be absent from the
  // load.
  fs::copy_file(path_, alone);
  EXPECT_EQ(Load(alone), steps[0].expected);
}

// A commit after a checkpoint that copied the whole WAL starts the WAL over, and SQLite syncs
// its new header in that commit. Priming does that ahead of time and changes nothing stored.
TEST_F(SqlitePrefsStoreTest, AfterAPrimeACommitOnlyWrites) {
  FailingDisk disk;
  {
    SqlitePrefsStore store(path_);
    ASSERT_TRUE(store.IsOpen());
    std::string error;
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      // True in the first round on a newly made store, and in later rounds because of the
      // checkpoint that ended the round before.
      EXPECT_TRUE(store.WantsPrime());
      store.Prime();
      EXPECT_FALSE(store.WantsPrime());
      const int syncs = FailingDisk::syncs;
      ASSERT_TRUE(store.Commit({false, {{"MyCoins", Int(round)}}}, error)) << error;
      // The count must be equal, not merely close: one sync here would make a primed commit wait
      // for the disk.
      EXPECT_EQ(FailingDisk::syncs, syncs);
      ASSERT_TRUE(store.Checkpoint(error)) << error;
    }
    // Unprimed, the same commit waits for the disk, and leaves nothing to prime.
    ASSERT_TRUE(store.WantsPrime());
    const int syncs = FailingDisk::syncs;
    ASSERT_TRUE(store.Commit({false, {{"RateCount", Int(1)}}}, error)) << error;
    EXPECT_GT(FailingDisk::syncs, syncs);
    EXPECT_FALSE(store.WantsPrime());
  }
  EXPECT_EQ(IntegrityCheck(path_), "ok");
  // MyCoins is 2 from the last of rounds 0, 1 and 2, so priming lost no commit.
  EXPECT_EQ(Load(path_), (std::map<std::string, PrefValue>{{"MyCoins", Int(2)}, {"RateCount", Int(1)}}));
}

// Each case leaves a file the store cannot use. It must be moved aside byte for byte, with its
// WAL, the move logged with the new name, and a working empty store put in its place.
TEST_F(SqlitePrefsStoreTest, AnUnusableFileIsMovedAsideAndAFreshStoreOpens) {
  // The store is closed before the bytes are read, so the rows are in the main file and not in a
  // WAL. The 400 values of 40 bytes alone take 16000 bytes, and with their keys they pass the
  // 16384 checked below. Bytes 8192 to 12287 are then overwritten, which leaves the header whole,
  // so looking at the header alone cannot reveal the damage.
  const auto damagedPage = [](const std::string& path) {
    {
      SqlitePrefsStore store(path);
      PrefsBatch batch;
      for (int i = 0; i < 400; ++i) batch.changes.push_back({"Key" + std::to_string(i), Text(std::string(40, 'v'))});
      std::string error;
      ASSERT_TRUE(store.Commit(batch, error)) << error;
    }
    std::string bytes = ReadBytes(path);
    ASSERT_GT(bytes.size(), 4u * 4096);
    std::fill(bytes.begin() + 2 * 4096, bytes.begin() + 3 * 4096, '\xa5');
    WriteBytes(path, bytes);
  };
  // A sound SQLite file whose prefs table has other columns, so an integrity check alone would
  // accept it.
  const auto foreignTable = [](const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE prefs (x); INSERT INTO prefs VALUES (1)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  };
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    bool withWal;
  };
  // The header case is the 16-byte SQLite signature, its closing NUL included, and 4080 bytes of
  // noise, 4096 in all.
  const Case cases[] = {
      {"garbage", [](const std::string& p) { WriteBytes(p, Garbage(5000, 1)); }, true},
      {"header then garbage", [](const std::string& p) { WriteBytes(p, std::string("SQLite format 3\0", 16) + Garbage(4080, 2)); }, false},
      {"damaged page", damagedPage, false},
      {"someone else's table", foreignTable, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // MovedTo takes the first match, which would otherwise be the line from the previous case.
    Log::Clear();
    c.make(path_);
    if (c.withWal) WriteBytes(path_ + "-wal", Garbage(300, 3));
    const std::string original = ReadBytes(path_);

    SqlitePrefsStore store(path_);
    ASSERT_TRUE(store.IsOpen());
    EXPECT_TRUE(store.LoadAll().empty());

    const std::string moved = MovedTo();
    ASSERT_FALSE(moved.empty()) << "no log line names the moved file";
    EXPECT_TRUE(moved.starts_with(path_ + ".corrupt-")) << moved;
    // Compared inside EXPECT_TRUE so that a failure does not print thousands of binary bytes.
    EXPECT_TRUE(ReadBytes(moved) == original) << "the moved file changed";
    if (c.withWal) {
      EXPECT_TRUE(ReadBytes(moved + "-wal") == Garbage(300, 3)) << "the moved WAL changed";
    }

    std::string error;
    EXPECT_TRUE(store.Commit({false, {{"MyCoins", Int(100)}}}, error)) << error;
    // Closed here and not at the end of the scope, because the file is removed below while the
    // store object still exists.
    store.Close();
    EXPECT_EQ(Load(path_), (std::map<std::string, PrefValue>{{"MyCoins", Int(100)}}));
    // The next case needs a free path: CREATE TABLE prefs would fail on the store left here, and
    // damagedPage would add to its rows.
    fs::remove(path_);
  }
}

TEST_F(SqlitePrefsStoreTest, MovingAsideNeverReplacesAnExistingFile) {
  WriteBytes(path_, "first");
  std::string error;
  const std::string first = MovePrefsFileAside(path_, error);
  ASSERT_FALSE(first.empty()) << error;

  // Block the next two names of the same second, one of them only through its WAL companion.
  WriteBytes(first + "-1", "blocker one");
  WriteBytes(first + "-2-wal", "blocker two");
  WriteBytes(path_, "second");
  const std::string second = MovePrefsFileAside(path_, error);
  ASSERT_FALSE(second.empty()) << error;

  // The clock may have moved on since the first move and given another stamp, so the checks rule
  // out the taken names and do not expect a particular one.
  EXPECT_NE(second, first);
  EXPECT_NE(second, first + "-1");
  // This name is free itself, but the file would then sit beside a WAL that is not its own.
  EXPECT_NE(second, first + "-2");
  EXPECT_EQ(ReadBytes(first), "first");
  EXPECT_EQ(ReadBytes(second), "second");
  EXPECT_EQ(ReadBytes(first + "-1"), "blocker one");
  EXPECT_EQ(ReadBytes(first + "-2-wal"), "blocker two");
  EXPECT_FALSE(fs::exists(path_));
}

// A full disk or a failing device is a condition of the disk, not damage: the save is loaded and
// kept, the player is told once, and the frames written meanwhile are saved once writing works.
TEST_F(SqlitePrefsStoreTest, ADiskThatCannotBeWrittenKeepsTheSaveAndRetries) {
  const std::pair<const char*, int> cases[] = {{"full", SQLITE_FULL}, {"I/O error", SQLITE_IOERR_WRITE}};
  for (const auto& [name, code] : cases) {
    SCOPED_TRACE(name);
    fs::remove(path_);
    {
      // Seeds the save through the ordinary VFS and closes it before the failing one takes over.
      SqlitePrefsStore store(path_);
      std::string error;
      ASSERT_TRUE(store.Commit({false, {{"MyCoins", Int(54321)}}}, error)) << error;
    }
    Log::Clear();
    {
      FailingDisk disk;
      // Set before the store opens, so opening and loading must cope with the failure as well.
      FailingDisk::failWith = code;
      prefs::Install(OpenSqlitePrefsStore(dir_.string()));
      EXPECT_EQ(PlayerPrefs::GetInt("MyCoins"), 54321);
      for (int frame = 1; frame <= 30; ++frame) {
        PlayerPrefs::SetInt("MyCoins", 54321 + frame);
        // Set in this one frame and not repeated. It can reach the final load only if the change
        // is kept through the failed flushes at frames 10, 20 and 30.
        if (frame == 10) PlayerPrefs::SetInt("Taxi2Unlocked", 1);
        prefs::EndOfFrame();
        if (frame % 10 == 0) prefs::Flush();
      }
      // One message for 30 frames and three flushes: a retry that fails again must stay quiet.
      EXPECT_EQ(CountLines("cannot be saved now"), 1);
      EXPECT_FALSE(AnyMovedAside(dir_));

      FailingDisk::failWith = 0;  // space freed
      PlayerPrefs::SetInt("MyCoins", 60000);
      prefs::EndOfFrame();
      prefs::Flush();
      EXPECT_EQ(CountLines("saving works again"), 1);
      prefs::Uninstall();
    }
    // Counted again after Uninstall, so closing must not repeat the message either.
    EXPECT_EQ(CountLines("cannot be saved now"), 1);
    EXPECT_EQ(Load(path_), (std::map<std::string, PrefValue>{{"MyCoins", Int(60000)}, {"Taxi2Unlocked", Int(1)}}));
    PlayerPrefs::DeleteAll();
  }
}

// Runs `body` in a child process without the privileges that let root write anything, and
// returns what it reported ("" when all held).
std::string AsUnprivilegedChild(const std::function<std::string()>& body) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    std::string report;
    // The group goes first, since after setuid the process may no longer change it.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) report = "cannot drop privileges";
    if (report.empty()) report = body();
    if (write(pipeFds[1], report.data(), report.size()) < 0) _exit(2);
    // _exit skips the exit handlers and static destructors that the child copied from the test
    // runner.
    _exit(0);
  }
  // The read loop ends when no writer is left, so the parent must close its own copy of the write
  // end.
  close(pipeFds[1]);
  std::string report;
  char buffer[512];
  // Read to the end before waiting: a report larger than the pipe's buffer would block the child,
  // and waitpid would then never return.
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A crash adds text too, so a child that died before reporting cannot pass as "".
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " (the child did not finish)";
  return report;
}

// A save that cannot be written, or that lies in a folder that cannot be written, is loaded
// read-only with one message, and neither it nor its folder changes.
TEST_F(SqlitePrefsStoreTest, AReadOnlySaveIsLoadedAndNeverChanged) {
  struct Case {
    const char* name;
    fs::perms file;
    fs::perms folder;
  };
  const Case cases[] = {
      {"read-only file", fs::perms(0444), fs::perms(0755)},
      {"read-only folder", fs::perms(0644), fs::perms(0555)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::permissions(dir_, fs::perms(0700));
    fs::remove(path_);
    {
      SqlitePrefsStore store(path_);
      std::string error;
      ASSERT_TRUE(store.Commit({false, {{"MyCoins", Int(54321)}}}, error)) << error;
    }
    // A leftover WAL would hold part of the save and would also spoil the folder listing checked
    // at the end.
    ASSERT_FALSE(fs::exists(path_ + "-wal"));
    // Under root the files go to the user the child turns into. The child then owns them as a
    // player would, and the permission bits alone decide what it may write.
    if (geteuid() == 0) {
      ASSERT_EQ(chown(dir_.c_str(), 65534, 65534), 0);
      ASSERT_EQ(chown(path_.c_str(), 65534, 65534), 0);
    }
    fs::permissions(path_, c.file);
    fs::permissions(dir_, c.folder);
    const std::string before = ReadBytes(path_);

    const std::string report = AsUnprivilegedChild([&]() -> std::string {
      // The child has its own copy of the log, so the lines must be counted here; the parent does
      // not see them.
      Log::Clear();
      prefs::Install(OpenSqlitePrefsStore(dir_.string()));
      if (PlayerPrefs::GetInt("MyCoins") != 54321) return "the save was not loaded";
      PlayerPrefs::SetInt("MyCoins", 1);
      prefs::EndOfFrame();
      prefs::Flush();
      prefs::Uninstall();
      if (CountLines("will not be saved") != 1) return Str(CountLines("will not be saved"), " lines say so");
      for (const LogLine& line : Log::Lines()) {
        if (line.text.find("will not be saved") == std::string::npos) return "also said: " + line.text;
      }
      return "";
    });
    EXPECT_EQ(report, "");
    EXPECT_TRUE(ReadBytes(path_) == before) << "the save changed";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    // The exact listing rules out a WAL or shared-memory file left behind, and a save moved aside.
    EXPECT_EQ(names, std::vector<std::string>{"prefs.db"});
    // Without write permission on the folder, TearDown could not delete the file in it.
    fs::permissions(dir_, fs::perms(0700));
  }
}

// The child plays frames that write its frame number to ten keys and is killed at random
// moments, mid-commit and mid-checkpoint included. Every time, the file must pass SQLite's
// integrity check and hold one whole frame, never older than what an earlier kill left.
TEST_F(SqlitePrefsStoreTest, AKillAtAnyMomentLeavesTheLastWholeFrame) {
  constexpr int kKeys = 10;
  constexpr int kKills = 40;
  std::vector<std::string> keys;
  for (int i = 0; i < kKeys; ++i) keys.push_back("k" + std::to_string(i));

  // Seeded differently on each run, so repeated runs hit different moments.
  std::mt19937 random(std::random_device{}());
  int lastFrame = 0;
  int roundsThatAdvanced = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE(kill);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a test runner that died
      Log::SetEcho(false);
      std::unique_ptr<PrefsStore> store = OpenSqlitePrefsStore(dir_.string());
      if (!store) _exit(3);
      prefs::Install(std::move(store));
      // Carries on from the stored frame: 512 on disk makes 513 the first frame written, and a new
      // store starts at 1. Frame numbers thus rise across kills and can be compared.
      for (int frame = PlayerPrefs::GetInt("k0") + 1;; ++frame) {
        // All the keys get the same number, so a half-written frame shows up as keys that differ.
        for (const std::string& key : keys) PlayerPrefs::SetInt(key, frame);
        prefs::EndOfFrame();
        if (frame % 256 == 0) prefs::Flush();
      }
    }
    // Waits from 1 ms to just under 31 ms, so some kills fall during startup and others well into
    // the frames.
    std::this_thread::sleep_for(std::chrono::microseconds(1000 + random() % 30000));
    // The loop variable hides the function of the same name, hence the `::`.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Shows that the child was still playing when killed and had not left earlier through
    // _exit(3).
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child exited with " << WEXITSTATUS(status);

    // A child killed while still starting up (a loaded machine) may not have made the file yet.
    if (lastFrame == 0 && !fs::exists(path_)) continue;
    ASSERT_EQ(IntegrityCheck(path_), "ok");
    Log::Clear();
    const auto rows = Load(path_);
    // A store that finds the file unusable puts an empty one in its place, which the next check
    // could mistake for a child killed before its first commit.
    ASSERT_FALSE(Log::Contains("cannot be used"));
    if (rows.empty()) {
      ASSERT_EQ(lastFrame, 0) << "committed frames vanished";
      continue;
    }
    ASSERT_EQ(rows.size(), static_cast<size_t>(kKeys));
    const PrefValue frame = rows.at("k0");
    for (const auto& [key, value] : rows) ASSERT_EQ(value, frame) << key << " is from another frame";
    const int reached = std::get<0>(frame);
    // Equal is allowed, since a child can be killed before it commits a new frame.
    ASSERT_GE(reached, lastFrame);
    roundsThatAdvanced += reached > lastFrame;
    lastFrame = reached;
  }
  // Without this the test would pass even if no child ever got as far as saving a frame.
  EXPECT_GT(roundsThatAdvanced, 0);
  RecordProperty("frames", lastFrame);
}

}  // namespace
}  // namespace ql
