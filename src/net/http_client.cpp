#include "net/http_client.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "result/try.hpp"
#include "settings/settings.hpp"


namespace quorvane::net {

// ---------------------------------------------------------------------------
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

const HttpClientSettings& HttpClient::settings() const {
  static const HttpClientSettings kNone{};
  return state_ ? state_->settings : kNone;
}

namespace {

using State = HttpClient::State;

constexpr long kMaxRedirects = 10;
// Idle handles kept per client; more are closed with their connections. The
// widest download pool runs 24 transfers at once through one client, so each
// of them finds its handle, and its open connection, again.
constexpr std::size_t kMaxIdleHandles = 24;

bool ascii_iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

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

// ---------------------------------------------------------------------------
// URL checks.

struct CheckedUrl {
  bool loopbackHttp = false;  // plain http to a loopback host
  bool loopbackHost = false;
};

std::expected<CheckedUrl, HttpError> check_url(const std::string& url) {
  auto invalid = [&](std::string message) { return std::unexpected(HttpError{HttpErrorKind::InvalidRequest, std::move(message)}); };
  CURLU* handle = curl_url();
  if (handle == nullptr) return invalid("memoire insuffisante pour analyser l'URL");
  CURLUcode rc = curl_url_set(handle, CURLUPART_URL, url.c_str(), 0);
  if (rc != CURLUE_OK) {
    curl_url_cleanup(handle);
    return invalid(fmt::format("URL invalide '{}': {}", url, curl_url_strerror(rc)));
  }
  char* scheme = nullptr;
  char* host = nullptr;
  curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0);
  curl_url_get(handle, CURLUPART_HOST, &host, 0);
  std::string scheme_text = scheme != nullptr ? scheme : "";
  std::string host_text = host != nullptr ? host : "";
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(handle);

  CheckedUrl checked;
  checked.loopbackHost = !host_text.empty() && settings::is_loopback_origin("http://" + host_text);
  if (scheme_text == "https") return checked;
  if (scheme_text != "http") {
    return invalid(fmt::format("schema d'URL non pris en charge (http ou https seulement): '{}'", url));
  }
  if (!checked.loopbackHost) {
    return invalid(fmt::format("http non chiffre refuse pour un hote distant, https est requis: '{}'", url));
  }
  checked.loopbackHttp = true;
  return checked;
}

// ---------------------------------------------------------------------------
// Transfer handles: taken from the client's idle ones, or new.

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

// Clears every option of the finished transfer (its callbacks point into it)
// but keeps the handle's live connections and its share.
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

// ---------------------------------------------------------------------------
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

// Two Content-Length values that differ (in two headers or in one list) leave
// the body's end to a guess: such an answer is refused. Equal repeats are fine.
std::optional<std::string> conflicting_lengths(const HttpHeaders& headers) {
  std::optional<std::string_view> first;
  for (const HttpHeader& header : headers) {
    if (!ascii_iequals(header.name, "Content-Length")) continue;
    std::string_view rest = header.value;
    for (;;) {
      const std::size_t comma = rest.find(',');
      const std::string_view value = trim_blanks(rest.substr(0, comma));
      if (!first) {
        first = value;
      } else if (value != *first) {
        return fmt::format("reponse refusee: plusieurs Content-Length differents ({} et {})", *first, value);
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> declared_length(const HttpHeaders& headers) {
  // A chunked (or otherwise transfer-coded) body has no declared length.
  if (find_header(headers, "Transfer-Encoding")) return std::nullopt;
  auto header = find_header(headers, "Content-Length");
  if (!header) return std::nullopt;
  // Repeats are all equal by now ("5, 5"): the first one stands for all.
  const std::string_view value = trim_blanks(header->substr(0, header->find(',')));
  if (value.empty()) return std::nullopt;
  std::uint64_t length = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
  if (ec != std::errc{} || end != value.data() + value.size()) return std::nullopt;
  return length;
}

// Hands the head of the answer to the handler once. Returns false to stop.
bool deliver_head(Transfer& t) {
  if (t.head_delivered) return !t.stopped;
  t.head_delivered = true;
  t.head.contentLength = declared_length(t.head.headers);
  char* effective = nullptr;
  if (curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr) {
    t.head.url = effective;
  }
  if (t.on_head != nullptr && *t.on_head && !(*t.on_head)(t.head)) t.stopped = true;
  return !t.stopped;
}

// A redirect obeys the same URL rules as a request: plain http only to a
// loopback host. (libcurl already keeps redirects of https requests on https.)
std::optional<std::string> redirect_refusal(const Transfer& t) {
  auto location = find_header(t.head.headers, "Location");
  char* current = nullptr;
  if (!location || curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &current) != CURLE_OK || current == nullptr) {
    return std::nullopt;
  }
  CURLU* handle = curl_url();
  if (handle == nullptr) return std::nullopt;
  std::optional<std::string> target;
  const std::string location_text(*location);
  // Setting a relative reference over the current URL resolves it.
  if (curl_url_set(handle, CURLUPART_URL, current, 0) == CURLUE_OK &&
      curl_url_set(handle, CURLUPART_URL, location_text.c_str(), 0) == CURLUE_OK) {
    char* full = nullptr;
    if (curl_url_get(handle, CURLUPART_URL, &full, 0) == CURLUE_OK && full != nullptr) target = full;
    curl_free(full);
  }
  curl_url_cleanup(handle);
  // A Location that cannot be resolved is left to libcurl, which fails on it.
  if (!target) return std::nullopt;
  auto checked = check_url(*target);
  if (checked) return std::nullopt;
  return fmt::format("redirection refusee: {}", checked.error().message);
}

// libcurl follows the Location of every 3xx answer (300, 304 and 305
// included), so each of them is checked as a redirect.
bool is_followed_redirect(const HttpResponseHead& head) {
  return head.status >= 300 && head.status <= 399 && find_header(head.headers, "Location").has_value();
}

std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* userptr) {
  auto& t = *static_cast<Transfer*>(userptr);
  const std::size_t total = size * count;
  t.last_activity = std::chrono::steady_clock::now();
  std::string_view line(data, total);
  // A line without its end is what is left when the connection closed inside
  // the head; it completes nothing.
  const bool whole_line = line.ends_with('\n');
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

  if (line.starts_with("HTTP/")) {
    // A new answer begins (the first, or the next after a redirect or a 1xx).
    t.head = HttpResponseHead{};
    t.head_complete = false;
    std::size_t space = line.find(' ');
    if (space != std::string_view::npos) {
      std::string_view code = line.substr(space + 1, 3);
      unsigned value = 0;
      auto [end, ec] = std::from_chars(code.data(), code.data() + code.size(), value);
      if (ec == std::errc{} && end == code.data() + code.size()) t.head.status = static_cast<std::uint16_t>(value);
    }
    return total;
  }
  if (line.empty()) {
    if (!whole_line) return total;
    t.head_complete = true;
    if (auto conflict = conflicting_lengths(t.head.headers)) {
      t.refusal = std::move(*conflict);
      return 0;
    }
    // Interim answers and redirects that the client follows are not the
    // answer; anything else is, and is handed over before any body byte.
    if (is_followed_redirect(t.head)) {
      if (auto refusal = redirect_refusal(t)) {
        t.refusal = std::move(*refusal);
        return 0;
      }
      t.request_sent = false;  // the next hop connects first
    } else if (t.head.status >= 200 && !deliver_head(t)) {
      return 0;
    }
    return total;
  }
  if ((line.front() == ' ' || line.front() == '\t') && !t.head.headers.empty()) {
    // Obsolete line folding: the value continues.
    t.head.headers.back().value += ' ';
    t.head.headers.back().value += trim_blanks(line);
    return total;
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return total;
  t.head.headers.push_back(HttpHeader{std::string(line.substr(0, colon)), std::string(trim_blanks(line.substr(colon + 1)))});
  return total;
}

std::size_t on_body_piece(char* data, std::size_t size, std::size_t count, void* userptr) {
  auto& t = *static_cast<Transfer*>(userptr);
  const std::size_t total = size * count;
  t.last_activity = std::chrono::steady_clock::now();
  t.request_sent = true;  // also for the body of a 3xx that was not followed
  // A 3xx that was not followed after all is the answer: deliver it now.
  if (!deliver_head(t)) return 0;
  if (t.on_body != nullptr && *t.on_body && !(*t.on_body)(std::string_view(data, total))) {
    t.stopped = true;
    return 0;
  }
  return total;
}

// Called once connected, right before the request is sent.
int on_request_ready(void* userptr, char*, char*, int, int) {
  auto& t = *static_cast<Transfer*>(userptr);
  t.request_sent = true;
  t.last_activity = std::chrono::steady_clock::now();
  return CURL_PREREQFUNC_OK;
}

int on_progress(void* userptr, curl_off_t down_total, curl_off_t down_now, curl_off_t up_total, curl_off_t up_now) {
  (void)down_total;
  (void)up_total;
  auto& t = *static_cast<Transfer*>(userptr);
  // libcurl calls this at least about once a second, also while nothing moves.
  if (t.stop.stop_requested()) {
    t.cancelled = true;
    return 1;
  }
  const auto idle = t.state->settings.idleTimeout;
  if (idle.count() <= 0) return 0;
  const auto now = std::chrono::steady_clock::now();
  if (!t.request_sent) {
    t.last_activity = now;
    return 0;
  }
  if (down_now != t.last_down || up_now != t.last_up) {
    t.last_down = down_now;
    t.last_up = up_now;
    t.last_activity = now;
  }
  if (now - t.last_activity >= idle) {
    t.idle_expired = true;
    return 1;
  }
  return 0;
}

CURLcode add_extra_roots(CURL*, void* ssl_ctx, void* userptr) {
  const auto* state = static_cast<const State*>(userptr);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  for (X509* cert : state->extra_roots) X509_STORE_add_cert(store, cert);
  ERR_clear_error();  // a root already present is not a failure
  return CURLE_OK;
}

// A caller's header as curl takes it; "Name;" is how it sends an empty value.
std::string header_line(const HttpHeader& header) {
  if (header.value.empty()) return header.name + ";";
  return header.name + ": " + header.value;
}

std::expected<void, HttpError> configure(Transfer& t, const HttpRequest& request, const CheckedUrl& checked) {
  auto fail = [](std::string message) { return std::unexpected(HttpError{HttpErrorKind::Other, std::move(message)}); };
  CURL* e = t.easy;
  const HttpClientSettings& s = t.state->settings;
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error_buffer.data());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Plain http is only for loopback test services; production redirects stay on https.
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, checked.loopbackHttp ? "http,https" : "https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  if (checked.loopbackHost) curl_easy_setopt(e, CURLOPT_PROXY, "");  // never proxy loopback
  if (s.connectTimeout.count() > 0) {
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connectTimeout.count()));
  }
  if (s.lowSpeedWindow.count() > 0 && s.lowSpeedBytesPerSecond > 0) {
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(s.lowSpeedBytesPerSecond));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(s.lowSpeedWindow.count()));
  }
  if (t.state->share != nullptr) curl_easy_setopt(e, CURLOPT_SHARE, t.state->share);
  if (!t.state->extra_roots.empty()) {
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, add_extra_roots);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, const_cast<State*>(t.state));
  }
  // A proxy's "200 Connection established" is not the answer.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header_line);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body_piece);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, on_request_ready);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, &t);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

  std::vector<std::string> lines;
  for (const HttpHeader& header : request.headers) lines.push_back(header_line(header));
  const bool has_body = request.body.has_value() || !request.multipart.empty();
  // "Name:" removes a header curl would add: no 100-continue round trip.
  if (has_body) lines.emplace_back("Expect:");
  if (!request.multipart.empty()) {
    t.mime = curl_mime_init(e);
    if (t.mime == nullptr) return fail("curl_mime_init failed");
    for (const MultipartPart& part : request.multipart) {
      curl_mimepart* p = curl_mime_addpart(t.mime);
      if (p == nullptr) return fail("curl_mime_addpart failed");
      curl_mime_name(p, part.name.c_str());
      curl_mime_data(p, part.data.data(), part.data.size());
      if (part.filename) curl_mime_filename(p, part.filename->c_str());
      if (part.contentType) curl_mime_type(p, part.contentType->c_str());
    }
    curl_easy_setopt(e, CURLOPT_MIMEPOST, t.mime);
  } else if (request.body) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body->data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    // A body the caller gave no type is sent without one, not as a form.
    if (!find_header(request.headers, "Content-Type")) lines.emplace_back("Content-Type:");
  }
  if (request.method == "GET" && !has_body) {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (request.method != "POST" || !has_body) {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  for (const std::string& line : lines) {
    curl_slist* next = curl_slist_append(t.header_list, line.c_str());
    if (next == nullptr) return fail("curl_slist_append failed");
    t.header_list = next;
  }
  if (t.header_list != nullptr) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.header_list);
  return {};
}

HttpErrorKind classify(CURLcode rc, const Transfer& t) {
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpErrorKind::Timeout;
    case CURLE_ABORTED_BY_CALLBACK:
      if (t.cancelled) return HttpErrorKind::Cancelled;
      return t.idle_expired ? HttpErrorKind::Timeout : HttpErrorKind::Stopped;
    case CURLE_WRITE_ERROR:
      return t.stopped ? HttpErrorKind::Stopped : HttpErrorKind::Other;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
      return HttpErrorKind::Connect;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      // The same broken connection is a failed request before the answer's
      // head and a broken body stream after it.
      return t.head_delivered ? HttpErrorKind::Body : HttpErrorKind::Send;
    default:
      // Among others: a redirect to an unusable or refused URL (the request's
      // own URL was checked before sending), a refused certificate.
      return HttpErrorKind::Other;
  }
}

constexpr std::string_view kCancelledText = "transfert annule";

std::string error_text(CURLcode rc, const Transfer& t) {
  if (rc == CURLE_ABORTED_BY_CALLBACK && t.cancelled) return std::string(kCancelledText);
  if (rc == CURLE_ABORTED_BY_CALLBACK && t.idle_expired) {
    auto idle = t.state->settings.idleTimeout;
    if (idle.count() % 1000 == 0) {
      return fmt::format("aucune donnee recue pendant {} secondes (delai de lecture depasse)", idle.count() / 1000);
    }
    return fmt::format("aucune donnee recue pendant {} ms (delai de lecture depasse)", idle.count());
  }
  if (rc == CURLE_OPERATION_TIMEDOUT && t.request_sent) {
    // Past the connection, only the low-speed limit times a transfer out.
    const HttpClientSettings& s = t.state->settings;
    return fmt::format("transfert trop lent: moins de {} octets par seconde pendant {} secondes (delai depasse)",
                       s.lowSpeedBytesPerSecond, s.lowSpeedWindow.count());
  }
  if (rc == CURLE_WRITE_ERROR && t.stopped) return "transfert interrompu par l'appelant";
  if (rc == CURLE_WRITE_ERROR && !t.refusal.empty()) return t.refusal;
  if (t.error_buffer[0] != '\0') return t.error_buffer.data();
  return curl_easy_strerror(rc);
}

}  // namespace

// ---------------------------------------------------------------------------
// Public interface.

std::optional<std::string_view> find_header(const HttpHeaders& headers, std::string_view name) {
  for (const HttpHeader& header : headers) {
    if (ascii_iequals(header.name, name)) return std::string_view(header.value);
  }
  return std::nullopt;
}

HttpHeader launcher_user_agent_header() { return HttpHeader{"User-Agent", std::string(kLauncherUserAgent)}; }

HttpRequest get_request(std::string url, HttpHeaders headers) {
  return HttpRequest{"GET", std::move(url), std::move(headers), std::nullopt, {}};
}

HttpRequest json_post_request(std::string url, std::string json, HttpHeaders headers) {
  headers.push_back({"Content-Type", "application/json"});
  return HttpRequest{"POST", std::move(url), std::move(headers), std::move(json), {}};
}

HttpRequest form_post_request(std::string url, const std::vector<std::pair<std::string, std::string>>& fields,
                              HttpHeaders headers) {
  headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
  return HttpRequest{"POST", std::move(url), std::move(headers), form_urlencode(fields), {}};
}

HttpRequest multipart_post_request(std::string url, std::vector<MultipartPart> parts, HttpHeaders headers) {
  return HttpRequest{"POST", std::move(url), std::move(headers), std::nullopt, std::move(parts)};
}

std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& fields) {
  // application/x-www-form-urlencoded: unreserved bytes stay, blanks become
  // '+', everything else is %XX.
  auto encode = [](std::string& out, std::string_view text) {
    constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
          c == '_' || c == '*') {
        out.push_back(static_cast<char>(c));
      } else if (c == ' ') {
        out.push_back('+');
      } else {
        out.push_back('%');
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0x0F]);
      }
    }
  };
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out.push_back('&');
    encode(out, name);
    out.push_back('=');
    encode(out, value);
  }
  return out;
}

HttpClientSettings default_http_client_settings(std::string ca_bundle) {
  HttpClientSettings settings;
  settings.connectTimeout = std::chrono::seconds(15);
  settings.idleTimeout = std::chrono::seconds(60);
  settings.caBundle = std::move(ca_bundle);
  return settings;
}

HttpClient build_http_client() { return build_http_client(default_http_client_settings()); }

HttpClient build_http_client(const HttpClientSettings& settings) {
  auto state = make_state(settings);
  if (state) return HttpClient(std::move(*state));
  std::string line =
      fmt::format("[http] Failed to build the HTTP client ({}), falling back to the default client\n", state.error());
  std::fputs(line.c_str(), stderr);
  return library_default_client();
}

std::expected<HttpResponseHead, HttpError> stream_http_request(const HttpClient& client, const HttpRequest& request,
                                                               const HeadHandler& on_head, const BodyHandler& on_body,
                                                               std::stop_token stop) {
  TRY_ASSIGN(checked, check_url(request.url));
  if (stop.stop_requested()) return std::unexpected(HttpError{HttpErrorKind::Cancelled, std::string(kCancelledText)});

  // Keeps the client's shared state alive for the whole transfer.
  std::shared_ptr<const State> state = client.state();
  if (!state) return std::unexpected(HttpError{HttpErrorKind::InvalidRequest, "aucun client HTTP n'a ete fourni"});
  Transfer t;
  t.state = state.get();
  t.on_head = &on_head;
  t.on_body = &on_body;
  t.stop = std::move(stop);
  t.easy = take_handle(*state);
  if (t.easy == nullptr) return std::unexpected(HttpError{HttpErrorKind::Other, "curl_easy_init failed"});
  TRY(configure(t, request, checked));

  t.last_activity = std::chrono::steady_clock::now();
  CURLcode rc = curl_easy_perform(t.easy);
  if (rc == CURLE_OK && !t.head_complete) {
    // libcurl takes a connection closed inside the head for a complete,
    // empty answer.
    return std::unexpected(HttpError{HttpErrorKind::Send, "la connexion s'est fermee au milieu des en-tetes de la reponse"});
  }
  if (rc == CURLE_OK) {
    // An answer without body bytes (or a 3xx that was not followed) has not
    // been handed over yet.
    if (!t.head_delivered) deliver_head(t);
    if (t.stopped) return std::unexpected(HttpError{HttpErrorKind::Stopped, "transfert interrompu par l'appelant"});
    return t.head;
  }
  std::optional<std::uint16_t> status;
  if (t.head_delivered) status = t.head.status;
  return std::unexpected(HttpError{classify(rc, t), error_text(rc, t), status});
}

std::expected<HttpResponse, HttpError> send_http_request(const HttpClient& client, const HttpRequest& request,
                                                         const WholeAnswerRules& rules, std::stop_token stop) {
  HttpResponse response;
  bool head_seen = false;
  bool accepted = false;
  bool too_large = false;
  auto on_head = [&](const HttpResponseHead& head) {
    head_seen = true;
    response.head = head;
    accepted = rules.onlyStatus200 ? head.status == 200 : head.status >= 200 && head.status <= 299;
    if (!accepted && !rules.readRefusedBody) {
      response.bodyComplete = false;
      return false;
    }
    if (head.contentLength && *head.contentLength > rules.maxBodyBytes) {
      too_large = true;
      return false;
    }
    if (head.contentLength) response.body.reserve(static_cast<std::size_t>(*head.contentLength));
    return true;
  };
  auto on_body = [&](std::string_view piece) {
    if (piece.size() > rules.maxBodyBytes - response.body.size()) {
      too_large = true;
      return false;
    }
    response.body.append(piece);
    return true;
  };
  auto head = stream_http_request(client, request, on_head, on_body, std::move(stop));
  if (head_seen && !accepted) {
    // Refused: the status is the news, not how its body ended.
    if (too_large || !head) response.bodyComplete = false;
    return response;
  }
  if (too_large) {
    return std::unexpected(HttpError{HttpErrorKind::BodyTooLarge,
                                     fmt::format("la reponse depasse la taille maximale de {} octets",
                                                 rules.maxBodyBytes),
                                     response.head.status});
  }
  if (!head) return std::unexpected(head.error());
  response.head = std::move(*head);
  return response;
}

std::expected<HttpResponse, HttpError> send_http_request(const HttpClient& client, const HttpRequest& request,
                                                         std::size_t max_body_bytes, std::stop_token stop) {
  return send_http_request(client, request, WholeAnswerRules{.maxBodyBytes = max_body_bytes}, std::move(stop));
}

}  // namespace quorvane::net
