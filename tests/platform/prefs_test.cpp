/*
 * Exercises PlayerPrefs, a typed key-value table held in memory, and the saving behind it, with a
 * recording store in place of a real database. prefs::Install loads the store's rows into memory;
 * after that, writes are readable at once and reach the store in batches through EndOfFrame, Flush
 * or Uninstall. Install takes ownership of the store, so the test and the store share a Journal
 * through which the test seeds rows, injects failures and sees what was committed. Because
 * commits, checkpoints and primes can run on other threads, a test waits on the Journal or flushes
 * before it judges the result.
 */
#include "platform/prefs.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "platform/log.h"

namespace ql {
namespace {

using Rows = std::map<std::string, PrefValue>;

// What a store went through; shared with the test because Install takes the store itself.
// Commits arrive on the commit thread, hence the lock.
struct Journal {
  std::mutex mutex;
  std::condition_variable changed;
  Rows rows;
  // A failed commit adds no snapshot, so the size of this vector is the number of successful
  // commits.
  std::vector<Rows> afterEachCommit;
  int checkpoints = 0;
  // Each failing commit uses up one of these, and commits succeed again at zero.
  int failuresToCome = 0;
  // Like the SQLite store: a checkpoint makes the next commit wait for the disk unless primed.
  bool primeDue = false;
  int primes = 0;
  // Counts the primes that ran while primeDue was set. When it equals primes, no prime ran without
  // a checkpoint before it.
  int primesAfterCheckpoint = 0;
  bool primedOnMainThread = false;
  bool closed = false;

  bool WaitForCommits(size_t count) {
    std::unique_lock lock(mutex);
    // The predicate is tested before sleeping, so a commit that has already happened returns at
    // once. A commit that doesn't come gives false after 10 s instead of hanging the test.
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return afterEachCommit.size() >= count; });
  }
  // The checkpoint after a Flush follows on a thread of its own; true once one has run after
  // the last commit.
  bool WaitForCheckpointOfAllCommits() {
    // Both conditions are needed: before anything has run, the two commit counts are 0 and 0 and
    // would match without any checkpoint.
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10),
                            [&] { return checkpoints > 0 && commitsAtCheckpoint == afterEachCommit.size(); });
  }
  size_t commitsAtCheckpoint = 0;
};

class RecordingStore final : public PrefsStore {
 public:
  explicit RecordingStore(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}

  std::vector<PrefEntry> LoadAll() override {
    std::lock_guard lock(journal_->mutex);
    std::vector<PrefEntry> entries;
    for (const auto& [key, value] : journal_->rows) entries.push_back({key, value});
    return entries;
  }

  bool Commit(const PrefsBatch& batch, std::string& error) override {
    std::lock_guard lock(journal_->mutex);
    // The failure is decided before any row is touched, so a failed commit leaves the rows as they
    // were.
    if (journal_->failuresToCome > 0) {
      --journal_->failuresToCome;
      error = "disk full";
      return false;
    }
    // The clear comes before the changes: DeleteAll followed by SetInt in one batch must leave the
    // new value, and the other order would erase it.
    if (batch.clearAll) journal_->rows.clear();
    for (const PrefChange& change : batch.changes) {
      // A change without a value is a deletion.
      if (change.value) {
        journal_->rows.insert_or_assign(change.key, *change.value);
      } else {
        journal_->rows.erase(change.key);
      }
    }
    journal_->afterEachCommit.push_back(journal_->rows);
    journal_->primeDue = false;
    journal_->changed.notify_all();
    return true;
  }

  bool WantsPrime() const override {
    std::lock_guard lock(journal_->mutex);
    return journal_->primeDue;
  }

  void Prime() override {
    std::lock_guard lock(journal_->mutex);
    ++journal_->primes;
    // The bool adds 0 or 1, and it has to be read before the next line resets it.
    journal_->primesAfterCheckpoint += journal_->primeDue;
    journal_->primeDue = false;
    // Or-ing keeps the flag true once any prime has run on the main thread, whatever later ones
    // do.
    journal_->primedOnMainThread |= std::this_thread::get_id() == mainThread_;
    journal_->changed.notify_all();
  }

  bool Checkpoint(std::string&) override {
    std::lock_guard lock(journal_->mutex);
    journal_->primeDue = true;
    ++journal_->checkpoints;
    journal_->commitsAtCheckpoint = journal_->afterEachCommit.size();
    journal_->changed.notify_all();
    return true;
  }

  void Close() override {
    std::lock_guard lock(journal_->mutex);
    journal_->closed = true;
  }

 private:
  std::shared_ptr<Journal> journal_;
  // Taken when the store is constructed, which InstallRecording does on the test's own thread, so
  // Prime can compare against it.
  const std::thread::id mainThread_ = std::this_thread::get_id();
};

// These helpers pick the variant alternative by index, so an argument's implicit conversions
// cannot select a different type.
PrefValue Int(std::int32_t v) { return PrefValue(std::in_place_index<0>, v); }
PrefValue Float(float v) { return PrefValue(std::in_place_index<1>, v); }
PrefValue Text(std::string v) { return PrefValue(std::in_place_index<2>, std::move(v)); }

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Uninstall goes first because it saves pending changes: clearing while a store is still
    // installed would write the deletion into that store.
    prefs::Uninstall();
    PlayerPrefs::DeleteAll();
    Log::SetEcho(false);
    Log::Clear();
  }
  void TearDown() override {
    prefs::Uninstall();
    PlayerPrefs::DeleteAll();
    Log::SetEcho(true);
  }

  std::shared_ptr<Journal> InstallRecording(Rows rows = {}) {
    auto journal = std::make_shared<Journal>();
    // The rows must be in place before Install, which reads them through LoadAll.
    journal->rows = std::move(rows);
    prefs::Install(std::make_unique<RecordingStore>(journal));
    return journal;
  }
};

TEST_F(PrefsTest, ReadsGiveTheValueOfTheirOwnTypeOrTheDefault) {
  PlayerPrefs::SetInt("MyCoins", 100);
  PlayerPrefs::SetFloat("BestScore", 12.5f);
  PlayerPrefs::SetString("got", "1");

  // The defaults -7 and "def" differ from the stored values, so a result shows which of the two
  // came back. MyCoins read as a float gives -7, not 100: values aren't converted between types.
  struct Case {
    const char* key;
    int asInt;
    float asFloat;
    const char* asString;
    bool has;
  };
  const Case cases[] = {
      {"MyCoins", 100, -7.f, "def", true},
      {"BestScore", -7, 12.5f, "def", true},
      {"got", -7, -7.f, "1", true},
      {"Absent", -7, -7.f, "def", false},
      {"mycoins", -7, -7.f, "def", false},  // keys are case-sensitive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string built = c.key;  // a key the caller made, like "Taxi" + n + "Strength"
    EXPECT_EQ(PlayerPrefs::GetInt(c.key, -7), c.asInt);
    EXPECT_EQ(PlayerPrefs::GetInt(built, -7), c.asInt);
    EXPECT_EQ(PlayerPrefs::GetFloat(c.key, -7.f), c.asFloat);
    EXPECT_EQ(PlayerPrefs::GetFloat(built, -7.f), c.asFloat);
    EXPECT_EQ(PlayerPrefs::GetString(c.key, "def"), c.asString);
    EXPECT_EQ(PlayerPrefs::GetString(built, "def"), c.asString);
    EXPECT_EQ(PlayerPrefs::HasKey(c.key), c.has);
    EXPECT_EQ(PlayerPrefs::HasKey(built), c.has);
  }
  EXPECT_EQ(PlayerPrefs::GetInt("Absent"), 0);
  EXPECT_EQ(PlayerPrefs::GetFloat("Absent"), 0.f);
  EXPECT_EQ(PlayerPrefs::GetString("Absent"), "");
}

TEST_F(PrefsTest, WritesAndDeletesAreVisibleAtOnce) {
  // The default of 1 differs from both extremes, so a lost value could not pass for a stored one.
  PlayerPrefs::SetInt("Taxi5Unlocked", INT_MIN);
  EXPECT_EQ(PlayerPrefs::GetInt("Taxi5Unlocked", 1), INT_MIN);
  PlayerPrefs::SetInt("Taxi5Unlocked", INT_MAX);
  EXPECT_EQ(PlayerPrefs::GetInt("Taxi5Unlocked", 1), INT_MAX);

  // A write replaces the type as well as the value.
  PlayerPrefs::SetString("Taxi5Unlocked", "yes");
  EXPECT_EQ(PlayerPrefs::GetInt("Taxi5Unlocked", 1), 1);
  EXPECT_EQ(PlayerPrefs::GetString("Taxi5Unlocked"), "yes");

  PlayerPrefs::SetFloat("BestScore", -0.f);
  // -0.f compares equal to 0.f, so only the sign bit shows that it was kept. NaN below needs isnan
  // for a similar reason: it is unequal even to itself.
  EXPECT_TRUE(std::signbit(PlayerPrefs::GetFloat("BestScore", 1.f)));
  PlayerPrefs::SetFloat("BestScore", std::numeric_limits<float>::quiet_NaN());
  EXPECT_TRUE(std::isnan(PlayerPrefs::GetFloat("BestScore", 1.f)));

  PlayerPrefs::DeleteKey("Taxi5Unlocked");
  EXPECT_FALSE(PlayerPrefs::HasKey("Taxi5Unlocked"));
  EXPECT_EQ(PlayerPrefs::GetString("Taxi5Unlocked", "def"), "def");
  EXPECT_TRUE(PlayerPrefs::HasKey("BestScore"));

  PlayerPrefs::DeleteAll();
  EXPECT_FALSE(PlayerPrefs::HasKey("BestScore"));
}

TEST_F(PrefsTest, InstallReplacesMemoryWithTheStoreAndUninstallSavesAndKeepsIt) {
  PlayerPrefs::SetInt("Stale", 1);
  auto journal = InstallRecording({{"MyCoins", Int(100)}, {"BestScore", Float(2.5f)}, {"got", Text("1")}});
  EXPECT_FALSE(PlayerPrefs::HasKey("Stale"));
  EXPECT_EQ(PlayerPrefs::GetInt("MyCoins"), 100);
  EXPECT_EQ(PlayerPrefs::GetFloat("BestScore"), 2.5f);
  EXPECT_EQ(PlayerPrefs::GetString("got"), "1");

  PlayerPrefs::SetInt("MyCoins", 150);
  prefs::Uninstall();  // no EndOfFrame: quitting mid-frame must not lose the write
  // The journal can be checked without waiting, since Uninstall has committed, checkpointed and
  // closed the store by the time it returns.
  EXPECT_TRUE(journal->closed);
  EXPECT_GE(journal->checkpoints, 1);
  EXPECT_EQ(journal->rows.at("MyCoins"), Int(150));
  EXPECT_EQ(PlayerPrefs::GetInt("MyCoins"), 150);
}

TEST_F(PrefsTest, EndOfFrameCommitsWithoutWaitingForAFlush) {
  auto journal = InstallRecording();
  PlayerPrefs::SetInt("CurrentLevel", 3);
  prefs::EndOfFrame();
  // The commit happens on another thread, so the row may not be there when EndOfFrame returns.
  ASSERT_TRUE(journal->WaitForCommits(1));
  std::lock_guard lock(journal->mutex);
  EXPECT_EQ(journal->rows.at("CurrentLevel"), Int(3));
  EXPECT_EQ(journal->checkpoints, 0);
}

// A Flush commits before it returns; the checkpoint after it, and the prime after that, happen
// off the main thread, whether the commit thread was busy or parked after a quiet spell.
TEST_F(PrefsTest, AFlushIsFollowedByACheckpointAndAPrimeOffTheMainThread) {
  auto journal = InstallRecording();
  for (const auto quiet : {std::chrono::milliseconds(0), std::chrono::milliseconds(700)}) {
    SCOPED_TRACE(quiet.count());
    int primes;
    {
      std::lock_guard lock(journal->mutex);
      // Noted before the Flush, so that the wait below is for a new prime and not for one from the
      // previous round.
      primes = journal->primes;
    }
    std::this_thread::sleep_for(quiet);
    // The value differs between rounds, 1 and then 701, because writing a value the key already
    // has would leave nothing to commit.
    PlayerPrefs::SetInt("MyCoins", static_cast<int>(quiet.count()) + 1);
    prefs::Flush();
    {
      std::lock_guard lock(journal->mutex);
      EXPECT_EQ(journal->rows.at("MyCoins"), Int(static_cast<int>(quiet.count()) + 1));
    }
    std::unique_lock lock(journal->mutex);
    EXPECT_TRUE(journal->changed.wait_for(lock, std::chrono::seconds(10), [&] { return journal->primes > primes; }));
    EXPECT_EQ(journal->primesAfterCheckpoint, journal->primes);
    EXPECT_FALSE(journal->primedOnMainThread);
  }
}

TEST_F(PrefsTest, FramesWithoutChangesCommitNothing) {
  auto journal = InstallRecording({{"MyCoins", Int(100)}});
  for (int i = 0; i < 5; ++i) prefs::EndOfFrame();
  PlayerPrefs::SetInt("MyCoins", 100);  // the value it already has
  PlayerPrefs::DeleteKey("Absent");
  prefs::EndOfFrame();
  prefs::Flush();
  EXPECT_TRUE(journal->afterEachCommit.empty());
  // Flush still asks for a checkpoint when there was nothing to commit; here the wait ends with
  // zero commits on both sides.
  EXPECT_TRUE(journal->WaitForCheckpointOfAllCommits());
}

// Random frames of sets, deletes and clears: every state the store ever holds is the state at
// the end of some frame, however the commit thread groups them, and Flush leaves it at the last.
TEST_F(PrefsTest, TheStoreOnlyEverHoldsTheStateAtAFrameEnd) {
  auto journal = InstallRecording({{"Old", Int(1)}});
  Rows model = {{"Old", Int(1)}};
  std::vector<Rows> frameEnds = {model};
  const std::string keys[] = {"Old", "a", "b", "c", "d"};
  // The fixed seed repeats the same writes on each run, though how the commit thread groups the
  // frames can still vary.
  std::mt19937 random(7);

  for (int frame = 1; frame <= 300; ++frame) {
    const int writes = static_cast<int>(random() % 4);
    for (int w = 0; w < writes; ++w) {
      const std::string& key = keys[random() % std::size(keys)];
      // Of 13 outcomes one clears, three delete, three set a float, two a string and four an int,
      // so rows build up between the clears.
      switch (random() % 13) {
        case 0:
          PlayerPrefs::DeleteAll();
          model.clear();
          break;
        case 1: case 2: case 3:
          PlayerPrefs::DeleteKey(key);
          model.erase(key);
          break;
        case 4: case 5: case 6:
          // Values carry the frame number, so a state mixed from two frames is unlikely to match a
          // real one. Halves of this size are exact in a float, so comparing with equality works.
          PlayerPrefs::SetFloat(key, frame + 0.5f);
          model.insert_or_assign(key, Float(frame + 0.5f));
          break;
        case 7: case 8:
          PlayerPrefs::SetString(key, std::to_string(frame));
          model.insert_or_assign(key, Text(std::to_string(frame)));
          break;
        default:
          PlayerPrefs::SetInt(key, frame);
          model.insert_or_assign(key, Int(frame));
      }
    }
    prefs::EndOfFrame();
    frameEnds.push_back(model);
    if (frame % 100 == 0) prefs::Flush();
  }
  prefs::Flush();

  ASSERT_FALSE(journal->afterEachCommit.empty());
  // The last Flush has committed everything written, so no more snapshots are added while this
  // loop reads them.
  for (size_t i = 0; i < journal->afterEachCommit.size(); ++i) {
    const Rows& state = journal->afterEachCommit[i];
    EXPECT_NE(std::find(frameEnds.begin(), frameEnds.end(), state), frameEnds.end()) << "commit " << i;
  }
  EXPECT_EQ(journal->rows, model);
  EXPECT_TRUE(journal->WaitForCheckpointOfAllCommits());
}

TEST_F(PrefsTest, AFailedCommitIsLoggedOnceAndRetried) {
  auto journal = InstallRecording();
  const auto setFailing = [&](bool failing) {
    std::lock_guard lock(journal->mutex);
    // INT_MAX makes every commit fail until the count is set back to zero.
    journal->failuresToCome = failing ? INT_MAX : 0;
  };
  const auto saidCouldNotSave = [] {
    int count = 0;
    for (const LogLine& line : Log::Lines()) count += line.text.find("progress cannot be saved now (disk full)") != std::string::npos;
    return count;
  };

  setFailing(true);
  PlayerPrefs::SetInt("MyCoins", 50);
  prefs::Flush();
  PlayerPrefs::SetInt("RateCount", 1);
  prefs::EndOfFrame();
  prefs::Flush();
  // Three calls asked for a save while the store was failing, yet nothing was stored and only one
  // line was logged.
  EXPECT_TRUE(journal->rows.empty());
  EXPECT_EQ(saidCouldNotSave(), 1);

  setFailing(false);
  prefs::Flush();  // nothing new written: the kept changes still go out
  // The change from the first failed flush and the one from the later frame were both kept, and
  // they go out together.
  EXPECT_EQ(journal->rows, (Rows{{"MyCoins", Int(50)}, {"RateCount", Int(1)}}));
  EXPECT_EQ(saidCouldNotSave(), 1);
  EXPECT_EQ(Log::Lines().back().text, "prefs: saving works again");

  setFailing(true);
  PlayerPrefs::SetInt("MyCoins", 60);
  // There is no later commit to retry in, so the log has to say that the last changes are lost.
  prefs::Uninstall();
  EXPECT_TRUE(Log::Contains("the last changes could not be saved"));
}

}  // namespace
}  // namespace ql
