#include "auth/stored_session.hpp"

#include <cerrno>
#include <limits>
#include <memory>
#include <tuple>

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

using Entry = UnstoredSessions::Entry;
using Deadline = std::chrono::steady_clock::time_point;

// The fields of a session, each with its bit in an entry's changed_fields.
constexpr auto kSessionFields =
    std::tuple{&StoredAuthSession::username,      &StoredAuthSession::uuid,
               &StoredAuthSession::access_token,  &StoredAuthSession::minecraft_access_token,
               &StoredAuthSession::refresh_token, &StoredAuthSession::expires_at,
               &StoredAuthSession::token_type,    &StoredAuthSession::skin_url,
               &StoredAuthSession::cape_url};
constexpr std::uint32_t kAllFields = (1u << std::tuple_size_v<decltype(kSessionFields)>) - 1;

template <class Visit>
void for_each_field(Visit&& visit) {
  std::apply(
      [&](auto... member) {
        std::uint32_t bit = 1;
        ((visit(member, bit), bit <<= 1), ...);
      },
      kSessionFields);
}

std::uint32_t fields_changed(const StoredAuthSession& before, const StoredAuthSession& after) {
  std::uint32_t changed = 0;
  for_each_field([&](auto member, std::uint32_t bit) {
    if (before.*member != after.*member) changed |= bit;
  });
  return changed;
}

// The file's session with what the launcher changed laid on it, field by
// field, where the file still holds the value the change replaced: a field
// another launcher stored since (a skin it applied) is the file's.
StoredAuthSession with_kept_changes(StoredAuthSession file, const Entry& kept) {
  for_each_field([&](auto member, std::uint32_t bit) {
    if ((kept.changed_fields & bit) != 0 && (!kept.over || file.*member == (*kept.over).*member)) {
      file.*member = kept.session.*member;
    }
  });
  return file;
}

bool same_microsoft_tokens(const StoredAuthSession& a, const StoredAuthSession& b) {
  return a.access_token == b.access_token && a.refresh_token == b.refresh_token;
}

// Whether a kept session still stands for the file: no sign-in, renewal or
// sign-out was stored since it was kept. The file then holds the Microsoft
// tokens it replaced (or its own, stored by a write whose drop came after a
// later keep). A file that cannot be read tells nothing.
bool kept_stands(const StoredSessionFile& file, const Entry& kept) {
  switch (file.state) {
    case StoredSessionFile::State::Absent: return !kept.over;
    case StoredSessionFile::State::Unreadable: return true;
    case StoredSessionFile::State::Present:
      return (kept.over && same_microsoft_tokens(*file.session, *kept.over)) ||
             same_microsoft_tokens(*file.session, kept.session);
  }
  return false;
}

struct CurrentSession {
  std::optional<StoredAuthSession> session;  // what this launcher goes on from
  StoredSessionFile file;
  std::optional<Entry> kept;  // when `session` carries the kept changes
};

CurrentSession current_from(std::optional<Entry> kept, StoredSessionFile file) {
  CurrentSession current{std::nullopt, std::move(file), std::nullopt};
  if (kept && kept_stands(current.file, *kept)) {
    current.session = current.file.session ? with_kept_changes(*current.file.session, *kept) : kept->session;
    current.kept = std::move(kept);
  } else {
    current.session = current.file.session;
  }
  return current;
}

CurrentSession read_current(const Services& services, const storage::LauncherPaths& paths) {
  UnstoredSessions& unstored = *services.unstored_sessions;
  // Looked up before the file is read: a write that stores the kept session
  // and then drops it may come in between, and the file read after it holds
  // what was kept; the other way round, the file's spent refresh token would
  // be read with nothing kept to replace it.
  std::optional<Entry> kept = unstored.find(paths.root);
  const std::optional<std::uint64_t> number = kept ? std::optional(kept->number) : std::nullopt;
  CurrentSession current = current_from(std::move(kept), read_stored_session_file(paths));
  if (number && !current.kept) unstored.drop(paths.root, number);
  return current;
}

// The new session made from the current one, or the reason there is none.
using SessionEdit = std::function<std::expected<StoredAuthSession, std::string>(std::optional<StoredAuthSession>)>;

enum class ChangeKind {
  // The launcher's own change: fails when the file is held or cannot be
  // written.
  Own,
  // What a remote service already changed (a sign-in, an applied skin): kept
  // when the file is held; a write that fails answers its text.
  RemoteResult,
  // The tokens of a refresh grant, which has spent the file's refresh token:
  // kept when the file is held and also when the write fails, which still
  // answers its text, so that this launcher never sends the spent token.
  RefreshGrant,
};

// The change kept in place of the current session: its fields laid on the
// file's session from now on, with those the launcher kept before.
UnstoredSessions::Entry entry_for(const CurrentSession& current, const StoredAuthSession& changed) {
  if (current.kept) {
    const std::uint32_t now_changed = fields_changed(*current.session, changed);
    Entry entry{changed, current.kept->over, current.kept->changed_fields | now_changed, 0};
    // A field changed now over the value the file showed (stored there by
    // another launcher since the first keep) replaced that value: it is the
    // one the file must still hold for the change to be laid on it.
    if (entry.over && current.file.session) {
      for_each_field([&](auto member, std::uint32_t bit) {
        if ((now_changed & bit) != 0 && (*current.session).*member == (*current.file.session).*member) {
          (*entry.over).*member = (*current.file.session).*member;
        }
      });
    }
    return entry;
  }
  if (!current.session) return Entry{changed, std::nullopt, kAllFields, 0};
  return Entry{changed, current.file.session, fields_changed(*current.session, changed), 0};
}

// No secret in it: the write's text names the file and the system's error.
void report_kept_unstored(const std::string& write_failure) {
  diagnostics::write_diagnostic_line(
      fmt::format("[auth-flow:stored_session] kept in the launcher until the file takes it: {}", write_failure));
}

using StoreOutcome = UnstoredSessions::StoreOutcome;

// One try of the launcher's storer: stores what is kept when the file is free,
// keeps the other launchers' grants out while something is kept (the file's
// refresh token may be spent), and lets them in once nothing is, or once the
// launcher's services end. `reported`: the last write failure it logged.
StoreOutcome store_kept_and_let_go(UnstoredSessions& unstored, const storage::LauncherPaths& paths, bool ending,
                                   std::string& reported);

// What a keep sets going: a grant of this launcher that is under way keeps
// the renewal lock from now on, so no other launcher sends the refresh token
// it spent before the file holds the new one; the storer writes the kept
// session as soon as the file is free, and then lets the lock go.
void keep_until_stored(UnstoredSessions& unstored, const storage::LauncherPaths& paths,
                       const SessionRenewalLock* renewing) {
  if (renewing != nullptr) renewing->keep_until_stored();
  unstored.store_in_background(paths.root, [&unstored, paths, reported = std::make_shared<std::string>()](bool ending) {
    return store_kept_and_let_go(unstored, paths, ending, *reported);
  });
}

// A change the file could not take, kept in the launcher. The launcher's own
// change is kept only beside a session it keeps already; otherwise it fails
// as the file is held.
std::expected<StoredAuthSession, std::string> keep_change(const Services& services,
                                                          const storage::LauncherPaths& paths,
                                                          const SessionEdit& edit, ChangeKind kind,
                                                          const SessionRenewalLock* renewing) {
  std::expected<StoredAuthSession, std::string> outcome = std::unexpected(std::string(kSessionFileBusyText));
  services.unstored_sessions->change_with(paths.root, [&](std::optional<Entry>& kept) {
    CurrentSession current = current_from(kept, read_stored_session_file(paths));
    if (kind == ChangeKind::Own && !current.kept) return;
    auto changed = edit(current.session);
    if (!changed) {
      outcome = std::unexpected(std::move(changed.error()));
      return;
    }
    kept = entry_for(current, *changed);
    outcome = std::move(*changed);
  });
  if (outcome) keep_until_stored(*services.unstored_sessions, paths, renewing);
  return outcome;
}

// The change written under `held`, and whatever was kept with it no longer
// kept. A write that fails answers its text; a refresh grant's tokens are
// kept all the same, as when the file is held.
std::expected<StoredAuthSession, std::string> write_change(const Services& services,
                                                           const storage::LauncherPaths& paths,
                                                           const SessionEdit& edit, ChangeKind kind,
                                                           const StoredSessionLock& held,
                                                           const SessionRenewalLock* renewing) {
  std::expected<StoredAuthSession, std::string> outcome;
  bool keeping = false;
  services.unstored_sessions->change_with(paths.root, [&](std::optional<Entry>& kept) {
    // Read under the lock: whatever was stored meanwhile is built on.
    CurrentSession current = current_from(kept, read_stored_session_file(paths));
    auto changed = edit(current.session);
    if (!changed) {
      outcome = std::unexpected(std::move(changed.error()));
      return;
    }
    if (auto written = write_stored_auth_session(*changed, paths, held); !written) {
      if (kind == ChangeKind::RefreshGrant) {
        report_kept_unstored(written.error());
        kept = entry_for(current, *changed);
        keeping = true;
      }
      outcome = std::unexpected(std::move(written.error()));
      return;
    }
    kept.reset();
    outcome = std::move(*changed);
  });
  if (keeping) keep_until_stored(*services.unstored_sessions, paths, renewing);
  return outcome;
}

std::chrono::milliseconds left_until(Deadline deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  return left <= left.zero() ? std::chrono::milliseconds(0) : std::chrono::ceil<std::chrono::milliseconds>(left);
}

std::expected<StoredAuthSession, std::string> change_session(const Services& services,
                                                             const storage::LauncherPaths& paths,
                                                             const SessionEdit& edit, ChangeKind kind,
                                                             const SessionRenewalLock* renewing = nullptr) {
  const Deadline deadline = std::chrono::steady_clock::now() + (kind == ChangeKind::Own
                                                                    ? std::chrono::milliseconds(kStoredSessionWaitLimit)
                                                                    : remote_result_wait(services));
  // The other threads of this process are waited for in every case, as long
  // as the file would be: they hold the lock for a read and a write, or while
  // they wait for the other launchers.
  std::unique_lock threads(stored_session_lock_file().thread_mutex(), deadline);
  if (!threads.owns_lock()) return keep_change(services, paths, edit, kind, renewing);
  // A kept session means the file was found held for a whole remote result's
  // wait: a change of the launcher's own is kept with it rather than waited
  // for again. Only the other launchers' part of the lock is skipped.
  const bool kept_own = kind == ChangeKind::Own && read_current(services, paths).kept.has_value();
  const auto file_wait = kept_own ? std::chrono::milliseconds(0) : left_until(deadline);
  auto held = StoredSessionLock::acquire(paths, file_wait);
  if (!held) return keep_change(services, paths, edit, kind, renewing);
  return write_change(services, paths, edit, kind, *held, renewing);
}

// Writes the session the launcher keeps, when the lock is had within `wait`.
// Done when nothing is kept any more (stored, or dropped as the file moved on);
// the text of a write that failed.
struct KeptStore {
  StoreOutcome outcome = StoreOutcome::TryAgain;
  std::string failure;
};
KeptStore store_kept(UnstoredSessions& unstored, const storage::LauncherPaths& paths, std::chrono::milliseconds wait) {
  auto held = StoredSessionLock::acquire(paths, wait);
  if (!held) return {};
  KeptStore stored{StoreOutcome::Done, {}};
  unstored.change_with(paths.root, [&](std::optional<Entry>& kept) {
    CurrentSession current = current_from(kept, read_stored_session_file(paths));
    if (current.kept) {
      if (auto written = write_stored_auth_session(*current.session, paths, *held); !written) {
        stored = {StoreOutcome::Failed, std::move(written.error())};
        return;
      }
    }
    kept.reset();
  });
  return stored;
}

StoreOutcome store_kept_and_let_go(UnstoredSessions& unstored, const storage::LauncherPaths& paths, bool ending,
                                   std::string& reported) {
  const KeptStore stored = store_kept(unstored, paths, std::chrono::milliseconds(0));
  // Once for each keep and each cause: the write is tried again and again.
  if (stored.outcome == StoreOutcome::Failed && stored.failure != reported) {
    report_kept_unstored(stored.failure);
    reported = stored.failure;
  }
  // Taken after the file's lock is let go, as every holder does. Not had at
  // once: a grant of this launcher is under way (its own write stores what is
  // kept), or another launcher's, which ran before anything was kept.
  auto renewing = storage::DataRootLock::acquire_within(session_renewal_lock_file(), paths, std::chrono::milliseconds(0));
  if (!renewing) return ending ? StoreOutcome::Done : StoreOutcome::TryAgain;
  if (!ending && unstored.find(paths.root)) {
    renewing->pin();
    return stored.outcome == StoreOutcome::Failed ? StoreOutcome::Failed : StoreOutcome::TryAgain;
  }
  // What is still kept when the launcher's services end is lost with them:
  // the other launchers go on from the file.
  renewing->unpin();
  return StoreOutcome::Done;
}

SessionEdit edit_with(const std::function<void(StoredAuthSession&)>& change) {
  return [&change](std::optional<StoredAuthSession> session) -> std::expected<StoredAuthSession, std::string> {
    if (!session) return std::unexpected(std::string(kNoStoredSessionText));
    change(*session);
    return std::move(*session);
  };
}

SessionEdit replace_with(const StoredAuthSession& session) {
  return [&session](std::optional<StoredAuthSession>) -> std::expected<StoredAuthSession, std::string> {
    return session;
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

StoredSessionFile read_stored_session_file(const storage::LauncherPaths& paths) {
  using enum StoredSessionFile::State;
  auto bytes = platform::read_whole_file(paths.authSessionFile);
  if (!bytes) {
    const bool absent = bytes.error() == std::errc::no_such_file_or_directory ||
                        bytes.error() == std::errc::not_a_directory;
    return {absent ? Absent : Unreadable, std::nullopt};
  }
  auto session = json::read_json_record<StoredAuthSession>(std::string_view(*bytes), true);
  if (!session) return {Unreadable, std::nullopt};
  return {Present, std::move(*session)};
}

std::optional<StoredAuthSession> read_stored_auth_session(const storage::LauncherPaths& paths) {
  return read_stored_session_file(paths).session;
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

void store_kept_auth_session(const Services& services, std::chrono::milliseconds wait) {
  auto paths = resolve_auth_paths(services);
  if (!paths || !services.unstored_sessions->find(paths->root)) return;
  (void)store_kept(*services.unstored_sessions, *paths, wait);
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
                                                                    StoredAuthSession session,
                                                                    const SessionRenewalLock& renewing) {
  return change_session(services, paths, replace_with(session), ChangeKind::RemoteResult, &renewing);
}

std::expected<StoredAuthSession, std::string> record_refresh_grant(
    const Services& services, const storage::LauncherPaths& paths,
    const std::function<void(StoredAuthSession&)>& change, const SessionRenewalLock& renewing) {
  return change_session(services, paths, edit_with(change), ChangeKind::RefreshGrant, &renewing);
}

std::expected<StoredAuthSession, std::string> record_refresh_grant_session(const Services& services,
                                                                           const storage::LauncherPaths& paths,
                                                                           StoredAuthSession session,
                                                                           const SessionRenewalLock& renewing) {
  return change_session(services, paths, replace_with(session), ChangeKind::RefreshGrant, &renewing);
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
