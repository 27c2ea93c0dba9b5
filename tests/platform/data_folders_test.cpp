/*
 * Checks which environment variable picks the data folder and the temporary folder, changing one
 * at a time, so each expectation builds on the settings left above it.
 */
#include "platform/data_folders.hpp"

#include <gtest/gtest.h>

#include "support/scratch.hpp"

namespace quorvane::platform {
namespace {

using quorvane::testing::ScopedEnv;

TEST(DataFolders, ApplicationDataPrecedence) {
  ScopedEnv env;
  env.set("APPDATA", "/a");
  env.set("XDG_DATA_HOME", "/x");
  env.set("HOME", "/h");
  EXPECT_EQ(application_data_dir(), std::filesystem::path("/a"));
  env.set("APPDATA", std::nullopt);
  EXPECT_EQ(application_data_dir(), std::filesystem::path("/x"));
  // An empty value counts as unset, so the lookup moves on to HOME and /h gives /h/.local/share.
  env.set("XDG_DATA_HOME", "");
  EXPECT_EQ(application_data_dir(), std::filesystem::path("/h/.local/share"));
  env.set("HOME", std::nullopt);
  EXPECT_EQ(application_data_dir(), std::nullopt);
}

TEST(DataFolders, TempPrecedence) {
  ScopedEnv env;
  // A TEMP inherited from the shell could otherwise decide the result.
  env.set("TEMP", std::nullopt);
  env.set("TMP", "/tmp2");
  env.set("TMPDIR", "/tmp3");
  EXPECT_EQ(temp_dir(), std::filesystem::path("/tmp2"));
  env.set("TMP", std::nullopt);
  EXPECT_EQ(temp_dir(), std::filesystem::path("/tmp3"));
  // With all three unset the answer is still a path, unlike application_data_dir, which returns
  // nullopt.
  env.set("TMPDIR", std::nullopt);
  EXPECT_EQ(temp_dir(), std::filesystem::path("/tmp"));
  env.set("TEMP", "/t");
  EXPECT_EQ(temp_dir(), std::filesystem::path("/t"));
}

}  // namespace
}  // namespace quorvane::platform
