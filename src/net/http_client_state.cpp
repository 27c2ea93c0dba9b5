// The client's state (settings, shared DNS and TLS session caches, idle
// transfer handles, extra trusted roots) and the building of a client.
#include "net/http_client_impl.hpp"

#include <memory>
#include <mutex>

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include "diagnostics/diagnostic_line.hpp"
#include "result/try.hpp"

namespace quorvane::net {

const HttpClientSettings& HttpClient::settings() const {
  static const HttpClientSettings kNone{};
  return state_ ? state_->settings : kNone;
}

namespace detail {
namespace {

// Idle handles kept per client; more are closed with their connections. The
// widest download pool runs 24 transfers at once through one client, so each
// of them finds its handle, and its open connection, again.
constexpr std::size_t kMaxIdleHandles = 24;

const bool& curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* userptr) {
  static_cast<const State*>(userptr)->locks[static_cast<std::size_t>(data)].lock();
}

void unlock_share(CURL*, curl_lock_data data, void* userptr) {
  static_cast<const State*>(userptr)->locks[static_cast<std::size_t>(data)].unlock();
}

// Reads every certificate of a PEM file.
std::expected<std::vector<X509*>, std::string> load_pem_certificates(const std::string& path) {
  BIO* bio = BIO_new_file(path.c_str(), "r");
  if (bio == nullptr) {
    ERR_clear_error();
    return std::unexpected(fmt::format("cannot open the CA file '{}'", path));
  }
  std::vector<X509*> certs;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) certs.push_back(cert);
  ERR_clear_error();  // the end of the file reads as an error
  BIO_free(bio);
  if (certs.empty()) return std::unexpected(fmt::format("no PEM certificate in the CA file '{}'", path));
  return certs;
}

std::expected<std::shared_ptr<State>, std::string> make_state(const HttpClientSettings& settings) {
  if (!curl_ready()) return std::unexpected(std::string("libcurl could not be initialised"));
  auto state = std::make_shared<State>();
  state->settings = settings;
  if (!settings.caBundle.empty()) {
    TRY_ASSIGN(roots, load_pem_certificates(settings.caBundle));
    state->extra_roots = std::move(roots);
  }
  state->share = curl_share_init();
  if (state->share == nullptr) return std::unexpected(std::string("curl_share_init failed"));
  void* self = state.get();
  bool ok = curl_share_setopt(state->share, CURLSHOPT_LOCKFUNC, lock_share) == CURLSHE_OK &&
            curl_share_setopt(state->share, CURLSHOPT_UNLOCKFUNC, unlock_share) == CURLSHE_OK &&
            curl_share_setopt(state->share, CURLSHOPT_USERDATA, self) == CURLSHE_OK &&
            curl_share_setopt(state->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
            curl_share_setopt(state->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
  if (!ok) return std::unexpected(std::string("the shared DNS and TLS session caches could not be set up"));
  return state;
}

// The fallback when the configured client cannot be built: no time-outs, the
// system's roots, and no shared cache if even that cannot be made.
HttpClient library_default_client() {
  auto state = make_state(HttpClientSettings{});
  if (state) return HttpClient(std::move(*state));
  auto bare = std::make_shared<State>();
  return HttpClient(std::move(bare));
}

}  // namespace

CURL* take_handle(const State& state) {
  {
    std::lock_guard lock(state.idle_lock);
    if (!state.idle_handles.empty()) {
      CURL* easy = state.idle_handles.back();
      state.idle_handles.pop_back();
      return easy;
    }
  }
  return curl_easy_init();
}

void give_back_handle(const State& state, CURL* easy) {
  curl_easy_reset(easy);
  {
    std::lock_guard lock(state.idle_lock);
    if (state.idle_handles.size() < kMaxIdleHandles) {
      state.idle_handles.push_back(easy);
      return;
    }
  }
  curl_easy_cleanup(easy);
}

CURLcode add_extra_roots(CURL*, void* ssl_ctx, void* userptr) {
  const auto* state = static_cast<const State*>(userptr);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  for (X509* cert : state->extra_roots) X509_STORE_add_cert(store, cert);
  ERR_clear_error();  // a root already present is not a failure
  return CURLE_OK;
}

}  // namespace detail

HttpClientSettings default_http_client_settings(std::string ca_bundle) {
  HttpClientSettings settings;
  settings.connectTimeout = std::chrono::seconds(15);
  settings.idleTimeout = std::chrono::seconds(60);
  settings.caBundle = std::move(ca_bundle);
  return settings;
}

HttpClient build_http_client() { return build_http_client(default_http_client_settings()); }

HttpClient build_http_client(const HttpClientSettings& settings) {
  auto state = detail::make_state(settings);
  if (state) return HttpClient(std::move(*state));
  diagnostics::write_diagnostic_line(
      fmt::format("[http] Failed to build the HTTP client ({}), falling back to the default client", state.error()));
  return detail::library_default_client();
}

}  // namespace quorvane::net
