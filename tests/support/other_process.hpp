#pragma once
// A second launcher process on the same data folder, for the files that two
// launchers share: a forked copy of the test that repeats one step until it is
// told to stop (or has taken a given number of steps), and ends with the
// number of steps that failed as its exit status.

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <limits>

namespace quorvane::testing {

class StepsInOtherProcess {
 public:
  // `step` answers whether it succeeded; it runs in the other process only.
  explicit StepsInOtherProcess(const std::function<bool()>& step, int times = std::numeric_limits<int>::max()) {
    int stop[2];
    if (::pipe(stop) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(stop[1]);
      int failed = 0;
      pollfd told{stop[0], POLLIN, 0};
      for (int taken = 0; taken < times && ::poll(&told, 1, 0) == 0; ++taken) {
        if (!step()) ++failed;
      }
      ::_exit(std::min(failed, 255));
    }
    ::close(stop[0]);
    stop_ = stop[1];
  }
  StepsInOtherProcess(const StepsInOtherProcess&) = delete;
  StepsInOtherProcess& operator=(const StepsInOtherProcess&) = delete;
  ~StepsInOtherProcess() { (void)finish(); }

  bool started() const { return pid_ > 0 || status_ >= 0; }

  // True until it has taken all its steps.
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    ended(status);
    return false;
  }

  // Tells it to stop and waits for it: the number of failed steps (at most
  // 255), or -1 when it did not exit by itself.
  int finish() {
    if (stop_ >= 0) {
      ::close(stop_);
      stop_ = -1;
    }
    if (pid_ > 0) {
      int status = 0;
      if (::waitpid(pid_, &status, 0) == pid_) {
        ended(status);
      } else {
        pid_ = -1;
      }
    }
    return status_;
  }

 private:
  void ended(int status) {
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int stop_ = -1;
  int status_ = -1;
};

}  // namespace quorvane::testing
