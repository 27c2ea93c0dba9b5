// The launcher's entry.
#include "app/run.hpp"
#include "platform/child_process.hpp"

// Ignoring the signal comes first, so it holds throughout `run`.
int main() { quorvane::platform::ignore_broken_pipe_signal(); quorvane::app::run(); }
