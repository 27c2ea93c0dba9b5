#pragma once
// A disk that takes no file, for a second launcher process: while the object
// lives, every write to a regular file fails with EFBIG (a file size limit of
// 0, its signal ignored). It holds for every thread of the process and for
// the test's own captured output, so a test starts it only in a process of
// its own (other_launcher.hpp), never in the test program's main run.

#include <sys/resource.h>

#include <csignal>

namespace quorvane::testing {

class NoRoomForFiles {
 public:
  NoRoomForFiles() {
    if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = saved_;
    none.rlim_cur = 0;
    started_ = ::setrlimit(RLIMIT_FSIZE, &none) == 0;
  }
  ~NoRoomForFiles() { end(); }
  NoRoomForFiles(const NoRoomForFiles&) = delete;
  NoRoomForFiles& operator=(const NoRoomForFiles&) = delete;

  bool started() const { return started_; }
  // The disk takes files again.
  void end() {
    if (started_) ::setrlimit(RLIMIT_FSIZE, &saved_);
    started_ = false;
  }

 private:
  rlimit saved_{};
  bool started_ = false;
};

}  // namespace quorvane::testing
