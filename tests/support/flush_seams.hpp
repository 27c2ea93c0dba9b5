#pragma once
// What the tests of the flush way need without root: a file system taken for
// another type through the seam, a folder on another file system than the
// temporary folder's, and the moment a writer holds its file open, when a
// write-back failure injected then is its own.
//
// The other file system is /dev/shm, a tmpfs of its own on Linux. A file a
// writer puts there, directly or through a link in the data folder (the
// launcher writes through a link in place of a version folder), lives on
// another file system than the folders the run held, just as one below a
// folder that is another mount: the file's own handle tells the same device.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "platform/durable_files.hpp"
#include "support/scratch.hpp"

namespace quorvane::testing {

// statfs's f_type of a few file systems.
inline constexpr long kExt4Type = 0xEF53;
inline constexpr long kFuseType = 0x65735546;
inline constexpr long kOverlayType = 0x794c7630;

// How long a test waits for a writer to reach the moment it waits for: far
// beyond what a loaded machine or a sanitizer build takes.
inline constexpr std::chrono::seconds kWriterWaitLimit{120};

// The file system that holds `folder` taken for one of type `type` wherever
// the flush way is chosen, while the object lives.
class GivenFileSystemType {
 public:
  GivenFileSystemType(std::filesystem::path folder, long type) : folder_(std::move(folder)) {
    if (!platform::inject_file_system_type(folder_, type)) throw std::runtime_error("no folder to give a type to");
  }
  GivenFileSystemType(const GivenFileSystemType&) = delete;
  GivenFileSystemType& operator=(const GivenFileSystemType&) = delete;
  ~GivenFileSystemType() { (void)platform::inject_file_system_type(folder_, std::nullopt); }

 private:
  std::filesystem::path folder_;
};

inline std::optional<dev_t> device_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info.st_dev;
}

// A fresh folder in /dev/shm; none where /dev/shm is missing or on the
// temporary folder's own file system (then the caller skips).
inline std::optional<TempFolder> folder_on_another_file_system(std::string_view prefix) {
  const std::filesystem::path base = "/dev/shm";
  const auto there = device_of(base);
  if (!there || there == device_of(std::filesystem::temp_directory_path())) return std::nullopt;
  return std::optional<TempFolder>(std::in_place, prefix, base);
}

// Waits until a ".part-" sibling of `destination` exists: the download has
// created its file and keeps it open until the rest of its body has come.
// False at the limit.
inline bool wait_for_part_file(const std::filesystem::path& destination) {
  const std::string prefix = "." + destination.filename().string() + ".part-";
  const auto deadline = std::chrono::steady_clock::now() + kWriterWaitLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(destination.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
      if (it->path().filename().string().starts_with(prefix)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// `size` bytes that no compression shrinks, the same in every run: a
// compressed archive of them is about as long as they are.
inline std::string incompressible_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    byte = static_cast<char>(state >> 56);
  }
  return bytes;
}

// An archive handed to an extraction through a named pipe at `path`, in two
// parts. The first ends inside the data of the entry whose file is `entry`:
// the extraction cannot finish that file before the second part comes, so
// `midway`, run once the file exists, runs while the extraction holds it
// open. The pipe is opened for reading and writing here, so no write ever
// waits for a reader to open it, and every wait has an end.
class PipedArchive {
 public:
  PipedArchive(std::filesystem::path path, std::string bytes, std::size_t first_part, std::filesystem::path entry,
               std::function<void()> midway)
      : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    const int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("the pipe cannot be opened");
    feeder_ = std::thread([this, fd, bytes = std::move(bytes), first_part, entry = std::move(entry),
                           midway = std::move(midway)] {
      const auto deadline = std::chrono::steady_clock::now() + kWriterWaitLimit;
      if (feed(fd, std::string_view(bytes).substr(0, first_part), deadline)) {
        while (!std::filesystem::exists(entry) && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (std::filesystem::exists(entry)) {
          midway();
          midway_ran_ = true;
        }
        (void)feed(fd, std::string_view(bytes).substr(first_part), deadline);
      }
      ::close(fd);  // the end of the archive
    });
  }
  PipedArchive(const PipedArchive&) = delete;
  PipedArchive& operator=(const PipedArchive&) = delete;
  ~PipedArchive() { finish(); }

  const std::filesystem::path& path() const { return path_; }
  // Waits for the feeder; whether `midway` ran.
  bool finish() {
    if (feeder_.joinable()) feeder_.join();
    return midway_ran_;
  }

 private:
  static bool feed(int fd, std::string_view bytes, std::chrono::steady_clock::time_point deadline) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd, bytes.data(), bytes.size());
      if (written > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(written));
        continue;
      }
      if (written < 0 && errno != EAGAIN && errno != EINTR) return false;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      pollfd ready{fd, POLLOUT, 0};
      (void)::poll(&ready, 1, 50);
    }
    return true;
  }

  std::filesystem::path path_;
  std::thread feeder_;
  bool midway_ran_ = false;
};

}  // namespace quorvane::testing
