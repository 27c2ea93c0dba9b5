/*
 * Checks how load_settings combines environment variables with defaults, and which origins
 * is_loopback_origin accepts. Each load reads the environment again, so a test can change a
 * variable and load once more.
 */
#include "settings/settings.hpp"

#include <gtest/gtest.h>

#include "support/scratch.hpp"

namespace quorvane::settings {
namespace {

using quorvane::testing::ScopedEnv;

TEST(Settings, EnvironmentOverridesDefaults) {
  ScopedEnv env;
  env.set("QUORVANE_XSTS_ORIGIN", "http://127.0.0.1:8123/");
  env.set("QUORVANE_STATUS_PORT", "25570");
  // Unset explicitly, so that a value in the developer's own environment can't hide the default.
  env.set("QUORVANE_ADOPTIUM_API_ORIGIN", std::nullopt);
  auto s = load_settings();
  EXPECT_EQ(s.xsts_origin, "http://127.0.0.1:8123");
  EXPECT_EQ(s.status_port, 25570);
  EXPECT_EQ(s.adoptium_api_origin, "https://api.adoptium.net");
  // Text that is no port falls back to the default.
  env.set("QUORVANE_STATUS_PORT", "not a port");
  EXPECT_EQ(load_settings().status_port, 25565);
}

TEST(Settings, PlainHttpOnlyForLoopback) {
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:8080", true}, {"http://127.1.2.3", true},        {"https://localhost:1", true},
      {"http://[::1]:9000", true},     {"http://example.com", false},     {"http://127.0.0.1.evil.com", false},
      {"http://128.0.0.1", false},     {"ftp://127.0.0.1", false},        {"http://localhost.evil", false},
      {"http://[::1]evil", false},     {"http://127.0.0.256", false},
      // The host a URL parser sees: a user part, a port that is no port.
      {"http://localhost:1@example.com", false}, {"http://127.0.0.1@example.com", false},
      {"http://127.0.0.1:880122", false},        {"http://localhost:80x", false},
      {"http://localhost?@example.com", true},   {"http://127.0.0.1:8080/path", true},
  };
  for (const auto& [origin, loopback] : cases) EXPECT_EQ(is_loopback_origin(origin), loopback) << origin;
}

}  // namespace
}  // namespace quorvane::settings
