/*
 * Exercises the HTTP client against a fake server on loopback. The usual pattern is to script an
 * answer for a method and path, send a request, and check both the result and what the server
 * recorded, since some rules only show in what was or was not sent. An HTTP status of any value
 * counts as an answer; failures carry a kind, a message and, if a head had arrived, its status.
 * Message texts are compared word for word in several tests, so rewording one in the client breaks
 * them.
 */
#include "net/http_client.hpp"

#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_http_server.hpp"
#include "fakes/test_certificates.hpp"

namespace quorvane::net {
namespace {

using fakes::FakeHttpServer;
using fakes::FakeResponse;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// Loopback answers come at once, but the machine may be loaded or slowed by a
// sanitizer: an idle limit that is not what a test is about stays far above
// its pauses.
HttpClient quick_client(std::chrono::milliseconds idle = 20s, std::string ca_bundle = {}) {
  // The first limit is for connecting and the second for waiting without data. An empty bundle
  // adds no extra certificate authority.
  return build_http_client(HttpClientSettings{5s, idle, std::move(ca_bundle)});
}

// For answers that stall, which the idle limit ends: short, so the suite does
// not wait long, yet several times a loaded machine's longest pause.
constexpr std::chrono::milliseconds kStallLimit = 3s;

TEST(HttpClient, GetsWholeAnswerWithoutUserAgentOrAcceptEncoding) {
  FakeHttpServer server;
  // Scripts are looked up by path alone: the request below adds a query, which is recorded
  // separately.
  server.script("GET", "/answer", {FakeResponse::json(R"({"ok":true})").with_header("X-Extra", "1")});
  auto response = send_http_request(quick_client(), get_request(server.url("/answer?x=1")));
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->head.status, 200);
  EXPECT_EQ(response->body, R"({"ok":true})");
  // The body {"ok":true} is 11 bytes long.
  EXPECT_EQ(response->head.contentLength, 11u);
  // Header names are matched without regard to case, on the answer as well as on recorded
  // requests.
  EXPECT_EQ(response->head.header("content-type"), "application/json");
  EXPECT_EQ(response->head.header("x-extra"), "1");

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/answer");
  EXPECT_EQ(requests[0].query, "x=1");
  // A header lookup gives an optional, so these two check that the header is absent, not that it
  // is empty.
  EXPECT_FALSE(requests[0].header("User-Agent"));
  EXPECT_FALSE(requests[0].header("Accept-Encoding"));
}

TEST(HttpClient, GameSideRequestsCarryTheLauncherUserAgent) {
  FakeHttpServer server;
  server.script("GET", "/meta", {FakeResponse::ok("x")});
  // The user agent is sent only because the caller passes the header; a plain get_request has
  // none, as the test above shows.
  auto response = send_http_request(quick_client(), get_request(server.url("/meta"), {launcher_user_agent_header()}));
  ASSERT_TRUE(response);
  EXPECT_EQ(server.requests()[0].header("user-agent"), "QuorvaneLauncher/1.0");
}

TEST(HttpClient, NonSuccessStatusIsAnAnswerNotAnError) {
  FakeHttpServer server;
  server.script("GET", "/missing", {FakeResponse::with_status(404, "nope")});
  auto response = send_http_request(quick_client(), get_request(server.url("/missing")));
  // Callers have to look at the status themselves: a true result means only that an answer came.
  ASSERT_TRUE(response);
  EXPECT_EQ(response->head.status, 404);
  EXPECT_EQ(response->body, "nope");
}

TEST(HttpClient, PostsJsonFormAndMultipartBodiesExactly) {
  FakeHttpServer server;
  server.script("POST", "/json", {FakeResponse::json("{}")});
  server.script("POST", "/form", {FakeResponse::json("{}")});
  server.script("POST", "/upload", {FakeResponse::json("{}")});
  // One client sends all three posts, so their differing content types must not leak from one into
  // the next.
  auto client = quick_client();

  ASSERT_TRUE(send_http_request(client, json_post_request(server.url("/json"), R"({"a":"b"})",
                                                          {{"Accept", "application/json"}})));
  ASSERT_TRUE(send_http_request(
      client, form_post_request(server.url("/form"), {{"grant_type", "refresh_token"}, {"scope", "a b/c&d=é"}})));
  // The explicit size keeps the zero byte near the end. Code that handled the body as a C string
  // would cut the upload there.
  std::string png("\x89PNG\r\n\x1a\n\0\x01", 10);
  ASSERT_TRUE(send_http_request(
      client, multipart_post_request(server.url("/upload"), {{"variant", "slim", std::nullopt, std::nullopt},
                                                             {"file", png, "skin.png", "image/png"}})));

  auto json = server.requests_to("/json").at(0);
  EXPECT_EQ(json.body, R"({"a":"b"})");
  EXPECT_EQ(json.header("Content-Type"), "application/json");
  EXPECT_EQ(json.header("Accept"), "application/json");
  // Without an Expect header the body is sent at once, with no wait for the server's go-ahead.
  EXPECT_FALSE(json.header("Expect"));

  auto form = server.requests_to("/form").at(0);
  // Form encoding turns the space into '+', escapes '/', '&' and '=', which would otherwise be
  // read as syntax, and writes é as its two UTF-8 bytes C3 A9.
  EXPECT_EQ(form.body, "grant_type=refresh_token&scope=a+b%2Fc%26d%3D%C3%A9");
  EXPECT_EQ(form.header("Content-Type"), "application/x-www-form-urlencoded");

  auto upload = server.requests_to("/upload").at(0);
  auto type = upload.header("Content-Type").value_or("");
  ASSERT_THAT(type, StartsWith("multipart/form-data; boundary="));
  // The boundary is read from the header instead of being assumed, and the body must use the same
  // one.
  std::string boundary = type.substr(type.find('=') + 1);
  // A field without file name and type gets neither in its part: the blank line follows the
  // disposition directly.
  EXPECT_THAT(upload.body, HasSubstr("--" + boundary + "\r\nContent-Disposition: form-data; name=\"variant\"\r\n\r\nslim\r\n"));
  EXPECT_THAT(upload.body, HasSubstr("Content-Disposition: form-data; name=\"file\"; filename=\"skin.png\"\r\n"
                                     "Content-Type: image/png\r\n\r\n" + png + "\r\n--" + boundary + "--"));
}

TEST(HttpClient, FakeHandlersAnswerFromTheRequest) {
  FakeHttpServer server;
  // Unlike a script, a handler computes its answer from the recorded request, which lets the test
  // see body and header come back in one string.
  server.handle("PUT", "/echo", [](const fakes::RecordedRequest& request) {
    return FakeResponse::ok(request.body + "|" + request.header("X-Token").value_or("none"), "text/plain");
  });
  HttpRequest put{"PUT", server.url("/echo"), {{"X-Token", "t1"}}, std::string("payload"), {}};
  auto response = send_http_request(quick_client(), put);
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->body, "payload|t1");
  EXPECT_EQ(server.requests_to("/echo").at(0).method, "PUT");
  // The client adds no content type of its own when the caller gives a body without one.
  EXPECT_FALSE(server.requests_to("/echo").at(0).header("Content-Type"));
}

TEST(HttpClient, RefusesUnusableUrlsBeforeSendingAnything) {
  struct Case {
    const char* url;
    const char* text;
  };
  // Plain http is accepted for loopback only. The second address merely begins like a loopback
  // one, so the check must look at the whole host and not at a prefix.
  for (const Case& c : {Case{"http://example.invalid/file", "https est requis"},
                        Case{"http://127.0.0.1.example.invalid/", "https est requis"},
                        Case{"ftp://127.0.0.1/file", "http ou https seulement"},
                        Case{"file:///etc/passwd", "http ou https seulement"},
                        Case{"not a url", "URL invalide"}}) {
    auto response = send_http_request(quick_client(), get_request(c.url));
    ASSERT_FALSE(response) << c.url;
    EXPECT_EQ(response.error().kind, HttpErrorKind::InvalidRequest) << c.url;
    EXPECT_THAT(response.error().message, HasSubstr(c.text)) << c.url;
  }
}

TEST(HttpClient, FollowsRedirectsAndReportsTheFinalUrl) {
  FakeHttpServer server;
  // The target is a relative path, to be resolved against the URL that sent it.
  server.script("GET", "/old", {FakeResponse::redirect("/new", 301)});
  server.script("GET", "/new", {FakeResponse::ok("moved")});
  auto response = send_http_request(quick_client(), get_request(server.url("/old")));
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->head.status, 200);
  EXPECT_EQ(response->body, "moved");
  // The final URL lets a caller see where the answer really came from.
  EXPECT_EQ(response->head.url, server.url("/new"));
}

TEST(HttpClient, RedirectFromLoopbackToPlainHttpElsewhereIsRefused) {
  FakeHttpServer server;
  server.script("GET", "/away", {FakeResponse::redirect("http://example.invalid/file")});
  server.script("GET", "/odd", {FakeResponse::redirect("ftp://127.0.0.1/file")});
  // The first URL is acceptable in both cases; it is the target that breaks the rules, one by
  // plain http to another host and one by its scheme. The kind is therefore Other and not
  // InvalidRequest.
  for (const char* path : {"/away", "/odd"}) {
    auto response = send_http_request(quick_client(), get_request(server.url(path)));
    ASSERT_FALSE(response) << path;
    EXPECT_EQ(response.error().kind, HttpErrorKind::Other) << path;
    EXPECT_THAT(response.error().message, StartsWith("redirection refusee: ")) << path;
  }
  // One request for each path: neither redirect led to another request here.
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST(HttpClient, AReusedClientSendsEachRequestAfresh) {
  FakeHttpServer server;
  server.script("POST", "/a", {FakeResponse::json("{}")});
  server.script("GET", "/b", {FakeResponse::ok(std::string(100, 'b'))});
  server.script("GET", "/c", {FakeResponse::ok("c")});
  const HttpClient client = quick_client();
  // Leaves a method, a body and two headers behind that the later GET must not repeat.
  ASSERT_TRUE(send_http_request(client, json_post_request(server.url("/a"), "{}", {{"Accept", "application/json"}})));
  // A transfer its caller stopped leaves nothing behind for the next one.
  auto capped = send_http_request(client, get_request(server.url("/b")), 10);
  ASSERT_FALSE(capped);
  auto plain = send_http_request(client, get_request(server.url("/c")));
  ASSERT_TRUE(plain) << plain.error().message;
  EXPECT_EQ(plain->body, "c");

  auto c = server.requests_to("/c").at(0);
  EXPECT_EQ(c.method, "GET");
  EXPECT_EQ(c.body, "");
  EXPECT_FALSE(c.header("Content-Type"));
  EXPECT_FALSE(c.header("Accept-Encoding"));
  // Only the earlier value is ruled out, so the client remains free to send a default Accept of
  // its own.
  EXPECT_NE(c.header("Accept"), "application/json");
  EXPECT_FALSE(c.header("User-Agent"));
}

TEST(HttpClient, RedirectLoopIsAnError) {
  FakeHttpServer server;
  server.script("GET", "/loop", {FakeResponse::redirect("/loop")});
  auto response = send_http_request(quick_client(), get_request(server.url("/loop")));
  ASSERT_FALSE(response);
  // The kind is the same as for a refused redirect, so callers can't tell the two apart by kind
  // alone.
  EXPECT_EQ(response.error().kind, HttpErrorKind::Other);
  EXPECT_EQ(server.requests().size(), 11u);  // the first request and ten redirects
}

TEST(HttpClient, WholeBodiesAreCapped) {
  FakeHttpServer server;
  server.script("GET", "/declared", {FakeResponse::ok(std::string(100, 'x'))});
  server.script("GET", "/chunked", {FakeResponse::chunked(std::string(100, 'x'))});
  // A declared length could be refused from the head, but a chunked answer gives none, so there
  // the cap has to be applied to the bytes as they arrive.
  for (const char* path : {"/declared", "/chunked"}) {
    auto response = send_http_request(quick_client(), get_request(server.url(path)), 64);
    ASSERT_FALSE(response) << path;
    EXPECT_EQ(response.error().kind, HttpErrorKind::BodyTooLarge) << path;
    EXPECT_THAT(response.error().message, HasSubstr("depasse la taille maximale de 64 octets")) << path;
  }
  // The cap is inclusive: 100 bytes pass a limit of 100.
  auto exact = send_http_request(quick_client(), get_request(server.url("/chunked")), 100);
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->body.size(), 100u);
  EXPECT_FALSE(exact->head.contentLength);
}

// The status is judged from the head: a refused answer is an answer whatever
// its body does; an accepted one must come whole within the cap.
TEST(HttpClient, WholeAnswersJudgeTheStatusBeforeTheBody) {
  FakeHttpServer server;
  // Declares 4096 bytes but holds only the seven of "partial", so the body ends too early whatever
  // the status is.
  const auto broken = [](int status) {
    FakeResponse response = FakeResponse::with_status(status, "partial");
    response.declaredLength = 4096;
    return response;
  };
  server.script("GET", "/refused-broken", {broken(500)});
  server.script("GET", "/refused-large", {FakeResponse::with_status(404, std::string(100, 'x'))});
  server.script("GET", "/accepted-broken", {broken(200)});
  server.script("GET", "/created", {FakeResponse::with_status(201, "made")});
  struct Case {
    const char* path;
    WholeAnswerRules rules;
    std::optional<std::uint16_t> answered;  // the status of an answer; none for a failure
    bool complete;
    std::string body;
  };
  // With the default rules a refused answer keeps what arrived of its body, marked incomplete.
  // With readRefusedBody off, or with a body over the cap, the text is left empty and the status
  // still reported. The same broken body under status 200 is a failure. The last two rows show
  // that 201 is accepted by default and becomes a refused status under onlyStatus200.
  const Case cases[] = {
      {"/refused-broken", {}, 500, false, "partial"},
      {"/refused-broken", {.readRefusedBody = false}, 500, false, ""},
      {"/refused-large", {.maxBodyBytes = 64}, 404, false, ""},
      {"/accepted-broken", {}, std::nullopt, false, ""},
      {"/created", {}, 201, true, "made"},
      {"/created", {.onlyStatus200 = true, .readRefusedBody = false}, 201, false, ""},
  };
  for (const Case& c : cases) {
    auto response = send_http_request(quick_client(), get_request(server.url(c.path)), c.rules);
    if (!c.answered) {
      ASSERT_FALSE(response) << c.path;
      EXPECT_EQ(response.error().kind, HttpErrorKind::Body) << c.path;
      // Although the transfer failed, the status from the head that did arrive is kept in the
      // error.
      EXPECT_EQ(response.error().status, 200) << c.path;
      continue;
    }
    ASSERT_TRUE(response) << c.path << ": " << response.error().message;
    EXPECT_EQ(response->head.status, *c.answered) << c.path;
    EXPECT_EQ(response->bodyComplete, c.complete) << c.path;
    EXPECT_EQ(response->body, c.body) << c.path;
  }
  // No answer at all: no status.
  auto refused = send_http_request(quick_client(), get_request("http://127.0.0.1:1/x"));
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().status);
}

TEST(HttpClient, TellsTransportFailuresApart) {
  FakeHttpServer server;
  // The connection is dropped before any answer, which counts as a failure to send, while "/short"
  // breaks off after the head and counts as a body failure.
  server.script("GET", "/reset", {FakeResponse::reset()});
  server.script("GET", "/slow-head", {FakeResponse{.delayBeforeHead = 30s}});
  server.script("GET", "/stalled", {FakeResponse::stalled_body("abc", 10)});
  server.script("GET", "/short", {FakeResponse{.body = "abc", .declaredLength = 10}});

  struct Case {
    const char* path;
    HttpErrorKind kind;
  };
  for (const Case& c : {Case{"/reset", HttpErrorKind::Send}, Case{"/slow-head", HttpErrorKind::Timeout},
                        Case{"/stalled", HttpErrorKind::Timeout}, Case{"/short", HttpErrorKind::Body}}) {
    // Only the cases that are meant to time out get the short limit. The others keep 20 seconds,
    // so that a slow machine can't turn their failure into a time-out.
    const bool stalls = c.kind == HttpErrorKind::Timeout;
    auto response = send_http_request(quick_client(stalls ? kStallLimit : 20s), get_request(server.url(c.path)));
    ASSERT_FALSE(response) << c.path;
    EXPECT_EQ(response.error().kind, c.kind) << c.path << ": " << response.error().message;
  }

  // The URL is taken while the server runs; once it has stopped, the port refuses connections.
  std::string closed_url = server.url("/anything");
  server.stop();
  auto refused = send_http_request(quick_client(), get_request(closed_url));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, HttpErrorKind::Connect) << refused.error().message;
}

TEST(HttpClient, IdleTimeoutNamesTheWait) {
  FakeHttpServer server;
  // The head arrives and the body never starts, so the limit must also cover the wait for the
  // first body byte.
  server.script("GET", "/stalled", {FakeResponse::stalled_body("", 10)});
  auto response = send_http_request(quick_client(1s), get_request(server.url("/stalled")));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().message, "aucune donnee recue pendant 1 secondes (delai de lecture depasse)");
}

// The transfer feeds the low-speed limit (its verdicts at chosen moments are
// shown in http_low_speed_test.cpp): bursts spaced wider than the window end
// the transfer even though a rate estimate over a few seconds stays above the
// limit, while a transfer that keeps enough bytes in every window completes,
// however it sends them. The window (5 s, so 5120 bytes) and the margins of the
// cases that complete leave room for a loaded machine's pauses, the first
// answer's included.
TEST(HttpClient, TheLowSpeedLimitCountsTheBytesOfEveryWholeWindow) {
  struct Case {
    const char* name;
    std::size_t piece;
    std::chrono::milliseconds every;
    std::size_t pieces;
    bool completes;
  };
  // Set against 5120 bytes in 5 s: bursts 6 s apart leave room for a window with nothing in it,
  // and 100 bytes every 100 ms make 5000, just short. The completing cases bring about 50000 and
  // 60000 bytes a window. Both last about 8 s, longer than one window, so the limit does get to
  // judge them.
  const Case cases[] = {
      {"bursts wider apart than the window", 6000, 6000ms, 5, false},
      {"a trickle under the limit", 100, 100ms, 250, false},
      {"a trickle ten times the limit", 1000, 100ms, 80, true},
      {"bursts within every window", 12000, 1000ms, 8, true},
  };
  FakeHttpServer server;
  // An idle limit longer than the widest bursts' pauses.
  HttpClientSettings settings{5s, 20s, {}};
  settings.lowSpeedWindow = 5s;
  const HttpClient client = build_http_client(settings);
  // The time is taken inside each task, as the results are collected one after another and waiting
  // for one would distort the next.
  struct Outcome {
    std::expected<HttpResponse, HttpError> response;
    std::chrono::steady_clock::duration took;
  };
  // Side by side, so the suite waits for the longest case only.
  std::vector<std::future<Outcome>> outcomes;
  for (const Case& c : cases) {
    // The number of tasks so far names the path, which makes "/0" belong to the first case and
    // keeps outcomes[i] in step with cases[i].
    const std::string path = "/" + std::to_string(outcomes.size());
    FakeResponse answer = FakeResponse::ok(std::string(c.piece * c.pieces, 'b'));
    answer.trickleBytes = c.piece;
    answer.trickleEvery = c.every;
    server.script("GET", path, {answer});
    // The threads share one client by reference, which also shows that it can serve several
    // transfers at once. It is declared before the futures, whose destructors wait for their
    // tasks, so it outlives them. The URL is captured by value because path ends with this round.
    outcomes.push_back(std::async(std::launch::async, [&client, url = server.url(path)] {
      const auto started = std::chrono::steady_clock::now();
      auto response = send_http_request(client, get_request(url));
      return Outcome{std::move(response), std::chrono::steady_clock::now() - started};
    }));
  }
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const Outcome outcome = outcomes[i].get();
    if (c.completes) {
      if (outcome.response) {
        EXPECT_EQ(outcome.response->body.size(), c.piece * c.pieces);
      } else {
        ADD_FAILURE() << outcome.response.error().message;
      }
      continue;
    }
    if (!outcome.response) {
      EXPECT_EQ(outcome.response.error().kind, HttpErrorKind::Timeout);
      EXPECT_EQ(outcome.response.error().message,
                "transfert trop lent: moins de 1024 octets par seconde pendant 5 secondes (delai depasse)");
      // The head came in before the transfer was judged too slow, so its status is part of the
      // error.
      EXPECT_EQ(outcome.response.error().status, 200);
    } else {
      ADD_FAILURE() << "completed";
    }
    // Once the first window is over, and long before the body's end (24 s,
    // 25 s).
    EXPECT_GE(outcome.took, 5s);
    // Well below the 24 s and 25 s that the full bodies would take, so the end can only have come
    // from the limit.
    EXPECT_LT(outcome.took, 16s);
  }
}

TEST(HttpClient, TrustsTheTestAuthorityOnlyWhenConfigured) {
  fakes::TestCertificates certificates;
  FakeHttpServer server(certificates);
  server.script("GET", "/secure", {FakeResponse::ok("secret")});

  // The same server is refused first without and then accepted with the authority's file, so the
  // configured file is what makes the difference.
  auto refused = send_http_request(quick_client(), get_request(server.url("/secure")));
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().message, HasSubstr("certificate"));

  auto accepted = send_http_request(quick_client(20s, certificates.ca_file()), get_request(server.url("/secure")));
  ASSERT_TRUE(accepted) << accepted.error().message;
  EXPECT_EQ(accepted->body, "secret");

  // The default settings trust the extra authority they are given.
  auto settings = default_http_client_settings(certificates.ca_file());
  // The two default limits are fixed here, so a change to them has to be made in this test as
  // well.
  EXPECT_EQ(settings.connectTimeout, 15s);
  EXPECT_EQ(settings.idleTimeout, 60s);
  auto with_ca = send_http_request(build_http_client(settings), get_request(server.url("/secure")));
  ASSERT_TRUE(with_ca) << with_ca.error().message;

  // A redirect never leaves https for plain http.
  FakeHttpServer plain;
  plain.script("GET", "/downgraded", {FakeResponse::ok("clear text")});
  // Both servers are on loopback, where a direct plain http request is accepted. The refusal can
  // thus only come from leaving https.
  server.script("GET", "/downgrade", {FakeResponse::redirect(plain.url("/downgraded"))});
  auto downgraded =
      send_http_request(quick_client(20s, certificates.ca_file()), get_request(server.url("/downgrade")));
  ASSERT_FALSE(downgraded);
  // The error alone would not show this: the plain server must not have been contacted at all.
  EXPECT_THAT(plain.requests(), ::testing::IsEmpty());
}

TEST(HttpClient, FallsBackToTheDefaultClientWithOneLine) {
  // Only the building of the client is captured, so the count of lines below covers nothing that a
  // later request might print.
  testing::internal::CaptureStderr();
  HttpClient client = build_http_client(HttpClientSettings{15s, 60s, "/nonexistent/ca.pem"});
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, StartsWith("[http] "));
  EXPECT_THAT(log, HasSubstr("/nonexistent/ca.pem"));
  // One newline means one log line for the whole fallback.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
  // The zeros and the empty bundle show that the requested settings were dropped as a whole,
  // including the time-outs that had nothing wrong with them.
  EXPECT_EQ(client.settings().connectTimeout, 0ms);
  EXPECT_EQ(client.settings().idleTimeout, 0ms);
  EXPECT_TRUE(client.settings().caBundle.empty());

  FakeHttpServer server;
  server.script("GET", "/x", {FakeResponse::ok("fine")});
  // The fallback has to be a working client and not just an object that reports errors later.
  auto response = send_http_request(client, get_request(server.url("/x")));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->body, "fine");
}

TEST(HttpClient, EveryRedirectTheTransferWouldFollowIsChecked) {
  FakeHttpServer server;
  server.script("GET", "/final", {FakeResponse::ok("here")});
  // Less usual 3xx codes: the transfer follows a Location header on these as well, so a check
  // limited to codes such as 301 or 302 would let their targets through unseen.
  for (int code : {300, 304, 305, 306, 399}) {
    SCOPED_TRACE(code);
    const std::string away = "/away-" + std::to_string(code);
    const std::string near = "/near-" + std::to_string(code);
    server.script("GET", away, {FakeResponse::redirect("http://example.invalid/file", code)});
    server.script("GET", near, {FakeResponse::redirect("/final", code)});

    // The same code is tried with a forbidden and a permitted target, which ties the refusal to
    // the target and not to the code.
    auto refused = send_http_request(quick_client(), get_request(server.url(away)));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpErrorKind::Other) << refused.error().message;
    EXPECT_THAT(refused.error().message, StartsWith("redirection refusee: "));

    // Followed to a loopback target, the answer is the final one.
    auto followed = send_http_request(quick_client(), get_request(server.url(near)));
    ASSERT_TRUE(followed) << followed.error().message;
    EXPECT_EQ(followed->head.status, 200);
    EXPECT_EQ(followed->body, "here");
  }
}

TEST(HttpClient, AnAnswerCutOffInsideItsHeadIsAFailure) {
  FakeHttpServer server;
  const char* heads[] = {
      "HTTP/1.1 200 OK\r\n",
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n",
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Len",
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r",
  };
  // The heads break off after the status line, after a complete header, inside a header name, and
  // one byte before the closing blank line. The last one is the closest a head can come to being
  // whole, and it must still not pass for an answer with status 200.
  for (const char* head : heads) {
    SCOPED_TRACE(::testing::PrintToString(std::string(head)));
    server.script("GET", "/cut", {FakeResponse::raw(head)});
    auto response = send_http_request(quick_client(), get_request(server.url("/cut")));
    ASSERT_FALSE(response) << response->head.status;
    EXPECT_EQ(response.error().kind, HttpErrorKind::Send);
    EXPECT_EQ(response.error().message, "la connexion s'est fermee au milieu des en-tetes de la reponse");
  }

  // A whole head with an empty body is still an answer.
  server.script("GET", "/whole", {FakeResponse::raw("HTTP/1.1 204 No Content\r\nX-A: 1\r\n\r\n")});
  // Nothing follows this head either, but its blank line is there, and that alone separates an
  // empty answer from a broken one.
  auto whole = send_http_request(quick_client(), get_request(server.url("/whole")));
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_EQ(whole->head.status, 204);
  EXPECT_EQ(whole->head.header("X-A"), "1");
}

TEST(HttpClient, TwoDifferentContentLengthsAreRefused) {
  FakeHttpServer server;
  struct Case {
    const char* lengths;
    const char* error;  // empty when the answer is taken
  };
  // The values count as different whether they come in two headers or in one list, and the message
  // names them in the order received. Equal repeats are taken as a single length. The body sent is
  // five bytes, so it fits the accepted cases exactly.
  for (const Case& c : {Case{"Content-Length: 3\r\nContent-Length: 5\r\n", "(3 et 5)"},
                        Case{"Content-Length: 5\r\ncontent-length: 3\r\n", "(5 et 3)"},
                        Case{"Content-Length: 3, 5\r\n", "(3 et 5)"},
                        Case{"Content-Length: 5\r\nContent-Length: 5\r\n", ""},
                        Case{"Content-Length: 5, 5\r\n", ""}}) {
    SCOPED_TRACE(c.lengths);
    server.script("GET", "/twice", {FakeResponse::raw(std::string("HTTP/1.1 200 OK\r\n") + c.lengths + "\r\nabcde")});
    auto response = send_http_request(quick_client(), get_request(server.url("/twice")));
    // An empty error text marks the cases in which the answer is expected to be taken.
    if (std::string_view(c.error).empty()) {
      ASSERT_TRUE(response) << response.error().message;
      EXPECT_EQ(response->body, "abcde");
      EXPECT_EQ(response->head.contentLength, 5u);
      continue;
    }
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, HttpErrorKind::Other);
    EXPECT_EQ(response.error().message,
              std::string("reponse refusee: plusieurs Content-Length differents ") + c.error);
  }
}

TEST(HttpClient, ACallersStopEndsTheTransferPromptly) {
  FakeHttpServer server;
  server.script("GET", "/slow-head", {FakeResponse{.delayBeforeHead = 30s}});
  server.script("GET", "/slow-body", {FakeResponse::stalled_body("abc", 100, 30s)});
  // Long time-outs: only the stop can end these transfers soon.
  const HttpClient client = quick_client(20s);

  // The stop must work in both phases: while waiting for the head, and in the middle of a body.
  for (const char* path : {"/slow-head", "/slow-body"}) {
    SCOPED_TRACE(path);
    std::stop_source stop;
    // Written by the stopper thread and read here only after join, which orders the two accesses
    // without a lock.
    std::chrono::steady_clock::time_point stopped_at;
    std::jthread stopper([&] {
      // Once the request is out (and, for the body, its first bytes are in).
      while (server.requests_to(path).empty()) std::this_thread::sleep_for(10ms);
      // The request is already recorded at this point; the pause gives the first body bytes time
      // to arrive, so that "/slow-body" is stopped inside its body.
      std::this_thread::sleep_for(200ms);
      stopped_at = std::chrono::steady_clock::now();
      stop.request_stop();
    });
    auto response = send_http_request(client, get_request(server.url(path)), kDefaultMaxBodyBytes, stop.get_token());
    // Taken before the join, so that waiting for the thread doesn't count as part of the transfer.
    const auto ended_at = std::chrono::steady_clock::now();
    stopper.join();
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, HttpErrorKind::Cancelled) << response.error().message;
    EXPECT_EQ(response.error().message, "transfert annule");
    // A limit of 5 s is generous for a loaded machine and still far from the 20 s idle limit and
    // the 30 s the server holds back, so neither of those can have ended the transfer.
    EXPECT_LT(ended_at - stopped_at, 5s);
  }

  // Stopped before it begins: nothing is sent.
  std::stop_source stop;
  stop.request_stop();
  server.script("GET", "/never", {FakeResponse::ok("x")});
  // The token is already stopped when the call starts. The empty list of requests below shows that
  // it is checked before anything goes out.
  auto never = stream_http_request(client, get_request(server.url("/never")), {}, {}, stop.get_token());
  ASSERT_FALSE(never);
  EXPECT_EQ(never.error().kind, HttpErrorKind::Cancelled);
  EXPECT_THAT(server.requests_to("/never"), ::testing::IsEmpty());

  // The client stays usable after a cancelled transfer.
  auto after = send_http_request(client, get_request(server.url("/never")));
  ASSERT_TRUE(after) << after.error().message;
  EXPECT_EQ(after->body, "x");
}

}  // namespace
}  // namespace quorvane::net
