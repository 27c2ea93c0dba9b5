#pragma once
// auth_session.json: the one signed-in account, its summary for the page, the
// expiry rule, and the lock that every change of the file is made under.
//
// On this platform the file is the session's JSON text, readable only by its
// owner: it is created 0600 (its temporary sibling too) in a data root that
// is narrowed to 0700 whenever the session is written.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "documents/json/record.hpp"
#include "documents/local_files.hpp"
#include "services/services.hpp"
#include "storage/data_root_lock.hpp"
#include "storage/layout.hpp"

namespace quorvane::auth {

using documents::StoredAuthSession;

// The session as the page sees it: never a token.
struct AuthSessionSummary {
  std::string username;
  std::string uuid;
  std::optional<std::string> skinUrl;
  std::optional<std::string> capeUrl;
  std::optional<std::uint64_t> expiresAt;
  bool isActive = true;
  friend bool operator==(const AuthSessionSummary&, const AuthSessionSummary&) = default;
};

// The Microsoft token counts as expired this long before its `expires_at`.
inline constexpr std::uint64_t kSessionExpiryMarginMillis = 60000;

// The paths of the data folder under the services' application-data folder,
// or the French text of a folder that cannot be resolved.
std::expected<storage::LauncherPaths, std::string> resolve_auth_paths(const Services& services);

// Unix time in milliseconds (sub-milliseconds truncated); 0 before 1970.
std::uint64_t unix_time_millis(std::chrono::system_clock::time_point now);

// Expired when `expires_at` is present and not above now + the margin (the
// sum saturating); a session without `expires_at` never expires.
bool is_session_expired(const StoredAuthSession& session, std::uint64_t now_millis);

// How long a short change of auth_session.json waits for StoredSessionLock.
// Its holders keep it for one read and one write of a small file, so a longer
// wait means the holder is stopped (another launcher held in a debugger or
// suspended from its terminal, a disk that no longer answers): the short
// commands must not wait for it for ever.
inline constexpr std::chrono::seconds kStoredSessionWaitLimit{5};

// The failure of that wait. The file is left as it was; like
// kSessionRenewalBusyText, it is not a refusal of the credentials, and the page
// clears nothing on it.
inline constexpr std::string_view kSessionFileBusyText =
    "Un autre launcher utilise le fichier de session Microsoft, qui est resté tel quel. Réessayez dans un instant.";

// Held only while auth_session.json is re-read, changed and written (or
// deleted), never across a network call: the short commands that clear the
// session must never wait for a sign-in's time-outs. Taken in turn by the
// threads of this process and by the other launcher processes on the data
// root, so two changes made at the same time, in one launcher or in two,
// cannot write back what the other replaced (a rotated refresh token) nor
// bring back a session deleted meanwhile. Reentrant.
// Lock file "<root>/.auth_session.lock".
class StoredSessionLock {
 public:
  // Waits `limit` at most, for the threads of this process and the other
  // launchers together, then fails with kSessionFileBusyText.
  static std::expected<StoredSessionLock, std::string> acquire(
      const storage::LauncherPaths& paths, std::chrono::milliseconds limit = kStoredSessionWaitLimit);
  StoredSessionLock(StoredSessionLock&&) noexcept = default;
  StoredSessionLock(const StoredSessionLock&) = delete;
  StoredSessionLock& operator=(const StoredSessionLock&) = delete;

 private:
  explicit StoredSessionLock(storage::DataRootLock lock) : lock_(std::move(lock)) {}
  storage::DataRootLock lock_;
};

// How long a sign-in or a renewal waits for the one that holds
// SessionRenewalLock: a launcher stopped half-way must not keep the others
// waiting for ever.
inline constexpr std::chrono::seconds kSessionRenewalWaitLimit{30};

// How long a change that records what a remote service has already changed
// waits for StoredSessionLock: the tokens of a refresh or code grant (the old
// refresh token, or the code, is spent from then on), the profile after an
// accepted skin. Giving up after the short commands' limit would throw away
// what only that write can keep, so it waits as long as a renewal may wait
// for another one (the services' renewal wait, when they name one), and keeps
// the result in the launcher if the file is held even longer.
inline constexpr std::chrono::seconds kRemoteResultWaitLimit = kSessionRenewalWaitLimit;

// The failure of the renewal lock's wait. Not a refusal of the credentials: a
// renewal, an import or a sign-in that meets it leaves the stored session as
// it is, and the page keeps it, as after a network failure.
inline constexpr std::string_view kSessionRenewalBusyText =
    "Un autre launcher est en train de se connecter au compte Microsoft. Réessayez dans un instant.";

// Every failure that only means another launcher holds the session for now.
// The page receives them with its native settings, so it tells them apart
// from refusals by the texts the core gave it.
inline constexpr std::array<std::string_view, 2> kSessionBusyTexts{kSessionRenewalBusyText, kSessionFileBusyText};

// Held across a renewal's or a sign-in's whole read, grant and write, by one
// thread of one launcher process at a time: two renewals at once would both
// send the same refresh token, and a server that rotates it refuses the
// second. The holder reads the session only after taking it, so it sees what
// the previous holder stored. Never taken by the short commands; taken before
// StoredSessionLock, never while holding it.
//
// A launcher that keeps a session the file could not take (its refresh token
// may be the only one that still works) keeps the other launchers out of this
// lock until the file has taken it: their renewals and sign-ins wait for it as
// for a renewal, so none sends the refresh token that this one spent. Its own
// threads go on taking it as before.
// Lock file "<root>/.auth_renewal.lock".
class SessionRenewalLock {
 public:
  // Waits the services' limit at most (kSessionRenewalWaitLimit unless they
  // name one), then fails with kSessionRenewalBusyText.
  static std::expected<SessionRenewalLock, std::string> acquire(const Services& services,
                                                                const storage::LauncherPaths& paths);
  SessionRenewalLock(SessionRenewalLock&&) noexcept = default;
  SessionRenewalLock(const SessionRenewalLock&) = delete;
  SessionRenewalLock& operator=(const SessionRenewalLock&) = delete;

  // The other launchers stay out after this hold ends, until the launcher's
  // storer has had the kept session stored (or dropped) and lets them in.
  void keep_until_stored() const { lock_.pin(); }

 private:
  explicit SessionRenewalLock(storage::DataRootLock lock) : lock_(std::move(lock)) {}
  storage::DataRootLock lock_;
};

// The session file as it stands: missing (or its folder), there but
// unreadable (a read error, not UTF-8, not a valid record), or a session.
struct StoredSessionFile {
  enum class State { Absent, Unreadable, Present };
  State state = State::Absent;
  std::optional<StoredAuthSession> session;  // when Present
};
StoredSessionFile read_stored_session_file(const storage::LauncherPaths& paths);

// The stored session, or none when the file is missing, unreadable, not
// UTF-8 or not a valid record. Nothing is reported or logged.
std::optional<StoredAuthSession> read_stored_auth_session(const storage::LauncherPaths& paths);

// Writes the whole session (indented, absent optional keys left out) through
// the atomic writer, owner-only. Errors: "Impossible de sérialiser la session
// auth: {}" and "Impossible d'écrire la session auth dans '{}': {}".
std::expected<void, std::string> write_stored_auth_session(const StoredAuthSession& session,
                                                           const storage::LauncherPaths& paths,
                                                           const StoredSessionLock& held);

// Deletes the file; a missing file is fine. Error: "Impossible de supprimer la
// session auth '{}': {}".
std::expected<void, std::string> delete_stored_auth_session(const storage::LauncherPaths& paths,
                                                            const StoredSessionLock& held);

// The session this launcher goes on from: the file's, with what the launcher
// keeps because the file could not take it (services.unstored_sessions) laid
// on it, field by field where the file still holds the value the kept change
// replaced, as long as the file still holds the Microsoft tokens that the kept
// changes replaced (or cannot be read at all). A kept session the file has
// moved on from (a sign-out, a sign-in or a renewal stored by another
// launcher) is dropped.
//
// What is kept is stored by the launcher itself, on a thread of its own, as
// soon as the file is free (tried every UnstoredSessions::kStoreInterval), and
// the renewal lock is let go then.
std::optional<StoredAuthSession> read_current_auth_session(const Services& services,
                                                           const storage::LauncherPaths& paths);

// How long the launcher's end waits to store a session it keeps.
inline constexpr std::chrono::seconds kKeptSessionStoreWaitAtExit{1};

// Stores what the launcher keeps for the services' data folder, if anything,
// when the lock is had within `wait`; otherwise leaves it.
void store_kept_auth_session(const Services& services, std::chrono::milliseconds wait);

// Takes StoredSessionLock, reads the current session, lets `change` edit it
// and writes it back: for callers that learnt something after a long wait (a
// revalidation) and must not overwrite what another operation stored
// meanwhile. A session the launcher kept is written with the change (its
// changes laid on the file's session), and no longer kept. Fails with
// "Aucune session auth enregistrée." when no session is stored any more, with
// kSessionFileBusyText when the lock is not had within kStoredSessionWaitLimit,
// or with the write's text. `change` may run twice and must only edit. The
// other threads of this process are always waited for; the other launchers'
// file lock is not when a session is kept, which means the file was found
// held for a whole remote result's wait: when it is not free, the change is
// kept with the kept session.
std::expected<StoredAuthSession, std::string> update_stored_auth_session(
    const Services& services, const storage::LauncherPaths& paths,
    const std::function<void(StoredAuthSession&)>& change);

// The same for what a remote service has already changed (the profile after
// an applied skin): waits kRemoteResultWaitLimit (or the services' renewal
// wait) for the lock, and when the file is held even longer keeps the changed
// session in the launcher and answers it: the result is then as good as
// stored for every later read and write of this launcher. A write that fails
// (a folder in the file's place, a full disk) answers its text.
std::expected<StoredAuthSession, std::string> record_remote_session_change(
    const Services& services, const storage::LauncherPaths& paths,
    const std::function<void(StoredAuthSession&)>& change);

// A whole new session from a sign-in, in place of whatever is stored or kept,
// under the same rules; kept, it keeps the other launchers' grants out.
std::expected<StoredAuthSession, std::string> record_remote_session(const Services& services,
                                                                    const storage::LauncherPaths& paths,
                                                                    StoredAuthSession session,
                                                                    const SessionRenewalLock& renewing);

// The Microsoft tokens of a refresh grant, recorded by `change` in the
// current session (a renewal) or as a whole session in place of whatever is
// stored or kept (an import). The grant has spent the refresh token the file
// holds: the new tokens are kept in the launcher when the file is held, as a
// remote result is, and also when the write fails, whose text is answered then,
// so that this launcher never sends the spent token again; kept, they keep the
// other launchers' grants out until the file has taken them.
std::expected<StoredAuthSession, std::string> record_refresh_grant(
    const Services& services, const storage::LauncherPaths& paths,
    const std::function<void(StoredAuthSession&)>& change, const SessionRenewalLock& renewing);
std::expected<StoredAuthSession, std::string> record_refresh_grant_session(const Services& services,
                                                                           const storage::LauncherPaths& paths,
                                                                           StoredAuthSession session,
                                                                           const SessionRenewalLock& renewing);

// A whole session of the launcher's own making (an import that needed no
// grant) in place of whatever is stored or kept; fails with
// kSessionFileBusyText when the lock is not had within kStoredSessionWaitLimit.
std::expected<StoredAuthSession, std::string> replace_stored_auth_session(const Services& services,
                                                                          const storage::LauncherPaths& paths,
                                                                          StoredAuthSession session);

// Deletes the file under `held` and drops what the launcher kept for it.
std::expected<void, std::string> delete_current_auth_session(const Services& services,
                                                             const storage::LauncherPaths& paths,
                                                             const StoredSessionLock& held);

AuthSessionSummary build_auth_session_summary(const StoredAuthSession& session);

// The current Minecraft access token, for a launch whose request carries none.
// Error: "Aucune session auth enregistrée pour le lancement.".
std::expected<std::string, std::string> load_session_for_launch(const Services& services);

inline constexpr std::string_view kNoStoredSessionText = "Aucune session auth enregistrée.";

}  // namespace quorvane::auth

namespace quorvane::json {

template <>
struct Record<auth::AuthSessionSummary> {
  using T = auth::AuthSessionSummary;
  static constexpr std::string_view name = "AuthSessionSummary";
  static constexpr auto fields = std::tuple{
      field("username", &T::username),
      field("uuid", &T::uuid),
      field("skinUrl", &T::skinUrl, Presence::Default, Written::OmitWhenAbsent),
      field("capeUrl", &T::capeUrl, Presence::Default, Written::OmitWhenAbsent),
      field("expiresAt", &T::expiresAt, Presence::Default, Written::OmitWhenAbsent),
      field("isActive", &T::isActive),
  };
};

}  // namespace quorvane::json
