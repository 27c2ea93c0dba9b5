#pragma once
// Narrowing an existing folder to its owner: a data folder made by an older
// copy of the launcher, or by hand, may be open to the group or to everyone.

#include <expected>
#include <filesystem>
#include <system_error>

namespace quorvane::platform {

// Removes every group and other permission of an existing folder (a link is
// never followed; a link or a file in its place is left alone). Answers
// whether anything changed; a missing folder changes nothing.
std::expected<bool, std::error_code> restrict_folder_to_owner(const std::filesystem::path& folder);

}  // namespace quorvane::platform
