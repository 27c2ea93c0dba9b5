#include "auth/stored_session.hpp"

#include <cerrno>
#include <limits>

#include <fmt/format.h>

#include "diagnostics/diagnostic_line.hpp"
#include "platform/files.hpp"
#include "platform/owner_only.hpp"
#include "result/try.hpp"
#include "storage/atomic_write.hpp"
#include "storage/io_error.hpp"
#include "storage/path_text.hpp"

namespace quorvane::auth {
namespace {

storage::DataRootLockFile& stored_session_lock_file() {
  static storage::DataRootLockFile lock{".auth_session.lock"};
  return lock;
}

storage::DataRootLockFile& session_renewal_lock_file() {
  static storage::DataRootLockFile lock{".auth_renewal.lock"};
  return lock;
}

// A data root made by an older copy, or by hand, may be open to others; the
// session file itself is always created owner-only, so a failure here is
// reported and the write goes on.
void narrow_data_root(const storage::LauncherPaths& paths) {
  auto narrowed = platform::restrict_folder_to_owner(paths.root);
  if (!narrowed) {
    const std::string line = fmt::format("[file-io] could not restrict '{}' to its owner: {}",
                                         storage::display_path(paths.root), storage::io_error_text(narrowed.error()));
    diagnostics::write_diagnostic_line(line);
  }
}

}  // namespace

std::expected<StoredSessionLock, std::string> StoredSessionLock::acquire(const storage::LauncherPaths& paths,
                                                                         std::chrono::milliseconds limit) {
  TRY_ASSIGN(held, storage::DataRootLock::acquire_within(stored_session_lock_file(), paths, limit),
             [](const std::error_code&) { return std::string(kSessionFileBusyText); });
  return StoredSessionLock(std::move(held));
}

std::expected<SessionRenewalLock, std::string> SessionRenewalLock::acquire(const Services& services,
                                                                           const storage::LauncherPaths& paths) {
  const std::chrono::milliseconds limit = services.session_renewal_wait.value_or(kSessionRenewalWaitLimit);
  TRY_ASSIGN(held, storage::DataRootLock::acquire_within(session_renewal_lock_file(), paths, limit),
             [](const std::error_code&) { return std::string(kSessionRenewalBusyText); });
  return SessionRenewalLock(std::move(held));
}

std::expected<storage::LauncherPaths, std::string> resolve_auth_paths(const Services& services) {
  return storage::resolve_directory_layout_or_message(services);
}

std::uint64_t unix_time_millis(std::chrono::system_clock::time_point now) {
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return since < 0 ? 0 : static_cast<std::uint64_t>(since);
}

bool is_session_expired(const StoredAuthSession& session, std::uint64_t now_millis) {
  if (!session.expires_at) return false;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t limit =
      now_millis > kMax - kSessionExpiryMarginMillis ? kMax : now_millis + kSessionExpiryMarginMillis;
  return *session.expires_at <= limit;
}

std::optional<StoredAuthSession> read_stored_auth_session(const storage::LauncherPaths& paths) {
  auto bytes = platform::read_whole_file(paths.authSessionFile);
  if (!bytes) return std::nullopt;
  auto session = json::read_json_record<StoredAuthSession>(std::string_view(*bytes), true);
  if (!session) return std::nullopt;
  return std::move(*session);
}

std::expected<void, std::string> write_stored_auth_session(const StoredAuthSession& session,
                                                           const storage::LauncherPaths& paths,
                                                           const StoredSessionLock&) {
  TRY_ASSIGN(text, json::write_json_pretty(session), [](const json::JsonError& error) {
    return fmt::format("Impossible de sérialiser la session auth: {}", error.display());
  });
  narrow_data_root(paths);
  TRY(storage::write_file_atomically(paths.authSessionFile, text, storage::kPrivateFile),
      [&](const std::error_code& error) {
        return fmt::format("Impossible d'écrire la session auth dans '{}': {}",
                           storage::display_path(paths.authSessionFile), storage::io_error_text(error));
      });
  return {};
}

std::expected<void, std::string> delete_stored_auth_session(const storage::LauncherPaths& paths,
                                                            const StoredSessionLock&) {
  auto removed = platform::remove_file(paths.authSessionFile);
  if (!removed && removed.error() != std::errc::no_such_file_or_directory) {
    return std::unexpected(fmt::format("Impossible de supprimer la session auth '{}': {}",
                                       storage::display_path(paths.authSessionFile),
                                       storage::io_error_text(removed.error())));
  }
  return {};
}

std::expected<StoredAuthSession, std::string> update_stored_auth_session(
    const storage::LauncherPaths& paths, const std::function<void(StoredAuthSession&)>& change) {
  TRY_ASSIGN(held, StoredSessionLock::acquire(paths));
  auto session = read_stored_auth_session(paths);
  if (!session) return std::unexpected(std::string(kNoStoredSessionText));
  change(*session);
  TRY(write_stored_auth_session(*session, paths, held));
  return std::move(*session);
}

AuthSessionSummary build_auth_session_summary(const StoredAuthSession& session) {
  return AuthSessionSummary{session.username, session.uuid, session.skin_url, session.cape_url, session.expires_at,
                            true};
}

std::expected<std::string, std::string> load_session_for_launch(const Services& services) {
  TRY_ASSIGN(paths, resolve_auth_paths(services));
  auto session = read_stored_auth_session(paths);
  if (!session) return std::unexpected(std::string("Aucune session auth enregistrée pour le lancement."));
  return std::move(session->minecraft_access_token);
}

}  // namespace quorvane::auth
