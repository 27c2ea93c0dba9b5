#pragma once
// Whether one Java executable is a Java 17 runtime: it is run once with
// "-version" and the quoted version it prints decides. The only place where a
// runtime is executed to be tested.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "errors/minecraft_error.hpp"
#include "platform/host_platform.hpp"

namespace quorvane::runtime {

using minecraft::MinecraftErrorPayload;
using minecraft::MinecraftResult;

inline constexpr std::uint32_t kRequiredJavaMajorVersion = 17;

// A runtime that has not answered "-version" by then is stuck (a broken
// install, a program waiting for input): its whole process group is killed.
inline constexpr std::chrono::seconds kJavaCheckTimeLimit{20};
// The version lines come first; an executable that floods its output must not
// fill the launcher's memory.
inline constexpr std::size_t kJavaOutputKeptBytes = 64 * 1024;

// Variables that make every Java print a "Picked up ..." line before the
// version, and whose values may themselves hold "version" and quotes.
inline constexpr std::string_view kJavaOptionVariables[] = {"JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS"};

struct JavaCheckOptions {
  std::chrono::seconds time_limit = kJavaCheckTimeLimit;
};

struct JavaVersionCheck {
  std::string version;        // the quoted text of the version line, trimmed
  std::string versionOutput;  // trimmed standard error, then trimmed standard output
};

// Runs `java -version` and requires major version 17. Every failure is a
// `javaRuntimeValidationFailed` payload whose path is `java`. Writes nothing.
MinecraftResult<JavaVersionCheck> validate_java_runtime(const std::filesystem::path& java,
                                                        const platform::HostPlatform& host,
                                                        const JavaCheckOptions& options = {});

// The trimmed standard error and standard output texts, the empty ones left
// out, joined with "\n".
std::string java_version_output(std::string_view stdout_text, std::string_view stderr_text);

// The trimmed text between the first two double quotes of the first line that
// holds "version" (ASCII letters in any case) and a pair of quotes.
std::optional<std::string> find_java_version_text(std::string_view version_output);

// The major version of a version text ("17.0.12" -> 17, "1.8.0_401" -> 8);
// none when it cannot be read.
std::optional<std::uint32_t> java_major_version(std::string_view version_text);

}  // namespace quorvane::runtime
