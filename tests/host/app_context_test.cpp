// The embedded application configuration.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "app/app_context.hpp"
#include "app/bridge_script.hpp"
#include "auth/stored_session.hpp"
#include "documents/json/value.hpp"

namespace quorvane::app {
namespace {

// Each setting gets its own recognisable value, so the checks below can follow it to its place in
// the context. The two origins differ in port, 4567 for content and 4568 for the login, so a swap
// of the two would show.
TEST(AppContext, HoldsTheLaunchersConfiguration) {
  settings::Settings settings;
  settings.content_origin = "http://127.0.0.1:4567";
  settings.updater_pubkey = "dW50cnVzdGVkIGNvbW1lbnQ=";
  settings.microsoft_client_id = "00000000-4242-4242-4242-000000000000";
  settings.microsoft_login_origin = "http://127.0.0.1:4568";
  const auto context = build_app_context(embedded_page_files(), settings, std::filesystem::path("/data"));
  ASSERT_TRUE(context) << context.error();

  EXPECT_EQ(context->identity.product_name, "Quorvane Launcher");
  EXPECT_EQ(context->identity.main_binary_name, "Quorvane");
  EXPECT_EQ(context->identity.version, "1.2.0");
  EXPECT_EQ(context->identity.identifier, "com.quorvane.launcher");
  EXPECT_EQ(context->package.name, "Quorvane Launcher");
  // The outer parentheses are needed: the preprocessor would otherwise split the macro's arguments
  // at the commas inside the braces.
  EXPECT_EQ(context->package.version, (SemanticVersion{1, 2, 0}));

  const WindowConfig& w = context->window;
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.page, "/index.html");
  EXPECT_EQ(w.title, "Quorvane");
  EXPECT_EQ(std::tuple(w.width, w.height, w.min_width, w.min_height), std::tuple(1400, 950, 1400, 950));
  EXPECT_FALSE(w.resizable);
  EXPECT_FALSE(w.decorated);
  EXPECT_TRUE(w.transparent);
  EXPECT_FALSE(w.shadow);
  EXPECT_TRUE(w.visible);
  EXPECT_TRUE(w.maximizable && w.minimizable && w.closable && w.focused);

  // The policy is compared as one whole string, so the order of the directives, the spacing and
  // the final semicolon all count.
  EXPECT_EQ(context->content_security_policy,
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' asset: data: blob: https://textures.minecraft.net; "
            "connect-src 'self' https://textures.minecraft.net; font-src 'self' data:; object-src 'none'; "
            "base-uri 'self';");
  // The count is asserted first because the next line indexes the list, which would be undefined
  // on an empty one.
  ASSERT_EQ(context->asset_scope.allowed_roots.size(), 1u);
  EXPECT_EQ(context->asset_scope.allowed_roots[0], std::filesystem::path("/data/Launcher Quorvane/skins"));
  // The endpoint is the content origin followed by a fixed path, so changing content_origin above
  // changes this text too.
  EXPECT_EQ(context->updater.endpoints, std::vector<std::string>{"http://127.0.0.1:4567/quorvane/launcher/latest.json"});
  EXPECT_EQ(context->updater.pubkey, "dW50cnVzdGVkIGNvbW1lbnQ=");
  EXPECT_EQ(context->updater.installer_mode, "passive");
  EXPECT_EQ(context->page_settings.microsoft_client_id, "00000000-4242-4242-4242-000000000000");
  EXPECT_EQ(context->page_settings.microsoft_login_origin, "http://127.0.0.1:4568");
  // The page tells a session held by another launcher from a refusal by these texts.
  EXPECT_EQ(context->page_settings.session_busy_texts,
            (std::vector<std::string>{std::string(auth::kSessionRenewalBusyText), std::string(auth::kSessionFileBusyText)}));
  // Addresses are compared, not contents: the context points at the very object it was given,
  // which must therefore outlive it.
  EXPECT_EQ(context->page_files, &embedded_page_files());
}

// With the error_code overload a missing /dev/dri yields an end iterator instead of an exception,
// so the loop is skipped and the answer is false. A name such as renderD128 counts, card0 does
// not.
bool has_render_device() {
  std::error_code none;
  for (const auto& device : std::filesystem::directory_iterator("/dev/dri", none)) {
    if (device.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

// The page draws its endless motion at a lower rate where each frame is paid
// for by the processor: it learns so with the other native settings, from
// the system's answer. Here, on a machine without a render device, that is
// Mesa's software rasteriser; a machine that draws with a graphics processor
// is stood for by its answer.
TEST(AppContext, ThePagesSettingsSayWhetherTheWindowDrawsWithoutCompositing) {
  // A null question marks the case that puts no answer in the system's place.
  struct Case {
    std::string_view machine;
    SoftwareRenderingQuestion question;
    bool drawn_without;
  };
  std::vector<Case> cases = {
      {"a graphics processor", [] { return false; }, false},
      {"a software rasteriser", [] { return true; }, true},
  };
  // Added only without a render device, since only then is the expected answer known to be true.
  if (!has_render_device()) cases.push_back({"this machine, without a render device", nullptr, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    // A null question is never passed on; the shorter call leaves the answer to the system.
    const auto context = c.question ? build_app_context(embedded_page_files(), settings::Settings{}, std::nullopt,
                                                        c.question)
                                    : build_app_context(embedded_page_files(), settings::Settings{}, std::nullopt);
    ASSERT_TRUE(context) << context.error();
    // Checking the JSON text rather than the struct also covers the key name the page reads.
    const auto parsed = json::parse_json(page_settings_json(context->page_settings));
    ASSERT_TRUE(parsed);
    const auto* settings = parsed->as_object();
    ASSERT_NE(settings, nullptr);
    const auto drawn = settings->find("drawsWithoutCompositing");
    ASSERT_NE(drawn, settings->end());
    // The compact text tells a JSON boolean from a string, which would print with its quotes.
    EXPECT_EQ(json::to_compact_json(drawn->second), c.drawn_without ? "true" : "false");
  }
}

// A missing data folder is not an error: the context is still built, with an empty list of roots.
TEST(AppContext, WithoutADataFolderTheAssetScopeAdmitsNothing) {
  const auto context = build_app_context(embedded_page_files(), settings::Settings{}, std::nullopt);
  ASSERT_TRUE(context);
  EXPECT_TRUE(context->asset_scope.allowed_roots.empty());
}

TEST(AppContext, ParsesSemanticVersions) {
  EXPECT_EQ(parse_semantic_version("1.2.0"), (SemanticVersion{1, 2, 0}));
  EXPECT_EQ(parse_semantic_version("10.0.33"), (SemanticVersion{10, 0, 33}));
  // Exactly three plain numbers are accepted: a leading zero (01), an empty part, a sign or a
  // suffix refuses the whole text, while a lone 0 is valid, as in 10.0.33 above.
  for (std::string_view bad : {"", "1.2", "1.2.0.0", "01.2.0", "1..0", "1.2.x", "-1.2.0", "1.2.0-beta"}) {
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
  }
}

}  // namespace
}  // namespace quorvane::app
