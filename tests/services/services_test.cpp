#include "services/services.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_http_server.hpp"
#include "fakes/test_certificates.hpp"
#include "support/scratch.hpp"

namespace quorvane {
namespace {

using quorvane::testing::ScopedEnv;

// The environment is read once, by the builder; what it built keeps working
// after the environment changes.
TEST(Services, TheBuilderReadsTheEnvironmentOnce) {
  fakes::TestCertificates certificates;
  fakes::FakeHttpServer server(certificates);
  server.script("GET", "/secure", {fakes::FakeResponse::ok("secret")});

  ScopedEnv env;
  env.set("QUORVANE_CA_BUNDLE", certificates.ca_file().string());
  env.set("QUORVANE_CONTENT_ORIGIN", "http://127.0.0.1:9/");
  env.set("APPDATA", "/appdata");
  const Services services = build_services();
  env.set("QUORVANE_CA_BUNDLE", std::nullopt);
  env.set("QUORVANE_CONTENT_ORIGIN", std::nullopt);

  EXPECT_EQ(services.settings.content_origin, "http://127.0.0.1:9");
  EXPECT_EQ(services.host.os_name, platform::current_host_platform().os_name);
  EXPECT_EQ(services.application, nullptr);
  EXPECT_EQ(services.application_data_dir, std::filesystem::path("/appdata"));

  // The factory's clients trust the extra authority and keep the usual time-outs.
  const net::HttpClient client = services.http();
  EXPECT_EQ(client.settings().connectTimeout, std::chrono::seconds(15));
  EXPECT_EQ(client.settings().idleTimeout, std::chrono::seconds(60));
  auto answer = net::send_http_request(client, net::get_request(server.url("/secure")));
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(answer->body, "secret");
}

}  // namespace
}  // namespace quorvane
