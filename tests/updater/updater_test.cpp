// The self-update against a fake content server, with keys and signatures made
// at test time in the minisign formats.

#include "updater/updater.hpp"

#include <sodium.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/fake_http_server.hpp"
#include "support/scratch.hpp"
#include "updater/minisign.hpp"

namespace quorvane::updater {
namespace {

namespace fs = std::filesystem;
using fakes::FakeHttpServer;
using fakes::FakeResponse;
using ::testing::HasSubstr;
using namespace std::chrono_literals;
using testing::read_bytes;
using testing::TempFolder;
using testing::write_bytes;

// Encodes in the standard alphabet with padding. The length libsodium gives counts a terminating
// NUL, so three bytes ask for a buffer of 5 and leave 4 characters once the last one is dropped.
std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// The size is passed explicitly because keys, digests and signatures may hold zero bytes, at which
// a C string would end.
std::string as_text(const unsigned char* bytes, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(bytes), size);
}

// The default trusted comment of signature_setting. Its words name release 1.2.1 and linux-x86_64,
// so an offer of 1.2.1 for that platform agrees with it and an offer of 9.9.9 does not.
constexpr std::string_view kTrustedComment = "timestamp:1765000000\tversion:1.2.1 platform:linux-x86_64";

// A signing key pair as minisign keeps it.
struct TestKey {
  // Random bytes that go into both the public-key line and the signature line, so that the two can
  // be matched.
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};

  TestKey() {
    // sodium_init gives 0 the first time and 1 when the library is already set up, which happens
    // as soon as a second key is made in the process; only a negative value is a failure. A fatal
    // ASSERT cannot be used in a constructor.
    EXPECT_GE(sodium_init(), 0);
    randombytes_buf(id.data(), id.size());
    crypto_sign_keypair(public_key.data(), secret_key.data());
  }

  // Base64 of the whole public-key file, as the setting carries it.
  std::string public_key_setting() const {
    // The key line packs 2 bytes of algorithm, 8 of id and 32 of key, 42 in all, into base64. The
    // comment line and this line are then encoded together a second time, since the setting is one
    // string without line breaks.
    const std::string line = base64("Ed" + as_text(id.data(), id.size()) + as_text(public_key.data(), 32));
    return base64("untrusted comment: minisign public key\n" + line + "\n");
  }

  // Makes a detached Ed25519 signature of 64 raw bytes. Its length is fixed, so no length is asked
  // back. signature_setting uses it for both the file signature and the global one.
  std::string sign(std::string_view message) const {
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secret_key.data());
    return as_text(signature.data(), signature.size());
  }

  // Base64 of a whole signature file for `content`; the prehashed "ED" form
  // unless `legacy`. The trusted comment names release 1.2.1 for this
  // platform, as a release maker's `minisign -t` gives it.
  std::string signature_setting(std::string_view content, bool legacy = false,
                                std::string trusted = std::string(kTrustedComment)) const {
    std::string signature;
    if (legacy) {
      signature = sign(content);
    } else {
      // The prehashed form signs the 64-byte unkeyed BLAKE2b digest of the content instead of the
      // content, so a verifier can hash the file piece by piece rather than hold it whole.
      std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
      crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(content.data()),
                         content.size(), nullptr, 0);
      signature = sign(as_text(digest.data(), digest.size()));
    }
    // The global signature covers the raw file signature followed by the trusted comment's text,
    // without its "trusted comment: " prefix or line break. Changing either one afterwards makes
    // it fail.
    const std::string global = sign(signature + trusted);
    // The two letters tell the verifier which form was signed: "Ed" for the content itself, "ED"
    // for its digest. They must agree with the branch taken above, or a good signature is checked
    // against the wrong message.
    return base64("untrusted comment: signature from minisign secret key\n" +
                  base64((legacy ? "Ed" : "ED") + as_text(id.data(), id.size()) + signature) + "\ntrusted comment: " +
                  trusted + "\n" + base64(global) + "\n");
  }
};

// Gives each test a scratch installation, a fake server and a fresh key. GoogleTest builds a new
// fixture for each test, so restarts and log start empty, but they add up over the updaters made
// within one test. A test scripts the manifest with offer, builds an Updater from config, then
// checks and installs.
struct UpdaterTest : ::testing::Test {
  TempFolder folder;
  FakeHttpServer server;
  TestKey key;
  fs::path target = folder / "bin" / "quorvane";
  // 31 bytes of script and 300000 of padding, 300031 in all: well over the 100000-byte limit that
  // the size tests set.
  std::string release = "#!/bin/sh\necho 'version 1.2.1'\n" + std::string(300000, 'x');
  int restarts = 0;
  std::vector<std::string> log;

  void SetUp() override {
    fs::create_directories(target.parent_path());
    fs::copy_file("/bin/true", target);
    // Mode 0750. The install test compares the mode before and after, so the new program has to
    // take over these bits.
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    server.script("GET", "/quorvane/launcher/quorvane-1.2.1", {FakeResponse::ok(release)});
  }

  // An empty public_key stands for the fixture's own key, so an empty setting cannot be tried
  // through this argument. The callbacks hold a pointer to the fixture, so an Updater made from
  // the result must not outlive the test.
  UpdaterParameters config(std::string public_key = {}) {
    UpdaterParameters c;
    c.manifest_url = server.url(kReleaseManifestPath);
    c.public_key = public_key.empty() ? key.public_key_setting() : public_key;
    c.current_version = "1.2.0";
    c.target = target;
    // Counts the restart instead of ending the test program.
    c.restart = [this](const fs::path&) { ++restarts; };
    c.log = [this](const std::string& line) { log.push_back(line); };
    return c;
  }

  // The arguments are pasted in without JSON escaping, so they must hold no quote or backslash;
  // versions, base64 and the URLs used here do not. Without a url, the entry points at the release
  // scripted in SetUp.
  std::string manifest(std::string version, std::string signature, std::string url = {}) {
    if (url.empty()) url = server.url("/quorvane/launcher/quorvane-1.2.1");
    return R"({"version":")" + version + R"(","notes":"Corrections","pub_date":"2026-12-01T10:00:00Z",)"
           R"("platforms":{"linux-x86_64":{"url":")" +
           url + R"(","signature":")" + signature + R"("}}})";
  }

  // Tests call this again before each new check to change what the server offers. The 204 case
  // passes an empty body.
  void offer(std::string body, int status = 200) {
    server.script("GET", std::string(kReleaseManifestPath), {FakeResponse::json(std::move(body), status)});
  }

  // Checks with `c`, which must find a release, then installs it.
  std::expected<void, std::string> check_and_install(const UpdaterParameters& c, const UpdateEventSink& on_event = {}) {
    // The same Updater must do both steps, because the rid passed to the install comes from its
    // own check.
    Updater updater(c);
    auto checked = updater.check(5s);
    // A failed check and a check that finds nothing both become an error here, with a text of
    // their own, so a test that looks for "(signature)" cannot pass by mistake when no release was
    // found.
    if (!checked || !*checked) return std::unexpected("no release found: " + (checked ? "none" : checked.error()));
    return updater.download_and_install((*checked)->rid, on_event ? on_event : [](const UpdateEvent&) {}, 120s);
  }

  // Lists whatever lies beside the program. An empty result after an install or a refusal shows
  // that no temporary file stayed in its folder.
  std::vector<fs::path> siblings() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(target.parent_path())) {
      if (entry.path() != target) found.push_back(entry.path());
    }
    return found;
  }
};

TEST_F(UpdaterTest, OnlyAStrictlyNewerReleaseForThisPlatformIsAnUpdate) {
  const std::string signature = key.signature_setting(release);
  struct Case {
    std::string body;
    int status;
  };
  // Each of these is a successful check with no offer, not an error. That includes the 204 answer,
  // whose empty body must not be read as a broken manifest.
  const Case none[] = {
      {manifest("1.2.0", signature), 200},
      {manifest("1.1.9", signature), 200},
      {manifest("1.2.0-rc.1", signature), 200},  // a pre-release ranks below its release
      {"", 204},
      {R"({"version":"9.0.0","platforms":{"windows-x86_64":{"url":"https://x/y","signature":"z"}}})", 200},
  };
  for (const auto& c : none) {
    offer(c.body, c.status);
    Updater updater(config());
    auto checked = updater.check(5s);
    ASSERT_TRUE(checked) << c.body << ": " << checked.error();
    EXPECT_EQ(*checked, std::nullopt) << c.body;
  }
  // The log is shared by the five updaters above, so one line in all means that the older and
  // equal versions and the 204 answer passed silently, and only the missing platform was reported.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_THAT(log[0], HasSubstr("[updater] release 9.0.0 has no build for linux-x86_64"));

  offer(manifest("1.2.1", signature));
  Updater updater(config());
  auto checked = updater.check(5s);
  ASSERT_TRUE(checked && *checked) << (checked ? "none" : checked.error());
  EXPECT_EQ(**checked, (UpdateOffer{1, "1.2.0", "1.2.1", "2026-12-01T10:00:00Z", "Corrections"}));
  // The page sees other names than the manifest's: pub_date becomes date, and notes becomes body.
  EXPECT_EQ(*json::write_json_compact(**checked),
            R"({"rid":1,"currentVersion":"1.2.0","version":"1.2.1","date":"2026-12-01T10:00:00Z","body":"Corrections"})");
}

TEST_F(UpdaterTest, AnInstallationThatCannotReplaceItselfIsOfferedNothing) {
  offer(manifest("1.2.1", key.signature_setting(release)));
  const fs::path link = folder / "bin" / "link";
  // The link leads to a program that is itself replaceable, so being a symbolic link is the only
  // difference from the ordinary setup.
  fs::create_symlink(target, link);
  UpdaterParameters c = config();
  c.target = link;
  Updater updater(c);
  auto checked = updater.check(5s);
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ(*checked, std::nullopt);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_THAT(log[0], HasSubstr("cannot replace itself"));
}

TEST_F(UpdaterTest, InstallsASignedReleaseOverTheProgramAndRestartsOnce) {
  for (bool legacy : {false, true}) {
    // The first round leaves the release in place of the program, and copy_file fails on an
    // existing file, so the target is removed before each fresh copy.
    fs::remove(target);
    fs::copy_file("/bin/true", target);
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    restarts = 0;

    offer(manifest("1.2.1", key.signature_setting(release, legacy)));
    Updater updater(config());
    auto checked = updater.check(5s);
    ASSERT_TRUE(checked && *checked);
    std::vector<UpdateEvent> events;
    auto installed = updater.download_and_install((*checked)->rid, [&](const UpdateEvent& e) { events.push_back(e); },
                                                  120s);
    ASSERT_TRUE(installed) << installed.error();

    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().kind, UpdateEvent::Kind::Started);
    EXPECT_EQ(events.front().content_length, release.size());
    EXPECT_EQ(events.back().kind, UpdateEvent::Kind::Finished);
    std::uint64_t received = 0;
    // Skips the first and last events, which are Started and Finished. The pieces between them
    // must add up to the whole release, with nothing lost or counted twice.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i].kind, UpdateEvent::Kind::Progress);
      received += events[i].chunk_length;
    }
    EXPECT_EQ(received, release.size());

    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    // A new inode shows that another file took the program's place. Writing into the old file
    // would have kept its inode.
    EXPECT_NE(after.st_ino, before.st_ino);
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type.
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(read_bytes(target), release);
    EXPECT_TRUE(siblings().empty());
    EXPECT_EQ(restarts, 1) << legacy;
  }
}

TEST_F(UpdaterTest, ASignatureThatDoesNotVerifyLeavesTheProgramAsItWas) {
  const std::string original = read_bytes(target);
  // Differs from the fixture's key in both its id and its key pair.
  TestKey other;
  std::string flipped = release;
  // The signature is made for this altered copy while the server still sends the original, so
  // content and signature disagree by one bit.
  flipped[100] ^= 1;
  struct Case {
    std::string name;
    std::string signature;
  };
  // A signature whose trusted comment was changed after signing.
  std::string tampered;
  {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(release.data()),
                       release.size(), nullptr, 0);
    const std::string signature = key.sign(as_text(digest.data(), digest.size()));
    const std::string global = key.sign(signature + "timestamp:1\tfile:quorvane");
    tampered = base64("untrusted comment: x\n" + base64("ED" + as_text(key.id.data(), 8) + signature) +
                      "\ntrusted comment: timestamp:2\tfile:quorvane\n" + base64(global) + "\n");
  }
  const Case cases[] = {
      {"flipped byte", key.signature_setting(flipped)},
      {"another key", other.signature_setting(release)},
      {"edited trusted comment", tampered},
  };
  for (const auto& c : cases) {
    offer(manifest("1.2.1", c.signature));
    Updater updater(config());
    auto checked = updater.check(5s);
    ASSERT_TRUE(checked && *checked) << c.name;
    auto installed = updater.download_and_install((*checked)->rid, [](const UpdateEvent&) {}, 120s);
    ASSERT_FALSE(installed) << c.name;
    EXPECT_THAT(installed.error(), HasSubstr("signature")) << c.name;
    EXPECT_EQ(read_bytes(target), original) << c.name;
    EXPECT_TRUE(siblings().empty()) << c.name;
  }
  EXPECT_EQ(restarts, 0);
}

// A genuinely signed file offered under a version or platform its signer did
// not name (a past release offered as the newest) is refused before any byte
// of it is fetched.
TEST_F(UpdaterTest, ASignatureMustNameTheOfferedVersionAndThisPlatform) {
  const std::string original = read_bytes(target);
  struct Case {
    std::string offered;
    std::string trusted;
  };
  const Case cases[] = {
      {"9.9.9", std::string(kTrustedComment)},                        // 1.2.1 offered as 9.9.9
      {"1.2.1", "timestamp:1765000000\tfile:quorvane"},             // signed without naming a release
      {"1.2.1", "version:1.2.1"},                                    // no platform
      {"1.2.1", "version:1.2.1 platform:windows-x86_64"},            // another platform's build
      {"1.2.1", "version:1.2.10 platform:linux-x86_64"},             // a longer version is another one
      {"1.2.1", "version:1.2.1-rc.1 platform:linux-x86_64"},         // so is its pre-release
      {"1.2.1", "release-version:1.2.1 platform:linux-x86_64"},      // words, not parts of words
      {"1.2.1", "version:1.2.1,platform:linux-x86_64"},
  };
  // Both signature forms are tried for each case, since the rule on the trusted comment must hold
  // whichever way the file was signed.
  for (const auto& c : cases) {
    for (bool legacy : {false, true}) {
      offer(manifest(c.offered, key.signature_setting(release, legacy, c.trusted)));
      auto installed = check_and_install(config());
      ASSERT_FALSE(installed) << c.trusted;
      EXPECT_THAT(installed.error(), HasSubstr("(signature)")) << c.trusted;
      EXPECT_EQ(read_bytes(target), original) << c.trusted;
    }
  }
  // Has to come before the accepted install below, which does fetch the release.
  EXPECT_TRUE(server.requests_to("/quorvane/launcher/quorvane-1.2.1").empty());
  EXPECT_TRUE(siblings().empty());
  EXPECT_EQ(restarts, 0);

  // The words may come in any order, among others, separated by blanks or tabs.
  offer(manifest("1.2.1", key.signature_setting(release, false, "platform:linux-x86_64  file:q\tversion:1.2.1\t")));
  auto installed = check_and_install(config());
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_bytes(target), release);
}

// A release body may not grow past the release limit, nor past the legacy
// limit under a legacy signature (whose check holds the whole file in
// memory): a declared length over it is refused before the body, an
// undeclared one is cut off before the piece that passes it is written.
TEST_F(UpdaterTest, AReleaseOverItsSizeLimitIsStoppedBeforeItIsWritten) {
  const std::string original = read_bytes(target);
  constexpr std::uint64_t kLimit = 100000;  // the release is three times larger
  // The same bytes as the release, sent without a declared length, so the limit can only be
  // noticed while they arrive.
  server.script("GET", "/chunked", {FakeResponse::chunked(release)});
  struct Case {
    std::string name;
    bool legacy;
    bool small_release_limit;  // otherwise the legacy limit is the small one
    std::string path;
    std::string refusal;
  };
  const Case cases[] = {
      {"release limit, declared", false, true, "/quorvane/launcher/quorvane-1.2.1", "taille maximale de 100000 octets"},
      {"release limit, chunked", false, true, "/chunked", "taille maximale de 100000 octets"},
      {"legacy limit, declared", true, false, "/quorvane/launcher/quorvane-1.2.1", "(signature)"},
      {"legacy limit, chunked", true, false, "/chunked", "(signature)"},
  };
  for (const auto& c : cases) {
    offer(manifest("1.2.1", key.signature_setting(release, c.legacy), server.url(c.path)));
    // Only one of the two limits is lowered and the other keeps its default, so each case meets
    // the limit it is named after.
    UpdaterParameters limited = config();
    (c.small_release_limit ? limited.max_release_bytes : limited.max_legacy_signed_bytes) = kLimit;
    std::uint64_t written = 0;
    auto installed = check_and_install(limited, [&](const UpdateEvent& e) { written += e.chunk_length; });
    ASSERT_FALSE(installed) << c.name;
    EXPECT_THAT(installed.error(), HasSubstr(c.refusal)) << c.name;
    // A chunked body may deliver pieces up to the limit before it is stopped. With a declared
    // length the refusal comes first, so nothing at all may be reported.
    EXPECT_LE(written, kLimit) << c.name;
    if (c.path != "/chunked") {
      EXPECT_EQ(written, 0u) << c.name;
    }
    EXPECT_EQ(read_bytes(target), original) << c.name;
    EXPECT_TRUE(siblings().empty()) << c.name;
  }

  // The legacy limit does not apply to the default prehashed form.
  offer(manifest("1.2.1", key.signature_setting(release)));
  UpdaterParameters limited = config();
  limited.max_legacy_signed_bytes = kLimit;
  auto installed = check_and_install(limited);
  ASSERT_TRUE(installed) << installed.error();
  // The count is not reset in this test, so 1 also shows that none of the four refusals restarted
  // the program.
  EXPECT_EQ(restarts, 1);
}

// The legacy check holds the file in memory, so it stops reading once the
// file passes its limit, whoever calls it.
TEST_F(UpdaterTest, ALegacySignatureIsNotCheckedOverItsLimit) {
  const fs::path file = folder / "release";
  write_bytes(file, release);
  auto parsed_key = parse_minisign_public_key(key.public_key_setting());
  auto legacy = parse_minisign_signature(key.signature_setting(release, true));
  ASSERT_TRUE(parsed_key && legacy);
  EXPECT_TRUE(verify_minisign_file(*parsed_key, *legacy, file));
  // One byte under the file's size is refused, and the exact size is accepted below: the limit is
  // inclusive. The call without a limit shows that the default admits this file.
  auto refused = verify_minisign_file(*parsed_key, *legacy, file, release.size() - 1);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error(), HasSubstr("(signature)"));
  EXPECT_TRUE(verify_minisign_file(*parsed_key, *legacy, file, release.size()));
}

TEST_F(UpdaterTest, AnUnreadableManifestIsAJsonFailure) {
  // Text that is not JSON, a document without a version, and one whose version has two parts
  // instead of three.
  for (const char* body : {"<html>oops</html>", R"({"platforms":{}})", R"({"version":"1.2"})"}) {
    offer(body);
    Updater updater(config());
    auto checked = updater.check(5s);
    ASSERT_FALSE(checked) << body;
    EXPECT_THAT(checked.error(), HasSubstr("json")) << body;
  }
}

// The manifest is read whole, so its size is bounded, declared or not.
TEST_F(UpdaterTest, AnOversizedManifestIsAJsonFailure) {
  const std::string huge = R"({"version":"1.2.1","notes":")" + std::string(2 * 1024 * 1024, 'n') + R"("})";
  for (auto answer : {FakeResponse::json(huge), FakeResponse::chunked(huge)}) {
    server.script("GET", std::string(kReleaseManifestPath), {answer});
    Updater updater(config());
    auto checked = updater.check(5s);
    ASSERT_FALSE(checked);
    EXPECT_THAT(checked.error(), HasSubstr("(json)"));
  }
}

TEST_F(UpdaterTest, TransferFailuresAreNetworkFailuresWithinTheTimeOut) {
  // The server lives only inside the inner block. Once it is destroyed nothing listens on its
  // port, so a connection there should be refused at once.
  std::uint16_t closed_port = 0;
  {
    FakeHttpServer gone;
    closed_port = gone.port();
  }
  // The stall of 10 s is longer than both the 1 s time-out given to check and the 5 s bound below,
  // so waiting it out would fail the test.
  server.script("GET", "/slow", {FakeResponse::stalled_body("{", 100, 10s)});
  server.script("GET", "/broken", {FakeResponse::with_status(500)});
  for (std::string url : {"http://127.0.0.1:" + std::to_string(closed_port) + "/latest.json", server.url("/slow"),
                          server.url("/broken")}) {
    UpdaterParameters c = config();
    c.manifest_url = url;
    Updater updater(c);
    const auto start = std::chrono::steady_clock::now();
    auto checked = updater.check(1s);
    ASSERT_FALSE(checked) << url;
    EXPECT_THAT(checked.error(), HasSubstr("network request failed")) << url;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << url;
  }
}

TEST_F(UpdaterTest, ABrokenKeyFailsBeforeAnyDownloadAndPlainHttpElsewhereIsRefused) {
  offer(manifest("1.2.1", key.signature_setting(release)));
  for (std::string broken : {std::string("cGxhY2Vob2xkZXI="), std::string("not base64 !")}) {
    Updater updater(config(broken));
    auto checked = updater.check(5s);
    // A broken key does not stop the check from offering the release; the failure shows only when
    // the install is asked for.
    ASSERT_TRUE(checked && *checked);
    auto installed = updater.download_and_install((*checked)->rid, [](const UpdateEvent&) {}, 120s);
    ASSERT_FALSE(installed);
    EXPECT_THAT(installed.error(), HasSubstr("public key"));
  }
  EXPECT_TRUE(server.requests_to("/quorvane/launcher/quorvane-1.2.1").empty());

  offer(manifest("1.2.1", key.signature_setting(release), "http://updates.quorvane.invalid/quorvane-1.2.1"));
  Updater updater(config());
  auto checked = updater.check(5s);
  ASSERT_TRUE(checked && *checked);
  auto installed = updater.download_and_install((*checked)->rid, [](const UpdateEvent&) {}, 120s);
  ASSERT_FALSE(installed);
  EXPECT_THAT(installed.error(), HasSubstr("network request failed"));
  EXPECT_TRUE(siblings().empty());
  // This updater's one check did not hand out 999, so the install must fail rather than fall back
  // on the offer it knows.
  EXPECT_FALSE(updater.download_and_install(999, [](const UpdateEvent&) {}, 1s));
}

TEST(UpdateEvents, ReachThePageInTheirJsonForm) {
  EXPECT_EQ(update_event_json({UpdateEvent::Kind::Started, 42, 0}), R"({"event":"Started","data":{"contentLength":42}})");
  // An unknown length is written as an explicit null, so the contentLength key is present either
  // way. Finished, below, has no data object at all.
  EXPECT_EQ(update_event_json({UpdateEvent::Kind::Started, std::nullopt, 0}),
            R"({"event":"Started","data":{"contentLength":null}})");
  EXPECT_EQ(update_event_json({UpdateEvent::Kind::Progress, std::nullopt, 7}),
            R"({"event":"Progress","data":{"chunkLength":7}})");
  EXPECT_EQ(update_event_json({UpdateEvent::Kind::Finished, std::nullopt, 0}), R"({"event":"Finished"})");
}

TEST(ReleaseVersion, OrdersBySemanticVersionPrecedence) {
  // Each entry ranks below the next. Numeric parts rank below words (alpha.1, alpha.beta), numbers
  // compare by value (beta.2, beta.11), and a pre-release ranks below its release.
  const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",  "1.0.0-beta.2",
                             "1.0.0-beta.11", "1.0.0-rc.1",  "1.0.0",            "1.0.1",       "1.10.0",
                             "2.0.0+build.5"};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_LT(*parse_release_version(ascending[i]), *parse_release_version(ascending[i + 1])) << ascending[i];
  }
  // Build metadata after the plus sign takes no part in the comparison, so these two are equal.
  EXPECT_EQ(*parse_release_version("1.2.0+a"), *parse_release_version("1.2.0+b"));
  // Besides a wrong number of parts, this covers leading zeros in the core and in a numeric
  // pre-release part, an empty pre-release and a "v" prefix.
  for (const char* bad : {"1.2", "1.2.3.4", "01.2.3", "1.2.x", "", "1.2.3-", "1.2.3-01", "v1.2.3"}) {
    EXPECT_FALSE(parse_release_version(bad)) << bad;
  }
}

}  // namespace
}  // namespace quorvane::updater
