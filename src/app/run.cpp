#include "app/run.hpp"

#include <exception>
#include <optional>
#include <string>

#include "app/app_context.hpp"
#include "app/dispatch.hpp"
#include "app/launcher_window.hpp"
#include "app/popup_windows.hpp"
#include "app/setup_hook.hpp"
#include "auth/stored_session.hpp"
#include "diagnostics/diagnostic_line.hpp"
#include "platform/process_control.hpp"

namespace quorvane::app {
namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
constexpr int kBrokenStartStatus = 101;

[[noreturn]] void stop(const std::string& line) {
  diagnostics::write_diagnostic_line(line);
  platform::end_process(kBrokenStartStatus);
}

// The body of the context thread: nothing thrown may leave it.
void create_context_on_large_stack(const Services& services, std::optional<ApplicationContext>& context,
                                   std::string& failure) {
  try {
    auto built = build_app_context(embedded_page_files(), services.settings, services.application_data_dir);
    if (built) {
      context = std::move(*built);
    } else {
      failure = built.error();
    }
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown failure";
  }
}

}  // namespace

void run() {
  // Operations open their windows (the sign-in window) through this handle,
  // which gets the host once the host exists.
  const auto popups = std::make_shared<PopupWindows>();
  const Services services = build_services(popups);

  // Building the context: its own thread with a large stack, the main thread
  // waiting for it and nothing else running meanwhile.
  std::optional<ApplicationContext> context;
  std::string failure;
  auto thread = platform::run_on_thread_with_stack("quorvane-context", kContextThreadStack,
                                                   [&] { create_context_on_large_stack(services, context, failure); });
  if (!thread) stop("unable to create thread with 8MiB stack: " + thread.error());
  if (!context) stop("the generated application context failed during its creation: " + failure);

  // Building the application: the dispatcher and the host with its display.
  // The dispatcher starts its command worker thread, which the system may refuse.
  std::optional<Dispatcher> dispatcher;
  try {
    dispatcher.emplace(services);
  } catch (const std::exception& e) {
    shut_down_presence();
    stop(std::string("error while running the application: unable to start the command worker: ") + e.what());
  }
  auto launcher = build_launcher_host(
      *context, [&dispatcher](const CallerIdentity& caller, std::string_view command, std::string_view args_json,
                              ReplyCallback reply) { dispatcher->invoke(caller, command, args_json, std::move(reply)); });
  if (!launcher) {
    shut_down_presence();
    stop("error while running the application: " + launcher.error());
  }

  // Ready: the window first, then the setup hook, both before the event loop
  // serves the page's first request. The hook's read of the presence setting
  // runs on the dispatcher's threads: whatever it waits for, the window draws
  // and answers meanwhile. Still under way when the window closes, it ends
  // with the process.
  popups->attach(launcher->host.get());
  // Closing the main window ends the application: a sign-in window left open
  // would otherwise keep the event loop, and the process, alive.
  if (auto opened = open_main_window(*launcher, *context, [popups] { popups->destroy_all(); }); !opened) {
    stop("Failed to setup app: " + opened.error());
  }
  run_setup_hook(*dispatcher);

  launcher->host->run_event_loop();
  // A session the file could not take holds the only refresh token that
  // still works: one last try to store it before the process ends.
  auth::store_kept_auth_session(services, auth::kKeptSessionStoreWaitAtExit);
  platform::end_process(0);
}

}  // namespace quorvane::app
