#include "auth/stored_session.hpp"

#include <cerrno>
#include <limits>

#include <fmt/format.h>

#include "diagnostics/diagnostic_line.hpp"
#include "platform/files.hpp"
#include "platform/owner_only.hpp"
#include "result/try.hpp"
#include "services/unstored_sessions.hpp"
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

std::chrono::milliseconds remote_result_wait(const Services& services) {
  return services.session_renewal_wait.value_or(kRemoteResultWaitLimit);
}

// The file still holds the Microsoft tokens that a kept session replaced: no
// sign-in, renewal or sign-out was stored since, so the kept one is newer.
bool file_still_holds(const std::optional<StoredAuthSession>& file, const std::optional<StoredAuthSession>& over) {
  if (!file || !over) return !file && !over;
  return file->access_token == over->access_token && file->refresh_token == over->refresh_token;
}

struct CurrentSession {
  std::optional<StoredAuthSession> session;  // what this launcher goes on from
  std::optional<StoredAuthSession> file;
  std::optional<UnstoredSessions::Entry> kept;  // when `session` is the kept one
};

CurrentSession read_current(const Services& services, const storage::LauncherPaths& paths) {
  CurrentSession current{std::nullopt, read_stored_auth_session(paths), std::nullopt};
  UnstoredSessions& unstored = *services.unstored_sessions;
  if (auto kept = unstored.find(paths.root)) {
    if (file_still_holds(current.file, kept->over)) {
      current.session = kept->session;
      current.kept = std::move(kept);
      return current;
    }
    unstored.drop(paths.root, kept->number);
  }
  current.session = current.file;
  return current;
}

// The new session made from the current one, or the reason there is none.
using SessionEdit = std::function<std::expected<StoredAuthSession, std::string>(std::optional<StoredAuthSession>)>;

enum class ChangeKind {
  Own,           // the launcher's own change: fails when the file is held
  RemoteResult,  // what a remote service already changed: kept when the file is held
};

std::chrono::milliseconds file_wait(const Services& services, const storage::LauncherPaths& paths, ChangeKind kind) {
  if (kind == ChangeKind::RemoteResult) return remote_result_wait(services);
  // A kept session means the file was found held for a whole remote result's
  // wait: a change to it is kept with it rather than waited for again.
  if (read_current(services, paths).kept) return std::chrono::milliseconds(0);
  return kStoredSessionWaitLimit;
}

std::expected<StoredAuthSession, std::string> change_session(const Services& services,
                                                             const storage::LauncherPaths& paths,
                                                             const SessionEdit& edit, ChangeKind kind) {
  auto held = StoredSessionLock::acquire(paths, file_wait(services, paths, kind));
  // Read once the wait is over: whatever was stored meanwhile is built on.
  CurrentSession current = read_current(services, paths);
  if (!held && kind == ChangeKind::Own && !current.kept) return std::unexpected(std::move(held.error()));
  TRY_ASSIGN(changed, edit(std::move(current.session)));
  if (!held) {
    services.unstored_sessions->keep(paths.root, changed, current.kept ? std::move(current.kept->over) : current.file);
    return changed;
  }
  TRY(write_stored_auth_session(changed, paths, *held));
  if (current.kept) services.unstored_sessions->drop(paths.root, current.kept->number);
  return changed;
}

SessionEdit edit_with(const std::function<void(StoredAuthSession&)>& change) {
  return [&change](std::optional<StoredAuthSession> session) -> std::expected<StoredAuthSession, std::string> {
    if (!session) return std::unexpected(std::string(kNoStoredSessionText));
    change(*session);
    return std::move(*session);
  };
}

SessionEdit replace_with(StoredAuthSession& session) {
  return [&session](std::optional<StoredAuthSession>) -> std::expected<StoredAuthSession, std::string> {
    return std::move(session);
  };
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

std::optional<StoredAuthSession> read_current_auth_session(const Services& services,
                                                           const storage::LauncherPaths& paths) {
  return read_current(services, paths).session;
}

std::expected<StoredAuthSession, std::string> update_stored_auth_session(
    const Services& services, const storage::LauncherPaths& paths,
    const std::function<void(StoredAuthSession&)>& change) {
  return change_session(services, paths, edit_with(change), ChangeKind::Own);
}

std::expected<StoredAuthSession, std::string> record_remote_session_change(
    const Services& services, const storage::LauncherPaths& paths,
    const std::function<void(StoredAuthSession&)>& change) {
  return change_session(services, paths, edit_with(change), ChangeKind::RemoteResult);
}

std::expected<StoredAuthSession, std::string> record_remote_session(const Services& services,
                                                                    const storage::LauncherPaths& paths,
                                                                    StoredAuthSession session) {
  return change_session(services, paths, replace_with(session), ChangeKind::RemoteResult);
}

std::expected<StoredAuthSession, std::string> replace_stored_auth_session(const Services& services,
                                                                          const storage::LauncherPaths& paths,
                                                                          StoredAuthSession session) {
  return change_session(services, paths, replace_with(session), ChangeKind::Own);
}

std::expected<void, std::string> delete_current_auth_session(const Services& services,
                                                             const storage::LauncherPaths& paths,
                                                             const StoredSessionLock& held) {
  TRY(delete_stored_auth_session(paths, held));
  services.unstored_sessions->drop(paths.root);
  return {};
}

AuthSessionSummary build_auth_session_summary(const StoredAuthSession& session) {
  return AuthSessionSummary{session.username, session.uuid, session.skin_url, session.cape_url, session.expires_at,
                            true};
}

std::expected<std::string, std::string> load_session_for_launch(const Services& services) {
  TRY_ASSIGN(paths, resolve_auth_paths(services));
  auto session = read_current_auth_session(services, paths);
  if (!session) return std::unexpected(std::string("Aucune session auth enregistrée pour le lancement."));
  return std::move(session->minecraft_access_token);
}

}  // namespace quorvane::auth
