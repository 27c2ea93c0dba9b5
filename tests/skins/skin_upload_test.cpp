// The upload of a library skin to the profile, against fake Minecraft
// services: the multipart form, the profile read back, the session's profile
// fields and the active skin, and every refusal on the way.

#include <gtest/gtest.h>

#include "auth/auth_commands.hpp"
#include "auth/auth_test_support.hpp"
#include "auth/session_holders.hpp"
#include "documents/json/value.hpp"
#include "skins/skin_commands.hpp"
#include "skins/skin_test_support.hpp"
#include "skins/skin_upload.hpp"
#include "support/full_disk.hpp"
#include "support/other_launcher.hpp"

namespace quorvane::skins {
namespace {

using auth::testing::AuthFakes;
using auth::testing::FakeResponse;
using auth::testing::kStoredMinecraftToken;
using auth::testing::kStoredRefreshToken;
using auth::testing::profile_answer;
using auth::testing::stored_session;
using documents::MinecraftSavedSkinApplyPayload;
using documents::MinecraftSkinImportPayload;
using documents::MinecraftSkinVariant;
using testing::png_of;
using testing::read_bytes;
namespace fs = std::filesystem;

constexpr std::string_view kSkinsPath = "/minecraft/profile/skins";

// Runs the real commands against fake services and a session stored on disk. Tests script the
// answers, import a skin, apply it, then compare the requests received and the files left behind.
class SkinUploadTest : public auth::testing::NoTokenLeakTest {
 protected:
  // The base class is set up first. Tests that need another session store it over this one.
  void SetUp() override {
    NoTokenLeakTest::SetUp();
    fakes.store(stored_session(std::nullopt));
  }

  // Imports a skin of the given model; answers its id.
  std::string import(MinecraftSkinVariant variant, const std::string& name = "mon-skin.png") {
    const fs::path picked = fakes.data.path() / name;
    testing::write_bytes(picked, png_of(64, 64, 300));
    const auto library = import_minecraft_skin_to_library(fakes.services(), {picked, std::nullopt, variant});
    EXPECT_TRUE(library) << library.error();
    return library->skins.at(0).id;
  }
  std::expected<SkinApplyResult, std::string> apply(const std::string& id) {
    return shown(apply_saved_minecraft_skin(fakes.services(), MinecraftSavedSkinApplyPayload{id}));
  }
  // Reads the index file instead of a reply, so it shows what was really saved.
  std::optional<std::string> active_id() {
    return read_skin_library_index(fakes.paths().skinsIndexFile).index.activeSkinId;
  }

  AuthFakes fakes;
};

TEST_F(SkinUploadTest, SendsTheModelAndFileThenRecordsTheNewProfile) {
  const std::string id = import(MinecraftSkinVariant::Slim);
  // Both answers are prepared before the call, because applying a skin makes two requests in a
  // row: the upload, then the read of the profile.
  fakes.minecraft.script("POST", std::string(kSkinsPath), {FakeResponse::json("{}")});
  fakes.minecraft.script("GET", "/minecraft/profile", {FakeResponse::json(profile_answer("NewName"))});

  const auto result = apply(id);
  ASSERT_TRUE(result) << result.error();

  const auto uploads = fakes.minecraft.requests_to(kSkinsPath);
  ASSERT_EQ(uploads.size(), 1u);
  const auto& upload = uploads[0];
  EXPECT_EQ(upload.header("Authorization"), "Bearer " + std::string(kStoredMinecraftToken));
  EXPECT_EQ(upload.header("User-Agent"), std::nullopt);
  EXPECT_NE(upload.header("Accept"), "application/json");  // the sign-in header is not sent here
  const std::string content_type = upload.header("Content-Type").value_or("");
  ASSERT_TRUE(content_type.starts_with("multipart/form-data; boundary=")) << content_type;
  // In the body a boundary is written with two dashes before it, and the last one has two more
  // after it. A header ending in "boundary=abc" gives "--abc" here, and the body ends with
  // "--abc--".
  const std::string boundary = "--" + content_type.substr(content_type.find('=') + 1);
  // Two parts, the model first: a plain field, then the PNG with its name.
  const std::string& body = upload.body;
  // The text searched for runs from the part's header to the next boundary without a gap, so it
  // also shows that the field has no Content-Type of its own and that nothing follows the value.
  const auto variant_at = body.find("Content-Disposition: form-data; name=\"variant\"\r\n\r\nslim\r\n" + boundary);
  // The file is sent under its id, not under the picked name "mon-skin.png". The closing boundary
  // at the end makes it the last part.
  const auto file_at = body.find("Content-Disposition: form-data; name=\"file\"; filename=\"" + id + ".png\"\r\n"
                                 "Content-Type: image/png\r\n\r\n" + png_of(64, 64, 300) + "\r\n" + boundary + "--");
  EXPECT_NE(variant_at, std::string::npos) << body.substr(0, 400);
  EXPECT_NE(file_at, std::string::npos);
  EXPECT_LT(variant_at, file_at);

  // The reply: the profile read back (no token in it) and the library.
  const std::string reply = json::write_json_compact(*result).value();
  // The profile object is compared from its opening to its closing brace, so an extra field in it,
  // such as a token, would fail the check.
  EXPECT_TRUE(reply.starts_with(
      R"({"profile":{"id":"069a79f444e94726a5befca90e38aaf5","name":"NewName","skinUrl":"https://textures.minecraft.net/texture/abc","capeUrl":"https://textures.minecraft.net/texture/cape"},"library":{"skinsDir":)"))
      << reply;
  EXPECT_EQ(result->library.activeSkinId, id);
  // The reply and the saved index are checked separately, since one could be updated without the
  // other.
  EXPECT_EQ(active_id(), id);

  // The session: the profile's fields, the tokens as they were.
  const auto session = auth::read_stored_auth_session(fakes.paths());
  ASSERT_TRUE(session);
  // Starts from the same session that SetUp stored and changes the three profile fields. Comparing
  // whole sessions then catches a change to the tokens or to another field.
  auto expected = stored_session(std::nullopt);
  expected.username = "NewName";
  expected.skin_url = "https://textures.minecraft.net/texture/abc";
  expected.cape_url = "https://textures.minecraft.net/texture/cape";
  EXPECT_EQ(*session, expected);
  EXPECT_NE(take_stderr().find("[auth-flow:minecraft_skin_change] status=200 OK"), std::string::npos);
}

TEST_F(SkinUploadTest, AClassicSkinIsSentAsClassic) {
  const std::string id = import(MinecraftSkinVariant::Classic);
  fakes.minecraft.script("POST", std::string(kSkinsPath), {FakeResponse::json("{}")});
  fakes.minecraft.script("GET", "/minecraft/profile", {FakeResponse::json(profile_answer())});
  ASSERT_TRUE(apply(id));
  // The line break after the value is part of the search, so a longer value starting with
  // "classic" would not pass.
  EXPECT_NE(fakes.minecraft.requests_to(kSkinsPath).at(0).body.find("name=\"variant\"\r\n\r\nclassic\r\n"),
            std::string::npos);
}

TEST_F(SkinUploadTest, ARefreshTokenRotatedDuringTheUploadIsKept) {
  const std::string id = import(MinecraftSkinVariant::Classic);
  // Differs from the stored session in its refresh token and its expiry date, the two values that
  // must survive the upload.
  auto renewed = stored_session(std::nullopt);
  renewed.refresh_token = "M.C507_BAY.rotated-during-upload-0003!";
  renewed.expires_at = 1'800'000'000'000;
  // The handler runs in the middle of the POST, after the launcher has read the session to get its
  // token and before it records the new profile. Writing back the copy read earlier would bring
  // the old refresh token back, so the record has to change the session as it is on disk at that
  // moment.
  fakes.minecraft.handle("POST", std::string(kSkinsPath), [&](const auto&) {
    // A renewal finishes while the upload is on the wire.
    fakes.store(renewed);
    return FakeResponse::json("{}");
  });
  fakes.minecraft.script("GET", "/minecraft/profile", {FakeResponse::json(profile_answer("NewName"))});
  ASSERT_TRUE(apply(id));

  const auto session = auth::read_stored_auth_session(fakes.paths());
  ASSERT_TRUE(session);
  EXPECT_EQ(session->refresh_token, renewed.refresh_token);
  EXPECT_EQ(session->expires_at, renewed.expires_at);
  // The new name is found together with the renewed token, so the profile was merged into the
  // newer session.
  EXPECT_EQ(session->username, "NewName");
}

// Once the services took the skin, a session file that another launcher holds
// longer than the record waits makes no failure of it: the new profile is kept
// in this launcher, and the first write once the file is free stores it.
TEST_F(SkinUploadTest, AnUploadTheServicesTookIsAppliedWhileAnotherLauncherHoldsTheSessionFile) {
  const std::string id = import(MinecraftSkinVariant::Slim);
  // The raw bytes are kept so that even a rewrite that changes nothing but the formatting would be
  // noticed.
  const std::string session_before = fakes.stored_bytes();
  fakes.minecraft.script("POST", std::string(kSkinsPath), {FakeResponse::json("{}")});
  fakes.minecraft.script("GET", "/minecraft/profile", {FakeResponse::json(profile_answer("NewName"))});
  Services services = fakes.services();
  // The other process does not let go by itself, so the record waits for its full limit. 300 ms
  // keeps the test short.
  services.session_renewal_wait = std::chrono::milliseconds(300);
  quorvane::testing::OtherLauncher frozen("hold-session-file", fakes.other_launcher_arguments());
  // The skin may be applied only after the other process reports that it holds the file; sooner,
  // the profile could be written before the hold begins.
  ASSERT_TRUE(frozen.wait_for_line(auth::testing::kHeldLine)) << frozen.errors();

  const auto result = shown(apply_saved_minecraft_skin(services, MinecraftSavedSkinApplyPayload{id}));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->profile.name, "NewName");
  EXPECT_EQ(result->library.activeSkinId, id);
  // The hold is on the session file, so the library index can still be written.
  EXPECT_EQ(active_id(), id);
  // The file still has the old profile, so the new name answered just below has to come from this
  // process's memory.
  EXPECT_EQ(fakes.stored_bytes(), session_before);
  EXPECT_EQ(shown(auth::get_auth_session(services))->value_or(auth::AuthSessionSummary{}).username, "NewName");

  frozen.kill();
  // Waiting for the killed process to end makes sure that its hold is gone before the next write.
  EXPECT_EQ(frozen.wait(), -1);
  // The callback changes nothing, so a new name in the file can only be the profile that was kept
  // back.
  ASSERT_TRUE(auth::update_stored_auth_session(services, fakes.paths(), [](documents::StoredAuthSession&) {}));
  const auto stored = auth::read_stored_auth_session(fakes.paths());
  EXPECT_EQ(stored->username, "NewName");
  EXPECT_EQ(stored->refresh_token, kStoredRefreshToken);
  EXPECT_EQ(stored->minecraft_access_token, kStoredMinecraftToken);
  take_stderr();
}

// The other launcher applies a library skin on a disk that takes no file (a
// file size limit of 0 fails every write with EFBIG) and tells the test what
// it was answered.
const quorvane::testing::OtherLauncherStep kApplyOnAFullDisk{
    "apply-on-a-full-disk", [](const quorvane::testing::OtherLauncherArguments& arguments) {
      // The services are built while files can still be written; the limit begins with the object
      // on the next line and lasts as long as it does.
      const Services services = auth::testing::other_launcher_services(arguments);
      const quorvane::testing::NoRoomForFiles full_disk;
      // Without the limit the write would succeed and the test would prove nothing, so the step
      // reports failure instead.
      if (!full_disk.started()) return false;
      // The id is the argument that the test adds last. The index 6 therefore depends on how many
      // arguments other_launcher_arguments() gives and must follow a change there.
      const auto applied = apply_saved_minecraft_skin(services, MinecraftSavedSkinApplyPayload{arguments.at(6)});
      // Answers one of three fixed texts, so that the test can tell a failed write from another
      // refusal without reading the message itself.
      quorvane::testing::tell_test(applied                                                              ? "applied"
                                   : applied.error().starts_with(auth::testing::kWriteFailurePrefix) ? "write failure"
                                                                                                       : "other failure");
      return true;
    }};

// A session file that cannot be written for want of room is not another
// launcher's hold: the upload the services took answers the write's failure,
// and the session file is left as it was.
TEST_F(SkinUploadTest, AnUploadWhoseProfileCannotBeWrittenAnswersTheWritesFailure) {
  const std::string id = import(MinecraftSkinVariant::Classic);
  const std::string session_before = fakes.stored_bytes();
  fakes.minecraft.script("POST", std::string(kSkinsPath), {FakeResponse::json("{}")});
  fakes.minecraft.script("GET", "/minecraft/profile", {FakeResponse::json(profile_answer("NewName"))});
  std::vector<std::string> arguments = fakes.other_launcher_arguments();
  arguments.push_back(id);
  quorvane::testing::OtherLauncher full_disk("apply-on-a-full-disk", arguments, 1);
  EXPECT_EQ(full_disk.wait(), 0) << full_disk.errors();
  // The process has already ended, so its output is complete and there is nothing to wait for.
  EXPECT_TRUE(full_disk.wait_for_line("write failure", std::chrono::milliseconds(0))) << full_disk.errors();
  // The upload was sent once: the failed write comes after the services took the skin and does not
  // send it again.
  EXPECT_EQ(fakes.minecraft.requests_to(kSkinsPath).size(), 1u);
  EXPECT_EQ(fakes.stored_bytes(), session_before);
}

TEST_F(SkinUploadTest, RefusalsLeaveTheSessionAndTheLibraryAlone) {
  const std::string id = import(MinecraftSkinVariant::Classic);
  const std::string session_before = fakes.stored_bytes();
  // The 401 rows give the same sentence with or without a body, so the message in the body is not
  // used for that status. For 400 the services' own errorMessage is shown. A body that is not JSON
  // falls back to the general sentence, and an answer that names no error gets
  // "minecraft_skin_change_failed".
  const struct {
    int status;
    std::string body;
    std::string sentence;
    std::string facts;
  } cases[] = {
      {401, "", "Le token Minecraft est invalide ou expire. Reconnectez-vous puis reessayez.",
       R"("error":"minecraft_skin_change_failed")"},
      {401, R"({"error":"UnauthorizedOperationException","errorMessage":"Unauthorized"})",
       "Le token Minecraft est invalide ou expire. Reconnectez-vous puis reessayez.",
       R"("error":"UnauthorizedOperationException")"},
      {400, R"({"path":"/minecraft/profile/skins","errorMessage":"Invalid skin image"})", "Invalid skin image",
       R"("status":400)"},
      {500, "<html>oops</html>", "Minecraft Services a refuse le changement de skin.",
       R"("error":"minecraft_skin_change_failed")"},
  };
  for (const auto& c : cases) {
    fakes.minecraft.script("POST", std::string(kSkinsPath), {FakeResponse{c.status, {}, c.body}});
    const auto result = apply(id);
    ASSERT_FALSE(result) << c.status;
    // An error is the sentence for the player, a space, then a JSON object with the facts in
    // square brackets.
    EXPECT_TRUE(result.error().starts_with(c.sentence + " [{")) << result.error();
    EXPECT_NE(result.error().find(c.facts), std::string::npos) << result.error();
    EXPECT_NE(result.error().find("\"status\":" + std::to_string(c.status)), std::string::npos);
    // The same skin is applied in each round, so a refusal that changed the session or the index
    // would also spoil the rounds after it.
    EXPECT_EQ(fakes.stored_bytes(), session_before);
    EXPECT_EQ(active_id(), std::nullopt);
  }
  // The profile is read only after an accepted upload. The four uploads do not count here,
  // although their path begins the same way.
  EXPECT_TRUE(fakes.minecraft.requests_to("/minecraft/profile").empty());
  EXPECT_NE(take_stderr().find("[auth-flow:minecraft_skin_change] status=401 Unauthorized"), std::string::npos);
}

TEST_F(SkinUploadTest, AnAcceptedUploadMarksTheSkinActiveEvenWhenTheProfileCannotBeRead) {
  const std::string id = import(MinecraftSkinVariant::Classic);
  const std::string session_before = fakes.stored_bytes();
  fakes.minecraft.script("POST", std::string(kSkinsPath), {FakeResponse::json("{}")});
  // The upload is accepted but the profile cannot be read, so the command fails after the skin has
  // already changed on the services' side.
  fakes.minecraft.script("GET", "/minecraft/profile", {FakeResponse{503, {}, "unavailable"}});
  const auto result = apply(id);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("\"status\":503"), std::string::npos) << result.error();
  // The active skin follows the accepted upload and does not depend on the profile. The session
  // stays as it was, since there is no new profile to put in it.
  EXPECT_EQ(active_id(), id);
  EXPECT_EQ(fakes.stored_bytes(), session_before);
}

TEST_F(SkinUploadTest, NothingIsSentWithoutASessionATokenOrTheSkin) {
  const std::string id = import(MinecraftSkinVariant::Classic);
  auto blank = stored_session(std::nullopt);
  // A token made of blanks counts as no token, so it is refused here instead of being sent to the
  // services.
  blank.minecraft_access_token = " \t ";
  fakes.store(blank);
  EXPECT_EQ(apply(id).error(),
            "Aucun token Minecraft valide n'est disponible. Reconnectez-vous avant de changer de skin.");

  fs::remove(fakes.paths().authSessionFile);
  EXPECT_EQ(apply(id).error(), "Aucune session auth enregistrée.");

  // Puts a working session back, so that the next refusals are about the skin and not about the
  // session.
  fakes.store(stored_session(std::nullopt));
  fs::remove(fakes.paths().skinsDir / (id + ".png"));
  EXPECT_EQ(apply(id).error(), "Ce skin n'existe plus dans la bibliotheque locale.");
  // The refused call also removed the entry of the missing file from the index.
  EXPECT_EQ(read_bytes(fakes.paths().skinsIndexFile).find(id), std::string::npos);
  EXPECT_EQ(apply("../x").error(), "L'identifiant local du skin est invalide.");
  // Covers the four refused calls together: neither an upload nor a profile request was made.
  EXPECT_TRUE(fakes.minecraft.requests().empty());
}

}  // namespace
}  // namespace quorvane::skins
