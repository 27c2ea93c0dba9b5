// A fresh machine played through for real: the launcher program on a virtual
// screen with every remote origin pointed at fakes on 127.0.0.1, driven with
// the pointer the way a player drives it. The main button signs in (the login
// window shows a fake authorize page that sends the code back), prepares Java,
// Minecraft and Forge, installs the modpack, plays (the launch suites' fake
// game stands for Forge's BootstrapLauncher) and stops the game. The same test
// serves both window profiles: the screen's height picks the profile, as it
// does for the page. A picture of the window after each step goes to
// build/play-artefacts/<profile>/.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "auth/service_answers.hpp"
#include "documents/json/value.hpp"
#include "host/remote_world.hpp"
#include "minecraft/launch/fake_game.hpp"
// After the rest, with Xlib's macros.
#include "host/main_button.hpp"
#include "host/press_frames.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace quorvane::testing::launcher;
namespace launcher = quorvane::testing::launcher;
using quorvane::fakes::FakeResponse;
using quorvane::fakes::RecordedRequest;
using quorvane::testing::TempFolder;
using quorvane::testing::read_bytes;
namespace auth = quorvane::auth::testing;
namespace game = quorvane::launch::testing;

const fs::path kArtefacts = fs::path(QUORVANE_BUILD_DIR) / "play-artefacts";
// How long the Java package takes to start arriving: long enough to see the
// window mid-installation, and to leave it untouched for 20 s in that stage.
constexpr auto kJavaPackageDelay = 25s;

// ---- Digests ----------------------------------------------------------------

std::string digest(const EVP_MD* kind, std::string_view bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &length, kind, nullptr);
  return std::string(reinterpret_cast<const char*>(out), length);
}

std::string base64url(std::string_view raw) {
  std::string text(4 * ((raw.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                     reinterpret_cast<const unsigned char*>(raw.data()), static_cast<int>(raw.size()));
  text.resize(static_cast<std::size_t>(length));
  while (!text.empty() && text.back() == '=') text.pop_back();
  std::ranges::replace(text, '+', '-');
  std::ranges::replace(text, '/', '_');
  return text;
}

// ---- Form and query texts ---------------------------------------------------

std::string form_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The pairs of a query or form body, in order.
std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('&'), text.size());
    const std::string_view pair = text.substr(0, end);
    const std::size_t equals = std::min(pair.find('='), pair.size());
    pairs.emplace_back(form_decode(pair.substr(0, equals)),
                       equals < pair.size() ? form_decode(pair.substr(equals + 1)) : std::string());
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return pairs;
}

std::string value_of(const std::vector<std::pair<std::string, std::string>>& pairs, std::string_view key) {
  for (const auto& [name, value] : pairs) {
    if (name == key) return value;
  }
  return {};
}

// ---- A press's first second ------------------------------------------------

// The frames of a press's first second show the step's busy look, and
// neither the button's look nor the status line leaves its place: the amber
// of the button at rest or hovered stays within the button's rows, and the
// status line starts under them. The frames are kept as one picture.
void expect_press_shown(const PressFrames& taken, ButtonLook busy, const fs::path& picture) {
  EXPECT_TRUE(save_frames(taken, picture)) << picture;
  const Area& button = taken.button;
  std::string seen;
  bool busy_seen = false;
  for (const PressFrame& frame : taken.frames) {
    const ButtonLook look = look_of(taken, frame);
    busy_seen = busy_seen || look == busy;
    const auto amber = amber_button(taken, frame);
    const auto status = status_line(taken, frame);
    seen += " " + std::to_string(frame.after.count()) + "ms:" + name_of(look);
    if (amber) {
      // At most 2 px higher: the hover's lift.
      EXPECT_GE(amber->y, button.y - 3) << frame.after.count() << " ms after the press";
      EXPECT_LE(amber->y + amber->height, button.y + button.height + 1)
          << "the button's look is drawn below its place " << frame.after.count() << " ms after the press";
    }
    if (status) {
      EXPECT_GE(status->y, button.y + button.height)
          << "the status line is under the button " << frame.after.count() << " ms after the press";
    }
  }
  EXPECT_TRUE(busy_seen) << "no frame of the first second shows the " << name_of(busy) << " look:" << seen;
  ::testing::Test::RecordProperty(picture.stem().string(), seen);
}

// The frames after a press of "Arrêter le jeu", the pointer on the button:
// the red button until the game has stopped, then "Jouer" in amber at once.
// No frame shows the colour easing from one to the other under the new
// label, and the red look keeps the stop button's width, never "Jouer"'s.
// The frames are kept as one picture.
void expect_stop_shown(const PressFrames& taken, const fs::path& picture) {
  EXPECT_TRUE(save_frames(taken, picture)) << picture;
  std::string seen;
  bool playable = false;
  for (const PressFrame& frame : taken.frames) {
    const ButtonLook look = look_of(taken, frame);
    const auto when = std::to_string(frame.after.count()) + " ms after the press";
    seen += " " + std::to_string(frame.after.count()) + "ms:" + name_of(look);
    if (look == ButtonLook::stop) {
      EXPECT_FALSE(playable) << "the stop look is back " << when;
      const auto red = red_button(taken, frame);
      EXPECT_NEAR(red->width, taken.button.width, 4) << "the stop look under another label " << when;
    } else {
      EXPECT_EQ(look, ButtonLook::rest) << "neither the stop look nor \"Jouer\" " << when;
    }
    playable = playable || look == ButtonLook::rest;
  }
  EXPECT_TRUE(playable) << "\"Jouer\" never showed:" << seen;
  ::testing::Test::RecordProperty(picture.stem().string(), seen);
}

// ---- The skin preview ------------------------------------------------------

// The pixels of the fixture skin's model (tests/fixtures/skins, as lit by the
// preview) in `pixels` of `area`: its blue shirt, and its face and arms.
struct ModelPixels {
  std::size_t shirt = 0;
  std::size_t skin = 0;
  bool shown() const { return shirt > 100 && skin > 100; }
};

ModelPixels model_pixels(const std::vector<unsigned long>& pixels, const Area& area) {
  ModelPixels found;
  if (pixels.size() != static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height)) return found;
  for (const unsigned long p : pixels) {
    const int r = static_cast<int>((p >> 16) & 0xff);
    const int g = static_cast<int>((p >> 8) & 0xff);
    const int b = static_cast<int>(p & 0xff);
    if (b > 60 && b > r + 40 && g > r + 15) ++found.shirt;
    if (r > 70 && r > g + 15 && g > b + 15) ++found.skin;
  }
  return found;
}

// ---- The test -----------------------------------------------------------------

class PlayThrough : public ::testing::Test {
 protected:
  void SetUp() override {
    display = open_test_display();
    ASSERT_NE(display, nullptr) << "run under xvfb-run";
    profile = profile_for(display);
    fs::remove_all(artefacts());
  }
  void TearDown() override {
    if (pid > 0 && !exit_status) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    // A game left running by a failed step.
    for (const pid_t game : processes_working_in(data_root() / "instances" / "main" / "game")) kill(game, SIGKILL);
    if (display != nullptr) XCloseDisplay(display);
  }

  fs::path data_root() const { return data_root_under(folder.path()); }
  std::string diagnostics() { return read_bytes(folder.path() / "stderr.txt"); }

  fs::path artefacts() const { return kArtefacts / profile.name; }

  std::optional<Area> settled_button(unsigned long colour, std::chrono::seconds limit = 120s) {
    return launcher::settled_button(display, window.id, profile, colour, limit);
  }

  void press(const Area& button) { launcher::press(display, window.id, profile, button); }

  void picture(const std::string& name) {
    EXPECT_TRUE(save_png(display, window.id, profile.width, profile.height, artefacts() / (name + ".png"))) << name;
  }

  Area whole() const { return {0, 0, profile.width, profile.height}; }

  RemoteWorld world{kJavaPackageDelay};
  TempFolder folder{"qv-play"};
  SettingsPointedAt settings{world};
  Display* display = nullptr;
  Profile profile;
  TopWindow window;
  pid_t pid = -1;
  std::optional<int> exit_status;
};

// A process's arguments (NUL-separated in /proc).
std::vector<std::string> command_line(pid_t pid) {
  std::vector<std::string> args;
  const std::string bytes = read_bytes(fs::path("/proc") / std::to_string(pid) / "cmdline");
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
    args.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

// The arguments of a Java argument file: one per line, in double quotes, with
// backslash escapes.
std::vector<std::string> argument_file_arguments(const std::string& text) {
  std::vector<std::string> args;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"') line = line.substr(1, line.size() - 2);
    std::string arg;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        const char next = line[++i];
        arg += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next == 'f' ? '\f' : next;
      } else {
        arg += line[i];
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

// The libraries a version profile names that are not below the data root's
// libraries folder.
std::vector<std::string> missing_profile_libraries(const fs::path& root, const fs::path& profile) {
  const auto document = quorvane::json::parse_json(read_bytes(profile));
  if (!document) return {"(unreadable profile " + profile.string() + ")"};
  std::vector<std::string> missing;
  const auto* fields = document->as_object();
  if (fields == nullptr || !fields->contains("libraries")) return missing;
  const auto* libraries = fields->at("libraries").as_array();
  if (libraries == nullptr) return missing;
  for (const auto& library : *libraries) {
    const auto* entry = library.as_object();
    if (entry == nullptr || !entry->contains("downloads")) continue;
    const auto* downloads = entry->at("downloads").as_object();
    if (downloads == nullptr || !downloads->contains("artifact")) continue;
    const auto* artifact = downloads->at("artifact").as_object();
    if (artifact == nullptr || !artifact->contains("path")) continue;
    const std::string* path = artifact->at("path").as_string();
    if (path != nullptr && !path->empty() && !fs::exists(root / "libraries" / *path)) missing.push_back(*path);
  }
  return missing;
}

TEST_F(PlayThrough, AFreshMachineSignsInPreparesInstallsPlaysAndStops) {
  pid = start_launcher(folder.path());
  ASSERT_GT(pid, 0);
  auto found = wait_for_size(display, "Quorvane", profile.width, profile.height);
  ASSERT_TRUE(found && found->width == profile.width && found->height == profile.height) << diagnostics();
  window = *found;

  // Signed out: "Connexion à Microsoft".
  auto button = settled_button(kAmber);
  ASSERT_TRUE(button) << "no main button at rest\n" << diagnostics();
  picture("01-signed-out");

  // Sign-in: the login window shows the authorize page, which answers with a code.
  press(*button);
  std::optional<TopWindow> login;
  ASSERT_TRUE(wait_for([&] { return (login = find_window(display, "Connexion Microsoft")).has_value(); }, 60s))
      << diagnostics();
  ASSERT_TRUE(wait_for([&] { return !world.login.requests_to("/oauth20_authorize.srf").empty(); }, 30s));
  // The page stays 4 s before it sends the code back.
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(save_png(display, login->id, login->width, login->height, artefacts() / "02-microsoft-login.png"));
  ASSERT_TRUE(wait_for([&] { return fs::exists(data_root() / "auth_session.json"); }, 60s)) << diagnostics();
  EXPECT_FALSE(find_window(display, "Connexion Microsoft")) << "the login window stays open";

  // The authorize address and the exchange agree on the PKCE pair.
  const RecordedRequest authorize = world.login.requests_to("/oauth20_authorize.srf").front();
  const auto query = form_pairs(authorize.query);
  std::vector<std::string> keys;
  for (const auto& [key, value] : query) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"client_id", "response_type", "redirect_uri", "response_mode", "scope",
                                            "prompt", "code_challenge", "code_challenge_method"}));
  EXPECT_EQ(value_of(query, "client_id"), kClientId);
  EXPECT_EQ(value_of(query, "redirect_uri"), "https://login.live.com/oauth20_desktop.srf");
  ASSERT_EQ(world.login.requests_to("/oauth20_token.srf").size(), 1u);
  const auto exchange = form_pairs(world.login.requests_to("/oauth20_token.srf").front().body);
  EXPECT_EQ(value_of(exchange, "grant_type"), "authorization_code");
  EXPECT_EQ(value_of(exchange, "code"), world.authorization_code);
  EXPECT_EQ(value_of(exchange, "client_id"), kClientId);
  const std::string verifier = value_of(exchange, "code_verifier");
  EXPECT_EQ(verifier.size(), 64u);
  EXPECT_EQ(value_of(query, "code_challenge"), base64url(digest(EVP_sha256(), verifier)));

  // Signed in, evaluated (the modpack compared with the server's):
  // "Préparer le launcher".
  button = settled_button(kAmber);
  ASSERT_TRUE(button) << diagnostics();
  picture("03-signed-in");
  EXPECT_EQ(world.content.requests_to("/quorvane/manifests/stable.json").size(), 1u);

  // Press 1: Java, then Minecraft and Forge. Its first second shows the
  // staged button in the button's place. While the Java package is on its
  // way, the staged button's label reads in light letters where the fill has
  // not reached.
  expect_press_shown(frames_after_press(display, window.id, profile, *button), ButtonLook::staged,
                     artefacts() / "03a-prepare-first-second.png");
  ASSERT_TRUE(wait_for([&] { return !world.adoptium.requests_to(kJavaPackagePath).empty(); }, 120s))
      << diagnostics();
  const auto light_label = [&] {
    return find_colour(display, window.id, unfilled_part(*button), kStagedLabelLight, 24).count >= kStagedLabelPixels;
  };
  EXPECT_TRUE(wait_for(light_label, kJavaPackageDelay - 2s))
      << "the staged label is not drawn where the fill has not reached";
  picture("03b-installing-java");

  // ---- A long stage left alone ----------------------------------------------
  // Nobody touches the window for 20 s while the Java package is held back:
  // nothing but the staged button's glow can move on the button, and it must,
  // or a player who steps away comes back to a window that looks hung. The
  // page's quiet time (8 s after the press) is past at both pictures.
  {
    const auto stage_start = world.adoptium.requests_to(kJavaPackagePath).front().receivedAt;
    std::this_thread::sleep_until(stage_start + 10s);
    const auto at_10s = capture(display, window.id, *button);
    ASSERT_FALSE(at_10s.empty());
    picture("03c-java-left-alone-10s");
    std::this_thread::sleep_until(stage_start + 20s);
    // The glow's cycle mirrors itself, so one moment may meet the earlier
    // look: a few moments 300 ms apart are looked at.
    double changed = 0;
    for (int look = 0; look < 4 && changed == 0; ++look) {
      if (look > 0) std::this_thread::sleep_for(300ms);
      changed = changed_share(capture(display, window.id, *button), at_10s);
    }
    picture("03d-java-left-alone-20s");
    ASSERT_FALSE(world.adoptium.requests_to(kJavaPackagePath).front().answeredAt)
        << "the Java package came before the second picture";
    EXPECT_GT(changed, 0.0) << "the staged button is drawn the same 10 s and 20 s into a stage left alone";
  }
  ASSERT_TRUE(wait_for([&] { return fs::exists(data_root() / "runtime" / "java" / "runtime.json"); }, 120s))
      << diagnostics();
  EXPECT_EQ(world.adoptium.requests_to("/v3/assets/latest/17/hotspot").size(), 1u);
  const fs::path forge_version = data_root() / "versions" / "1.20.1-forge-47.4.10" / "1.20.1-forge-47.4.10.json";
  ASSERT_TRUE(wait_for([&] { return fs::exists(forge_version); }, 300s)) << diagnostics();
  EXPECT_TRUE(fs::exists(data_root() / "assets" / "indexes" / "5.json"));
  // The installer writes every library of its profile (after the profile
  // itself), so the last readiness check passes and the modpack is compared
  // again.
  std::vector<std::string> missing;
  wait_for([&] { return (missing = missing_profile_libraries(data_root(), forge_version)).empty(); }, 120s);
  ASSERT_TRUE(missing.empty()) << missing.size() << " libraries of the Forge profile are missing, first "
                               << missing.front();
  ASSERT_TRUE(wait_for([&] { return world.content.requests_to("/quorvane/manifests/stable.json").size() >= 2; }, 120s))
      << diagnostics();
  button = settled_button(kAmber);
  ASSERT_TRUE(button) << diagnostics();
  picture("04-prepared");

  // Press 2: the modpack, from a server that answers at once. Its first
  // second shows the busy button before "Jouer".
  expect_press_shown(frames_after_press(display, window.id, profile, *button), ButtonLook::busy,
                     artefacts() / "04a-modpack-first-second.png");
  const fs::path mods = data_root() / "instances" / "main" / "game" / "mods";
  ASSERT_TRUE(wait_for([&] { return fs::exists(mods / "quorvane-core-2.4.0.jar"); }, 120s)) << diagnostics();
  button = settled_button(kAmber);
  ASSERT_TRUE(button) << diagnostics();
  picture("05-modpack-installed");

  // The play area (button, secondary actions, status line) reading
  // "Jouer" and "Tout est prêt, bon jeu !", to recognise that state after the
  // game has ended.
  const int play_top = std::max(0, button->y - 10);
  const Area play_area{0, play_top, profile.width * 3 / 4, profile.height - play_top};
  const auto ready_pixels = capture(display, window.id, play_area);
  ASSERT_FALSE(ready_pixels.empty());

  // A press while the Minecraft services are down: the renewal before the
  // launch fails, and its error shows under the ready actions with its box
  // and its details toggle in view, folded and unfolded. Then they are back.
  world.minecraft.script("POST", "/authentication/login_with_xbox",
                         {FakeResponse::json(auth::minecraft_outage_answer(), 503)});
  press(*button);
  // Under the button and no wider: the scroll bar of the details lies further right.
  const Area below_button{0, button->y + button->height, button->x + button->width,
                          profile.height - button->y - button->height};
  const auto folded = settled_details_toggle(display, window.id, profile, below_button, 60s);
  ASSERT_TRUE(folded) << "no details toggle under the failed renewal\n" << diagnostics();
  picture("05a-renewal-failed");
  const auto unfolded = unfold_details(display, window.id, profile, below_button, *folded);
  ASSERT_TRUE(unfolded) << "the toggle left the window once the details showed";
  EXPECT_GT(unfolded->y, folded->y) << "the details did not unfold";
  EXPECT_LE(unfolded->y + unfolded->height, profile.height);
  picture("05b-renewal-failed-details");
  world.minecraft.script("POST", "/authentication/login_with_xbox",
                         {FakeResponse::json(auth::minecraft_login_answer())});

  // Press 3: "Jouer". The fake game starts in the game folder and the main
  // button becomes "Arrêter le jeu".
  press(*button);
  const fs::path game_dir = data_root() / "instances" / "main" / "game";
  ASSERT_TRUE(wait_for([&] { return fs::exists(game_dir / "fake-game-report.txt"); }, 120s)) << diagnostics();
  const auto report = game::wait_for_fake_game_report(game_dir);
  ASSERT_TRUE(report);
  button = settled_button(kStopRed);
  ASSERT_TRUE(button) << "no \"Arrêter le jeu\" button\n" << diagnostics();
  picture("06-playing");
  const auto shows_ready = [&] { return changed_share(capture(display, window.id, play_area), ready_pixels) < 0.0002; };
  EXPECT_FALSE(shows_ready()) << "the play area reads the same while the game runs";

  // The game got Forge's entry class, the player and the token of the sign-in.
  EXPECT_EQ(report->main_class, game::kBootstrapLauncherClass);
  EXPECT_EQ(report->working_dir, game_dir.string());
  const auto after = [&](std::string_view key) {
    const auto at = std::ranges::find(report->args, key);
    return at != report->args.end() && at + 1 != report->args.end() ? *(at + 1) : std::string("(absent)");
  };
  EXPECT_EQ(after("--username"), kPlayerName);
  EXPECT_EQ(after("--uuid"), auth::kProfileId);
  EXPECT_EQ(after("--accessToken"), auth::kMinecraftAccessToken);
  EXPECT_EQ(after("--gameDir"), game_dir.string());
  EXPECT_TRUE(std::ranges::any_of(report->jvm_args, [](const std::string& arg) { return arg.starts_with("-Xmx"); }));

  // The token travels in the argument file, not on the command line, and the
  // heap limit comes before the main class there.
  const auto games = processes_working_in(game_dir);
  ASSERT_EQ(games.size(), 1u) << "one game process expected";
  const pid_t game_pid = games.front();
  const auto args = command_line(game_pid);
  ASSERT_EQ(args.size(), 2u) << "java @file expected";
  // (The runtime's java execs the machine's, so the program is that one.)
  EXPECT_TRUE(args[0].ends_with("/bin/java")) << args[0];
  ASSERT_TRUE(args[1].starts_with("@"));
  const fs::path argument_file = args[1].substr(1);
  const auto file_args = argument_file_arguments(read_bytes(argument_file));
  const auto xmx = std::ranges::find_if(file_args, [](const std::string& arg) { return arg.starts_with("-Xmx"); });
  const auto main_class = std::ranges::find(file_args, game::kBootstrapLauncherClass);
  ASSERT_NE(xmx, file_args.end());
  ASSERT_NE(main_class, file_args.end());
  EXPECT_LT(xmx, main_class);
  EXPECT_TRUE(std::ranges::find(report->jvm_args, *xmx) != report->jvm_args.end()) << *xmx;
  const auto token = std::ranges::find(file_args, "--accessToken");
  ASSERT_NE(token, file_args.end());
  ASSERT_NE(token + 1, file_args.end());
  EXPECT_EQ(*(token + 1), auth::kMinecraftAccessToken);

  // The appearance panel opened while the game runs: its 3D preview rests,
  // and shows the selected skin still, facing the player. The skin is one
  // the player keeps in the skins folder (the library takes in its PNG files
  // and selects the first).
  {
    fs::create_directories(data_root() / "skins");
    fs::copy_file(fs::path(QUORVANE_SOURCE_DIR) / "tests/fixtures/skins/classic-64x64.png",
                  data_root() / "skins" / "alpha.png");
    const PanelPlaces places = panel_places(profile);
    const Area stage = places.preview_stage;
    const auto before = capture(display, window.id, whole());
    click_until_changed(display, window.id, profile, {avatar_x(profile), profile.gear_y}, places.appearance, 0.1);
    ModelPixels model;
    wait_for([&] { return (model = model_pixels(capture(display, window.id, stage), stage)).shown(); }, 60s);
    picture("06b-appearance-while-playing");
    EXPECT_TRUE(model.shown()) << "the preview shows no model while the game runs: " << model.shirt
                               << " shirt and " << model.skin << " skin pixels";
    const auto drawn = capture(display, window.id, stage);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(changed_share(drawn, capture(display, window.id, stage)), 0.0)
        << "the preview moves while the game runs";
    // Closed by a click beside it.
    Pointer(display, window.id).click(profile.width - 12, profile.height / 2);
    ASSERT_TRUE(wait_for([&] { return changed_share(before, capture(display, window.id, whole())) < 0.05; }, 30s))
        << "the appearance panel did not close";
    button = settled_button(kStopRed);
    ASSERT_TRUE(button) << "no \"Arrêter le jeu\" button after the appearance panel\n" << diagnostics();
  }

  // Press 4: "Arrêter le jeu". The game ends, the button is "Jouer" again and
  // the status "Tout est prêt, bon jeu !", still so after a tick of the
  // running poll (every 1.5 s). The press's first seconds show the red button
  // until the game has stopped, then "Jouer" at once.
  expect_stop_shown(frames_after_press(display, window.id, profile, *button, 3000ms),
                    artefacts() / "06a-stop-first-seconds.png");
  ASSERT_TRUE(wait_for([&] { return processes_working_in(game_dir).empty(); }, 60s)) << diagnostics();
  ASSERT_TRUE(wait_for([&] { return diagnostics().find("[minecraft] Game process exited") != std::string::npos; }, 30s))
      << diagnostics();
  ASSERT_TRUE(wait_for(shows_ready, 60s)) << "not back to \"Jouer\" and \"Tout est prêt, bon jeu !\"\n"
                                          << diagnostics();
  std::this_thread::sleep_for(2s);
  wait_until_still(display, window.id, profile.below_logo_area());
  EXPECT_TRUE(shows_ready()) << "the running poll changed the state after the stop";
  picture("07-stopped");

  // The argument file went with the game, and the token reached no
  // diagnostic line.
  EXPECT_TRUE(wait_for([&] { return !fs::exists(argument_file); }, 30s)) << argument_file;
  EXPECT_EQ(diagnostics().find(auth::kMinecraftAccessToken), std::string::npos);
}

}  // namespace
