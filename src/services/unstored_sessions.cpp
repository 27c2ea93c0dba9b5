/*
 * Keeps session changes in memory per data folder and retries writing them from a background
 * thread. The two halves share no lock: entries_ is guarded by mutex_, with steps_ making
 * read-change-keep one step, and storing_ is guarded by storing_mutex_. store_in_background
 * records a store and wakes run_storer, which sleeps until the earliest due time, lets
 * run_due_stores run what is due with the lock released, and hands what is left to end_stores once
 * a stop is requested.
 */
#include "services/unstored_sessions.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "diagnostics/diagnostic_line.hpp"
#include "services/services.hpp"

namespace quorvane {

// Returns a copy made under the lock, so a later keep or drop does not alter what the caller
// holds.
std::optional<UnstoredSessions::Entry> UnstoredSessions::find(const std::filesystem::path& root) const {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(root);
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

// The locks are taken in the order steps_, then mutex_, and mutex_ is free while the step runs, so
// the step may call find() or drop(). It must not call change_with(), which would lock steps_
// twice.
void UnstoredSessions::change_with(const std::filesystem::path& root, const Step& step) {
  const std::lock_guard one_step(steps_);
  std::optional<Entry> kept = find(root);
  const std::optional<std::uint64_t> number = kept ? std::optional(kept->number) : std::nullopt;
  step(kept);
  // Number 0 marks an entry as new. A step that edits an entry must also set its number to 0: one
  // left with its old number is taken as unchanged and its edits are not kept.
  if (kept && kept->number == 0) {
    const std::lock_guard lock(mutex_);
    kept->number = ++last_number_;
    entries_.insert_or_assign(root, std::move(*kept));
  } else if (!kept && number) {
    // Passing the number the step saw spares anything kept under another one. drop() locks mutex_
    // itself, so it must not be held here.
    drop(root, number);
  }
}

void UnstoredSessions::drop(const std::filesystem::path& root, std::optional<std::uint64_t> number) {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(root);
  if (found != entries_.end() && (!number || found->second.number == *number)) entries_.erase(found);
}

void UnstoredSessions::store_in_background(const std::filesystem::path& root, Store store) {
  const std::lock_guard lock(storing_mutex_);
  Storing& storing = storing_[root];
  storing.store = std::move(store);
  // Lets run_due_stores notice that a store was replaced while the earlier one was running.
  ++storing.asked;
  // A try right after the keep would only meet the lock that made it.
  storing.wait = kStoreInterval;
  storing.due = std::chrono::steady_clock::now() + kStoreInterval;
  // Checked under storing_mutex_, so two first calls cannot both start a thread. The new thread
  // waits for that lock before it reads storing_.
  if (!storer_.joinable()) storer_ = std::jthread([this](std::stop_token stop) { run_storer(stop); });
  storing_asked_.notify_all();
}

namespace {

// An exception leaving the storer thread would end the process, so it is logged and becomes a
// failed try, which is retried with a longer wait.
UnstoredSessions::StoreOutcome run_store(const UnstoredSessions::Store& store, bool ending) {
  try {
    return store(ending);
  } catch (const std::exception& error) {
    diagnostics::write_diagnostic_line(std::string("[auth-flow:stored_session] storing a kept session failed: ") +
                                       error.what());
  } catch (...) {
    diagnostics::write_diagnostic_line("[auth-flow:stored_session] storing a kept session failed");
  }
  return UnstoredSessions::StoreOutcome::Failed;
}

}  // namespace

UnstoredSessions::Moment UnstoredSessions::next_due() const {
  Moment due = Moment::max();
  for (const auto& [root, storing] : storing_) due = std::min(due, storing.due);
  return due;
}

void UnstoredSessions::run_storer(const std::stop_token& stop) {
  std::unique_lock lock(storing_mutex_);
  while (!stop.stop_requested()) {
    if (storing_.empty()) {
      storing_asked_.wait(lock, stop, [&] { return !storing_.empty(); });
      continue;
    }
    // Woken early by a store asked for sooner.
    const Moment due = next_due();
    // True means an earlier due time appeared, so the wait starts over with it. False means the
    // time came or a stop was requested, hence the second check of the stop.
    if (storing_asked_.wait_until(lock, stop, due, [&] { return next_due() < due; })) continue;
    if (!stop.stop_requested()) run_due_stores(lock);
  }
  end_stores(lock);
}

// Expects the lock held and returns with it held. The due stores are copied out because storing_
// may change while they run without the lock.
void UnstoredSessions::run_due_stores(std::unique_lock<std::mutex>& lock) {
  const Moment now = std::chrono::steady_clock::now();
  std::map<std::filesystem::path, Storing> due;
  for (const auto& [root, storing] : storing_) {
    if (storing.due <= now) due.emplace(root, storing);
  }
  lock.unlock();
  std::map<std::filesystem::path, StoreOutcome> outcomes;
  for (const auto& [root, storing] : due) outcomes.emplace(root, run_store(storing.store, false));
  lock.lock();
  // Taken after the whole batch, so slow stores do not use up the wait before the next try.
  const Moment after = std::chrono::steady_clock::now();
  for (const auto& [root, outcome] : outcomes) {
    const auto found = storing_.find(root);
    // Asked again meanwhile: the new store has its own time.
    if (found == storing_.end() || found->second.asked != due.at(root).asked) continue;
    Storing& storing = found->second;
    switch (outcome) {
      case StoreOutcome::Done: storing_.erase(found); break;
      case StoreOutcome::TryAgain: storing.wait = kStoreInterval; break;
      // Failures in a row wait 500 ms, then 1000, 2000, 4000 and 8000, and stay there; a held file
      // sets the wait back to 250.
      case StoreOutcome::Failed: storing.wait = std::min(storing.wait * 2, kFailedStoreWaitLimit); break;
    }
    if (outcome != StoreOutcome::Done) storing.due = after + storing.wait;
  }
}

void UnstoredSessions::end_stores(std::unique_lock<std::mutex>& lock) {
  // Runs on the storer thread while the destructor joins it, so the other members still exist. The
  // lock is not taken again afterwards.
  const std::map<std::filesystem::path, Storing> left = std::exchange(storing_, {});
  lock.unlock();
  for (const auto& [root, storing] : left) (void)run_store(storing.store, true);
}

std::shared_ptr<UnstoredSessions> make_unstored_sessions() { return std::make_shared<UnstoredSessions>(); }

}  // namespace quorvane
