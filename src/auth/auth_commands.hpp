#pragma once
// The bodies of the session commands of the page. Errors are French texts.
// (start_microsoft_oauth lives with the login window, login_window.hpp.)

#include <expected>
#include <optional>
#include <string>

#include "auth/stored_session.hpp"
#include "concurrency/deferred.hpp"
#include "documents/command_arguments.hpp"
#include "services/services.hpp"

namespace quorvane::auth {

// The stored session's summary, or none (null) when nothing readable is stored.
std::expected<std::optional<AuthSessionSummary>, std::string> get_auth_session(const Services& services);

// Deletes the stored session; a missing one is fine. Fails with
// kSessionFileBusyText, the file left as it is, when another launcher holds it
// longer than kStoredSessionWaitLimit.
std::expected<void, std::string> clear_auth_session(const Services& services);

// The same as the short commands' worker runs it: the file is deleted at once
// when nobody holds its lock, as nearly always; otherwise the wait for the
// lock is the rest, run where it holds up none of the commands behind it (the
// running-game poll goes on answering).
concurrency::Deferred<std::expected<void, std::string>> begin_clear_auth_session(const Services& services);

// Renews the stored session: an expired one through its refresh token, a valid
// one by running the chain again with its Microsoft token (and through the
// refresh token when Xbox Live refuses that token).
std::expected<AuthSessionSummary, std::string> refresh_auth_session(const Services& services);

// Exchanges the authorization code, runs the chain and stores the session.
std::expected<AuthSessionSummary, std::string> complete_auth_login(const Services& services,
                                                                   documents::MicrosoftCodeExchangePayload payload);

// Makes a stored session of an older launcher's account record; none (null)
// when the record cannot be made into a valid session.
std::expected<std::optional<AuthSessionSummary>, std::string> import_legacy_auth_session(
    const Services& services, documents::LegacyAuthSessionPayload payload);

}  // namespace quorvane::auth
