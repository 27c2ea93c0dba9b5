#pragma once
// The release manifest the content server publishes for the launcher, and the
// versions it compares.
//
//   {"version":"1.2.1","notes":"…","pub_date":"2026-12-01T10:00:00Z",
//    "platforms":{"linux-x86_64":{"url":"https://…","signature":"<Base64 of the .minisig file>"}}}

#include <compare>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/json/record.hpp"

namespace quorvane::updater {

// The key of this build's entry in `platforms`.
inline constexpr std::string_view kReleasePlatform = "linux-x86_64";

struct ReleaseArtifact {
  std::string url;
  std::string signature;
  friend bool operator==(const ReleaseArtifact&, const ReleaseArtifact&) = default;
};

struct ReleaseManifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::map<std::string, ReleaseArtifact> platforms;
  friend bool operator==(const ReleaseManifest&, const ReleaseManifest&) = default;
};

// MAJOR.MINOR.PATCH with an optional pre-release ("-rc.1") and build ("+abc")
// part; ordered by semantic-version precedence (the build part is ignored).
struct ReleaseVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;
  friend bool operator==(const ReleaseVersion&, const ReleaseVersion&) = default;
  friend std::strong_ordering operator<=>(const ReleaseVersion& a, const ReleaseVersion& b);
};

std::optional<ReleaseVersion> parse_release_version(std::string_view text);

// The manifest from the answer's body; the failure text says "json".
std::expected<ReleaseManifest, std::string> read_release_manifest(std::string_view body);

}  // namespace quorvane::updater

namespace quorvane::json {

template <>
struct Record<updater::ReleaseArtifact> {
  using T = updater::ReleaseArtifact;
  static constexpr std::string_view name = "ReleaseArtifact";
  static constexpr auto fields = std::tuple{field("url", &T::url), field("signature", &T::signature)};
};

template <>
struct Record<updater::ReleaseManifest> {
  using T = updater::ReleaseManifest;
  static constexpr std::string_view name = "ReleaseManifest";
  static constexpr auto fields = std::tuple{
      field("version", &T::version),
      field("notes", &T::notes, Presence::Optional),
      field("pub_date", &T::pub_date, Presence::Optional),
      field("platforms", &T::platforms, Presence::Default),
  };
};

}  // namespace quorvane::json
