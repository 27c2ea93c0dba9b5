#pragma once
// What every operation may depend on besides its arguments, gathered once:
// the settings, a way to build the operation's HTTP client, the host profile,
// the clock, where the data and temporary folders are, the window host and
// where the game-side work reports its stage. Operations take it as a
// parameter, so tests pass fakes and nothing below the shell reads the
// environment.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "net/http_client.hpp"
#include "platform/application_handle.hpp"
#include "platform/host_platform.hpp"
#include "services/game_stage.hpp"
#include "settings/settings.hpp"

namespace quorvane {

class UnstoredSessions;  // services/unstored_sessions.hpp
std::shared_ptr<UnstoredSessions> make_unstored_sessions();

using Clock = std::function<std::chrono::system_clock::time_point()>;

struct Services {
  settings::Settings settings;
  net::HttpClientFactory http;  // a new client per operation
  platform::HostPlatform host = platform::current_host_platform();
  Clock clock = [] { return std::chrono::system_clock::now(); };
  // The user's application-data folder, found once when the services are
  // built; none when nothing resolves.
  std::optional<std::filesystem::path> application_data_dir;
  // The user's temporary folder, found once with the rest (the game's debug
  // log goes there).
  std::filesystem::path user_temp_dir;
  // None without a window.
  std::shared_ptr<platform::ApplicationHandle> application;
  // How long a sign-in or a session renewal waits for another one to end,
  // and the record of a remote result for the session file; none for the
  // launcher's own limit. Tests shorten it.
  std::optional<std::chrono::milliseconds> session_renewal_wait;
  // What a remote service changed that the session file could not take in
  // time, kept until it is stored. Copies of the record share it, so every
  // command of one launcher process sees what another kept.
  std::shared_ptr<UnstoredSessions> unstored_sessions = make_unstored_sessions();
  // How long a change of config.json or instance.json waits for another one
  // to end; none for the launcher's own limit. Tests shorten it.
  std::optional<std::chrono::milliseconds> configuration_files_wait;
  // How long a Java runtime install waits for one that another launcher (or
  // another command) is running; none for the launcher's own limit. Tests
  // shorten it.
  std::optional<std::chrono::milliseconds> runtime_install_wait;
  // Told each stage of an install or a launch; the shell shows it in the
  // presence. Does nothing unless the shell wires it.
  std::function<void(GameStage)> report_game_stage = [](GameStage) {};
};

// The settings from the environment over the compiled defaults, an HTTP
// client factory trusting the settings' extra CA file, this machine's host
// profile, the system clock, the application-data and temporary folders,
// all read now.
Services build_services(std::shared_ptr<platform::ApplicationHandle> application = nullptr);

}  // namespace quorvane
