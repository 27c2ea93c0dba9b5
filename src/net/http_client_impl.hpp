#pragma once
// The HTTP client's own state, shared by the files that make it up: the
// client's state and handles (http_client_state.cpp), the URL check
// (http_url_check.cpp), the options of a transfer (http_transfer_setup.cpp),
// the transfer itself (http_transfer.cpp), which keeps the low-speed limit
// (http_low_speed.hpp). Nothing outside src/net includes it.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <openssl/x509.h>

#include "net/http_client.hpp"
#include "net/http_low_speed.hpp"

namespace quorvane::net {

// Client state: settings, the shared DNS and TLS session caches, the idle
// transfer handles, the extra trusted roots.
struct HttpClient::State {
  HttpClientSettings settings;
  CURLSH* share = nullptr;
  // One lock per kind of shared data (DNS cache, TLS sessions).
  mutable std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  std::vector<X509*> extra_roots;
  // libcurl cannot share one connection cache between threads that transfer
  // at the same time, so live connections stay with their transfer handle:
  // a finished transfer puts its handle back here and the next request takes
  // it, with its open connections. A handle serves one transfer at a time.
  mutable std::mutex idle_lock;
  mutable std::vector<CURL*> idle_handles;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    // The handles still refer to the share: they go first.
    for (CURL* easy : idle_handles) curl_easy_cleanup(easy);
    if (share != nullptr) curl_share_cleanup(share);
    for (X509* cert : extra_roots) X509_free(cert);
  }
};

namespace detail {

using State = HttpClient::State;

// Transfer handles: taken from the client's idle ones, or new.
CURL* take_handle(const State& state);
// Clears every option of the finished transfer (its callbacks point into it)
// but keeps the handle's live connections and its share.
void give_back_handle(const State& state, CURL* easy);

// Adds the client's extra trusted roots to a TLS context; `userptr` is the State.
CURLcode add_extra_roots(CURL*, void* ssl_ctx, void* userptr);

struct CheckedUrl {
  bool loopbackHttp = false;  // plain http to a loopback host
  bool loopbackHost = false;
};

// A URL the client may send to: http or https, plain http only to a loopback host.
std::expected<CheckedUrl, HttpError> check_url(const std::string& url);

// One transfer: the easy handle and what the callbacks track.
struct Transfer {
  const State* state = nullptr;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  curl_mime* mime = nullptr;
  std::array<char, CURL_ERROR_SIZE> error_buffer{};

  const HeadHandler* on_head = nullptr;
  const BodyHandler* on_body = nullptr;
  std::stop_token stop;  // the caller's
  bool cancelled = false;  // ended because `stop` was requested

  // The answer being read; reset by each status line (redirects, 1xx).
  HttpResponseHead head;
  bool head_complete = false;   // the blank line that ends the current head came
  bool head_delivered = false;  // the final head went to the handler
  bool stopped = false;         // a handler asked to stop
  std::string refusal;          // why an answer or its redirect was refused

  // Idle time-out: the last moment data moved in either direction, counted
  // from the moment the request goes out (connecting has its own time-out).
  bool request_sent = false;
  std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
  curl_off_t last_down = 0;
  curl_off_t last_up = 0;
  bool idle_expired = false;
  LowSpeedWatch low_speed;
  bool too_slow = false;  // ended by the low-speed limit

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    // Options first, so the handle no longer points at the form or the headers.
    if (easy != nullptr) give_back_handle(*state, easy);
    if (mime != nullptr) curl_mime_free(mime);
    if (header_list != nullptr) curl_slist_free_all(header_list);
  }
};

// libcurl's callbacks during a transfer; `userptr` is the Transfer.
std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* userptr);
std::size_t on_body_piece(char* data, std::size_t size, std::size_t count, void* userptr);
int on_request_ready(void* userptr, char*, char*, int, int);
int on_progress(void* userptr, curl_off_t down_total, curl_off_t down_now, curl_off_t up_total, curl_off_t up_now);

// Sets the handle's options for the request: rules, time-outs, callbacks,
// headers and body.
std::expected<void, HttpError> configure(Transfer& t, const HttpRequest& request, const CheckedUrl& checked);

}  // namespace detail
}  // namespace quorvane::net
