#include "updater/updater.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <stop_token>
#include <system_error>
#include <thread>

#include "concurrency/stoppable_sleep.hpp"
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

}  // namespace

namespace {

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

Updater::Updater(UpdaterConfig config) : config_(std::move(config)) {}

std::expected<std::optional<std::string>, std::string> Updater::fetch_manifest(
    std::chrono::milliseconds timeout) const {
  Deadline deadline(timeout);
  auto answer = net::send_http_request(client_within(config_.ca_bundle, timeout),
                                       net::get_request(config_.manifest_url), kManifestMaxBytes, deadline.token());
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
    std::fprintf(stderr, "%s\n", line.c_str());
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

std::expected<void, std::string> Updater::download_and_install(std::uint32_t rid, const UpdateEventSink& on_event,
                                                               std::chrono::milliseconds timeout) {
  ReleaseArtifact artifact;
  std::string version;
  {
    std::lock_guard lock(mutex_);
    if (installing_) return std::unexpected(std::string("Une mise à jour est déjà en cours d'installation."));
    auto release = releases_.find(rid);
    if (release == releases_.end()) return std::unexpected(fmt::format("Mise à jour inconnue : {}.", rid));
    artifact = release->second.platforms.at(std::string(kReleasePlatform));
    version = release->second.version;
    installing_ = true;
  }
  struct Done {
    Updater& self;
    ~Done() {
      std::lock_guard lock(self.mutex_);
      self.installing_ = false;
    }
  } done{*this};

  // The key, the signature and what its signer vouched for are checked before
  // anything is downloaded: a signature over another version or platform is a
  // past release offered as this one.
  TRY_ASSIGN(key, parse_minisign_public_key(config_.public_key));
  TRY_ASSIGN(signature, parse_minisign_signature(artifact.signature));
  const std::string version_word = "version:" + version;
  const std::string platform_word = "platform:" + std::string(kReleasePlatform);
  TRY(verify_minisign_comment(key, signature, {version_word, platform_word}));
  // A size the release may not pass, and the refusal that says why.
  auto within_limits = [&](std::uint64_t size) -> std::expected<void, std::string> {
    if (size > config_.max_release_bytes) return std::unexpected(too_large_text(config_.max_release_bytes));
    return check_signed_size(signature, size, config_.max_legacy_signed_bytes);
  };

  const fs::path download = storage::temp_sibling_path(config_.target, storage::kPartKind);
  auto file = platform::File::create_new(download, fs::perms::owner_read | fs::perms::owner_write);
  if (!file) return std::unexpected(file_error("de créer le fichier de mise à jour", download, file.error()));
  struct Cleanup {
    const fs::path& path;
    bool keep = false;
    ~Cleanup() {
      if (!keep) (void)platform::remove_file(path);
    }
  } cleanup{download};

  Deadline deadline(timeout);
  std::optional<std::uint16_t> refused_status;
  std::optional<std::string> refused_size;
  std::optional<std::error_code> write_failure;
  std::uint64_t received = 0;
  auto head = net::stream_http_request(
      client_within(config_.ca_bundle, timeout), net::get_request(artifact.url),
      [&](const net::HttpResponseHead& h) {
        if (h.status != 200) {
          refused_status = h.status;
          return false;
        }
        if (auto fits = within_limits(h.contentLength.value_or(0)); !fits) {
          refused_size = fits.error();
          return false;
        }
        on_event({UpdateEvent::Kind::Started, h.contentLength, 0});
        return true;
      },
      [&](std::string_view piece) {
        received += piece.size();
        if (auto fits = within_limits(received); !fits) {
          refused_size = fits.error();
          return false;
        }
        if (auto written = file->write_all(piece); !written) {
          write_failure = written.error();
          return false;
        }
        on_event({UpdateEvent::Kind::Progress, std::nullopt, piece.size()});
        return true;
      },
      deadline.token());
  if (!head && deadline.passed()) return std::unexpected(timeout_text(timeout));
  if (refused_status) return std::unexpected(status_text(*refused_status));
  if (refused_size) return std::unexpected(*refused_size);
  if (write_failure) return std::unexpected(file_error("d'écrire la mise à jour", download, *write_failure));
  if (!head) return std::unexpected(network_failure(head.error().message));
  if (auto synced = file->sync(); !synced) {
    return std::unexpected(file_error("d'écrire la mise à jour", download, synced.error()));
  }
  if (auto closed = file->close(); !closed) {
    return std::unexpected(file_error("d'écrire la mise à jour", download, closed.error()));
  }
  on_event({UpdateEvent::Kind::Finished, std::nullopt, 0});

  TRY(verify_minisign_file(key, signature, download, config_.max_legacy_signed_bytes));

  std::error_code ec;
  const auto mode = fs::status(config_.target, ec).permissions();
  if (ec) return std::unexpected(file_error("de lire le programme", config_.target, ec));
  fs::permissions(download, mode, ec);
  if (ec) return std::unexpected(file_error("de préparer la mise à jour", download, ec));
  if (auto replaced = platform::rename_replacing(download, config_.target); !replaced) {
    return std::unexpected(file_error("de remplacer le programme", config_.target, replaced.error()));
  }
  cleanup.keep = true;
  log(fmt::format("[updater] installed {} over {}", artifact.url, config_.target.string()));
  if (config_.restart) config_.restart(config_.target);
  return {};
}

}  // namespace quorvane::updater
