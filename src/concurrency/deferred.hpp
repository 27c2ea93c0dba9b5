#pragma once
// The rest of an operation whose end would hold up the thread it started on
// (a stop waiting for the game to end, on the one worker of the short
// commands): the caller runs it where the wait holds nobody up, and its
// result is the operation's.

#include <functional>

namespace quorvane::concurrency {

template <class R>
using Deferred = std::move_only_function<R()>;

}  // namespace quorvane::concurrency
