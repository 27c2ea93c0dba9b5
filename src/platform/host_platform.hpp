#pragma once
// The facts about the operating system that the game files and the Java runtime
// depend on. The Linux build runs with the Linux profile; the Windows profile is
// kept as data so rules and arguments can be checked against both.

#include <string_view>

namespace quorvane::platform {

struct HostPlatform {
  std::string_view os_name;            // "os.name" in version-JSON rules
  std::string_view arch;               // "os.arch" in version-JSON rules
  std::string_view classpath_separator;
  std::string_view natives_key;        // key of a library's "natives" map
  std::string_view java_executable;    // file name of the Java launcher
  std::string_view adoptium_os;        // "os" query value of the Adoptium API
  std::string_view runtime_archive;    // "zip" or "tar.gz"
  std::string_view runtime_suffix;     // suffix of the runtime install folder
  std::string_view display_name;       // French platform words in messages
  std::string_view system_word;        // the system's name alone in messages ("natif Windows")
  bool paths_ignore_case = false;      // the file system takes names in any letter case as one
};

inline constexpr HostPlatform kWindowsPlatform{
    "windows", "x86_64", ";", "windows", "java.exe", "windows", "zip", "windows-x64", "Windows x64",
    "Windows", true};
inline constexpr HostPlatform kLinuxPlatform{
    "linux", "x86_64", ":", "linux", "java", "linux", "tar.gz", "linux-x64", "Linux x64",
    "Linux", false};

// The profile of the machine this build runs on.
constexpr const HostPlatform& current_host_platform() {
#if defined(_WIN32)
  return kWindowsPlatform;
#else
  return kLinuxPlatform;
#endif
}

}  // namespace quorvane::platform
