// An install killed at random moments (kill -9 of the real command in its own
// process) is completed by the next normal run: every file valid, no
// temporary file left behind, and a cache that lists only verified files.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <random>
#include <thread>

#include "documents/json/record.hpp"
#include "minecraft/vanilla/install_support.hpp"
#include "minecraft/vanilla/vanilla_file_task.hpp"

extern char** environ;

namespace quorvane::minecraft {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quorvane::testing::read_bytes;
using testing::InstallFolder;
using testing::MirrorFile;
using testing::VanillaMirror;

// Starts `quorvane-invoke install_main_instance_vanilla_dependencies` with
// the data folder and the origins of `folder`; its output goes nowhere.
pid_t start_install(const InstallFolder& folder) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("APPDATA=") || entry.starts_with("QUORVANE_")) continue;
    env.emplace_back(entry);
  }
  env.push_back("APPDATA=" + folder.app_data().string());
  env.push_back("QUORVANE_VERSION_MANIFEST_ORIGIN=" + folder.services.settings.version_manifest_origin);
  env.push_back("QUORVANE_LIBRARIES_ORIGIN=" + folder.services.settings.libraries_origin);
  env.push_back("QUORVANE_ASSETS_ORIGIN=" + folder.services.settings.assets_origin);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string program = std::string(QUORVANE_BUILD_DIR) + "/quorvane-invoke";
  std::string command = "install_main_instance_vanilla_dependencies";
  char* argv[] = {program.data(), command.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Every entry of the cache describes a file as it is now, with its digest.
void expect_cache_lists_only_verified_files(const InstallFolder& folder) {
  if (!fs::exists(folder.cache_file())) return;
  auto cache = json::read_json_record<documents::VanillaValidationCache>(read_bytes(folder.cache_file()));
  ASSERT_TRUE(cache) << cache.error().display();
  for (const auto& [key, entry] : cache->entries) {
    const std::string bytes = read_bytes(key);
    EXPECT_EQ(testing::sha1_of(bytes), entry.sha1) << key;
    EXPECT_EQ(bytes.size(), entry.size) << key;
    const auto status = platform::path_status(key);
    ASSERT_TRUE(status) << key;
    EXPECT_EQ(modified_at_millis(status->file.modified), entry.modifiedAtMillis) << key;
  }
}

// Undoes part of an installed tree: some files gone, some cut short, and now
// and then the cache file gone too (so every file is hashed again).
void damage(const InstallFolder& folder, const std::vector<const MirrorFile*>& files, std::mt19937& random,
            bool drop_cache) {
  std::vector<const MirrorFile*> picked;
  std::ranges::sample(files, std::back_inserter(picked), 18, random);
  for (std::size_t i = 0; i < picked.size(); ++i) {
    const fs::path path = folder.local(*picked[i]);
    if (i % 6 == 0) {
      fs::resize_file(path, picked[i]->body.size() / 2);
    } else {
      fs::remove(path);
    }
  }
  if (drop_cache) fs::remove(folder.cache_file());
}

TEST(VanillaResume, AnInstallKilledAtRandomMomentsIsCompletedByTheNextRun) {
  fakes::FakeHttpServer server;
  VanillaMirror mirror{server, 48, 1ms};
  InstallFolder folder{server};
  const auto files = mirror.installed_files(platform::current_host_platform());
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);

  // How long a run that has work to do takes here, to kill within it.
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(wait_for(start_install(folder)), 0);
  damage(folder, files, random, true);
  started = std::chrono::steady_clock::now();
  ASSERT_EQ(wait_for(start_install(folder)), 0);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  std::uniform_int_distribution<std::int64_t> moment(0, span.count());

  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed << ", round " << round);
    if (round == 0) {
      fs::remove_all(folder.paths().root);  // once from nothing at all
    } else {
      damage(folder, files, random, round % 4 == 0);
    }
    const pid_t killed = start_install(folder);
    ASSERT_GT(killed, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(killed, SIGKILL);
    wait_for(killed);
    // The cache file is whole: the last run's, or a new one written at once.
    if (fs::exists(folder.cache_file())) {
      EXPECT_TRUE(json::read_json_record<documents::VanillaValidationCache>(read_bytes(folder.cache_file())));
    }

    const int status = wait_for(start_install(folder));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (const MirrorFile* file : files) {
      ASSERT_EQ(testing::sha1_of(read_bytes(folder.local(*file))), file->sha1) << file->relativePath;
    }
    EXPECT_TRUE(testing::part_files_below(folder.app_data()).empty());
    expect_cache_lists_only_verified_files(folder);
    auto cache = json::read_json_record<documents::VanillaValidationCache>(read_bytes(folder.cache_file()));
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->entries.size(), files.size());
  }
}

}  // namespace
}  // namespace quorvane::minecraft
