#include "services/unstored_sessions.hpp"

#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "diagnostics/diagnostic_line.hpp"
#include "services/services.hpp"

namespace quorvane {

std::optional<UnstoredSessions::Entry> UnstoredSessions::find(const std::filesystem::path& root) const {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(root);
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

void UnstoredSessions::change_with(const std::filesystem::path& root, const Step& step) {
  const std::lock_guard one_step(steps_);
  std::optional<Entry> kept = find(root);
  const std::optional<std::uint64_t> number = kept ? std::optional(kept->number) : std::nullopt;
  step(kept);
  if (kept && kept->number == 0) {
    const std::lock_guard lock(mutex_);
    kept->number = ++last_number_;
    entries_.insert_or_assign(root, std::move(*kept));
  } else if (!kept && number) {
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
  ++storing.asked;
  if (!storer_.joinable()) storer_ = std::jthread([this](std::stop_token stop) { run_storer(stop); });
  storing_asked_.notify_all();
}

void UnstoredSessions::run_storer(const std::stop_token& stop) {
  std::unique_lock lock(storing_mutex_);
  while (!stop.stop_requested()) {
    if (!storing_asked_.wait(lock, stop, [&] { return !storing_.empty(); })) break;
    // A try right after the keep would only meet the lock that made it.
    if (storing_asked_.wait_for(lock, stop, kStoreInterval, [] { return false; }) || stop.stop_requested()) break;
    const std::map<std::filesystem::path, Storing> round = storing_;
    lock.unlock();
    std::vector<std::filesystem::path> done;
    for (const auto& [root, storing] : round) {
      try {
        if (storing.store()) done.push_back(root);
      } catch (const std::exception& error) {
        diagnostics::write_diagnostic_line(std::string("[auth-flow:stored_session] storing a kept session failed: ") +
                                           error.what());
      } catch (...) {
        diagnostics::write_diagnostic_line("[auth-flow:stored_session] storing a kept session failed");
      }
    }
    lock.lock();
    for (const auto& root : done) {
      const auto found = storing_.find(root);
      if (found != storing_.end() && found->second.asked == round.at(root).asked) storing_.erase(found);
    }
  }
}

std::shared_ptr<UnstoredSessions> make_unstored_sessions() { return std::make_shared<UnstoredSessions>(); }

}  // namespace quorvane
