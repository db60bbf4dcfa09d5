#include "platform/prefs.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/compat.h"
#include "platform/log.h"

static_assert(sizeof(int) == sizeof(std::int32_t), "prefs store ints as 32-bit values");

namespace ql {

const char* PrefTypeName(const PrefValue& value) {
  switch (value.index()) {
    case 0: return "int";
    case 1: return "float";
    default: return "text";
  }
}

PrefsStore::~PrefsStore() = default;

namespace {

struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const noexcept {
    return std::hash<std::string_view>{}(key);
  }
};

using ValueMap = std::unordered_map<std::string, PrefValue, KeyHash, std::equal_to<>>;
using KeySet = std::unordered_set<std::string, KeyHash, std::equal_to<>>;

// Frames waiting for the commit thread, merged per key: however far the thread falls behind,
// the next transaction holds at most one change per key.
class Outbox {
 public:
  bool Empty() const { return !clearAll_ && changes_.empty(); }

  // Afterwards the outbox does what it did before and then `frame`.
  void Add(PrefsBatch&& frame) {
    if (frame.clearAll) {
      clearAll_ = true;
      changes_.clear();
    }
    for (PrefChange& change : frame.changes) changes_.insert_or_assign(std::move(change.key), std::move(change.value));
  }

  // The same with another outbox, which is left empty. A swap when this one is empty.
  void Add(Outbox&& later) {
    if (Empty()) {
      std::swap(clearAll_, later.clearAll_);
      changes_.swap(later.changes_);
    } else {
      if (later.clearAll_) {
        clearAll_ = true;
        changes_.clear();
      }
      for (auto& [key, value] : later.changes_) changes_.insert_or_assign(key, std::move(value));
    }
    later.clearAll_ = false;
    later.changes_.clear();
  }

  PrefsBatch Take() {
    PrefsBatch batch;
    batch.clearAll = std::exchange(clearAll_, false);
    batch.changes.reserve(changes_.size());
    for (auto& [key, value] : changes_) batch.changes.push_back({key, std::move(value)});
    changes_.clear();
    return batch;
  }

 private:
  bool clearAll_ = false;
  std::unordered_map<std::string, std::optional<PrefValue>, KeyHash, std::equal_to<>> changes_;
};

// Commits run on their own thread so that the disk never costs the main thread a frame: SQLite's
// WAL checkpoints and the kernel's writeback can stall a write for milliseconds, and the game may
// write every frame. The worker takes the whole outbox at once and commits it as one
// transaction, so when it falls behind it commits several frames together, which still ends at a
// frame boundary: the stored state is always the state at the end of some frame, just possibly an
// earlier one.
//
// The hand-off at the end of a frame neither waits nor wakes anyone:
// - it only tries the lock; when the worker holds it (it is taking the outbox), the frame stays
//   in a main-thread outbox and goes with the next frame's;
// - it does not signal: on one core, waking the worker hands it the CPU inside the signal, so
//   the frame would pay for the commit. While frames keep coming the worker looks for them every
//   couple of milliseconds on its own; only after a quiet spell does it park and wait for a
//   signal, so an idle game does not keep a thread polling.
// A Flush is the other way round: it commits on the main thread, which must not lose its core
// to a hand-off while the game waits for it.
//
// The engine log is not thread-safe, so the worker queues what it has to say and the main thread
// logs it at its next EndOfFrame, Flush or Uninstall.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
// A browser page without cross-origin isolation has one thread. There the same work happens in
// the caller, which costs little: the page's files stay in memory until they are synced.
class CommitWorker {
 public:
  explicit CommitWorker(std::unique_ptr<PrefsStore> store)
      : store_(std::move(store)), failing_(!store_->CanSaveNow()) {}
  ~CommitWorker() { Stop(); }

  void Post(PrefsBatch batch) {
    outbox_.Add(std::move(batch));
    CommitOutbox();
  }

  void Flush() {
    CommitOutbox();
    CheckpointStore();
  }

  void Stop() {
    if (!store_) return;
    CommitOutbox();
    if (!outbox_.Empty()) Say(LogLevel::Error, "prefs: the last changes could not be saved before closing");
    CheckpointStore();
    store_->Close();
    store_.reset();
  }

  bool HasMessages() const { return !messages_.empty(); }

  void LogMessages(bool = true) {
    std::vector<LogLine> lines;
    lines.swap(messages_);
    for (const LogLine& line : lines) Log::Write(line.level, line.text);
  }

 private:
  void CommitOutbox() {
    if (outbox_.Empty()) return;
    PrefsBatch batch = outbox_.Take();
    std::string error;
    if (store_->Commit(batch, error)) {
      if (failing_) Say(LogLevel::Info, "prefs: saving works again");
      failing_ = false;
      return;
    }
    if (!failing_) {
      Say(LogLevel::Error, Str("prefs: progress cannot be saved now (", error, "); playing on, and saving will be retried"));
    }
    failing_ = true;
    // Kept ahead of newer frames for the next attempt.
    Outbox retry;
    retry.Add(std::move(batch));
    retry.Add(std::move(outbox_));
    outbox_.Add(std::move(retry));
  }

  void CheckpointStore() {
    std::string error;
    if (!store_->Checkpoint(error)) Say(LogLevel::Warning, Str("prefs: checkpoint failed (", error, ")"));
  }

  void Say(LogLevel level, std::string text) { messages_.push_back({level, std::move(text)}); }

  std::unique_ptr<PrefsStore> store_;
  Outbox outbox_;
  bool failing_;
  std::vector<LogLine> messages_;
};
#else
class CommitWorker {
 public:
  explicit CommitWorker(std::unique_ptr<PrefsStore> store)
      : store_(std::move(store)),
        failing_(!store_->CanSaveNow()),
        checkpointer_([this] { RunCheckpoints(); }),
        thread_([this] { Run(); }) {}

  ~CommitWorker() { Stop(); }

  void Post(PrefsBatch batch) {
    pending_.Add(std::move(batch));
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return;
    HandOverLocked();
    const bool parked = parked_;
    lock.unlock();
    if (parked) wake_.notify_one();  // the first frame after a quiet spell
  }

  // Commits everything posted so far on the calling thread, so it is stored (or has failed and
  // is kept for a retry) when this returns. Handing it to the commit thread and waiting would
  // cost a wake-up each way, and on a busy or single core each can take a scheduler slice of
  // milliseconds. Waits only for a commit or prime in flight, and the commit only writes: the
  // commit thread primes the store after each checkpoint, so the disk wait of SQLite starting
  // the WAL over falls on that thread. The checkpoint that makes it all safe against power loss
  // follows on the checkpoint thread.
  void Flush() {
    {
      const std::unique_lock commit = LockSpinning(commitMutex_);
      PrefsBatch batch;
      {
        const std::unique_lock lock = LockSpinning(mutex_);
        HandOverLocked();
        batch = outbox_.Take();
        fresh_ = false;
      }
      if (!batch.Empty()) CommitOrKeep(std::move(batch));
    }
    AskForCheckpoint();
  }

  // Commits what is left, checkpoints and closes the store.
  void Stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      HandOverLocked();
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    checkpointsStopping_.store(true);
    checkpointAsked_.store(true);
    checkpointAsked_.notify_one();
    checkpointer_.join();
    CheckpointStore();
    store_->Close();
  }

  bool HasMessages() const { return hasMessages_.load(std::memory_order_acquire); }

  // With `wait` false, gives up at once when the worker holds the lock; the lines stay queued.
  void LogMessages(bool wait = true) {
    std::vector<LogLine> lines;
    {
      std::unique_lock lock(mutex_, std::defer_lock);
      if (wait) {
        lock = LockSpinning(mutex_);
      } else if (!lock.try_lock()) {
        return;
      }
      lines.swap(messages_);
      hasMessages_.store(false, std::memory_order_release);
    }
    for (const LogLine& line : lines) Log::Write(line.level, line.text);
  }

 private:
  static constexpr auto kPollInterval = std::chrono::milliseconds(2);
  static constexpr int kQuietPollsBeforeParking = 250;  // half a second without a frame
  // The commit thread holds a lock for microseconds, a commit for tens of them; past this it has
  // lost its core or waits for the disk.
  static constexpr auto kSpinLimit = std::chrono::milliseconds(1);

  // A lock for the main thread that the commit thread may hold. Going to sleep until it is free
  // would hand this core to whatever else wants it, for a scheduler slice of milliseconds, so
  // this spins while the commit thread finishes on another core. Not with one core to run on:
  // there the commit thread cannot finish while this thread spins.
  std::unique_lock<std::mutex> LockSpinning(std::mutex& mutex) const {
    std::unique_lock lock(mutex, std::try_to_lock);
    if (lock.owns_lock()) return lock;
    if (spinForLocks_) {
      const auto until = std::chrono::steady_clock::now() + kSpinLimit;
      do {
        CpuRelax();
        if (lock.try_lock()) return lock;
      } while (std::chrono::steady_clock::now() < until);
    }
    lock.lock();
    return lock;
  }

  static void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }

  static bool CanRunAlongside() {
#ifdef __linux__
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) return CPU_COUNT(&cpus) > 1;
#endif
    return std::thread::hardware_concurrency() > 1;
  }

  void HandOverLocked() {
    if (pending_.Empty()) return;
    outbox_.Add(std::move(pending_));
    fresh_ = true;
  }

  void Run() {
    std::unique_lock lock(mutex_);
    int quietPolls = 0;
    for (;;) {
      const auto ready = [&] { return fresh_ || stopping_ || store_->WantsPrime(); };
      while (!ready()) {
        // Not while a checkpoint runs, so as to prime after it. One that ends later wakes us.
        if (quietPolls >= kQuietPollsBeforeParking && !checkpointBusy_.load()) {
          parked_ = true;
          wake_.wait(lock, ready);
          parked_ = false;
          break;
        }
        wake_.wait_for(lock, kPollInterval);
        if (!ready()) ++quietPolls;
      }
      quietPolls = 0;
      // A Flush commits with this lock held. Never wait for it: on one core, its release would
      // hand this thread the CPU in the middle of the Flush. The next poll looks again.
      std::unique_lock commit(commitMutex_, std::try_to_lock);
      if (!commit.owns_lock()) {
        wake_.wait_for(lock, kPollInterval);
        continue;
      }
      const bool last = stopping_;
      PrefsBatch batch = outbox_.Take();
      fresh_ = false;
      lock.unlock();

      if (!batch.Empty()) {
        CommitOrKeep(std::move(batch));
      } else if (!last && store_->WantsPrime()) {
        store_->Prime();
      }
      commit.unlock();

      lock.lock();
      if (last) {
        if (!outbox_.Empty()) {
          messages_.push_back({LogLevel::Error, "prefs: the last changes could not be saved before closing"});
          hasMessages_.store(true, std::memory_order_release);
        }
        return;
      }
      if (store_->WantsCheckpoint()) AskForCheckpoint();
    }
  }

  // On a thread of its own: it syncs the disk, and a Flush must not wait for that.
  void AskForCheckpoint() {
    checkpointBusy_.store(true);
    checkpointAsked_.store(true);
    checkpointAsked_.notify_one();
  }

  void RunCheckpoints() {
#ifdef __linux__
    // A small share of the CPU, and no claim to it on waking (SCHED_BATCH): on one core, waking
    // it in a Flush would otherwise hand it the game's core for the checkpoint's copying, most of
    // a millisecond after a long session. Its disk waits need no CPU. Not the smallest share:
    // behind a game that keeps its core busy, a checkpoint would then take tens of milliseconds,
    // and a Flush that came before the prime after it would wait for the disk.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
    const sched_param batch{};
    sched_setscheduler(0, SCHED_BATCH, &batch);
#endif
    // No lock is shared with the other threads: a thread this low could be kept off the CPU while
    // holding it, and whoever waited for it would wait as long. The commit thread primes the
    // store after the checkpoint.
    for (;;) {
      checkpointAsked_.wait(false);
      checkpointAsked_.store(false);
      if (checkpointsStopping_.load()) return;
      CheckpointStore();
      // Asked again meanwhile: still busy. Then a commit thread that parks in between is woken
      // after the next one.
      if (!checkpointAsked_.load()) checkpointBusy_.store(false);
      if (store_->WantsPrime()) wake_.notify_one();
    }
  }

  void CommitOrKeep(PrefsBatch batch) {
    std::string error;
    if (store_->Commit(batch, error)) {
      if (failing_) Say(LogLevel::Info, "prefs: saving works again");
      failing_ = false;
      return;
    }
    // Keep the batch ahead of newer frames and retry with the next one; one line per outage
    // rather than one per frame.
    if (!failing_) {
      Say(LogLevel::Error, Str("prefs: progress cannot be saved now (", error, "); playing on, and saving will be retried"));
    }
    failing_ = true;
    std::lock_guard lock(mutex_);
    Outbox retry;
    retry.Add(std::move(batch));
    retry.Add(std::move(outbox_));
    outbox_.Add(std::move(retry));
  }

  void CheckpointStore() {
    std::string error;
    if (!store_->Checkpoint(error)) Say(LogLevel::Warning, Str("prefs: checkpoint failed (", error, ")"));
  }

  void Say(LogLevel level, std::string text) {
    std::lock_guard lock(mutex_);
    messages_.push_back({level, std::move(text)});
    hasMessages_.store(true, std::memory_order_release);
  }

  std::unique_ptr<PrefsStore> store_;
  Outbox pending_;  // main thread only: frames the lock was busy for
  // Held across every Commit and Prime, by the commit thread or a Flush, and taken before
  // `mutex_`: whoever takes the outbox commits it before anyone takes a later one.
  std::mutex commitMutex_;
  std::mutex mutex_;
  std::condition_variable wake_;
  Outbox outbox_;
  bool fresh_ = false;      // the outbox got a new frame since the worker last looked
  bool parked_ = false;     // the worker waits for a signal instead of looking on its own
  bool stopping_ = false;
  bool failing_;  // under commitMutex_ after construction
  const bool spinForLocks_ = CanRunAlongside();
  std::vector<LogLine> messages_;
  std::atomic<bool> hasMessages_{false};
  std::atomic<bool> checkpointAsked_{false};
  std::atomic<bool> checkpointBusy_{false};  // asked for and not yet done
  std::atomic<bool> checkpointsStopping_{false};
  std::thread checkpointer_;
  std::thread thread_;  // last, so it starts after everything it uses
};
#endif

struct PrefsState {
  ValueMap values;
  // Keys written or deleted since the last frame end; only tracked while a store is installed.
  KeySet dirty;
  bool clearAll = false;
  std::unique_ptr<CommitWorker> worker;
};

PrefsState& State() {
  static PrefsState state;
  return state;
}

// Bitwise for floats, so -0.0 over 0.0 still counts as a change.
bool SameValue(const PrefValue& a, const PrefValue& b) {
  if (a.index() != b.index()) return false;
  if (const float* fa = std::get_if<float>(&a)) {
    return compat::bit_cast<std::uint32_t>(*fa) == compat::bit_cast<std::uint32_t>(std::get<float>(b));
  }
  return a == b;
}

void MarkDirty(PrefsState& s, const std::string& key) {
  if (s.worker) s.dirty.insert(key);
}

void Set(const std::string& key, PrefValue value) {
  PrefsState& s = State();
  auto it = s.values.find(key);
  if (it == s.values.end()) {
    s.values.emplace(key, std::move(value));
  } else {
    if (SameValue(it->second, value)) return;  // no commit for a value that did not change
    it->second = std::move(value);
  }
  MarkDirty(s, key);
}

template <class T>
const T* Find(std::string_view key) {
  const PrefsState& s = State();
  auto it = s.values.find(key);
  return it == s.values.end() ? nullptr : std::get_if<T>(&it->second);
}

PrefsBatch TakeFrameBatch(PrefsState& s) {
  PrefsBatch batch;
  batch.clearAll = std::exchange(s.clearAll, false);
  batch.changes.reserve(s.dirty.size());
  for (const std::string& key : s.dirty) {
    auto it = s.values.find(key);
    if (it == s.values.end()) {
      batch.changes.push_back({key, std::nullopt});
    } else {
      batch.changes.push_back({key, it->second});
    }
  }
  s.dirty.clear();
  return batch;
}

std::function<void()>& FlushHook() {
  static std::function<void()> hook;
  return hook;
}

void PostFrame(PrefsState& s) {
  if (s.dirty.empty() && !s.clearAll) return;
  s.worker->Post(TakeFrameBatch(s));
}

}  // namespace

int PlayerPrefs::GetInt(const std::string& key, int def) {
  const std::int32_t* v = Find<std::int32_t>(key);
  return v ? *v : def;
}

float PlayerPrefs::GetFloat(const std::string& key, float def) {
  const float* v = Find<float>(key);
  return v ? *v : def;
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& def) {
  const std::string* v = Find<std::string>(key);
  return v ? *v : def;
}

int PlayerPrefs::GetInt(const char* key, int def) {
  const std::int32_t* v = Find<std::int32_t>(key);
  return v ? *v : def;
}

float PlayerPrefs::GetFloat(const char* key, float def) {
  const float* v = Find<float>(key);
  return v ? *v : def;
}

std::string PlayerPrefs::GetString(const char* key, const std::string& def) {
  const std::string* v = Find<std::string>(key);
  return v ? *v : def;
}

void PlayerPrefs::SetInt(const std::string& key, int value) { Set(key, PrefValue(std::in_place_index<0>, value)); }
void PlayerPrefs::SetFloat(const std::string& key, float value) { Set(key, PrefValue(std::in_place_index<1>, value)); }
void PlayerPrefs::SetString(const std::string& key, const std::string& value) {
  Set(key, PrefValue(std::in_place_index<2>, value));
}

bool PlayerPrefs::HasKey(const std::string& key) { return State().values.contains(key); }
bool PlayerPrefs::HasKey(const char* key) { return State().values.contains(std::string_view(key)); }

void PlayerPrefs::DeleteKey(const std::string& key) {
  PrefsState& s = State();
  if (s.values.erase(key) == 0) return;
  MarkDirty(s, key);
}

void PlayerPrefs::DeleteAll() {
  PrefsState& s = State();
  s.values.clear();
  s.dirty.clear();
  if (s.worker) s.clearAll = true;
}

namespace prefs {

void Install(std::unique_ptr<PrefsStore> store) {
  Uninstall();
  if (!store) return;
  PrefsState& s = State();
  s.values.clear();
  for (PrefEntry& entry : store->LoadAll()) s.values.insert_or_assign(std::move(entry.key), std::move(entry.value));
  s.dirty.clear();
  s.clearAll = false;
  if (store->ReadOnly()) {
    // Loaded for this run; the store has said that changes will not be saved.
    store->Close();
    return;
  }
  s.worker = std::make_unique<CommitWorker>(std::move(store));
}

void Uninstall() {
  PrefsState& s = State();
  if (!s.worker) return;
  PostFrame(s);
  s.worker->Stop();
  s.worker->LogMessages();
  s.worker.reset();
  if (FlushHook()) FlushHook()();
}

void EndOfFrame() {
  PrefsState& s = State();
  if (!s.worker) return;
  PostFrame(s);
  if (s.worker->HasMessages()) s.worker->LogMessages(false);
}

void Flush() {
  PrefsState& s = State();
  if (!s.worker) return;
  PostFrame(s);
  s.worker->Flush();
  s.worker->LogMessages();
  if (FlushHook()) FlushHook()();
}

void SetFlushHook(std::function<void()> hook) { FlushHook() = std::move(hook); }

}  // namespace prefs

}  // namespace ql
