#include "platform/prefs.h"

#include <atomic>
#include "platform/compat.h"
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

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
// write every frame. The main thread only merges its frame batch into an outbox under a short
// lock. The worker takes the whole outbox at once and commits it as one transaction, so when it
// falls behind it commits several frames together, which still ends at a frame boundary: the
// stored state is always the state at the end of some frame, just possibly an earlier one.
//
// A browser page without cross-origin isolation has one thread; there the worker does the same
// work in the caller, which costs little because the browser's files are in memory until synced.
//
// The engine log is not thread-safe, so the worker queues what it has to say and the main thread
// logs it at its next EndOfFrame, Flush or Uninstall.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kCommitThread = false;
#else
constexpr bool kCommitThread = true;
#endif

class CommitWorker {
 public:
  explicit CommitWorker(std::unique_ptr<PrefsStore> store) : store_(std::move(store)) {
    if constexpr (kCommitThread) thread_ = std::thread([this] { Run(); });
  }

  ~CommitWorker() { Stop(); }

  void Post(PrefsBatch batch) {
    {
      std::lock_guard lock(mutex_);
      outbox_.Add(std::move(batch));
      fresh_ = true;
    }
    if constexpr (!kCommitThread) {
      std::unique_lock lock(mutex_);
      Step(lock);
      return;
    }
    wake_.notify_one();
  }

  void FlushAndWait() {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = ++flushAsked_;
    if constexpr (!kCommitThread) {
      Step(lock);
      return;
    }
    wake_.notify_one();
    done_.wait(lock, [&] { return flushDone_ >= ticket; });
  }

  // Commits what is left, checkpoints and closes the store.
  void Stop() {
    if constexpr (!kCommitThread) {
      if (stopped_) return;
      stopped_ = true;
      std::unique_lock lock(mutex_);
      stopping_ = true;
      Step(lock);
      lock.unlock();
      store_->Close();
      return;
    }
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    store_->Close();
  }

  bool HasMessages() const { return hasMessages_.load(std::memory_order_acquire); }

  void LogMessages() {
    std::vector<LogLine> lines;
    {
      std::lock_guard lock(mutex_);
      lines.swap(messages_);
      hasMessages_.store(false, std::memory_order_release);
    }
    for (const LogLine& line : lines) Log::Write(line.level, line.text);
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return fresh_ || flushAsked_ > flushDone_ || stopping_; });
      if (Step(lock)) return;
    }
  }

  // Commits what the outbox holds and checkpoints when asked, with `lock` held on entry and on
  // return; true after the last step.
  bool Step(std::unique_lock<std::mutex>& lock) {
    {
      const bool last = stopping_;
      const std::uint64_t ticket = flushAsked_;
      const bool checkpoint = last || ticket > flushDone_;
      PrefsBatch batch = outbox_.Take();
      fresh_ = false;
      lock.unlock();

      if (!batch.Empty()) CommitOrKeep(std::move(batch));
      if (checkpoint) CheckpointStore();

      lock.lock();
      flushDone_ = ticket;
      done_.notify_all();
      if (last) {
        if (!outbox_.Empty()) {
          messages_.push_back({LogLevel::Error, "prefs: the last changes could not be saved before closing"});
          hasMessages_.store(true, std::memory_order_release);
        }
      }
      return last;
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
    if (!failing_) Say(LogLevel::Error, Str("prefs: could not save (", error, "); will retry"));
    failing_ = true;
    std::lock_guard lock(mutex_);
    Outbox retry;
    retry.Add(std::move(batch));
    retry.Add(outbox_.Take());
    outbox_ = std::move(retry);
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
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  Outbox outbox_;
  bool fresh_ = false;  // the outbox got a new frame since the worker last looked
  bool stopping_ = false;
  std::uint64_t flushAsked_ = 0;
  std::uint64_t flushDone_ = 0;
  bool failing_ = false;  // worker thread only
  bool stopped_ = false;  // without a thread: Stop has run
  std::vector<LogLine> messages_;
  std::atomic<bool> hasMessages_{false};
  std::thread thread_;  // last, so it starts after everything it uses
};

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
  if (s.worker->HasMessages()) s.worker->LogMessages();
}

void Flush() {
  PrefsState& s = State();
  if (!s.worker) return;
  PostFrame(s);
  s.worker->FlushAndWait();
  s.worker->LogMessages();
  if (FlushHook()) FlushHook()();
}

void SetFlushHook(std::function<void()> hook) { FlushHook() = std::move(hook); }

}  // namespace prefs

}  // namespace ql
