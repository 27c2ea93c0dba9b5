// One transfer: the answer's head and body as libcurl hands them over, and
// what the way it ended means to the caller.
#include "net/http_client_impl.hpp"

#include <charconv>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "documents/unicode_text.hpp"
#include "result/try.hpp"

namespace quorvane::net {
namespace detail {
namespace {

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// Two Content-Length values that differ (in two headers or in one list) leave
// the body's end to a guess: such an answer is refused. Equal repeats are fine.
std::optional<std::string> conflicting_lengths(const HttpHeaders& headers) {
  std::optional<std::string_view> first;
  for (const HttpHeader& header : headers) {
    if (!documents::equals_ignoring_ascii_case(header.name, "Content-Length")) continue;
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

}  // namespace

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
  // Noted as it comes: the next progress report may come much later, and a
  // slow window found now ends the transfer now, whenever that report comes.
  if (t.low_speed.arrived(t.last_activity, static_cast<std::int64_t>(total), t.state->settings)) {
    t.too_slow = true;
    return 0;
  }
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
  const auto now = std::chrono::steady_clock::now();
  if (!t.request_sent) {
    // Connecting has its own time-out: both limits count from the request.
    t.last_activity = now;
    t.low_speed.restart();
    return 0;
  }
  if (down_now != t.last_down || up_now != t.last_up) {
    t.last_down = down_now;
    t.last_up = up_now;
    t.last_activity = now;
  }
  const auto idle = t.state->settings.idleTimeout;
  if (idle.count() > 0 && now - t.last_activity >= idle) {
    t.idle_expired = true;
    return 1;
  }
  if (t.low_speed.too_slow(now, down_now + up_now, t.state->settings)) {
    t.too_slow = true;
    return 1;
  }
  return 0;
}

}  // namespace detail

namespace {

using detail::Transfer;

HttpErrorKind classify(CURLcode rc, const Transfer& t) {
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpErrorKind::Timeout;
    case CURLE_ABORTED_BY_CALLBACK:
      if (t.cancelled) return HttpErrorKind::Cancelled;
      return t.idle_expired || t.too_slow ? HttpErrorKind::Timeout : HttpErrorKind::Stopped;
    case CURLE_WRITE_ERROR:
      if (t.too_slow) return HttpErrorKind::Timeout;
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
  if ((rc == CURLE_ABORTED_BY_CALLBACK || rc == CURLE_WRITE_ERROR) && t.too_slow) {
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

std::expected<HttpResponseHead, HttpError> stream_http_request(const HttpClient& client, const HttpRequest& request,
                                                               const HeadHandler& on_head, const BodyHandler& on_body,
                                                               std::stop_token stop) {
  TRY_ASSIGN(checked, detail::check_url(request.url));
  if (stop.stop_requested()) return std::unexpected(HttpError{HttpErrorKind::Cancelled, std::string(kCancelledText)});

  // Keeps the client's shared state alive for the whole transfer.
  std::shared_ptr<const HttpClient::State> state = client.state();
  if (!state) return std::unexpected(HttpError{HttpErrorKind::InvalidRequest, "aucun client HTTP n'a ete fourni"});
  detail::Transfer t;
  t.state = state.get();
  t.on_head = &on_head;
  t.on_body = &on_body;
  t.stop = std::move(stop);
  t.easy = detail::take_handle(*state);
  if (t.easy == nullptr) return std::unexpected(HttpError{HttpErrorKind::Other, "curl_easy_init failed"});
  TRY(detail::configure(t, request, checked));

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
    if (!t.head_delivered) detail::deliver_head(t);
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
