/*
 * Makes a stored session out of Microsoft tokens and a Minecraft profile, and records it. A
 * sign-in runs the login chain, builds the session from nothing and replaces the stored one; a
 * revalidation runs the chain with the session's own token and edits whatever session is current
 * by then. In both, the chain comes first, and when it fails nothing is recorded.
 */
#include "auth/session_renewal.hpp"

#include <limits>

#include "result/try.hpp"

namespace quorvane::auth {
namespace {

// now + seconds × 1000 in unsigned 64-bit arithmetic, stopping at its largest
// value instead of wrapping to a time in the past.
std::uint64_t expiry_after(std::uint64_t now_millis, std::uint64_t seconds) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Dividing the maximum first keeps the product below from wrapping; the last test subtracts for
  // the same reason. A time of 1,000 ms and 60 s give 61,000.
  if (seconds > kMax / 1000) return kMax;
  const std::uint64_t span = seconds * 1000;
  return now_millis > kMax - span ? kMax : now_millis + span;
}

std::string chain_text(LoginChainError&& error) { return std::move(error.text); }
LoginChainError write_failure(std::string&& text) { return {std::move(text)}; }

// Tokens and expiry are left out: a change in them alone does not count as a new identity.
bool same_identity(const StoredAuthSession& a, const StoredAuthSession& b) {
  return a.username == b.username && a.uuid == b.uuid && a.skin_url == b.skin_url && a.cape_url == b.cape_url;
}

// The chain's answer recorded in the session as it stands now. A skin upload
// that ended while the chain ran read the profile after its change, so the
// name and textures it stored are kept.
void record_profile(StoredAuthSession& current, const StoredAuthSession& read_before,
                    const MinecraftProfileSummary& profile) {
  if (same_identity(current, read_before)) {
    current = session_with_profile(std::move(current), profile);
  } else {
    // With skin A read before the chain and B stored during it, only the Minecraft token is taken
    // and B stays; one differing field keeps all four.
    current.minecraft_access_token = profile.minecraftAccessToken;
  }
}

}  // namespace

StoredAuthSession session_with_microsoft_tokens(std::optional<StoredAuthSession> previous,
                                                const documents::MicrosoftTokenResponse& tokens,
                                                std::uint64_t now_millis) {
  StoredAuthSession session = previous ? std::move(*previous) : StoredAuthSession{};
  session.access_token = tokens.access_token;
  if (tokens.expires_in) session.expires_at = expiry_after(now_millis, *tokens.expires_in);
  // Copied only when present: assigning an absent one would erase the refresh token a later
  // renewal needs.
  if (tokens.refresh_token) session.refresh_token = tokens.refresh_token;
  if (tokens.token_type) session.token_type = tokens.token_type;
  return session;
}

StoredAuthSession session_with_profile(StoredAuthSession session, const MinecraftProfileSummary& profile) {
  session.username = profile.name;
  session.uuid = profile.id;
  session.minecraft_access_token = profile.minecraftAccessToken;
  // Assigned without a test, unlike the optional token fields: an absent URL must clear the old
  // one.
  session.skin_url = profile.skinUrl;
  session.cape_url = profile.capeUrl;
  return session;
}

std::expected<StoredAuthSession, std::string> store_session_from_microsoft_tokens(
    const Services& services, const storage::LauncherPaths& paths, const documents::MicrosoftTokenResponse& tokens,
    const SessionRenewalLock& renewing) {
  TRY_ASSIGN(profile, run_xbox_minecraft_login(services, tokens.access_token), chain_text);
  // Starting from nullopt, no refresh token or skin of an earlier account carries over.
  return record_remote_session(
      services, paths,
      session_with_profile(session_with_microsoft_tokens(std::nullopt, tokens, unix_time_millis(services.clock())),
                           profile),
      renewing);
}

std::expected<StoredAuthSession, std::string> record_revalidated_profile(const Services& services,
                                                                         const storage::LauncherPaths& paths,
                                                                         const StoredAuthSession& session,
                                                                         const MinecraftProfileSummary& profile) {
  // Counts as the launcher's own change: while the file stays held elsewhere it fails, unless this
  // launcher already keeps a session to lay it on.
  return update_stored_auth_session(services, paths,
                                    [&](StoredAuthSession& current) { record_profile(current, session, profile); });
}

std::expected<StoredAuthSession, LoginChainError> revalidate_stored_session(const Services& services,
                                                                            const storage::LauncherPaths& paths,
                                                                            const StoredAuthSession& session,
                                                                            const SessionRenewalLock&) {
  TRY_ASSIGN(profile, run_xbox_minecraft_login(services, session.access_token));
  // `session` is passed as it was before the chain, since a copy read again here would hide a
  // change made meanwhile.
  TRY_ASSIGN(recorded, record_revalidated_profile(services, paths, session, profile), write_failure);
  return recorded;
}

}  // namespace quorvane::auth
