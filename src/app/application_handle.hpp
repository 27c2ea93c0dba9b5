#pragma once
// The host's handle on the running application, through which a command opens
// and closes windows (the Microsoft sign-in window). Commands get none when the
// program runs without a window, as in the headless harness.

namespace quorvane::app {

class ApplicationHandle {
 public:
  virtual ~ApplicationHandle() = default;
};

}  // namespace quorvane::app
