/*
 * Checks how a Forge installer jar is fetched: the address and local path built from the versions,
 * the reading of the SHA-1 companion, and the download itself against the fake Maven. The fetch
 * tests script the server's answers, call fetch() and then look at the result, the file on disk
 * and the requests received. Together they pin the order of the steps: target folder, installer,
 * companion, comparison. A refused page, an unusable companion or a wrong checksum leaves no jar
 * at the final path.
 */
#include "minecraft/forge/installer_acquisition.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "forge_test_support.hpp"

namespace quorvane::forge {
namespace {

using minecraft::MinecraftErrorCode;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace forge::testing;

constexpr std::string_view kForge = "47.4.10";

TEST(ForgeInstallerAcquisition, UrlAndPath) {
  EXPECT_EQ(forge_installer_url("https://maven.example", "1.20.1", "47.4.10"),
            "https://maven.example/net/minecraftforge/forge/1.20.1-47.4.10/forge-1.20.1-47.4.10-installer.jar");
  // Both functions only compute text, so "/data" need not exist. The "Launcher Quorvane" folder in
  // the expected path comes from launcher_paths_under, not from the caller.
  const storage::LauncherPaths paths = storage::launcher_paths_under("/data");
  EXPECT_EQ(forge_installer_path("1.20.1", "47.4.10", paths),
            fs::path("/data/Launcher Quorvane/temp/forge/forge-1.20.1-47.4.10-installer.jar"));
}

TEST(ForgeInstallerAcquisition, ParseSha1) {
  const std::string lower(40, 'a');
  // Forty digits in mixed case: the first case expects them back in lower case, so a companion in
  // capitals still compares equal to a computed digest.
  const std::string digest = "0123456789abcdef0123456789ABCDEF01234567";
  struct Case {
    std::string body;
    std::optional<std::string> expected;
  };
  // The digest has to be a whole word of exactly 40 hex digits, at whatever position. That is why
  // the last case gives nothing: with no white space around the tags, the page is one long word,
  // although 40 valid digits sit inside it.
  const Case cases[] = {
      {digest + "\n", "0123456789abcdef0123456789abcdef01234567"},
      {lower + "  forge-1.20.1-47.4.10-installer.jar\n", lower},
      {"forge-1.20.1-47.4.10-installer.jar " + lower, lower},
      // Unicode white space separates words too (a no-break space here).
      {"sha1:\xC2\xA0" + lower + "\xC2\xA0", lower},
      {"", std::nullopt},
      {"   \n", std::nullopt},
      {lower.substr(1), std::nullopt},        // 39 digits
      {lower + "a", std::nullopt},            // 41 digits
      {std::string(39, 'a') + "g", std::nullopt},
      {"<html>" + lower + "</html>", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_forge_installer_sha1(c.body), c.expected) << c.body;
}

class ForgeInstallerFetch : public ::testing::Test {
 protected:
  // Must stay the first member: installer_ and sha1_url_ are initialized from it, in declaration
  // order.
  ForgeWorld world_;
  // Begins with the ZIP signature but is no real archive, and the fetch accepts it. The blank
  // after \x04 also ends the hex escape, which a letter from a to f would extend.
  const std::string jar_ = "PK\x03\x04 a small installer";
  const fs::path installer_ = forge_installer_path("1.20.1", kForge, world_.paths());
  const std::string sha1_url_ = world_.maven().url(installer_url_path(kForge)) + ".sha1";

  MinecraftResult<ForgeInstallerDownload> fetch() {
    // The game version must equal kMinecraftVersion, from which installer_url_path builds the
    // scripted paths; with another one the requests would reach unscripted paths and get a 404.
    return fetch_forge_installer(world_.services(), world_.paths(), "1.20.1", kForge);
  }
};

TEST_F(ForgeInstallerFetch, DownloadsAndVerifiesEveryTime) {
  world_.serve_installer(kForge, jar_, sha1_of(jar_) + "  forge-1.20.1-47.4.10-installer.jar\n");
  for (int call = 0; call < 2; ++call) {
    auto fetched = fetch();
    ASSERT_TRUE(fetched) << fetched.error().details.value_or("");
    EXPECT_EQ(fetched->installerUrl, world_.maven().url(installer_url_path(kForge)));
    EXPECT_EQ(fetched->installerPath, installer_);
    EXPECT_EQ(read_bytes(installer_), jar_);
  }
  // A valid file already in place is downloaded again.
  EXPECT_EQ(world_.maven().requests_to(installer_url_path(kForge)).size(), 2u);
  const auto companion = world_.maven().requests_to(installer_url_path(kForge) + ".sha1");
  ASSERT_EQ(companion.size(), 2u);
  EXPECT_EQ(companion[0].header("User-Agent"), "QuorvaneLauncher/1.0");
}

TEST_F(ForgeInstallerFetch, MismatchDeletesTheFileAndReportsBothChecksums) {
  const std::string wrong(40, 'b');
  // Forty b's are a well-formed digest, so the companion is read without error and the failure
  // comes from the comparison.
  world_.serve_installer(kForge, jar_, wrong);
  auto fetched = fetch();
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().code, MinecraftErrorCode::forgeInstallerChecksumFailed);
  EXPECT_EQ(fetched.error().message, "Le checksum SHA-1 de l'installateur Forge est invalide ou indisponible.");
  EXPECT_EQ(fetched.error().path, installer_);
  EXPECT_EQ(fetched.error().details, "Checksum attendu: " + wrong + ". Checksum calcule: " + sha1_of(jar_) +
                                         ". Le fichier telecharge invalide a ete supprime.");
  EXPECT_FALSE(fs::exists(installer_));
}

// Each broken companion gives its own details; the installer downloaded before
// it never stays in place unverified.
TEST_F(ForgeInstallerFetch, CompanionFailures) {
  struct Case {
    const char* name;
    FakeResponse answer;
    std::string details;
  };
  // Shared by the cases where the companion arrives but holds no usable digest; a refused status
  // or an oversized body has its own text.
  const std::string invalid = "Le checksum SHA-1 Forge recu depuis '" + sha1_url_ + "' est invalide.";
  // The "binary" body gives its length because it starts with a NUL, where a plain C string would
  // end. "too large" is one byte over the limit, 65537 against 65536.
  const Case cases[] = {
      {"404", FakeResponse::with_status(404, "missing"),
       "Impossible de recuperer le checksum SHA-1 Forge depuis '" + sha1_url_ + "': statut HTTP 404 Not Found."},
      {"500", FakeResponse::with_status(500, "<html>oops</html>"),
       "Impossible de recuperer le checksum SHA-1 Forge depuis '" + sha1_url_ +
           "': statut HTTP 500 Internal Server Error."},
      {"empty", FakeResponse::ok(""), invalid},
      {"binary", FakeResponse::ok(std::string("\x00\xff\x89PNG\r\n", 7)), invalid},
      {"html", FakeResponse::ok("<html><body>" + std::string(40, 'a') + "</body></html>", "text/html"), invalid},
      {"41 digits", FakeResponse::ok(std::string(41, 'c')), invalid},
      {"too large", FakeResponse::ok(std::string(kSha1CompanionMaxBytes + 1, 'c')),
       "Impossible de lire le checksum SHA-1 Forge depuis '" + sha1_url_ +
           "': la reponse depasse la taille maximale de 65536 octets"},
  };
  for (const Case& c : cases) {
    const std::string path = installer_url_path(kForge);
    // The jar is good in each round, so the failure can only come from the companion.
    world_.maven().script("GET", path, {FakeResponse::ok(jar_)});
    world_.maven().script("GET", path + ".sha1", {c.answer});
    auto fetched = fetch();
    ASSERT_FALSE(fetched) << c.name;
    EXPECT_EQ(fetched.error().code, MinecraftErrorCode::forgeInstallerChecksumFailed) << c.name;
    EXPECT_EQ(fetched.error().path, installer_) << c.name;
    EXPECT_EQ(fetched.error().details, c.details) << c.name;
    EXPECT_FALSE(fs::exists(installer_)) << c.name;
  }
}

TEST_F(ForgeInstallerFetch, AnHtmlPageIsNotAnInstaller) {
  // The checksum matches the page, so the refusal cannot be put down to a mismatch.
  world_.serve_installer(kForge, "<html>Not here</html>", sha1_of("<html>Not here</html>"));
  auto fetched = fetch();
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().code, MinecraftErrorCode::forgeInstallerDownloadFailed);
  EXPECT_EQ(fetched.error().message, "Impossible de telecharger l'installateur Forge depuis '" +
                                         world_.maven().url(installer_url_path(kForge)) + "'.");
  EXPECT_EQ(fetched.error().path, installer_);
  EXPECT_FALSE(fs::exists(installer_));
  // Never asked for the checksum of a refused file.
  EXPECT_TRUE(world_.maven().requests_to(installer_url_path(kForge) + ".sha1").empty());
}

TEST_F(ForgeInstallerFetch, MissingInstallerIsADownloadFailure) {
  auto fetched = fetch();  // nothing scripted: 404
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().code, MinecraftErrorCode::forgeInstallerDownloadFailed);
  EXPECT_THAT(fetched.error().details.value_or(""), HasSubstr("404"));
}

TEST_F(ForgeInstallerFetch, AFileWhereTheFolderGoesIsAWriteFailure) {
  fs::create_directories(world_.paths().temp);
  write_bytes(world_.paths().temp / "forge", "not a folder");
  auto fetched = fetch();
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().code, MinecraftErrorCode::forgeInstallerWriteFailed);
  // The error names the folder that could not be made, not the jar that would have gone into it.
  EXPECT_EQ(fetched.error().path, world_.paths().temp / "forge");
  EXPECT_THAT(fetched.error().message, StartsWith("Impossible d'ecrire l'installateur Forge dans '"));
  // The folder is prepared before the network is used, so a disk that cannot take the jar costs no
  // download.
  EXPECT_TRUE(world_.maven().requests().empty());
}

}  // namespace
}  // namespace quorvane::forge
