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

void UnstoredSessions::keep(const std::filesystem::path& root, documents::StoredAuthSession session,
                            std::optional<documents::StoredAuthSession> over) {
  const std::lock_guard lock(mutex_);
  entries_.insert_or_assign(root, Entry{std::move(session), std::move(over), ++last_number_});
}

void UnstoredSessions::drop(const std::filesystem::path& root, std::optional<std::uint64_t> number) {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(root);
  if (found != entries_.end() && (!number || found->second.number == *number)) entries_.erase(found);
}

std::shared_ptr<UnstoredSessions> make_unstored_sessions() { return std::make_shared<UnstoredSessions>(); }

}  // namespace quorvane
