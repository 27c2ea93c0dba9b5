/*
 * Keeps a map from path keys to the SHA-1, size and modification time of files, and carries it
 * from run to run through a JSON file. A run loads the map, asks it about files, records or
 * forgets entries and saves it at the end. Lookups and updates by path build their key with one
 * shared rule, so they meet on the same entry. A flag under the same lock as the map tells the
 * save whether there is anything to write.
 */
#include "minecraft/vanilla/validation_cache.hpp"

#include <fmt/format.h>

#include "documents/json/record.hpp"
#include "documents/unicode_text.hpp"
#include "errors/minecraft_error_messages.hpp"
#include "platform/files.hpp"
#include "result/try.hpp"
#include "storage/atomic_write.hpp"
#include "storage/path_text.hpp"

namespace quorvane::minecraft {

namespace fs = std::filesystem;

namespace {

// A cache file far larger than any real one is not read.
constexpr std::uint64_t kCacheFileCap = 64u * 1024u * 1024u;

}  // namespace

fs::path vanilla_validation_cache_path(const documents::DirectoryLayout& layout) {
  return layout.temp / kVanillaValidationCacheFileName;
}

std::string validation_cache_key(const fs::path& path, const platform::HostPlatform& host) {
  return validation_cache_key_of_native(path.native(), host);
}

std::string validation_cache_key_of_native(std::string_view native_path, const platform::HostPlatform& host) {
  std::string key;
  write_validation_cache_key(key, native_path, host);
  return key;
}

// `native_path` must not point into `key`, which is emptied before the path is read.
void write_validation_cache_key(std::string& key, std::string_view native_path, const platform::HostPlatform& host) {
  key.clear();
  storage::append_lossy_utf8(key, native_path);
  // On such a host "/Data/A.jar" and "/data/a.jar" both become "/data/a.jar". Elsewhere they stay
  // two keys.
  if (host.paths_ignore_case) documents::lower_ascii_letters(key);
}

// A map that did not come from the file starts as changed, so the first save writes it even if
// nothing was recorded.
SharedVanillaValidationCache::SharedVanillaValidationCache(documents::VanillaValidationCache cache,
                                                           const platform::HostPlatform& host, bool from_file)
    : cache_(std::move(cache)), host_(host), changed_(!from_file) {}

bool SharedVanillaValidationCache::matches(const fs::path& path, std::string_view sha1, std::uint64_t size,
                                           std::uint64_t modified_at_millis) const {
  // The key is built before the lock is taken, which keeps the string work out of the locked part.
  return matches_key(key(path), sha1, size, modified_at_millis);
}

bool SharedVanillaValidationCache::matches_key(std::string_view k, std::string_view sha1, std::uint64_t size,
                                               std::uint64_t modified_at_millis) const {
  std::shared_lock lock(mutex_);
  auto it = cache_.entries.find(k);
  if (it == cache_.entries.end()) return false;
  const documents::VanillaValidationCacheEntry& entry = it->second;
  // All three must agree. A file with the expected size but another modification time does not
  // match.
  return documents::equals_ignoring_ascii_case(entry.sha1, sha1) && entry.size == size &&
         entry.modifiedAtMillis == modified_at_millis;
}

void SharedVanillaValidationCache::record(const fs::path& path, std::string sha1, std::uint64_t size,
                                          std::uint64_t modified_at_millis) {
  std::string k = key(path);
  documents::VanillaValidationCacheEntry entry{std::move(sha1), size, modified_at_millis};
  std::lock_guard lock(mutex_);
  // `entry` is passed as an lvalue and so copied on insertion; it must stay whole for the
  // comparison and the replacement below.
  auto [it, inserted] = cache_.entries.try_emplace(std::move(k), entry);
  if (!inserted) {
    // Recording the same values again leaves the flag alone, so a run that only confirms its files
    // causes no write.
    if (it->second == entry) return;
    it->second = std::move(entry);
  }
  changed_ = true;
}

void SharedVanillaValidationCache::forget(const std::string& k) {
  std::lock_guard lock(mutex_);
  // Removing a key that is not there changes nothing and does not set the flag.
  if (cache_.entries.erase(k) > 0) changed_ = true;
}

bool SharedVanillaValidationCache::changed() const {
  std::shared_lock lock(mutex_);
  return changed_;
}

documents::VanillaValidationCache SharedVanillaValidationCache::snapshot() const {
  std::shared_lock lock(mutex_);
  // The copy is made while the lock is held, so the caller can go through it without blocking the
  // tasks.
  return cache_;
}

VanillaValidationCacheHandle load_vanilla_validation_cache(const documents::DirectoryLayout& layout,
                                                           const platform::HostPlatform& host) {
  documents::VanillaValidationCache cache;
  bool from_file = false;
  // Too large, unreadable or not parsed all end the same way: an empty map with `from_file` false,
  // so the next save replaces the file.
  if (auto bytes = platform::read_file_at_most(vanilla_validation_cache_path(layout), kCacheFileCap)) {
    if (auto parsed = json::read_json_record<documents::VanillaValidationCache>(*bytes, true)) {
      cache = std::move(*parsed);
      from_file = true;
    }
  }
  return std::make_shared<SharedVanillaValidationCache>(std::move(cache), host, from_file);
}

bool validation_entry_matches(const SharedVanillaValidationCache& cache, const fs::path& path, std::string_view sha1,
                              std::uint64_t size, std::uint64_t modified_at_millis) {
  return cache.matches(path, sha1, size, modified_at_millis);
}

void record_validation_entry(SharedVanillaValidationCache& cache, const fs::path& path, std::string sha1,
                             std::uint64_t size, std::uint64_t modified_at_millis) {
  cache.record(path, std::move(sha1), size, modified_at_millis);
}

void forget_validation_entry(SharedVanillaValidationCache& cache, const std::string& key) { cache.forget(key); }

MinecraftResult<void> save_vanilla_validation_cache(const SharedVanillaValidationCache& cache,
                                                    const documents::DirectoryLayout& layout) {
  const fs::path file = vanilla_validation_cache_path(layout);
  // The cache is const here and the flag is never cleared, so a second save after a change writes
  // the file again.
  if (!cache.changed()) return {};
  TRY_ASSIGN(text, json::write_json_pretty(cache.snapshot()), [&](auto&& error) {
    return vanilla_file_replace_error(
        file, fmt::format("Impossible de serialiser le cache de validation vanilla: {}", error.display()));
  });
  TRY(storage::write_file_atomically(file, text),
      [&](const std::error_code& error) { return vanilla_file_write_error(file, error); });
  return {};
}

}  // namespace quorvane::minecraft
