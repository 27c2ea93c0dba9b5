#pragma once
// The launcher's one HTTP client. Each operation that talks to a remote service
// builds a client with `build_http_client`, sends all its requests through it
// and drops it when it ends. A client is a cheap handle: copies share the same
// DNS and TLS session caches and its idle connections, and it may be used
// from several threads at once.
//
// Rules every request follows:
// - http and https only; plain http only to loopback hosts (127.0.0.0/8,
//   localhost, [::1]), which only test services use; each redirect target
//   is held to the same rule, and a redirect never goes from https to plain
//   http;
// - redirects are followed (at most 10): every 3xx answer with a Location;
// - an answer cut off inside its head, or with two different Content-Length
//   values, is a failure, never an answer;
// - no Accept-Encoding is sent, so lengths and digests apply to the bytes on
//   the wire;
// - no User-Agent unless the caller adds one (game-side requests add
//   `launcher_user_agent_header()`, sign-in and skin requests add none);
// - connect time-out and idle time-out (the longest wait for the next data,
//   the answer head included), and a low-speed limit over a whole window (a
//   trickle or sparse bursts end as a time-out), but no overall limit: a
//   slow transfer that keeps moving enough completes;
// - a caller's stop token, when given, ends the transfer within about a
//   second of its request (`Cancelled`).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane::net {

inline constexpr std::string_view kLauncherUserAgent = "QuorvaneLauncher/1.0";

// Bodies read whole (manifests, API answers) stop at this size by default.
inline constexpr std::size_t kDefaultMaxBodyBytes = 32u * 1024u * 1024u;

struct HttpHeader {
  std::string name;
  std::string value;
  friend bool operator==(const HttpHeader&, const HttpHeader&) = default;
};
using HttpHeaders = std::vector<HttpHeader>;

// The first header of that name, compared without regard to ASCII case.
std::optional<std::string_view> find_header(const HttpHeaders& headers, std::string_view name);

// User-Agent "QuorvaneLauncher/1.0", for the game-side requests.
HttpHeader launcher_user_agent_header();

struct MultipartPart {
  std::string name;
  std::string data;
  std::optional<std::string> filename;
  std::optional<std::string> contentType;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  // Sent exactly as given; name its type in `headers` (the helpers below do).
  std::optional<std::string> body;
  // When not empty the body is this multipart/form-data form instead.
  std::vector<MultipartPart> multipart;
};

HttpRequest get_request(std::string url, HttpHeaders headers = {});
// POST with Content-Type "application/json".
HttpRequest json_post_request(std::string url, std::string json, HttpHeaders headers = {});
// POST with Content-Type "application/x-www-form-urlencoded", fields in order.
HttpRequest form_post_request(std::string url, const std::vector<std::pair<std::string, std::string>>& fields,
                              HttpHeaders headers = {});
// POST of a multipart/form-data form; the boundary is chosen by the client.
HttpRequest multipart_post_request(std::string url, std::vector<MultipartPart> parts, HttpHeaders headers = {});

// "a=1&b=x%20y": each name and value percent-encoded, pairs in order.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& fields);

// The head of the final answer (after redirects and interim 1xx answers).
struct HttpResponseHead {
  std::uint16_t status = 0;
  HttpHeaders headers;
  // The declared Content-Length; absent for chunked answers or without one.
  std::optional<std::uint64_t> contentLength;
  // The URL that answered, after redirects.
  std::string url;

  std::optional<std::string_view> header(std::string_view name) const { return find_header(headers, name); }
};

struct HttpResponse {
  HttpResponseHead head;
  std::string body;
  // False only for a refused answer whose body was not read, broke off or
  // went past the cap: `body` then holds what came, if anything.
  bool bodyComplete = true;
};

enum class HttpErrorKind {
  InvalidRequest,  // unusable URL, refused scheme or host: nothing was sent
  Connect,         // the connection could not be made (name, refused, TLS handshake)
  Timeout,         // connect time-out, or no data for the idle time-out
  Send,            // the request could not be sent, or the connection broke before the answer head
  Body,            // the body stream broke after the head (reset, closed early)
  BodyTooLarge,    // a body read whole went over its limit
  Stopped,         // a head or body handler asked to stop
  Cancelled,       // the caller's stop token was requested; never worth a retry
  Other,           // anything else: redirect loop, refused certificate, protocol error
};

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::Other;
  std::string message;  // the client's own description
  // The status of the answer whose body failed; absent when no answer head
  // had come.
  std::optional<std::uint16_t> status;
};

// A transfer that moves fewer than this many bytes per second, averaged over
// any window of this length from the request on (60 KiB in any 60 s), ends as
// a time-out: a server that trickles bytes or sends a burst now and then
// (never idle long enough for the idle time-out) must not hold a transfer
// forever.
inline constexpr std::uint32_t kLowSpeedBytesPerSecond = 1024;
inline constexpr std::chrono::seconds kLowSpeedWindow{60};

struct HttpClientSettings {
  // 0 means no limit.
  std::chrono::milliseconds connectTimeout{0};
  std::chrono::milliseconds idleTimeout{0};
  // An extra trusted CA file (PEM), added to the system's roots; empty for none.
  std::string caBundle;
  // Every client has the low-speed limit, the fallback client too; tests
  // shorten the window. A window of 0 means no limit.
  std::uint32_t lowSpeedBytesPerSecond = kLowSpeedBytesPerSecond;
  std::chrono::seconds lowSpeedWindow = kLowSpeedWindow;
};

// 15 s to connect, 60 s without data, and an extra trusted CA file (none when empty).
HttpClientSettings default_http_client_settings(std::string ca_bundle = {});

class HttpClient {
 public:
  struct State;
  // No client: every request through it fails without being sent. Records
  // that carry a client start out so until one is set.
  HttpClient() = default;
  explicit HttpClient(std::shared_ptr<const State> state) : state_(std::move(state)) {}
  const HttpClientSettings& settings() const;
  const std::shared_ptr<const State>& state() const { return state_; }

 private:
  std::shared_ptr<const State> state_;
};

// A new client with the default settings (no extra CA file). When it cannot be built so (an
// unreadable CA file, for example), one "[http]" line says so on stderr and a
// client with the library's defaults (no time-outs, system roots) is returned.
HttpClient build_http_client();
HttpClient build_http_client(const HttpClientSettings& settings);

// Builds the operation's client; services take one so tests can shorten the
// time-outs or trust a test CA.
using HttpClientFactory = std::function<HttpClient()>;

// Called once with the final head; false stops the transfer before any body
// byte is delivered.
using HeadHandler = std::function<bool(const HttpResponseHead&)>;
// Called for each body piece as it arrives; false stops the transfer.
using BodyHandler = std::function<bool(std::string_view piece)>;

// Sends the request and streams the answer through the handlers. Returns the
// final head once the body has ended. A stop asked by a handler is reported as
// `Stopped`; the handler knows why it stopped. A requested `stop` ends the
// transfer as `Cancelled` (before anything is sent when it already is).
std::expected<HttpResponseHead, HttpError> stream_http_request(const HttpClient& client, const HttpRequest& request,
                                                               const HeadHandler& on_head, const BodyHandler& on_body,
                                                               std::stop_token stop = {});

// How a whole answer is read.
struct WholeAnswerRules {
  // The body of an accepted answer past this many bytes, declared or
  // received, fails with `BodyTooLarge`.
  std::size_t maxBodyBytes = kDefaultMaxBodyBytes;
  // Which statuses make the answer accepted: 200-299, or only 200.
  bool onlyStatus200 = false;
  // Whether a refused answer's body is read too, as far as it comes within
  // the cap, for callers that word their failure from it (an error
  // document); otherwise the transfer ends with the head.
  bool readRefusedBody = true;
};

// Sends the request and reads the whole answer. The status is judged from the
// head, before any body byte: an accepted answer's body must arrive whole
// within the cap, or the read fails (with the answer's status in the error);
// a refused answer is always returned as an answer, whatever its body does
// (`bodyComplete` says whether it came whole), so its status is what the
// caller reports.
std::expected<HttpResponse, HttpError> send_http_request(const HttpClient& client, const HttpRequest& request,
                                                         const WholeAnswerRules& rules, std::stop_token stop = {});
// The same with the default rules and the given cap.
std::expected<HttpResponse, HttpError> send_http_request(const HttpClient& client, const HttpRequest& request,
                                                         std::size_t max_body_bytes = kDefaultMaxBodyBytes,
                                                         std::stop_token stop = {});

}  // namespace quorvane::net
