#pragma once
// The host's handle on the running application, through which an operation
// opens and closes windows of its own (the Microsoft sign-in window).
// Operations get none when the program runs without a window, as in the
// headless harness.

namespace quorvane::platform {

class ApplicationHandle {
 public:
  virtual ~ApplicationHandle() = default;
};

}  // namespace quorvane::platform
