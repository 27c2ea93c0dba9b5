#pragma once
// The sessions a launcher process holds in memory because auth_session.json
// could not take them in time (another launcher stopped while holding the
// file's lock). What a remote service has already changed (a refresh token it
// rotated, a skin it applied) lives only here until a later write of the
// session stores it. One per launcher process, shared by every command through
// the Services record; one entry per data folder. The rules of use (when an
// entry stands for the file, when it is written and dropped) belong to the
// stored session's code.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "documents/local_files.hpp"

namespace quorvane {

class UnstoredSessions {
 public:
  struct Entry {
    documents::StoredAuthSession session;
    // The file's session when `session` was kept in its place; none when
    // there was no readable file.
    std::optional<documents::StoredAuthSession> over;
    // Tells this keep from a later one for the same data folder.
    std::uint64_t number = 0;
  };

  std::optional<Entry> find(const std::filesystem::path& root) const;
  // Keeps `session` for the data folder `root`, in place of anything kept before.
  void keep(const std::filesystem::path& root, documents::StoredAuthSession session,
            std::optional<documents::StoredAuthSession> over);
  // Drops what is kept for `root`; with `number`, only when nothing was kept
  // since that keep.
  void drop(const std::filesystem::path& root, std::optional<std::uint64_t> number = std::nullopt);

 private:
  mutable std::mutex mutex_;
  std::map<std::filesystem::path, Entry> entries_;
  std::uint64_t last_number_ = 0;
};

}  // namespace quorvane
