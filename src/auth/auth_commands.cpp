#include "auth/auth_commands.hpp"

#include "auth/microsoft.hpp"
#include "auth/session_renewal.hpp"
#include "result/try.hpp"

namespace quorvane::auth {
namespace {

constexpr std::string_view kExpiredWithoutRefreshText =
    "La session Microsoft est expirée et aucun refresh token n'est disponible.";

std::string chain_text(LoginChainError&& error) { return std::move(error.text); }

// The refresh grant, then the chain. The Microsoft fields of the grant are
// recorded before the chain runs: the grant has rotated the refresh token, and
// a chain that fails afterwards must not cost the player the only token that
// still works. The session is re-read for that write, so whatever a skin
// upload stored during the grant stays. A file held by another launcher for
// longer than the record waits leaves the new tokens kept in this launcher,
// and the renewal goes on from them: it answers the renewed session. A write
// that fails answers its text, the new tokens kept all the same.
std::expected<StoredAuthSession, std::string> renew_with_refresh_token(const Services& services,
                                                                       const storage::LauncherPaths& paths,
                                                                       const StoredAuthSession& stored,
                                                                       const SessionRenewalLock& renewing) {
  TRY_ASSIGN(tokens, refresh_microsoft_token(services, *stored.refresh_token));
  const std::uint64_t now = unix_time_millis(services.clock());
  const auto record_tokens = [&](StoredAuthSession& current) {
    current = session_with_microsoft_tokens(std::move(current), tokens, now);
  };
  TRY_ASSIGN(renewed, record_refresh_grant(services, paths, record_tokens, renewing));
  TRY_ASSIGN(session, revalidate_stored_session(services, paths, renewed, renewing), chain_text);
  return session;
}

StoredAuthSession session_from_legacy_record(documents::LegacyAuthSessionPayload&& record) {
  return StoredAuthSession{std::move(record.username),     std::move(record.uuid),
                           std::move(record.accessToken),  std::move(record.minecraftAccessToken),
                           std::move(record.refreshToken), record.expiresAt,
                           std::move(record.tokenType),    std::move(record.skinUrl),
                           std::move(record.capeUrl)};
}

// The import's renewal: a grant or a chain that fails makes the record
// unusable (null). The grant's tokens are recorded before the chain, as a
// renewal records them: the record's refresh token is spent from then on, and
// a chain that fails must not cost the player the only one that still works
// (the next start renews the stored session). A session file that another
// launcher holds longer than the record waits leaves the new session kept in
// this launcher, which answers it; a write that fails answers its text.
std::expected<std::optional<AuthSessionSummary>, std::string> import_through_refresh_token(
    const Services& services, const storage::LauncherPaths& paths, const StoredAuthSession& converted,
    const SessionRenewalLock& renewing) {
  auto tokens = refresh_microsoft_token(services, *converted.refresh_token);
  if (!tokens) return std::nullopt;
  const std::uint64_t now = unix_time_millis(services.clock());
  TRY_ASSIGN(recorded,
             record_refresh_grant_session(services, paths, session_with_microsoft_tokens(converted, *tokens, now),
                                          renewing));
  auto profile = run_xbox_minecraft_login(services, recorded.access_token);
  if (!profile) return std::nullopt;
  TRY_ASSIGN(session, record_revalidated_profile(services, paths, recorded, *profile));
  return build_auth_session_summary(session);
}

}  // namespace

std::expected<std::optional<AuthSessionSummary>, std::string> get_auth_session(const Services& services) {
  TRY_ASSIGN(paths, resolve_auth_paths(services));
  auto session = read_current_auth_session(services, paths);
  if (!session) return std::nullopt;
  return build_auth_session_summary(*session);
}

std::expected<void, std::string> clear_auth_session(const Services& services) {
  return begin_clear_auth_session(services)();
}

concurrency::Deferred<std::expected<void, std::string>> begin_clear_auth_session(const Services& services) {
  using Cleared = std::expected<void, std::string>;
  auto paths = resolve_auth_paths(services);
  if (!paths) return [failure = std::move(paths.error())]() -> Cleared { return std::unexpected(failure); };
  if (auto held = StoredSessionLock::acquire(*paths, std::chrono::milliseconds(0))) {
    return [cleared = delete_current_auth_session(services, *paths, *held)]() -> Cleared { return cleared; };
  }
  return [services, paths = std::move(*paths)]() -> Cleared {
    TRY_ASSIGN(held, StoredSessionLock::acquire(paths));
    return delete_current_auth_session(services, paths, held);
  };
}

std::expected<AuthSessionSummary, std::string> refresh_auth_session(const Services& services) {
  TRY_ASSIGN(paths, resolve_auth_paths(services));
  // Read only once the lock is ours: another launcher process may have renewed
  // the session (and spent its refresh token) while this one waited.
  TRY_ASSIGN(renewing, SessionRenewalLock::acquire(services, paths));
  // The session kept in this launcher, when the file could not take the last
  // renewal's tokens: the file's refresh token is spent.
  auto stored = read_current_auth_session(services, paths);
  if (!stored) return std::unexpected(std::string(kNoStoredSessionText));

  if (is_session_expired(*stored, unix_time_millis(services.clock()))) {
    if (!stored->refresh_token) return std::unexpected(std::string(kExpiredWithoutRefreshText));
    TRY_ASSIGN(renewed, renew_with_refresh_token(services, paths, *stored, renewing));
    return build_auth_session_summary(renewed);
  }

  auto revalidated = revalidate_stored_session(services, paths, *stored, renewing);
  if (revalidated) return build_auth_session_summary(*revalidated);
  // A token revoked early, or a session that never learnt its expiry, would
  // otherwise be revalidated in vain on every start.
  if (revalidated.error().microsoft_token_refused && stored->refresh_token) {
    TRY_ASSIGN(renewed, renew_with_refresh_token(services, paths, *stored, renewing));
    return build_auth_session_summary(renewed);
  }
  return std::unexpected(std::move(revalidated.error().text));
}

std::expected<AuthSessionSummary, std::string> complete_auth_login(const Services& services,
                                                                   documents::MicrosoftCodeExchangePayload payload) {
  auto paths = resolve_auth_paths(services);
  if (!paths) {
    // Nothing can be stored: the code is exchanged all the same, then the
    // data folder's text is the answer.
    TRY(exchange_microsoft_code(services, payload));
    return std::unexpected(std::move(paths.error()));
  }
  // Taken before the exchange: the code is spent by it, and tokens that then
  // met another launcher's renewal would be thrown away.
  TRY_ASSIGN(renewing, SessionRenewalLock::acquire(services, *paths));
  TRY_ASSIGN(tokens, exchange_microsoft_code(services, payload));
  TRY_ASSIGN(session, store_session_from_microsoft_tokens(services, *paths, tokens, renewing));
  return build_auth_session_summary(session);
}

std::expected<std::optional<AuthSessionSummary>, std::string> import_legacy_auth_session(
    const Services& services, documents::LegacyAuthSessionPayload payload) {
  TRY_ASSIGN(paths, resolve_auth_paths(services));
  const StoredAuthSession converted = session_from_legacy_record(std::move(payload));
  TRY_ASSIGN(renewing, SessionRenewalLock::acquire(services, paths));

  if (is_session_expired(converted, unix_time_millis(services.clock()))) {
    if (!converted.refresh_token) return std::nullopt;
    return import_through_refresh_token(services, paths, converted, renewing);
  }

  auto profile = run_xbox_minecraft_login(services, converted.access_token);
  if (!profile) {
    if (!converted.refresh_token) return std::nullopt;
    return import_through_refresh_token(services, paths, converted, renewing);
  }
  // The record's identity and Minecraft token never reach the stored session:
  // they come from the chain.
  TRY_ASSIGN(session, replace_stored_auth_session(services, paths, session_with_profile(converted, *profile)));
  return build_auth_session_summary(session);
}

}  // namespace quorvane::auth
