#pragma once
// The vanilla validation cache: which local files were already proven valid
// (hashed and found equal to the expected SHA-1), with the size and
// modification time they had then. A file found again with the same size and
// time is accepted without reading it. One run loads the file once, shares
// the map between its tasks and writes it back only when the whole run
// succeeded; an unreadable file only means every file is hashed again.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "documents/local_files.hpp"
#include "errors/minecraft_error.hpp"
#include "platform/host_platform.hpp"

namespace quorvane::minecraft {

inline constexpr std::string_view kVanillaValidationCacheFileName = "vanilla-validation-cache.json";

// temp/vanilla-validation-cache.json
std::filesystem::path vanilla_validation_cache_path(const documents::DirectoryLayout& layout);

// The path's full text (ill-formed bytes as U+FFFD); on a host whose file
// system ignores letter case, ASCII A-Z lowered so that one file has one key.
// Also the rule that removes duplicate jobs.
std::string validation_cache_key(const std::filesystem::path& path, const platform::HostPlatform& host);
// The same for a path given as its native text.
std::string validation_cache_key_of_native(std::string_view native_path, const platform::HostPlatform& host);
// The same written into `key` (replacing what it held): a buffer kept across
// the thousands of files of a run.
void write_validation_cache_key(std::string& key, std::string_view native_path, const platform::HostPlatform& host);

// The map of one run behind one lock, held for a single map access at a time;
// lookups share it, so the files of a run can be looked at on many threads.
class SharedVanillaValidationCache {
 public:
  // `from_file`: the map is what the cache file holds now.
  SharedVanillaValidationCache(documents::VanillaValidationCache cache, const platform::HostPlatform& host,
                               bool from_file = false);
  SharedVanillaValidationCache(const SharedVanillaValidationCache&) = delete;
  SharedVanillaValidationCache& operator=(const SharedVanillaValidationCache&) = delete;

  const platform::HostPlatform& host() const { return host_; }
  std::string key(const std::filesystem::path& path) const { return validation_cache_key(path, host_); }

  // An entry for the path with that SHA-1 (ignoring ASCII case), size and time.
  bool matches(const std::filesystem::path& path, std::string_view sha1, std::uint64_t size,
               std::uint64_t modified_at_millis) const;
  // The same for the entry of a key already computed.
  bool matches_key(std::string_view key, std::string_view sha1, std::uint64_t size,
                   std::uint64_t modified_at_millis) const;
  // Inserts or replaces the entry of the path.
  void record(const std::filesystem::path& path, std::string sha1, std::uint64_t size,
              std::uint64_t modified_at_millis);
  // Removes the entry of the key, if any.
  void forget(const std::string& key);
  // A copy of the whole map (written in key order).
  documents::VanillaValidationCache snapshot() const;
  // Whether the map differs from what the cache file held when it was read
  // (always, when it was not read).
  bool changed() const;

 private:
  mutable std::shared_mutex mutex_;
  // Looked up by hash: thousands of long paths that share their beginning
  // would make an ordered map compare the same folders again and again. Only
  // the file is in key order, sorted when it is written.
  documents::VanillaValidationCache cache_;
  platform::HostPlatform host_;
  bool changed_;
};

using VanillaValidationCacheHandle = std::shared_ptr<SharedVanillaValidationCache>;

// The cache of temp/vanilla-validation-cache.json; empty when the file is
// missing, unreadable or invalid (nothing is logged). Never fails.
VanillaValidationCacheHandle load_vanilla_validation_cache(const documents::DirectoryLayout& layout,
                                                           const platform::HostPlatform& host);

bool validation_entry_matches(const SharedVanillaValidationCache& cache, const std::filesystem::path& path,
                              std::string_view sha1, std::uint64_t size, std::uint64_t modified_at_millis);
void record_validation_entry(SharedVanillaValidationCache& cache, const std::filesystem::path& path,
                             std::string sha1, std::uint64_t size, std::uint64_t modified_at_millis);
void forget_validation_entry(SharedVanillaValidationCache& cache, const std::string& key);

// Writes the whole map, indented with two spaces and without a final newline,
// through the atomic writer; `vanillaFileWriteFailed` on failure. When the
// map is still what the file held when it was read, the file is left as it is
// (a re-run that changed nothing costs no write to disk).
MinecraftResult<void> save_vanilla_validation_cache(const SharedVanillaValidationCache& cache,
                                                    const documents::DirectoryLayout& layout);

}  // namespace quorvane::minecraft
