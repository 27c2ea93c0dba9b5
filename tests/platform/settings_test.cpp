// Settings overrides and the folders the launcher resolves from the environment.
#include <gtest/gtest.h>

#include <memory>
#include <vector>
#include <optional>
#include <string>

#include "app/settings.hpp"
#include "platform/data_folders.hpp"
#include "support/scratch.hpp"

namespace quorvane {
namespace {

// Overrides environment variables for one test; restores them in reverse order.
class EnvGuard {
 public:
  void set(const char* name, std::optional<std::string> value) {
    scopes_.push_back(std::make_unique<testing::ScopedEnv>(name, std::move(value)));
  }
  // Pops from the back because a vector's own destructor promises no such order. When a name was
  // set twice, as QUORVANE_STATUS_PORT is below, the later scope must go first so that the earlier
  // one restores the value from before the test.
  ~EnvGuard() {
    while (!scopes_.empty()) scopes_.pop_back();
  }

 private:
  // Held by pointer so that growth of the vector moves only pointers and never the scopes
  // themselves.
  std::vector<std::unique_ptr<testing::ScopedEnv>> scopes_;
};

TEST(Settings, EnvironmentOverridesDefaults) {
  EnvGuard env;
  env.set("QUORVANE_XSTS_ORIGIN", "http://127.0.0.1:8123/");
  env.set("QUORVANE_STATUS_PORT", "25570");
  env.set("QUORVANE_ADOPTIUM_API_ORIGIN", std::nullopt);
  auto s = app::load_settings();
  // The slash at the end of the configured origin is dropped.
  EXPECT_EQ(s.xsts_origin, "http://127.0.0.1:8123");
  EXPECT_EQ(s.status_port, 25570);
  EXPECT_EQ(s.adoptium_api_origin, "https://api.adoptium.net");
  // Text that is no number falls back to the default port instead of keeping the 25570 read
  // before.
  env.set("QUORVANE_STATUS_PORT", "not a port");
  EXPECT_EQ(app::load_settings().status_port, 25565);
}

TEST(Settings, PlainHttpOnlyForLoopback) {
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:8080", true}, {"http://127.1.2.3", true},        {"https://localhost:1", true},
      {"http://[::1]:9000", true},     {"http://example.com", false},     {"http://127.0.0.1.evil.com", false},
      {"http://128.0.0.1", false},     {"ftp://127.0.0.1", false},        {"http://localhost.evil", false},
      {"http://[::1]evil", false},     {"http://127.0.0.256", false},
  };
  for (const auto& [origin, loopback] : cases) EXPECT_EQ(app::is_loopback_origin(origin), loopback) << origin;
}

// APPDATA wins over XDG_DATA_HOME, which wins over HOME. An empty XDG_DATA_HOME counts as unset,
// and without any of the three there is no folder at all.
TEST(DataFolders, ApplicationDataPrecedence) {
  EnvGuard env;
  env.set("APPDATA", "/a");
  env.set("XDG_DATA_HOME", "/x");
  env.set("HOME", "/h");
  EXPECT_EQ(platform::application_data_dir(), std::filesystem::path("/a"));
  env.set("APPDATA", std::nullopt);
  EXPECT_EQ(platform::application_data_dir(), std::filesystem::path("/x"));
  env.set("XDG_DATA_HOME", "");
  EXPECT_EQ(platform::application_data_dir(), std::filesystem::path("/h/.local/share"));
  env.set("HOME", std::nullopt);
  EXPECT_EQ(platform::application_data_dir(), std::nullopt);
}

// The order is TEMP, TMP, TMPDIR, then the fixed /tmp, so unlike the data folder this lookup still
// has an answer with all three unset.
TEST(DataFolders, TempPrecedence) {
  EnvGuard env;
  env.set("TEMP", std::nullopt);
  env.set("TMP", "/tmp2");
  env.set("TMPDIR", "/tmp3");
  EXPECT_EQ(platform::temp_dir(), std::filesystem::path("/tmp2"));
  env.set("TMP", std::nullopt);
  EXPECT_EQ(platform::temp_dir(), std::filesystem::path("/tmp3"));
  env.set("TMPDIR", std::nullopt);
  EXPECT_EQ(platform::temp_dir(), std::filesystem::path("/tmp"));
  env.set("TEMP", "/t");
  EXPECT_EQ(platform::temp_dir(), std::filesystem::path("/t"));
}

}  // namespace
}  // namespace quorvane
