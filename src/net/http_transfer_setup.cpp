// The options of one transfer's handle, set from the request.
#include "net/http_client_impl.hpp"

#include <string>
#include <vector>

namespace quorvane::net::detail {
namespace {

constexpr long kMaxRedirects = 10;

// A caller's header as curl takes it; "Name;" is how it sends an empty value.
std::string header_line(const HttpHeader& header) {
  if (header.value.empty()) return header.name + ";";
  return header.name + ": " + header.value;
}

}  // namespace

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
  // The idle time-out and the low-speed limit are kept there, not by libcurl.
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

}  // namespace quorvane::net::detail
