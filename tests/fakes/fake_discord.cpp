/*
 * Runs a small Discord-like server on one background thread and lets tests inspect what clients
 * sent. serve() polls the listening socket and the clients, gathers bytes in each client's buffer,
 * and handle_frames() cuts them into frames, records them and answers. Frames, counters and the
 * change count are shared with test threads under one mutex, and the accessors hand out copies.
 * Changes to these wake wait_until(), while the behaviour switches are atomics read once per
 * frame.
 */
#include "fakes/fake_discord.hpp"
#include "fakes/socket_io.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace quorvane::fakes {
namespace {

// Needs four bytes from `at`. The cast to unsigned char stops bytes of 0x80 and above from being
// sign-extended over the others. Bytes 01 02 00 00 give 1 + 2 * 256 = 513.
std::uint32_t u32_le(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

void put_u32_le(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

// Returns null for a non-object or a missing key, but a real pointer for a member whose value is
// JSON null. The pointer is into `value` and lasts no longer than it.
const json::Value* member(const json::Value& value, const std::string& key) {
  const auto* object = value.as_object();
  if (object == nullptr) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &it->second;
}

json::Value object(std::initializer_list<std::pair<const std::string, json::Value>> members) {
  return json::Value(json::Value::Object(members));
}

}  // namespace

FakeDiscord::FakeDiscord(std::filesystem::path socket_path, Behaviour behaviour)
    : path_(std::move(socket_path)), behaviour_(behaviour) {
  // Binding a Unix socket fails if the path already exists, so a file left by an earlier run has
  // to go first.
  std::filesystem::remove(path_);
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying at most size - 1 bytes into the zeroed struct keeps the final zero byte.
  std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 8) != 0) {
    throw std::runtime_error("fake Discord cannot listen on " + path_.string());
  }
  // Started last, once the socket is listening, so a client can connect as soon as the constructor
  // returns.
  server_ = std::thread([this] { serve(); });
}

FakeDiscord::~FakeDiscord() {
  // The thread must be joined before its listening descriptor is closed. It notices the flag
  // within about one 10 ms poll.
  stop_ = true;
  if (server_.joinable()) server_.join();
  ::close(listen_fd_);
  // The overload with an error code is used because a destructor must not throw.
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

void FakeDiscord::set_behaviour(Behaviour behaviour) { behaviour_ = behaviour; }
void FakeDiscord::ping_before_replies(bool enabled) { ping_first_ = enabled; }

std::vector<DiscordFrame> FakeDiscord::frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

// Works on the copy from frames(), so the mutex is not held while the JSON is searched.
std::vector<json::Value> FakeDiscord::activities() const {
  std::vector<json::Value> found;
  for (const auto& frame : frames()) {
    if (frame.opcode != 1) continue;
    const json::Value* cmd = member(frame.json, "cmd");
    if (cmd == nullptr || cmd->as_string() == nullptr || *cmd->as_string() != "SET_ACTIVITY") continue;
    const json::Value* args = member(frame.json, "args");
    const json::Value* activity = args ? member(*args, "activity") : nullptr;
    found.push_back(activity ? *activity : json::Value());
  }
  return found;
}

int FakeDiscord::connections_accepted() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

// Counts clients dropped while serving, whichever side ended the connection; those closed at
// shutdown are not included.
int FakeDiscord::connections_closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

// `ready` is called with the mutex released, because it will usually call accessors that lock it,
// and the mutex is not recursive. The deadline is fixed at the start, so a stream of changes
// cannot extend the wait.
bool FakeDiscord::wait_until(const std::function<bool()>& ready, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Read the change count before looking, so a change made while `ready`
    // runs is never missed.
    std::uint64_t seen = 0;
    {
      std::lock_guard lock(mutex_);
      seen = changes_;
    }
    if (ready()) return true;
    std::unique_lock lock(mutex_);
    // If `seen` was 5 and a frame arrived during ready(), the count is already 6 and this returns
    // at once for another look. On timeout `ready` gets one last check, again unlocked.
    if (!changed_.wait_until(lock, deadline, [&] { return changes_ != seen; })) {
      lock.unlock();
      return ready();
    }
  }
}

void FakeDiscord::record(DiscordFrame frame) {
  {
    std::lock_guard lock(mutex_);
    frames_.push_back(std::move(frame));
    ++changes_;
  }
  changed_.notify_all();
}

void FakeDiscord::reply(Client& client, std::uint32_t opcode, const json::Value& body) {
  std::string text = json::to_compact_json(body);
  std::string bytes;
  put_u32_le(bytes, opcode);
  put_u32_le(bytes, static_cast<std::uint32_t>(text.size()));
  send_all(client.fd, bytes + text);
}

// Handles every complete frame in the buffer, since one read may hold several frames or part of
// one. An incomplete frame stays buffered for the next read.
bool FakeDiscord::handle_frames(Client& client) {
  while (client.buffer.size() >= 8) {
    const std::uint32_t opcode = u32_le(client.buffer, 0);
    const std::uint32_t length = u32_le(client.buffer, 4);
    // A length of 20 needs 28 bytes in all. Widening before adding keeps a huge length from
    // wrapping in 32 bits.
    if (client.buffer.size() < 8 + static_cast<std::size_t>(length)) return true;
    DiscordFrame frame{client.id, opcode, client.buffer.substr(8, length), {}};
    client.buffer.erase(0, 8 + static_cast<std::size_t>(length));
    // A body that does not parse leaves the JSON null; the frame is still recorded and handled.
    if (auto parsed = json::parse_json(frame.body, true)) frame.json = *parsed;
    const json::Value request = frame.json;
    // Decided before the frame is visible to a test, so a behaviour set after
    // seeing a frame applies only to the frames that follow it.
    const Behaviour behaviour = behaviour_;
    const bool ping_first = ping_first_;
    // Recorded before answering, so a client that has its reply can rely on the frame being
    // visible. `request` was copied because the frame is moved away here.
    record(std::move(frame));

    switch (opcode) {
      case 0:  // handshake
        if (behaviour == Behaviour::RefuseHandshake) {
          reply(client, 2,
                object({{"code", json::Value(json::Number::pos(4000))},
                        {"message", json::Value("Invalid Client ID")}}));
          return false;
        }
        reply(client, 1,
              object({{"cmd", json::Value("DISPATCH")},
                      {"evt", json::Value("READY")},
                      {"nonce", json::Value()},
                      {"data", object({{"v", json::Value(json::Number::pos(1))},
                                       {"user", object({{"id", json::Value("1")},
                                                        {"username", json::Value("fake")}})}})}}));
        break;
      case 1: {  // command
        const json::Value* cmd = member(request, "cmd");
        const json::Value* nonce = member(request, "nonce");
        const json::Value* args = member(request, "args");
        const json::Value* activity = args ? member(*args, "activity") : nullptr;
        if (ping_first) reply(client, 3, object({{"ping", json::Value(json::Number::pos(1))}}));
        if (behaviour == Behaviour::RefuseActivity) {
          reply(client, 1,
                object({{"cmd", cmd ? *cmd : json::Value()},
                        {"evt", json::Value("ERROR")},
                        {"nonce", nonce ? *nonce : json::Value()},
                        {"data", object({{"code", json::Value(json::Number::pos(4000))},
                                         {"message", json::Value("child \"activity\" fails because [invalid]")}})}}));
        } else {
          reply(client, 1,
                object({{"cmd", cmd ? *cmd : json::Value()},
                        {"evt", json::Value()},
                        {"nonce", nonce ? *nonce : json::Value()},
                        {"data", activity ? *activity : json::Value()}}));
        }
        break;
      }
      case 2:  // close
        return false;
      case 3:  // ping
        reply(client, 4, request);
        break;
      // A client's pong (opcode 4) ends up here: it is recorded and needs no answer.
      default:
        break;
    }
  }
  return true;
}

void FakeDiscord::serve() {
  std::vector<Client> clients;
  // Erasing shifts later clients and invalidates references to them, so callers must not touch
  // their `client` afterwards.
  auto drop = [&](std::size_t i) {
    ::close(clients[i].fd);
    clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
    {
      std::lock_guard lock(mutex_);
      ++closed_;
      ++changes_;
    }
    changed_.notify_all();
  };
  while (!stop_) {
    // Rebuilt on each pass: slot 0 is the listener and slot i belongs to clients[i - 1].
    std::vector<pollfd> polled{{listen_fd_, POLLIN, 0}};
    for (const auto& c : clients) polled.push_back({c.fd, POLLIN, 0});
    if (::poll(polled.data(), polled.size(), 10) <= 0) continue;
    if (polled[0].revents & POLLIN) {
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        int id = 0;
        {
          std::lock_guard lock(mutex_);
          id = ++accepted_;
          ++changes_;
        }
        changed_.notify_all();
        // Appended at the end, so the slots already polled still match; the new client is first
        // read on the next pass.
        clients.push_back({fd, id, {}});
      }
    }
    // Walk backwards so dropping a client keeps the remaining indices valid.
    for (std::size_t i = polled.size() - 1; i >= 1; --i) {
      if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      Client& client = clients[i - 1];
      char chunk[4096];
      // One read per pass is enough: leftover bytes make the next poll report the socket again.
      // Zero means that the peer closed, and a negative result is an error.
      ssize_t n = ::recv(client.fd, chunk, sizeof chunk, 0);
      if (n <= 0) {
        drop(i - 1);
        continue;
      }
      client.buffer.append(chunk, static_cast<std::size_t>(n));
      if (!handle_frames(client)) drop(i - 1);
    }
  }
  for (const auto& c : clients) ::close(c.fd);
}

}  // namespace quorvane::fakes
