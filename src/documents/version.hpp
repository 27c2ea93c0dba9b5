#pragma once
// The version JSON model: a game version's libraries, arguments and asset index,
// as the official metadata and the Forge installer leave them in `versions`.
// Only read by the launcher; the writers exist for the record probe.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "documents/json/record.hpp"

namespace quorvane::documents {

// The operating-system condition of a rule; texts kept as written.
struct RuleOs {
  std::optional<std::string> name;
  std::optional<std::string> arch;
  std::optional<std::string> version;
  friend bool operator==(const RuleOs&, const RuleOs&) = default;
};

// One condition of a library's or a conditional argument's rule list. The
// action is free text: the rule evaluation decides what it means.
struct ManifestRule {
  std::string action;
  std::optional<RuleOs> os;
  std::map<std::string, bool> features;
  friend bool operator==(const ManifestRule&, const ManifestRule&) = default;
};

struct LibraryDownload {
  std::optional<std::string> path;
  std::optional<std::string> url;
  std::optional<std::string> sha1;
  std::optional<std::uint64_t> size;
  friend bool operator==(const LibraryDownload&, const LibraryDownload&) = default;
};

struct LibraryDownloads {
  std::optional<LibraryDownload> artifact;
  std::map<std::string, LibraryDownload> classifiers;
  friend bool operator==(const LibraryDownloads&, const LibraryDownloads&) = default;
};

struct LibraryExtract {
  std::vector<std::string> exclude;
  friend bool operator==(const LibraryExtract&, const LibraryExtract&) = default;
};

struct VersionLibrary {
  std::string name;
  std::optional<std::string> url;
  std::optional<LibraryDownloads> downloads;
  std::vector<ManifestRule> rules;
  std::map<std::string, std::string> natives;
  std::optional<LibraryExtract> extract;
  friend bool operator==(const VersionLibrary&, const VersionLibrary&) = default;
};

struct AssetIndexReference {
  std::string id;
  friend bool operator==(const AssetIndexReference&, const AssetIndexReference&) = default;
};

// One argument text or several, as a conditional argument gives them.
struct ManifestArgumentValues {
  std::variant<std::string, std::vector<std::string>> form;
  friend bool operator==(const ManifestArgumentValues&, const ManifestArgumentValues&) = default;
};

struct ConditionalManifestArgument {
  std::vector<ManifestRule> rules;
  ManifestArgumentValues value;
  friend bool operator==(const ConditionalManifestArgument&, const ConditionalManifestArgument&) = default;
};

// One element of `game` or `jvm`: a plain argument text (placeholders kept) or
// a conditional argument.
struct ManifestArgument {
  std::variant<std::string, ConditionalManifestArgument> form;
  friend bool operator==(const ManifestArgument&, const ManifestArgument&) = default;
};

struct ManifestArguments {
  std::vector<ManifestArgument> game;
  std::vector<ManifestArgument> jvm;
  friend bool operator==(const ManifestArguments&, const ManifestArguments&) = default;
};

// A local version JSON: "{id}.json" in the version's folder under `versions`.
struct VersionManifest {
  std::string id;
  std::optional<std::string> inheritsFrom;
  std::optional<std::string> mainClass;
  std::optional<ManifestArguments> arguments;
  std::optional<std::string> minecraftArguments;
  std::vector<VersionLibrary> libraries;
  std::optional<AssetIndexReference> assetIndex;
  std::optional<std::string> assets;
  std::optional<std::string> type;
  std::optional<std::string> jar;
  friend bool operator==(const VersionManifest&, const VersionManifest&) = default;
};

// Reads one element of an argument list in two steps: the element is first read
// whole where it stands (its syntax errors and nesting reported as such), then
// tried as a text and as a conditional argument. When neither fits, the
// attempts' errors give way to one fixed text.
json::Result<ManifestArgument> deserialize_manifest_argument(json::TextReader& reader);
// The same two steps for the `value` of a conditional argument: a text or a list of texts.
json::Result<ManifestArgumentValues> deserialize_manifest_argument_values(json::TextReader& reader);

}  // namespace quorvane::documents

namespace quorvane::json {

template <>
struct Kind<documents::ManifestArgumentValues> {
  static Result<documents::ManifestArgumentValues> read(TextReader& r) {
    return documents::deserialize_manifest_argument_values(r);
  }
  static Result<documents::ManifestArgumentValues> read(const Value& v);
  static Result<void> write(Writer& w, const documents::ManifestArgumentValues& values);
};

template <>
struct Kind<documents::ManifestArgument> {
  static Result<documents::ManifestArgument> read(TextReader& r) { return documents::deserialize_manifest_argument(r); }
  static Result<documents::ManifestArgument> read(const Value& v);
  static Result<void> write(Writer& w, const documents::ManifestArgument& argument);
};

template <>
struct Record<documents::RuleOs> {
  using T = documents::RuleOs;
  static constexpr std::string_view name = "RuleOs";
  static constexpr auto fields = std::tuple{
      field("name", &T::name, Presence::Default),
      field("arch", &T::arch, Presence::Default),
      field("version", &T::version, Presence::Default),
  };
};

template <>
struct Record<documents::ManifestRule> {
  using T = documents::ManifestRule;
  static constexpr std::string_view name = "ManifestRule";
  static constexpr auto fields = std::tuple{
      field("action", &T::action),
      field("os", &T::os, Presence::Default),
      field("features", &T::features, Presence::Default),
  };
};

template <>
struct Record<documents::LibraryDownload> {
  using T = documents::LibraryDownload;
  static constexpr std::string_view name = "LibraryDownload";
  static constexpr auto fields = std::tuple{
      field("path", &T::path, Presence::Default),
      field("url", &T::url, Presence::Default),
      field("sha1", &T::sha1, Presence::Default),
      field("size", &T::size, Presence::Default),
  };
};

template <>
struct Record<documents::LibraryDownloads> {
  using T = documents::LibraryDownloads;
  static constexpr std::string_view name = "LibraryDownloads";
  static constexpr auto fields = std::tuple{
      field("artifact", &T::artifact, Presence::Default),
      field("classifiers", &T::classifiers, Presence::Default),
  };
};

template <>
struct Record<documents::LibraryExtract> {
  using T = documents::LibraryExtract;
  static constexpr std::string_view name = "LibraryExtract";
  static constexpr auto fields = std::tuple{
      field("exclude", &T::exclude, Presence::Default),
  };
};

template <>
struct Record<documents::VersionLibrary> {
  using T = documents::VersionLibrary;
  static constexpr std::string_view name = "VersionLibrary";
  static constexpr auto fields = std::tuple{
      field("name", &T::name),
      field("url", &T::url, Presence::Default),
      field("downloads", &T::downloads, Presence::Default),
      field("rules", &T::rules, Presence::Default),
      field("natives", &T::natives, Presence::Default),
      field("extract", &T::extract, Presence::Default),
  };
};

template <>
struct Record<documents::AssetIndexReference> {
  using T = documents::AssetIndexReference;
  static constexpr std::string_view name = "AssetIndexReference";
  static constexpr auto fields = std::tuple{
      field("id", &T::id),
  };
};

template <>
struct Record<documents::ConditionalManifestArgument> {
  using T = documents::ConditionalManifestArgument;
  static constexpr std::string_view name = "ConditionalManifestArgument";
  static constexpr auto fields = std::tuple{
      field("rules", &T::rules, Presence::Default),
      field("value", &T::value),
  };
};

template <>
struct Record<documents::ManifestArguments> {
  using T = documents::ManifestArguments;
  static constexpr std::string_view name = "ManifestArguments";
  static constexpr auto fields = std::tuple{
      field("game", &T::game, Presence::Default),
      field("jvm", &T::jvm, Presence::Default),
  };
};

template <>
struct Record<documents::VersionManifest> {
  using T = documents::VersionManifest;
  static constexpr std::string_view name = "VersionManifest";
  static constexpr auto fields = std::tuple{
      field("id", &T::id),
      field("inheritsFrom", &T::inheritsFrom, Presence::Default),
      field("mainClass", &T::mainClass, Presence::Default),
      field("arguments", &T::arguments, Presence::Default),
      field("minecraftArguments", &T::minecraftArguments, Presence::Default),
      field("libraries", &T::libraries, Presence::Default),
      field("assetIndex", &T::assetIndex, Presence::Default),
      field("assets", &T::assets, Presence::Default),
      field("type", &T::type, Presence::Default),
      field("jar", &T::jar, Presence::Default),
  };
};

}  // namespace quorvane::json
