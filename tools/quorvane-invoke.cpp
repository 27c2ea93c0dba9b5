// quorvane-invoke COMMAND [JSON-ARGS]: runs one command through the real table
// and dispatcher, without a window, as the embedded page of window "main" would.
// The reply goes to stdout as compact JSON: exit 0 for a value, 1 for an error
// value. Diagnostics stay on stderr.

#include <cstdio>
#include <future>
#include <string>
#include <string_view>

#include "app/dispatch.hpp"
#include "services/services.hpp"
#include "documents/json/value.hpp"
#include "platform/child_process.hpp"
#include "platform/process_control.hpp"

int main(int argc, char** argv) {
  using namespace quorvane;
  platform::ignore_broken_pipe_signal();
  if (argc < 2 || argc > 3) {
    std::fputs("usage: quorvane-invoke COMMAND [JSON-ARGS]\n", stderr);
    return 2;
  }
  const std::string_view command = argv[1];
  const std::string args = argc == 3 ? argv[2] : "{}";
  if (!args.empty() && !json::parse_json(args, true)) {
    std::fputs("[invoke] JSON-ARGS is not a JSON document; it is sent as a raw-bytes body\n", stderr);
  }

  std::promise<app::CommandReply> replied;
  auto reply = replied.get_future();
  app::Dispatcher dispatcher(build_services());
  const app::CallerIdentity page{std::string(app::kMainWindowLabel), std::string(app::kPageOrigin)};
  dispatcher.invoke(page, command, args, [&replied](app::CommandReply r) { replied.set_value(std::move(r)); });
  const app::CommandReply answer = reply.get();
  std::fwrite(answer.json.data(), 1, answer.json.size(), stdout);
  std::fputc('\n', stdout);
  // The reply is sent once the command's body has returned, so its work is
  // done; what its thread still does (releasing memory) needs no waiting, and
  // neither does tearing down the process's objects. Like the launcher, the
  // tool ends here, after flushing its output.
  platform::end_process(answer.ok ? 0 : 1);
}
