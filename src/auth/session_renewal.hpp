#pragma once
// Turning Microsoft tokens and a Minecraft profile into the stored session.
// The callers hold SessionRenewalLock across the network steps; the file
// itself is written under StoredSessionLock, taken only for the write.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "auth/login_chain.hpp"
#include "auth/stored_session.hpp"
#include "documents/remote.hpp"

namespace quorvane::auth {

// `previous` (or an empty session) with the Microsoft fields of a token
// answer: the access token, `expires_at` = now + expires_in seconds
// (saturating; the previous value when the answer has none), and the refresh
// token and token type of the answer, else the previous ones.
StoredAuthSession session_with_microsoft_tokens(std::optional<StoredAuthSession> previous,
                                                const documents::MicrosoftTokenResponse& tokens,
                                                std::uint64_t now_millis);

// `session` with the identity of a profile: name, id, Minecraft access token,
// skin and cape URLs (absent ones become absent). The Microsoft fields stay.
StoredAuthSession session_with_profile(StoredAuthSession session, const MinecraftProfileSummary& profile);

// Runs the chain with the token answer's access token and records the new
// session in place of the stored one (a sign-in): the code is spent, so a
// file held by another launcher leaves it kept in this launcher
// (record_remote_session). Fails with the chain's or the write's text.
std::expected<StoredAuthSession, std::string> store_session_from_microsoft_tokens(
    const Services& services, const storage::LauncherPaths& paths, const documents::MicrosoftTokenResponse& tokens,
    const SessionRenewalLock& renewing);

// Re-reads the current session and records the chain's new Minecraft token
// and identity in it; the Microsoft fields stay byte for byte. A name, skin
// or cape that changed since `session` was read (a skin upload that ended
// meanwhile, having read the profile after its change) is kept. Fails with
// "Aucune session auth enregistrée." when the session was cleared meanwhile,
// or with the write's text.
std::expected<StoredAuthSession, std::string> record_revalidated_profile(const Services& services,
                                                                         const storage::LauncherPaths& paths,
                                                                         const StoredAuthSession& session,
                                                                         const MinecraftProfileSummary& profile);

// Runs the chain with the session's own Microsoft access token, then records
// its answer (record_revalidated_profile). Fails with the chain's text, or the
// record's.
std::expected<StoredAuthSession, LoginChainError> revalidate_stored_session(const Services& services,
                                                                            const storage::LauncherPaths& paths,
                                                                            const StoredAuthSession& session,
                                                                            const SessionRenewalLock& renewing);

}  // namespace quorvane::auth
