/*
 * Decides whether one Java executable can be used by starting it once and reading what it prints.
 * The checks go from cheap to costly: the path must name a regular file, the process must start,
 * end in time and exit with 0, and only then is the output searched for a quoted version. The
 * helpers that join, search and parse text start no process. Failures met before there is output
 * carry none, while later ones carry the texts of both streams.
 */
#include "minecraft/runtime/java_validation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <system_error>

#include "documents/unicode_text.hpp"
#include "errors/minecraft_error_messages.hpp"
#include "platform/child_process.hpp"
#include "storage/io_error.hpp"
#include "storage/path_text.hpp"

namespace quorvane::runtime {
namespace {

namespace fs = std::filesystem;
using minecraft::java_runtime_validation_error;

// Only the letters of `text` are folded, so `lower_needle` must already be lower case: "Version"
// is found by "version", but nothing is found by "Version".
bool ascii_contains_ignoring_case(std::string_view text, std::string_view lower_needle) {
  auto it = std::ranges::search(text, lower_needle, [](char a, char b) {
              if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
              return a == b;
            }).begin();
  return it != text.end();
}

// Takes one optional leading '+' and then digits only, so "", "+" and "17a" give none.
std::optional<std::uint32_t> parse_unsigned_piece(std::string_view piece) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty() || !std::ranges::all_of(piece, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  // The characters are known to be digits here, so this catches overflow: 4294967295 is read,
  // 4294967296 gives none.
  if (error != std::errc{} || end != piece.data() + piece.size()) return std::nullopt;
  return value;
}

platform::ChildProcessRequest version_request(const fs::path& java) {
  platform::ChildProcessRequest request;
  request.executable = java;
  request.arguments = {"-version"};
  // The version search takes the first matching line, so a line echoing one of these variables
  // could be taken for the version if they reached the child.
  for (std::string_view name : kJavaOptionVariables) request.environment_removed.emplace_back(name);
  // Its own group, so the time limit also ends whatever it started.
  request.grouping = platform::ProcessGrouping::ownGroup;
  return request;
}

}  // namespace

std::string java_version_output(std::string_view stdout_text, std::string_view stderr_text) {
  std::string joined;
  // Standard error goes first because `java -version` writes there, and the search keeps the first
  // match: when both streams hold a version line, the one from standard error wins.
  for (std::string_view part : {documents::trim_unicode_white_space(stderr_text),
                                documents::trim_unicode_white_space(stdout_text)}) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '\n';
    joined += part;
  }
  return joined;
}

// A line that holds the word but no pair of quotes is passed over and the search goes on. For
// example, `java version "1.8.0_401"` gives 1.8.0_401.
std::optional<std::string> find_java_version_text(std::string_view version_output) {
  std::size_t start = 0;
  // `start` can equal the size after a final '\n'. The substring is then empty, which is still
  // valid, and the loop ends at the break.
  while (start <= version_output.size()) {
    std::size_t end = version_output.find('\n', start);
    std::string_view line = version_output.substr(start, end == std::string_view::npos ? end : end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (ascii_contains_ignoring_case(line, "version")) {
      std::size_t open = line.find('"');
      // Without an opening quote `open` is npos, and `open + 1` would wrap to 0 and search from
      // the start, so the second search is skipped.
      std::size_t close = open == std::string_view::npos ? open : line.find('"', open + 1);
      if (close != std::string_view::npos) {
        return std::string(documents::trim_unicode_white_space(line.substr(open + 1, close - open - 1)));
      }
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

// Without a dot the whole text is the piece, so "17" gives 17 just as "17.0.12" does. In
// "1.8.0_401" the first piece is "1", the rest is "8.0_401" and its first piece gives 8. A lone
// "1" names no major version.
std::optional<std::uint32_t> java_major_version(std::string_view version_text) {
  std::size_t dot = version_text.find('.');
  std::string_view piece = version_text.substr(0, dot);
  if (piece == "1") {
    // The old numbering: 1.8.0 is Java 8.
    if (dot == std::string_view::npos) return std::nullopt;
    std::string_view rest = version_text.substr(dot + 1);
    piece = rest.substr(0, rest.find('.'));
  }
  return parse_unsigned_piece(piece);
}

MinecraftResult<JavaVersionCheck> validate_java_runtime(const fs::path& java, const platform::HostPlatform& host,
                                                        const JavaCheckOptions& options) {
  std::error_code status_error;
  // The status follows symbolic links, so a link to a Java binary passes. The error code form
  // turns a failed lookup into the error below instead of an exception.
  if (!fs::is_regular_file(fs::status(java, status_error)) || status_error) {
    return std::unexpected(
        java_runtime_validation_error("Le runtime Java local est introuvable.", java, std::nullopt, std::nullopt,
                                      fmt::format("Le binaire {} n'existe pas a cet emplacement.", host.java_executable)));
  }

  const auto cannot_run = [&](std::string details) {
    return std::unexpected(java_runtime_validation_error("Impossible d'executer le runtime Java local.", java,
                                                         std::nullopt, std::nullopt, std::move(details)));
  };
  platform::CaptureOptions capture;
  capture.time_limit = options.time_limit;
  capture.stdout_limit = platform::OutputLimit::first(kJavaOutputKeptBytes);
  capture.stderr_limit = platform::OutputLimit::first(kJavaOutputKeptBytes);
  auto run = platform::run_and_capture(version_request(java), capture);
  if (!run) return cannot_run(storage::io_error_text(run.error().error));
  // Tested before the exit status, so a run ended by the time limit is reported as not answering
  // and not as a signal or an exit code.
  if (run->timed_out) {
    return cannot_run(
        fmt::format("Le runtime Java local ne repond pas apres {} secondes.", options.time_limit.count()));
  }

  // The child may print bytes in any encoding. They are made valid UTF-8 here because the same
  // texts are searched and put into the error payloads.
  std::string stdout_text = storage::lossy_utf8(run->standard_output.bytes);
  std::string stderr_text = storage::lossy_utf8(run->standard_error.bytes);
  const std::string version_output = java_version_output(stdout_text, stderr_text);
  const auto fail = [&](std::string_view message, std::string details) {
    return std::unexpected(java_runtime_validation_error(message, java, stdout_text, stderr_text, std::move(details)));
  };

  const platform::ExitStatus& status = run->status;
  // The signal is looked at first because a process ended by one may have no exit code.
  if (status.signal) {
    return fail("Le runtime Java local n'a pas pu etre valide.",
                fmt::format("Processus arrete par le signal {}.", *status.signal));
  }
  // An absent exit code also compares unequal to 0, so it fails here and is shown as -1.
  if (status.exit_code != 0) {
    return fail("Le runtime Java local n'a pas pu etre valide.",
                fmt::format("Code de sortie: {}", status.exit_code.value_or(-1)));
  }
  std::optional<std::string> version = find_java_version_text(version_output);
  if (!version) {
    return fail("La version du runtime Java local est introuvable.",
                "Impossible d'extraire la version depuis la sortie de 'java -version'.");
  }
  std::optional<std::uint32_t> major = java_major_version(*version);
  if (!major) {
    return fail("La version du runtime Java local est invalide.",
                fmt::format("La version detectee '{}' n'a pas pu etre interpretee.", *version));
  }
  // The match is exact: a newer major such as 21 is refused just as 8 is.
  if (*major != kRequiredJavaMajorVersion) {
    return fail("Le runtime Java local est incompatible avec Minecraft 1.20.1 / Forge.",
                fmt::format("Java {} requis, mais la version detectee est '{}'.", kRequiredJavaMajorVersion, *version));
  }
  return JavaVersionCheck{std::move(*version), version_output};
}

}  // namespace quorvane::runtime
