#include "updater/updater.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>

#include "concurrency/stoppable_sleep.hpp"
#include "diagnostics/diagnostic_line.hpp"
#include "download/download_file.hpp"
#include "net/http_client.hpp"
#include "net/http_status.hpp"
#include "platform/executable_file.hpp"
#include "platform/files.hpp"
#include "result/try.hpp"
#include "storage/atomic_write.hpp"
#include "updater/minisign.hpp"

namespace quorvane::updater {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kManifestMaxBytes = 1024 * 1024;

// Ends a transfer at the caller's overall time-out: the client's own limits
// bound each wait for data, not the whole transfer.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds timeout)
      : timer_([this, timeout](std::stop_token cancelled) {
          if (concurrency::sleep_unless_stopped(timeout, cancelled)) expired_.request_stop();
        }) {}
  std::stop_token token() const { return expired_.get_token(); }
  bool passed() const { return expired_.stop_requested(); }

 private:
  std::stop_source expired_;
  std::jthread timer_;  // declared last: stopped and joined before `expired_` goes
};

// The transfer's own limits never exceed the caller's overall time-out.
net::HttpClient client_within(const std::string& ca_bundle, std::chrono::milliseconds timeout) {
  auto settings = net::default_http_client_settings(ca_bundle);
  settings.connectTimeout = std::min<std::chrono::milliseconds>(settings.connectTimeout, timeout);
  settings.idleTimeout = std::min<std::chrono::milliseconds>(settings.idleTimeout, timeout);
  return net::build_http_client(settings);
}

std::string network_failure(std::string_view reason) { return "network request failed: " + std::string(reason); }

std::string timeout_text(std::chrono::milliseconds timeout) {
  return network_failure(fmt::format("operation timed out after {} ms", timeout.count()));
}

std::string status_text(std::uint16_t status) {
  return network_failure("the update server answered " + net::http_status_text(status));
}

std::string too_large_text(std::uint64_t limit) {
  return fmt::format("La mise à jour dépasse la taille maximale de {} octets.", limit);
}

std::string file_error(std::string_view what, const fs::path& path, const std::error_code& error) {
  return fmt::format("Impossible {} '{}' : {}", what, path.string(), error.message());
}

struct ReleaseSigner {
  MinisignPublicKey key;
  MinisignSignature signature;
};

// The key, the signature and what its signer vouched for, all known before
// anything is downloaded: a signature over another version or platform is a
// past release offered as this one.
std::expected<ReleaseSigner, std::string> check_release_signature(const UpdaterParameters& config,
                                                                  const ReservedRelease& release) {
  TRY_ASSIGN(key, parse_minisign_public_key(config.public_key));
  TRY_ASSIGN(signature, parse_minisign_signature(release.artifact.signature));
  const std::string version_word = "version:" + release.version;
  const std::string platform_word = "platform:" + std::string(kReleasePlatform);
  TRY(verify_minisign_comment(key, signature, {version_word, platform_word}));
  return ReleaseSigner{key, std::move(signature)};
}

// The largest release accepted under this signature: a legacy signature is
// checked in memory, so its release also stays within the legacy limit.
std::uint64_t release_size_limit(const UpdaterParameters& config, const MinisignSignature& signature) {
  return signature.prehashed ? config.max_release_bytes
                             : std::min(config.max_release_bytes, config.max_legacy_signed_bytes);
}

// The refusal of a release of `size` bytes: over the release limit, or over
// the legacy limit under a legacy signature.
std::expected<void, std::string> check_release_size(const UpdaterParameters& config, const MinisignSignature& signature,
                                                    std::uint64_t size) {
  if (size <= release_size_limit(config, signature)) return {};
  if (size > config.max_release_bytes) return std::unexpected(too_large_text(config.max_release_bytes));
  return check_signed_size(signature, size, config.max_legacy_signed_bytes);
}

// The program's sibling that the release is downloaded into, created
// exclusively so that no file of another is ever written over; removed
// unless it became the program.
class ReleaseFile {
 public:
  explicit ReleaseFile(fs::path path) : path_(std::move(path)) {}
  ReleaseFile(ReleaseFile&& other) noexcept
      : path_(std::move(other.path_)), owned_(std::exchange(other.owned_, false)) {}
  ReleaseFile& operator=(ReleaseFile&&) = delete;
  ~ReleaseFile() {
    if (owned_) (void)platform::remove_file(path_);
  }
  const fs::path& path() const { return path_; }
  void renamed() { owned_ = false; }

 private:
  fs::path path_;
  bool owned_ = true;
};

std::expected<ReleaseFile, std::string> reserve_release_file(const fs::path& target) {
  const fs::path path = storage::temp_sibling_path(target, storage::kPartKind);
  TRY(platform::File::create_new(path, fs::perms::owner_read | fs::perms::owner_write),
      [&](const std::error_code& error) { return file_error("de créer le fichier de mise à jour", path, error); });
  return ReleaseFile(path);
}

// What a failed release download tells the page: the transfer's failures as
// network failures, the size limits as their own refusals.
std::string download_failure_text(const UpdaterParameters& config, const MinisignSignature& signature,
                                  const download::DownloadError& error, bool late,
                                  std::chrono::milliseconds timeout) {
  if (late && error.cancelled) return timeout_text(timeout);
  // The limit refused a declared length or cut off a body.
  if (error.sizeLimit) {
    const auto size = std::max(error.receivedSize.value_or(0), error.contentLength.value_or(0));
    auto fits = check_release_size(config, signature, size);
    return fits ? error.message : fits.error();
  }
  switch (error.kind) {
    case download::DownloadFailureKind::HttpStatus:
      return status_text(error.httpStatus);
    case download::DownloadFailureKind::Network:
    case download::DownloadFailureKind::ContentLengthMismatch:
      return network_failure(error.message);
    default:
      return error.message;
  }
}

// The release into `into` with the shared verified download, its pieces
// reported as they are written. No expected size or digest: the signature
// checks the content afterwards.
std::expected<void, std::string> download_release(const UpdaterParameters& config, const ReservedRelease& release,
                                                  const MinisignSignature& signature, const fs::path& into,
                                                  const UpdateEventSink& on_event, std::chrono::milliseconds timeout) {
  Deadline deadline(timeout);
  download::DownloadRequest request;
  request.url = release.artifact.url;
  request.destination = into;
  request.client = client_within(config.ca_bundle, timeout);
  request.stop = deadline.token();
  request.acceptOnlyStatus200 = true;
  request.exclusivePartFile = true;
  request.sizeLimit = release_size_limit(config, signature);
  bool started = false;
  request.onProgress = [&](const download::DownloadProgress& progress) {
    if (!started) {
      started = true;  // the first call comes before any body byte
      on_event({UpdateEvent::Kind::Started, progress.contentLength, 0});
      return;
    }
    on_event({UpdateEvent::Kind::Progress, std::nullopt, progress.pieceBytes});
  };
  TRY(download::download_file(request), [&](const download::DownloadError& error) {
    return download_failure_text(config, signature, error, deadline.passed(), timeout);
  });
  on_event({UpdateEvent::Kind::Finished, std::nullopt, 0});
  return {};
}

// The release gets the program's mode, so it runs like the file it replaces.
std::expected<void, std::string> keep_program_mode(const fs::path& target, const ReleaseFile& release) {
  std::error_code ec;
  const auto mode = fs::status(target, ec).permissions();
  if (ec) return std::unexpected(file_error("de lire le programme", target, ec));
  fs::permissions(release.path(), mode, ec);
  if (ec) return std::unexpected(file_error("de préparer la mise à jour", release.path(), ec));
  return {};
}

std::expected<void, std::string> replace_program(const fs::path& target, ReleaseFile& release) {
  TRY(platform::rename_replacing(release.path(), target),
      [&](const std::error_code& error) { return file_error("de remplacer le programme", target, error); });
  release.renamed();
  return {};
}

UpdateEventMessage update_event_message(const UpdateEvent& event) {
  UpdateEventMessage message;
  message.event = event.kind;
  if (event.kind == UpdateEvent::Kind::Started) message.started = UpdateStartedData{event.content_length};
  if (event.kind == UpdateEvent::Kind::Progress) message.progress = UpdateProgressData{event.chunk_length};
  return message;
}

}  // namespace

std::string update_event_json(const UpdateEvent& event) {
  // Nothing in these records can fail to write.
  return json::write_json_compact(update_event_message(event)).value_or(std::string());
}

Updater::Updater(UpdaterParameters config) : config_(std::move(config)) {}

std::expected<std::optional<std::string>, std::string> Updater::fetch_manifest(
    std::chrono::milliseconds timeout) const {
  Deadline deadline(timeout);
  net::WholeAnswerRules rules;
  rules.maxBodyBytes = kManifestMaxBytes;
  rules.readRefusedBody = false;  // a refused answer is reported by its status alone
  auto answer = net::send_http_request(client_within(config_.ca_bundle, timeout),
                                       net::get_request(config_.manifest_url), rules, deadline.token());
  if (!answer) {
    if (deadline.passed()) return std::unexpected(timeout_text(timeout));
    if (answer.error().kind == net::HttpErrorKind::BodyTooLarge) {
      return std::unexpected("Le manifeste de mise à jour dépasse la taille permise (json).");
    }
    return std::unexpected(network_failure(answer.error().message));
  }
  if (answer->head.status == 204) return std::nullopt;
  if (answer->head.status != 200) return std::unexpected(status_text(answer->head.status));
  return std::move(answer->body);
}

void Updater::log(const std::string& line) const {
  if (config_.log) {
    config_.log(line);
  } else {
    diagnostics::write_diagnostic_line(line);
  }
}

std::expected<std::optional<UpdateOffer>, std::string> Updater::check(std::chrono::milliseconds timeout) {
  TRY_ASSIGN(body, fetch_manifest(timeout));
  if (!body) return std::optional<UpdateOffer>();
  TRY_ASSIGN(manifest, read_release_manifest(*body));
  const auto current = parse_release_version(config_.current_version);
  const auto offered = parse_release_version(manifest.version);
  if (!current || *offered <= *current) return std::optional<UpdateOffer>();

  // A release this installation cannot use must not hold the page's gate
  // closed forever: it is reported as no update.
  if (!manifest.platforms.contains(std::string(kReleasePlatform))) {
    log(fmt::format("[updater] release {} has no build for {}; ignored", manifest.version, kReleasePlatform));
    return std::optional<UpdateOffer>();
  }
  if (auto replaceable = platform::check_replaceable_file(config_.target); !replaceable) {
    log(fmt::format("[updater] release {} ignored: this installation cannot replace itself ({})", manifest.version,
                    replaceable.error()));
    return std::optional<UpdateOffer>();
  }

  UpdateOffer offer;
  offer.currentVersion = config_.current_version;
  offer.version = manifest.version;
  offer.date = manifest.pub_date;
  offer.body = manifest.notes.value_or("");
  std::lock_guard lock(mutex_);
  offer.rid = next_rid_++;
  releases_.emplace(offer.rid, std::move(manifest));
  return std::optional<UpdateOffer>(std::move(offer));
}

std::expected<ReservedRelease, std::string> Updater::reserve_release(std::uint32_t rid) {
  std::lock_guard lock(mutex_);
  if (installing_) return std::unexpected(std::string("Une mise à jour est déjà en cours d'installation."));
  auto release = releases_.find(rid);
  if (release == releases_.end()) return std::unexpected(fmt::format("Mise à jour inconnue : {}.", rid));
  installing_ = true;
  return ReservedRelease{release->second.platforms.at(std::string(kReleasePlatform)), release->second.version};
}

std::expected<void, std::string> Updater::download_and_install(std::uint32_t rid, const UpdateEventSink& on_event,
                                                               std::chrono::milliseconds timeout) {
  TRY_ASSIGN(release, reserve_release(rid));
  struct EndOfInstallation {
    Updater& self;
    ~EndOfInstallation() {
      std::lock_guard lock(self.mutex_);
      self.installing_ = false;
    }
  } end_of_installation{*this};

  TRY_ASSIGN(signer, check_release_signature(config_, release));
  TRY_ASSIGN(file, reserve_release_file(config_.target));
  TRY(download_release(config_, release, signer.signature, file.path(), on_event, timeout));
  TRY(verify_minisign_file(signer.key, signer.signature, file.path(), config_.max_legacy_signed_bytes));
  TRY(keep_program_mode(config_.target, file));
  TRY(replace_program(config_.target, file));
  log(fmt::format("[updater] installed {} over {}", release.artifact.url, config_.target.string()));
  if (config_.restart) config_.restart(config_.target);
  return {};
}

}  // namespace quorvane::updater
