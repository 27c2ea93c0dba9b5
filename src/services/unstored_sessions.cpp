#include "services/unstored_sessions.hpp"

#include <memory>
#include <utility>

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

std::shared_ptr<UnstoredSessions> make_unstored_sessions() { return std::make_shared<UnstoredSessions>(); }

}  // namespace quorvane
