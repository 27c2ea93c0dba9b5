#pragma once
// The launcher's self-update: asks the content server for the newest release,
// and installs one that is strictly newer than the running version after
// checking its minisign signature against the configured key.
//
// Every failure text carries the word the page sorts failures by: "signature"
// for a signature that does not verify, "json" for an unreadable manifest,
// "network request failed" for a failed transfer (a time-out included),
// "public key" for a missing or broken key; other failures are French sentences.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "documents/json/record.hpp"
#include "updater/minisign.hpp"
#include "updater/release_manifest.hpp"

namespace quorvane::updater {

inline constexpr std::string_view kReleaseManifestPath = "/quorvane/launcher/latest.json";

// No release comes near this size; a download that declares or sends more is
// refused before it can fill the program's folder.
inline constexpr std::uint64_t kMaxReleaseBytes = 256ull * 1024 * 1024;

// What one updater runs with: where to look, what to trust, what to replace.
struct UpdaterParameters {
  std::string manifest_url;     // the content server's release manifest
  std::string public_key;       // Base64 of the minisign public-key file
  std::string current_version;  // the running launcher's version
  std::filesystem::path target;  // the program file a release replaces
  std::string ca_bundle;         // an extra trusted CA file; empty for none
  // Runs after a release is in place: starts it and ends this process. None
  // leaves the process running (tests).
  std::function<void(const std::filesystem::path& installed)> restart;
  std::function<void(const std::string& line)> log;  // "[updater] …" lines
  // The largest release accepted, and the largest one accepted under a legacy
  // "Ed" signature (checked in memory); tests lower them.
  std::uint64_t max_release_bytes = kMaxReleaseBytes;
  std::uint64_t max_legacy_signed_bytes = kMaxLegacySignedBytes;
};

// A release the check found; `rid` names it for the installation.
struct UpdateOffer {
  std::uint32_t rid = 0;
  std::string currentVersion;
  std::string version;
  std::optional<std::string> date;
  std::string body;
  friend bool operator==(const UpdateOffer&, const UpdateOffer&) = default;
};

struct UpdateEvent {
  enum class Kind { Started, Progress, Finished };
  Kind kind = Kind::Started;
  std::optional<std::uint64_t> content_length;  // Started: when the server announced it
  std::uint64_t chunk_length = 0;               // Progress: the piece just received
};
using UpdateEventSink = std::function<void(const UpdateEvent&)>;

// What the page's callback receives: {"event":"Started","data":{"contentLength":N|null}},
// {"event":"Progress","data":{"chunkLength":N}}, {"event":"Finished"}.
struct UpdateStartedData {
  std::optional<std::uint64_t> contentLength;  // null when the server announced none
};
struct UpdateProgressData {
  std::uint64_t chunkLength = 0;
};
struct UpdateEventMessage {
  UpdateEvent::Kind event = UpdateEvent::Kind::Started;
  // Both are written under "data"; only the one of the event's kind is set.
  std::optional<UpdateStartedData> started;
  std::optional<UpdateProgressData> progress;
};

std::string update_event_json(const UpdateEvent& event);

// The release an installation works on, from its reservation to its end.
struct ReservedRelease {
  ReleaseArtifact artifact;
  std::string version;
};

class Updater {
 public:
  explicit Updater(UpdaterParameters config);

  // None when the server has no release (204), the release is not newer, it
  // has no build for this platform, or this installation cannot replace
  // itself (the last two with one "[updater]" line).
  std::expected<std::optional<UpdateOffer>, std::string> check(std::chrono::milliseconds timeout);

  // Checks that the release's signed trusted comment names its version and
  // this platform (so an older signed release cannot pass for a new one),
  // downloads it next to the program file within the size limits, checks its
  // signature, gives it the old file's mode and renames it over the program
  // file, then restarts. Events arrive in order on the calling thread. On any failure
  // the program file is left as it was and the download is removed. One
  // installation at a time.
  std::expected<void, std::string> download_and_install(std::uint32_t rid, const UpdateEventSink& on_event,
                                                        std::chrono::milliseconds timeout);

 private:
  // Takes the release `rid` for this installation: one at a time.
  std::expected<ReservedRelease, std::string> reserve_release(std::uint32_t rid);
  // The manifest's text; none when the server has no release (204).
  std::expected<std::optional<std::string>, std::string> fetch_manifest(std::chrono::milliseconds timeout) const;
  void log(const std::string& line) const;

  UpdaterParameters config_;
  std::mutex mutex_;
  std::map<std::uint32_t, ReleaseManifest> releases_;
  std::uint32_t next_rid_ = 1;
  bool installing_ = false;
};

}  // namespace quorvane::updater

namespace quorvane::json {

template <>
struct EnumNames<updater::UpdateEvent::Kind> {
  static constexpr std::array names{std::string_view("Started"), std::string_view("Progress"),
                                    std::string_view("Finished")};
};

template <>
struct Record<updater::UpdateStartedData> {
  using T = updater::UpdateStartedData;
  static constexpr std::string_view name = "UpdateStartedData";
  static constexpr auto fields = std::tuple{field("contentLength", &T::contentLength, Presence::Optional)};
};

template <>
struct Record<updater::UpdateProgressData> {
  using T = updater::UpdateProgressData;
  static constexpr std::string_view name = "UpdateProgressData";
  static constexpr auto fields = std::tuple{field("chunkLength", &T::chunkLength)};
};

template <>
struct Record<updater::UpdateEventMessage> {
  using T = updater::UpdateEventMessage;
  static constexpr std::string_view name = "UpdateEventMessage";
  static constexpr auto fields = std::tuple{
      field("event", &T::event),
      field("data", &T::started, Presence::Optional, Written::OmitWhenAbsent),
      field("data", &T::progress, Presence::Optional, Written::OmitWhenAbsent),
  };
};

template <>
struct Record<updater::UpdateOffer> {
  using T = updater::UpdateOffer;
  static constexpr std::string_view name = "UpdateOffer";
  static constexpr auto fields = std::tuple{
      field("rid", &T::rid),
      field("currentVersion", &T::currentVersion),
      field("version", &T::version),
      field("date", &T::date, Presence::Optional),
      field("body", &T::body),
  };
};

}  // namespace quorvane::json
