#include "updater/updater.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "documents/json/writer.hpp"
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
using Clock = std::chrono::steady_clock;

constexpr std::size_t kManifestMaxBytes = 1024 * 1024;

// The caller's overall time-out, checked each time the transfer hands over data.
struct Deadline {
  explicit Deadline(std::chrono::milliseconds timeout) : at(Clock::now() + timeout) {}
  bool in_time() {
    passed = passed || Clock::now() >= at;
    return !passed;
  }
  Clock::time_point at;
  bool passed = false;
};

// The transfer's own limits never exceed the caller's overall time-out, which
// the handlers also check as data arrives.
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

std::string update_event_json(const UpdateEvent& event) {
  json::Writer w(json::Writer::Style::Compact);
  w.begin_object();
  w.key("event");
  switch (event.kind) {
    case UpdateEvent::Kind::Started:
      w.string("Started");
      w.key("data");
      w.begin_object();
      w.key("contentLength");
      if (event.content_length) {
        w.unsigned_integer(*event.content_length);
      } else {
        w.null();
      }
      w.end_object();
      break;
    case UpdateEvent::Kind::Progress:
      w.string("Progress");
      w.key("data");
      w.begin_object();
      w.key("chunkLength");
      w.unsigned_integer(event.chunk_length);
      w.end_object();
      break;
    case UpdateEvent::Kind::Finished:
      w.string("Finished");
      break;
  }
  w.end_object();
  return w.take();
}

Updater::Updater(UpdaterConfig config) : config_(std::move(config)) {}

void Updater::log(const std::string& line) const {
  if (config_.log) {
    config_.log(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

std::expected<std::optional<UpdateOffer>, std::string> Updater::check(std::chrono::milliseconds timeout) {
  Deadline deadline(timeout);
  std::string body;
  bool too_large = false;
  auto head = net::stream_http_request(
      client_within(config_.ca_bundle, timeout), net::get_request(config_.manifest_url),
      [&](const net::HttpResponseHead&) { return deadline.in_time(); },
      [&](std::string_view piece) {
        if (!deadline.in_time()) return false;
        too_large = body.size() + piece.size() > kManifestMaxBytes;
        if (!too_large) body.append(piece);
        return !too_large;
      });
  const bool late = deadline.passed;
  if (late) return std::unexpected(timeout_text(timeout));
  if (too_large) return std::unexpected("Le manifeste de mise à jour dépasse la taille permise (json).");
  if (!head) return std::unexpected(network_failure(head.error().message));
  if (head->status == 204) return std::optional<UpdateOffer>();
  if (head->status != 200) return std::unexpected(status_text(head->status));

  TRY_ASSIGN(manifest, read_release_manifest(body));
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
        if (!deadline.in_time()) return false;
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
        if (!deadline.in_time()) return false;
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
      });
  if (deadline.passed) return std::unexpected(timeout_text(timeout));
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
