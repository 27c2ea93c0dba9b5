#pragma once
// Diagnostic lines and the threads the presence starts, both replaceable so the
// worker can be driven and observed in tests.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace quorvane::discord_rpc {

// Receives one finished diagnostic line (no line feed); by default
// diagnostics::write_diagnostic_line.
using LogSink = std::function<void(const std::string& line)>;

// Starts `body` on a thread of its own called `name`, never waited for; the
// failure is the system's text.
using ThreadBody = std::move_only_function<void()>;
using ThreadStarter = std::function<std::expected<void, std::string>(std::string_view name, ThreadBody body)>;

std::expected<void, std::string> start_detached_thread(std::string_view name, ThreadBody body);

}  // namespace quorvane::discord_rpc
