#pragma once
// The sessions a launcher process holds in memory because auth_session.json
// could not take them (another launcher stopped while holding the file's
// lock, or a refresh grant whose write failed). What a remote service has
// already changed (a refresh token it rotated, a skin it applied) lives only
// here until the session file takes it. One per launcher process, shared by
// every command through the Services record; one entry per data folder. The
// rules of use (when an entry stands for the file, which of its fields are
// laid on the file's, when it is written and dropped) belong to the stored
// session's code, which also hands the storer below its work.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "documents/local_files.hpp"

namespace quorvane {

class UnstoredSessions {
 public:
  struct Entry {
    documents::StoredAuthSession session;
    // The file's session when the first change was kept in its place; none
    // when there was no readable file.
    std::optional<documents::StoredAuthSession> over;
    // Which fields of `session` the launcher changed since `over` (a set the
    // stored session's code defines); the others are the file's to change.
    std::uint32_t changed_fields = 0;
    // Tells this keep from a later one for the same data folder.
    std::uint64_t number = 0;
  };

  std::optional<Entry> find(const std::filesystem::path& root) const;

  // Runs `step` on what is kept for `root` (none when nothing is) and keeps
  // what it leaves there: an entry it made (number 0) under a new number, and
  // nothing once it reset it. The steps for every data folder run one at a
  // time, each as one step with what it reads and writes of the session file,
  // so a change kept by one is never built on by another before the file
  // takes it, nor undone after. They take no lock and may write the session
  // file; find() and drop() do not wait for them.
  using Step = std::function<void(std::optional<Entry>& kept)>;
  void change_with(const std::filesystem::path& root, const Step& step);

  // Drops what is kept for `root`; with `number`, only when nothing was kept
  // since that keep.
  void drop(const std::filesystem::path& root, std::optional<std::uint64_t> number = std::nullopt);

  // What one try of a store came to.
  enum class StoreOutcome {
    Done,      // nothing is left to store for the root: the storer forgets it
    TryAgain,  // the file was held: tried again after kStoreInterval
    Failed,    // the file was free and its write failed: tried again later and later
  };
  // How often the storer tries again while the file is held, and how long it
  // waits at most after writes that failed (a full disk, a folder in the
  // file's place), each wait twice the one before.
  static constexpr std::chrono::milliseconds kStoreInterval{250};
  static constexpr std::chrono::milliseconds kFailedStoreWaitLimit{8000};

  // Runs `store(false)` for `root` on a thread of this object's own (never the
  // short commands' worker nor the window's, which must not wait for the
  // file), first kStoreInterval after it is asked, until it is done; one
  // asked for the same root meanwhile replaces it and is run again. What it
  // throws is logged and counts as a failed write. When this object goes
  // away, each store not done is run once more as `store(true)`, which lets go
  // of whatever it holds for its root.
  using Store = std::function<StoreOutcome(bool ending)>;
  void store_in_background(const std::filesystem::path& root, Store store);

  UnstoredSessions() = default;
  UnstoredSessions(const UnstoredSessions&) = delete;
  UnstoredSessions& operator=(const UnstoredSessions&) = delete;
  ~UnstoredSessions() = default;  // the storer stops first: it is the last member

 private:
  using Moment = std::chrono::steady_clock::time_point;
  struct Storing {
    Store store;
    std::uint64_t asked = 0;
    std::chrono::milliseconds wait = kStoreInterval;
    Moment due;
  };
  void run_storer(const std::stop_token& stop);
  void run_due_stores(std::unique_lock<std::mutex>& lock);
  void end_stores(std::unique_lock<std::mutex>& lock);
  Moment next_due() const;  // under storing_mutex_, storing_ not empty

  std::mutex steps_;
  mutable std::mutex mutex_;  // over entries_ and last_number_, never held across a step
  std::map<std::filesystem::path, Entry> entries_;
  std::uint64_t last_number_ = 0;

  std::mutex storing_mutex_;  // over storing_, never held while a store runs
  std::condition_variable_any storing_asked_;
  std::map<std::filesystem::path, Storing> storing_;
  std::jthread storer_;  // started at the first store asked
};

}  // namespace quorvane
