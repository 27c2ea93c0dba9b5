#pragma once
// The rules that keep an archive's names inside the folder it is extracted
// into. Pure text checks: nothing here touches the disk.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::archive {

// An entry name accepted as a path inside the target: its components after
// "." was dropped and ".." was resolved against the components before it.
struct EnclosedName {
  std::vector<std::string> components;  // empty: the target folder itself
  bool names_folder = false;            // the stored name ends with a separator

  std::string text() const;  // the components joined with "/"
};

// How much of a stored name is held against it beyond what could leave the
// target.
enum class NameRules {
  // Control characters and empty components ("a//b") are refused too.
  strict,
  // Only what could leave the target, or cannot be a name at all, is refused:
  // an empty component is skipped ("a//b" is "a/b") and control characters
  // other than NUL are kept. For archives a checksum already vouches for.
  lenient,
};

// Accepts a stored entry name, or gives the reason it is refused. "/" and "\"
// both separate components, whichever system wrote the archive. Refused under
// either rules: an empty name, NUL, a root ("/x", "\x", "\\host"), a drive
// ("C:x", "C:\x"), and ".." that would climb above the target ("../x",
// "a/../../x"); the strict rules also refuse the other control characters and
// empty components. "a/../b" is accepted as "b": the name is resolved as text
// and "a" is never looked at on the disk.
std::expected<EnclosedName, std::string> enclosed_name(std::string_view stored, NameRules rules = NameRules::strict);

// Accepts the target of a symbolic link that will stand in the folder given by
// `link_folder_depth` components below the target, or gives the reason it is
// refused. Only a relative target made of leading ".." (no more than the depth)
// followed by plain names is accepted ("." is ignored). ".." after a name is
// refused even when it would stay inside as text: if that name were itself a
// link, the real ".." would start from wherever that link leads. Backslashes
// are refused, since the system reading the link takes them as plain
// characters while these rules would take them as separators.
std::expected<void, std::string> check_link_target(std::size_t link_folder_depth, std::string_view target);

}  // namespace quorvane::archive
