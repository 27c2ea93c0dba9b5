#include "platform/software_rendering.hpp"

#include <dlfcn.h>

#include <cstdint>
#include <string_view>
#include <thread>

namespace quorvane::platform {

namespace {

// The few EGL entry points the question needs, looked up at run time: the
// program does not link EGL, which only WebKit uses.
using Display = void*;
using Initialize = unsigned (*)(Display, std::int32_t*, std::int32_t*);
using Terminate = unsigned (*)(Display);
using QueryString = const char* (*)(Display, std::int32_t);
using GetPlatformDisplay = Display (*)(unsigned, void*, const std::intptr_t*);
using GetProcAddress = void* (*)(const char*);
using GetDisplayDriverName = const char* (*)(Display);
using ReleaseThread = unsigned (*)();

// The display WebKit's web process draws on: no window system, the machine's
// render device when it has one, otherwise the software rasteriser.
constexpr unsigned kSurfacelessPlatform = 0x31DD;
constexpr std::int32_t kExtensions = 0x3055;

template <typename Function>
Function symbol(void* library, const char* name) {
  return reinterpret_cast<Function>(dlsym(library, name));
}

bool ask_the_system() {
  // Never closed: WebKit links the same library, so it stays loaded anyway.
  // Letting go of the display below unloads the graphics driver that setting
  // the display up loaded.
  void* egl = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_LOCAL);
  if (egl == nullptr) return false;
  const auto platform_display = symbol<GetPlatformDisplay>(egl, "eglGetPlatformDisplay");
  const auto initialize = symbol<Initialize>(egl, "eglInitialize");
  const auto terminate = symbol<Terminate>(egl, "eglTerminate");
  const auto query = symbol<QueryString>(egl, "eglQueryString");
  const auto proc_address = symbol<GetProcAddress>(egl, "eglGetProcAddress");
  const auto release_thread = symbol<ReleaseThread>(egl, "eglReleaseThread");
  if (!platform_display || !initialize || !terminate || !query || !proc_address || !release_thread) return false;

  Display display = platform_display(kSurfacelessPlatform, nullptr, nullptr);
  if (display == nullptr || !initialize(display, nullptr, nullptr)) {
    release_thread();
    return false;
  }
  bool software = false;
  // Only Mesa names its driver; its software rasterisers (llvmpipe,
  // softpipe) go by "swrast", or "kms_swrast" over a display device.
  const char* extensions = query(display, kExtensions);
  if (extensions != nullptr && std::string_view(extensions).find("EGL_MESA_query_driver") != std::string_view::npos) {
    if (auto driver_name = reinterpret_cast<GetDisplayDriverName>(proc_address("eglGetDisplayDriverName"))) {
      const char* name = driver_name(display);
      software = name != nullptr && std::string_view(name).ends_with("swrast");
    }
  }
  terminate(display);
  release_thread();
  return software;
}

}  // namespace

bool renders_in_software() {
  // Asked on a thread of its own: EGL keeps a record of each thread that
  // calls it (its last error, its current context), which the question lets
  // go of when it is done, without touching what WebKit may have made
  // current on the caller's thread.
  static const bool software = [] {
    bool answer = false;
    std::thread([&answer] { answer = ask_the_system(); }).join();
    return answer;
  }();
  return software;
}

}  // namespace quorvane::platform
