#pragma once
// An in-process HTTP(S) server on 127.0.0.1 with an ephemeral port, scripted
// per test, that records every request it receives.
//
//   FakeHttpServer server;
//   server.script("GET", "/pkg.zip", {FakeResponse::with_status(503), FakeResponse::ok("PK...")});
//   ... point the code under test at server.url("/pkg.zip") ...
//   EXPECT_EQ(server.requests_to("/pkg.zip").size(), 2u);
//
// Answers of a script are served in order; the last one repeats. A path
// without a script answers 404 with an empty body. Every answer closes its
// connection, so a stopped server never waits for idle keep-alive clients.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quorvane::fakes {

class TestCertificates;

using FakeHeaders = std::vector<std::pair<std::string, std::string>>;

struct FakeResponse {
  int status = 200;
  // Sent as given; no Content-Type is added when none is named here.
  FakeHeaders headers;
  std::string body;

  enum class Framing {
    Fixed,    // Content-Length = body size
    Chunked,  // Transfer-Encoding: chunked, no length
  };
  Framing framing = Framing::Fixed;
  // Content-Length to declare in place of the body size. When larger than the
  // body, the body is sent and the connection closed (a short body).
  std::optional<std::uint64_t> declaredLength;

  // Waits this long before sending anything (a stalled answer head).
  std::chrono::milliseconds delayBeforeHead{0};
  // Sends this many body bytes, then stalls for `stallFor` (or until the
  // server stops), then closes the connection.
  std::optional<std::size_t> stallAfterBytes;
  std::chrono::milliseconds stallFor{0};
  // Sends the body `trickleBytes` at a time, one piece every this long: a
  // trickle (one byte) or bursts (many) that never go idle; fixed framing only.
  std::chrono::milliseconds trickleEvery{0};
  std::size_t trickleBytes = 1;
  // Called on the server's thread once the first half of the body (of two
  // bytes or more) has been handed to the connection, before the rest is
  // sent: the client is in the middle of the body until it returns. Fixed
  // framing only.
  std::function<void()> midway;
  // Resets the connection (TCP RST) without sending any answer.
  bool resetConnection = false;
  // Sent as the whole answer, status line and head included, then the
  // connection is closed: for answers no sound server gives (a head cut
  // short, contradictory headers). Plain http only.
  std::optional<std::string> rawReply;

  static FakeResponse ok(std::string body, std::string content_type = "application/octet-stream");
  static FakeResponse with_status(int code, std::string body = {});
  static FakeResponse json(std::string body, int status = 200);
  static FakeResponse chunked(std::string body, std::string content_type = "application/octet-stream");
  static FakeResponse reset();
  // Declares `declared` bytes, sends `first_bytes` and then stalls.
  static FakeResponse stalled_body(std::string first_bytes, std::uint64_t declared,
                                   std::chrono::milliseconds stall_for = std::chrono::seconds(30));
  static FakeResponse redirect(std::string location, int code = 302);
  static FakeResponse raw(std::string bytes);

  FakeResponse&& with_header(std::string name, std::string value) &&;
};

struct RecordedRequest {
  std::string method;
  std::string path;    // without the query
  std::string query;   // the raw text after '?', empty without one
  FakeHeaders headers;  // names as received
  std::string body;    // the raw bytes, multipart bodies included
  // When the request arrived, and when its answer was handed to the
  // connection (after any delay before the head); unset until then.
  std::chrono::steady_clock::time_point receivedAt;
  std::optional<std::chrono::steady_clock::time_point> answeredAt;

  // The first header of that name (any ASCII case); absent without one.
  std::optional<std::string> header(std::string_view name) const;
};

class FakeHttpServer {
 public:
  using Handler = std::function<FakeResponse(const RecordedRequest&)>;

  // Plain http on 127.0.0.1.
  FakeHttpServer();
  // https on 127.0.0.1 with a server certificate issued by `certificates`.
  explicit FakeHttpServer(const TestCertificates& certificates);
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT", no trailing slash.
  std::string origin() const;
  // origin() + path; `path` begins with '/'.
  std::string url(std::string_view path) const;

  // Answers for METHOD PATH, in order, the last one repeating.
  void script(std::string method, std::string path, std::vector<FakeResponse> answers);
  // Computes each answer for METHOD PATH from the request.
  void handle(std::string method, std::string path, Handler handler);

  // Every request received so far, in order of arrival.
  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(std::string_view path) const;

  // The most requests that were being answered at the same moment: a request
  // counts from its arrival until its answer is handed to the connection.
  std::size_t max_in_flight() const;

  // Stops serving and releases stalled answers; the destructor calls it.
  // The port stays taken until the destructor, and refuses connections: a
  // test that stops a server to make its service unreachable meets a
  // refusal, never another server the system handed the freed port.
  void stop();

 private:
  struct Route {
    std::vector<FakeResponse> answers;
    std::size_t next = 0;
    Handler handler;
  };
  struct Impl;

  void start();
  // Binds the stopped server's port again, without listening.
  void hold_port();
  // Records the request and counts it in flight; returns its index.
  std::size_t note_arrival(RecordedRequest request);
  // Stamps the answer time of request `index` and counts it out.
  void note_answered(std::size_t index);
  FakeResponse answer_for(const RecordedRequest& request);
  // Waits up to `duration`; returns early when the server stops.
  void pause(std::chrono::milliseconds duration);
  bool stopping() const;

  std::unique_ptr<Impl> impl_;
  std::thread thread_;
  std::uint16_t port_ = 0;
  int held_port_ = -1;  // bound, never listening, once stopped
  bool tls_ = false;

  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  bool stopped_ = false;
  std::map<std::pair<std::string, std::string>, Route> routes_;
  std::vector<RecordedRequest> requests_;
  std::size_t in_flight_ = 0;
  std::size_t max_in_flight_ = 0;
};

}  // namespace quorvane::fakes
