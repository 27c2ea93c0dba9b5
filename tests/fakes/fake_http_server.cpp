#include "fakes/fake_http_server.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include <httplib.h>

#include "documents/unicode_text.hpp"
#include "fakes/test_certificates.hpp"

namespace quorvane::fakes {
namespace {

// Carries the original type of a multipart request past the server's own
// multipart parser, so the raw body can be recorded.
constexpr const char* kHiddenMultipartType = "X-Fake-Server-Multipart-Type";

constexpr std::size_t kWorkerThreads = 48;

bool is_pseudo_header(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// cpp-httplib checks each request's method against a set that a static of
// its request-line parser builds at the first request: built by whichever
// worker thread reads the first request of the process, then read by every
// other worker. The library is prebuilt without the thread checker, which
// never sees the guard that orders those reads after the building and takes
// them for races. So a server reads one request from memory here, on the
// thread that starts the first fake server, before any worker thread exists:
// every worker is started after the set was built.
class LibraryStatics final : public httplib::Server {
 public:
  static void build_once() {
    static const bool built = [] {
      LibraryStatics server;
      OneRequest stream;
      bool closed = false;
      (void)server.process_request(stream, true, closed, nullptr);
      return true;
    }();
    (void)built;
  }

 private:
  // A request to read and nowhere to answer it.
  class OneRequest final : public httplib::Stream {
   public:
    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
      const size_t count = std::min(size, request_.size() - at_);
      std::copy_n(request_.data() + at_, count, ptr);
      at_ += count;
      return static_cast<ssize_t>(count);
    }
    ssize_t write(const char*, size_t size) override { return static_cast<ssize_t>(size); }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
      ip = "127.0.0.1";
      port = 0;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
      ip = "127.0.0.1";
      port = 0;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

   private:
    std::string_view request_ = "GET / HTTP/1.1\r\nHost: fake\r\nConnection: close\r\n\r\n";
    size_t at_ = 0;
  };
};

// The inode of the TCP socket whose own port and peer port are the given ones,
// read from the kernel's connection tables (IPv4, then IPv6).
std::optional<unsigned long> socket_inode(int local_port, int remote_port) {
  for (const char* table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // column titles
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
      unsigned long inode = 0;
      if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode)) continue;
      auto port_of = [](const std::string& address) {
        std::size_t colon = address.rfind(':');
        return colon == std::string::npos ? -1 : static_cast<int>(std::stoul(address.substr(colon + 1), nullptr, 16));
      };
      if (port_of(local) == local_port && port_of(remote) == remote_port && inode != 0) return inode;
    }
  }
  return std::nullopt;
}

// The server's socket of the connection that carries `request`. The
// descriptor is found by the name of its link under /proc/self/fd, so no
// other descriptor of the process (libcurl's, opening and closing on other
// threads) is ever used.
int connection_socket(const httplib::Request& request) {
  std::optional<unsigned long> inode = socket_inode(request.local_port, request.remote_port);
  if (!inode) return -1;
  const std::string wanted = "socket:[" + std::to_string(*inode) + "]";
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  int found = -1;
  while (dirent* entry = ::readdir(fds)) {
    char* end = nullptr;
    long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0') continue;
    char target[64];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    ssize_t size = ::readlink(link.c_str(), target, sizeof target);
    if (size > 0 && std::string_view(target, static_cast<std::size_t>(size)) == wanted) {
      found = static_cast<int>(fd);
      break;
    }
  }
  ::closedir(fds);
  return found;
}

// Disconnecting a connected TCP socket makes the kernel send a reset; the
// server's later writes on it then simply fail.
void reset_connection(const httplib::Request& request) {
  int fd = connection_socket(request);
  if (fd < 0) return;
  sockaddr unspecified{};
  unspecified.sa_family = AF_UNSPEC;
  ::connect(fd, &unspecified, sizeof unspecified);
}

// Writes the bytes straight onto the connection and shuts it down; the
// server's own answer that follows then goes nowhere.
void send_raw_and_close(const httplib::Request& request, std::string_view bytes) {
  int fd = connection_socket(request);
  if (fd < 0) return;
  while (!bytes.empty()) {
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  ::shutdown(fd, SHUT_RDWR);
}

RecordedRequest record(const httplib::Request& request, std::string body) {
  RecordedRequest recorded;
  recorded.method = request.method;
  std::string_view target = request.target;
  std::size_t question = target.find('?');
  recorded.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) recorded.query = std::string(target.substr(question + 1));
  std::optional<std::string> hidden_type;
  for (const auto& [name, value] : request.headers) {
    if (is_pseudo_header(name)) continue;
    if (name == kHiddenMultipartType) {
      hidden_type = value;
      continue;
    }
    recorded.headers.emplace_back(name, value);
  }
  if (hidden_type) {
    for (auto& [name, value] : recorded.headers) {
      if (documents::equals_ignoring_ascii_case(name, "Content-Type")) value = *hidden_type;
    }
  }
  recorded.body = std::move(body);
  return recorded;
}

}  // namespace

// ---------------------------------------------------------------------------

FakeResponse FakeResponse::ok(std::string body, std::string content_type) {
  FakeResponse r;
  r.body = std::move(body);
  if (!content_type.empty()) r.headers.emplace_back("Content-Type", std::move(content_type));
  return r;
}

FakeResponse FakeResponse::with_status(int code, std::string body) {
  FakeResponse r;
  r.status = code;
  r.body = std::move(body);
  return r;
}

FakeResponse FakeResponse::json(std::string body, int status) {
  FakeResponse r = ok(std::move(body), "application/json");
  r.status = status;
  return r;
}

FakeResponse FakeResponse::chunked(std::string body, std::string content_type) {
  FakeResponse r = ok(std::move(body), std::move(content_type));
  r.framing = Framing::Chunked;
  return r;
}

FakeResponse FakeResponse::reset() {
  FakeResponse r;
  r.resetConnection = true;
  return r;
}

FakeResponse FakeResponse::stalled_body(std::string first_bytes, std::uint64_t declared,
                                        std::chrono::milliseconds stall_for) {
  FakeResponse r = ok(std::move(first_bytes));
  r.declaredLength = declared;
  r.stallAfterBytes = r.body.size();
  r.stallFor = stall_for;
  return r;
}

FakeResponse FakeResponse::redirect(std::string location, int code) {
  FakeResponse r;
  r.status = code;
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

FakeResponse FakeResponse::raw(std::string bytes) {
  FakeResponse r;
  r.rawReply = std::move(bytes);
  return r;
}

FakeResponse&& FakeResponse::with_header(std::string name, std::string value) && {
  headers.emplace_back(std::move(name), std::move(value));
  return std::move(*this);
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (documents::equals_ignoring_ascii_case(key, name)) return value;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------

struct FakeHttpServer::Impl {
  std::unique_ptr<httplib::Server> server;
};

FakeHttpServer::FakeHttpServer() : impl_(std::make_unique<Impl>()) {
  impl_->server = std::make_unique<httplib::Server>();
  start();
}

FakeHttpServer::FakeHttpServer(const TestCertificates& certificates) : impl_(std::make_unique<Impl>()), tls_(true) {
  auto server = std::make_unique<httplib::SSLServer>(certificates.server_certificate_file().c_str(),
                                                     certificates.server_key_file().c_str());
  if (!server->is_valid()) throw std::runtime_error("fake server: the TLS server could not load its certificate");
  impl_->server = std::move(server);
  start();
}

FakeHttpServer::~FakeHttpServer() {
  stop();
  if (held_port_ >= 0) ::close(held_port_);
}

void FakeHttpServer::start() {
  LibraryStatics::build_once();
  // A client that hangs up mid-answer must not kill the test process.
  std::signal(SIGPIPE, SIG_IGN);
  httplib::Server& server = *impl_->server;
  server.set_keep_alive_max_count(1);
  // Enough workers that the server never limits how many requests a client
  // has answered at once (the pools under test run up to 24).
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };

  server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
    // The request object is the server's own, mutable one; hide a multipart
    // type so the body reaches the handler unparsed.
    auto& mutable_request = const_cast<httplib::Request&>(request);
    auto it = mutable_request.headers.find("Content-Type");
    if (it != mutable_request.headers.end() && it->second.starts_with("multipart/form-data")) {
      mutable_request.headers.emplace(kHiddenMultipartType, it->second);
      it->second = "application/octet-stream";
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  auto serve = [this](const httplib::Request& request, httplib::Response& response, std::string body) {
    RecordedRequest recorded = record(request, std::move(body));
    const std::size_t index = note_arrival(recorded);
    struct Answered {
      FakeHttpServer* server;
      std::size_t index;
      ~Answered() { server->note_answered(index); }
    } answered{this, index};
    FakeResponse answer = answer_for(recorded);
    if (answer.delayBeforeHead.count() > 0) pause(answer.delayBeforeHead);
    if (answer.resetConnection) {
      reset_connection(request);
      return;
    }
    if (answer.rawReply) {
      send_raw_and_close(request, *answer.rawReply);
      return;
    }
    response.status = answer.status;
    const bool stalls = answer.stallAfterBytes.has_value();
    auto shared = std::make_shared<FakeResponse>(std::move(answer));
    if (shared->framing == FakeResponse::Framing::Chunked) {
      response.set_chunked_content_provider("", [this, shared](std::size_t, httplib::DataSink& sink) {
        const std::string& bytes = shared->body;
        std::size_t first = shared->stallAfterBytes.value_or(bytes.size() / 2);
        first = std::min(first, bytes.size());
        if (first > 0) sink.write(bytes.data(), first);
        if (shared->stallAfterBytes) {
          pause(shared->stallFor);
          return false;
        }
        if (bytes.size() > first) sink.write(bytes.data() + first, bytes.size() - first);
        sink.done();
        return true;
      });
    } else {
      std::uint64_t length = shared->declaredLength.value_or(shared->body.size());
      if (length > 0 || stalls) {
        response.set_content_provider(
            static_cast<std::size_t>(length), "", [this, shared, length](std::size_t, std::size_t, httplib::DataSink& sink) {
              const std::string& bytes = shared->body;
              if (shared->trickleEvery.count() > 0) {
                const std::size_t step = std::max<std::size_t>(shared->trickleBytes, 1);
                for (std::size_t at = 0; at < bytes.size(); at += step) {
                  if (!sink.write(bytes.data() + at, std::min(step, bytes.size() - at)) || stopping()) return false;
                  pause(shared->trickleEvery);
                }
                return bytes.size() >= length;
              }
              if (shared->midway && bytes.size() >= 2) {
                const std::size_t half = bytes.size() / 2;
                if (!sink.write(bytes.data(), half)) return false;
                shared->midway();
                if (!sink.write(bytes.data() + half, bytes.size() - half)) return false;
                return bytes.size() >= length;
              }
              std::size_t count = std::min<std::size_t>(bytes.size(), shared->stallAfterBytes.value_or(bytes.size()));
              if (count > 0) sink.write(bytes.data(), count);
              if (shared->stallAfterBytes) {
                pause(shared->stallFor);
                return false;
              }
              // Fewer bytes than declared: close the connection early.
              return count >= length;
            });
      }
    }
    response.headers.erase("Content-Type");
    for (const auto& [name, value] : shared->headers) {
      if (documents::equals_ignoring_ascii_case(name, "Content-Length") ||
          documents::equals_ignoring_ascii_case(name, "Transfer-Encoding")) {
        continue;
      }
      response.set_header(name, value);
    }
  };

  auto plain = [serve](const httplib::Request& request, httplib::Response& response) {
    serve(request, response, request.body);
  };
  auto with_body = [serve](const httplib::Request& request, httplib::Response& response,
                           const httplib::ContentReader& reader) {
    std::string body;
    reader([&](const char* data, std::size_t size) {
      body.append(data, size);
      return true;
    });
    serve(request, response, std::move(body));
  };
  server.Get(".*", plain);
  server.Options(".*", plain);
  server.Delete(".*", plain);
  server.Post(".*", with_body);
  server.Put(".*", with_body);
  server.Patch(".*", with_body);
  server.Delete(".*", with_body);

  int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("fake server: cannot bind 127.0.0.1");
  port_ = static_cast<std::uint16_t>(port);
  thread_ = std::thread([&server] { server.listen_after_bind(); });
  // stop() only takes effect once the accept loop runs.
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void FakeHttpServer::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
  }
  stopping_.notify_all();
  impl_->server->stop();
  if (thread_.joinable()) thread_.join();
  hold_port();
}

void FakeHttpServer::hold_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // Past the closed connections' TIME_WAIT on this port. A socket bound with
  // it still keeps the port from the system's choice of a free one.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port_);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return;
  }
  held_port_ = fd;
}

bool FakeHttpServer::stopping() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

void FakeHttpServer::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  stopping_.wait_for(lock, duration, [this] { return stopped_; });
}

std::string FakeHttpServer::origin() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string FakeHttpServer::url(std::string_view path) const { return origin() + std::string(path); }

void FakeHttpServer::script(std::string method, std::string path, std::vector<FakeResponse> answers) {
  if (answers.empty()) throw std::invalid_argument("fake server: a script needs at least one answer");
  std::lock_guard lock(mutex_);
  routes_[{std::move(method), std::move(path)}] = Route{std::move(answers), 0, {}};
}

void FakeHttpServer::handle(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_[{std::move(method), std::move(path)}] = Route{{}, 0, std::move(handler)};
}

FakeResponse FakeHttpServer::answer_for(const RecordedRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    // HEAD is answered like GET, as servers do.
    std::string method = request.method == "HEAD" ? "GET" : request.method;
    auto it = routes_.find({method, request.path});
    if (it == routes_.end()) return FakeResponse::with_status(404);
    Route& route = it->second;
    if (!route.handler) {
      std::size_t index = std::min(route.next, route.answers.size() - 1);
      ++route.next;
      return route.answers[index];
    }
    handler = route.handler;
  }
  return handler(request);
}

std::size_t FakeHttpServer::note_arrival(RecordedRequest request) {
  request.receivedAt = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(request));
  max_in_flight_ = std::max(max_in_flight_, ++in_flight_);
  return requests_.size() - 1;
}

void FakeHttpServer::note_answered(std::size_t index) {
  std::lock_guard lock(mutex_);
  requests_[index].answeredAt = std::chrono::steady_clock::now();
  --in_flight_;
}

std::size_t FakeHttpServer::max_in_flight() const {
  std::lock_guard lock(mutex_);
  return max_in_flight_;
}

std::vector<RecordedRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> FakeHttpServer::requests_to(std::string_view path) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedRequest> matching;
  for (const RecordedRequest& request : requests_) {
    if (request.path == path) matching.push_back(request);
  }
  return matching;
}

}  // namespace quorvane::fakes
