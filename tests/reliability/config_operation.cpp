// The configuration writes: set_discord_presence_enabled (the presence flag
// turned over), initialize_launcher_storage with both files needing their
// normalisation, and ensure_main_instance with instance.json needing it.

#include <fmt/format.h>

#include "documents/json/record.hpp"
#include "documents/local_files.hpp"
#include "reliability/kill_operations.hpp"
#include "storage/config_files.hpp"

namespace quorvane::reliability {
namespace {

using quorvane::testing::read_bytes;
using quorvane::testing::write_bytes;

// prepare casts a random number from 0 to 2 to this type, so a new enumerator needs a wider range
// there.
enum class Write { presence, initialize, ensureInstance };

std::optional<documents::GlobalConfig> read_config(const fs::path& file) {
  auto config = json::read_json_record<documents::GlobalConfig>(read_bytes(file));
  return config ? std::optional(std::move(*config)) : std::nullopt;
}
std::optional<documents::InstanceConfig> read_instance(const fs::path& file) {
  auto instance = json::read_json_record<documents::InstanceConfig>(read_bytes(file));
  return instance ? std::optional(std::move(*instance)) : std::nullopt;
}

// Replaces the first `from` of the file by `to`.
void edit(const fs::path& file, std::string_view from, std::string_view to) {
  std::string text = read_bytes(file);
  const std::size_t at = text.find(from);
  // Throws instead of going on, because a round whose file was not spoiled would have nothing to
  // normalise and would prove nothing.
  if (at == std::string::npos) throw std::runtime_error(fmt::format("{} holds no {}", file.string(), from));
  text.replace(at, from.size(), to);
  write_bytes(file, text);
}

// Makes one configuration write per round and judges the files afterwards. prepare has to run
// first: it picks the write, spoils the files that write should repair and records their bytes.
// call then builds the matching command, and the two checks compare the files with that record and
// with the expected values.
class ConfigurationWrites final : public KillOperation {
 public:
  std::string name() const override { return "configuration writes"; }
  const ScratchData& data() const override { return data_; }

  void prepare(int round, std::mt19937& random) override {
    // The first round starts from no data folder at all, so the storage has to be initialised
    // before other writes have files to work on. For the same reason nothing is edited in that
    // round.
    if (round == 0) {
      fs::remove_all(data_.paths().root);
      write_ = Write::initialize;
    } else {
      write_ = static_cast<Write>(std::uniform_int_distribution(0, 2)(random));
    }
    enabled_ = !enabled_;
    // A blank name is what the normalisation must replace with the default. The edit relies on
    // earlier rounds having left the default name in the file.
    if (write_ == Write::initialize && round > 0) {
      edit(config(), "\"launcherName\": \"Launcher Quorvane\"", "\"launcherName\": \"  \"");
    }
    if (write_ != Write::presence && round > 0) {
      edit(instance(), "\"name\": \"Instance principale\"", "\"name\": \"\"");
    }
    // Read after the edits, so the record includes the spoiled names. Bytes equal to it later mean
    // that the write had not reached the file.
    before_config_ = read_bytes(config());
    before_instance_ = read_bytes(instance());
  }

  InvokeCall call() const override {
    switch (write_) {
      case Write::presence:
        // Doubled braces stand for literal ones in a format string, so with enabled_ true this
        // gives {"enabled":true}.
        return {"set_discord_presence_enabled", fmt::format(R"({{"enabled":{}}})", enabled_), data_.environment()};
      case Write::initialize:
        return {"initialize_launcher_storage", "{}", data_.environment()};
      case Write::ensureInstance:
        break;
    }
    return {"ensure_main_instance", "{}", data_.environment()};
  }

  // Each file as it was, or as the write makes it.
  void check_interrupted(Findings& findings) override {
    // An absent or unchanged file is accepted here, since the stop may have come before the write.
    // Once the bytes differ, the file has to show the complete result.
    if (fs::exists(config()) && read_bytes(config()) != before_config_) {
      const auto now = read_config(config());
      if (!now) return;  // reported by the check of every owned document
      if (write_ == Write::presence && now->discordRichPresenceEnabled != enabled_) {
        findings.fail("config.json was rewritten without the new presence flag");
      }
      if (write_ != Write::presence && now->launcherName != storage::kDefaultLauncherName) {
        findings.fail("config.json was rewritten without its normalisation");
      }
    }
    if (fs::exists(instance()) && read_bytes(instance()) != before_instance_) {
      const auto now = read_instance(instance());
      if (now && now->name != storage::kDefaultInstanceName) {
        findings.fail("instance.json was rewritten without its normalisation");
      }
    }
  }

  void check_completed(Findings& findings) override {
    const auto config_now = read_config(config());
    const auto instance_now = read_instance(instance());
    // Stricter than after an interruption: both files must exist and parse, whichever write was
    // made.
    if (!config_now || !instance_now) {
      findings.fail("config.json or instance.json missing or unreadable after a complete run");
      return;
    }
    if (write_ == Write::presence && config_now->discordRichPresenceEnabled != enabled_) {
      findings.fail("the presence flag is not the one written");
    }
    // Only the initialize write spoils the launcher name and a complete run repairs it, so the
    // default is expected after every write. The instance name is checked only for the two writes
    // that spoil it.
    if (config_now->launcherName != storage::kDefaultLauncherName ||
        (write_ != Write::presence && instance_now->name != storage::kDefaultInstanceName)) {
      findings.fail("a file was left without its normalisation");
    }
  }

 private:
  fs::path config() const { return data_.paths().configFile; }
  fs::path instance() const { return data_.paths().mainInstanceConfigFile; }

  ScratchData data_{"qv-kill-config"};
  Write write_ = Write::initialize;
  bool enabled_ = true;
  std::string before_config_;
  std::string before_instance_;
};

}  // namespace

// The class is local to this source, so this function is the way for other code to obtain it.
std::unique_ptr<KillOperation> make_configuration_writes() { return std::make_unique<ConfigurationWrites>(); }

}  // namespace quorvane::reliability
