/*
 * Structs describe the remote answers and the request bodies, and a Record table for each ties
 * JSON keys to members. The order of a table is both the order in which members are written and
 * the order of positions in the array form. Presence::Optional members keep their position there,
 * with null for none, while trailing Presence::Default members may be left off. In the sign-in
 * chain the output of one step feeds the next: the Microsoft access_token goes into RpsTicket, the
 * Xbox Live Token into UserTokens, and the XSTS Token together with uhs into identityToken.
 */
#pragma once
// Documents fetched from remote services (the server's modpack manifest, the
// Adoptium API, the Microsoft, Xbox Live and Minecraft services answers) and the
// JSON bodies the sign-in chain sends. Answers are only read: they declare the
// members the launcher uses, every other member is skipped. Request bodies are
// written compact, members in declaration order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "documents/json/record.hpp"

namespace quorvane::documents {

using json::field;
using json::Presence;
using json::Written;

// ---- the server's modpack manifest -----------------------------------------------

struct RemoteModpackFile {
  // Comes from the server as plain text; the struct itself does not ensure that the path stays
  // below the game folder.
  std::string path;  // "/"-separated, relative to the game folder
  // Kept as text, with no rule here on length or letter case; a comparison with a computed hash
  // must settle the case itself.
  std::string sha256;
  // Not optional, unlike the size of an Adoptium package, so the struct cannot tell a missing size
  // from an empty file.
  std::uint64_t size = 0;
  friend bool operator==(const RemoteModpackFile&, const RemoteModpackFile&) = default;
};

struct RemoteModpackManifest {
  // The initializer keeps a default-built manifest from holding an indeterminate number, which
  // operator== would then read.
  std::uint32_t manifestVersion = 0;
  std::string packName;
  std::string packVersion;
  std::string channel;
  std::string minecraftVersion;
  std::string forgeVersion;
  // Each file entry carries only a relative path, so the manifest gives the common address once,
  // here.
  std::string baseUrl;
  std::vector<RemoteModpackFile> files;  // in the order of the document
  friend bool operator==(const RemoteModpackManifest&, const RemoteModpackManifest&) = default;
};

// ---- Adoptium: one element of the latest-release answer (a JSON array) ------------

struct AdoptiumPackage {
  std::string link;
  std::string name;
  // Independent of checksum_link: either, both or neither may be present, so code that wants a
  // checksum has four cases to handle.
  std::optional<std::string> checksum;
  std::optional<std::string> checksum_link;
  // Empty when the answer gives no size; that is not the same as a size of 0.
  std::optional<std::uint64_t> size;
  friend bool operator==(const AdoptiumPackage&, const AdoptiumPackage&) = default;
};

struct AdoptiumBinary {
  AdoptiumPackage package;
  friend bool operator==(const AdoptiumBinary&, const AdoptiumBinary&) = default;
};

struct AdoptiumVersion {
  // Held as a number apart from semver, so the major version can be compared without parsing the
  // text.
  std::uint32_t major = 0;
  std::string semver;
  friend bool operator==(const AdoptiumVersion&, const AdoptiumVersion&) = default;
};

// The download address lies two levels down, at binary.package.link. The answer is an array, so
// this type describes one element, and an answer with no elements gives no object of this type at
// all.
struct AdoptiumReleaseAsset {
  AdoptiumBinary binary;
  AdoptiumVersion version;
  friend bool operator==(const AdoptiumReleaseAsset&, const AdoptiumReleaseAsset&) = default;
};

// ---- Microsoft account token endpoint ---------------------------------------------

struct MicrosoftTokenResponse {
  // The only member a successful answer must have; the other three are optional and need a test
  // before use.
  std::string access_token;
  // A duration, not a point in time. StoredAuthSession::expires_at is in Unix milliseconds, so the
  // value needs scaling and a start time before it can be stored there: 3600 here is 3600000 ms.
  std::optional<std::uint64_t> expires_in;  // seconds
  std::optional<std::string> refresh_token;
  std::optional<std::string> token_type;
  friend bool operator==(const MicrosoftTokenResponse&, const MicrosoftTokenResponse&) = default;
};

// Since both members are optional, an object with neither key still fits this type. A successful
// read therefore does not prove that the service sent an error description.
struct MicrosoftErrorResponse {
  std::optional<std::string> error;
  std::optional<std::string> error_description;
  friend bool operator==(const MicrosoftErrorResponse&, const MicrosoftErrorResponse&) = default;
};

// ---- Xbox Live user authentication and XSTS authorization -------------------------

struct XboxUserClaim {
  // The user hash, which becomes the x= part of MinecraftLoginRequest::identityToken.
  std::string uhs;
  friend bool operator==(const XboxUserClaim&, const XboxUserClaim&) = default;
};

struct XboxDisplayClaims {
  // Check for an empty list before taking the first claim.
  std::vector<XboxUserClaim> xui;  // may be empty: the chain decides
  friend bool operator==(const XboxDisplayClaims&, const XboxDisplayClaims&) = default;
};

// Serves both the user authentication and the XSTS step, whose answers have the same shape. The
// two tokens have the same C++ type, so the compiler cannot notice when one is passed for the
// other.
struct XboxAuthResponse {
  std::string Token;
  XboxDisplayClaims DisplayClaims;
  friend bool operator==(const XboxAuthResponse&, const XboxAuthResponse&) = default;
};

struct XboxErrorResponse {
  // For example 2148916233 is greater than 2147483647 and would not fit a signed 32-bit integer.
  std::optional<std::uint64_t> XErr;  // error numbers lie above the signed 32-bit range
  std::optional<std::string> Message;
  friend bool operator==(const XboxErrorResponse&, const XboxErrorResponse&) = default;
};

// Request bodies. The fixed members hold the only values the service accepts;
// the chain fills in the rest.
struct XboxUserAuthProperties {
  std::string AuthMethod = "RPS";
  std::string SiteName;
  // The prefix is part of the value and is not added by the Record table: for the token abc the
  // member must hold d=abc.
  std::string RpsTicket;  // "d=" followed by the Microsoft access token
  friend bool operator==(const XboxUserAuthProperties&, const XboxUserAuthProperties&) = default;
};

struct XboxUserAuthRequest {
  XboxUserAuthProperties properties;
  // Starts empty, unlike tokenType, so the chain has to set it before the request is written.
  std::string relyingParty;
  std::string tokenType = "JWT";
  friend bool operator==(const XboxUserAuthRequest&, const XboxUserAuthRequest&) = default;
};

struct XstsAuthorizeProperties {
  std::string SandboxId = "RETAIL";
  // A list even when there is one token, because the service expects a JSON array here.
  std::vector<std::string> UserTokens;
  friend bool operator==(const XstsAuthorizeProperties&, const XstsAuthorizeProperties&) = default;
};

// Same outer shape as XboxUserAuthRequest; the difference lies in the type of properties and in
// the relying party the chain sets.
struct XstsAuthorizeRequest {
  XstsAuthorizeProperties properties;
  std::string relyingParty;
  std::string tokenType = "JWT";
  friend bool operator==(const XstsAuthorizeRequest&, const XstsAuthorizeRequest&) = default;
};

// ---- Minecraft services -------------------------------------------------------------

struct MinecraftLoginRequest {
  // With the user hash h and the XSTS token t the text is XBL3.0 x=h;t, so the hash and the token
  // should come from the same sign-in.
  std::string identityToken;  // "XBL3.0 x={user hash};{XSTS token}"
  // Has three states: absent leaves the key out of the body, while false is written as false.
  std::optional<bool> ensureLegacyEnabled;
  friend bool operator==(const MinecraftLoginRequest&, const MinecraftLoginRequest&) = default;
};

struct MinecraftLoginResponse {
  // A different token from the Microsoft one, despite the same member name; StoredAuthSession
  // keeps them apart as minecraft_access_token and access_token.
  std::string access_token;
  friend bool operator==(const MinecraftLoginResponse&, const MinecraftLoginResponse&) = default;
};

struct MinecraftSkin {
  std::string url;
  // Select the skin by this text and not by its place in the list; an absent state does not mark
  // it as active.
  std::optional<std::string> state;  // "ACTIVE" marks the one in use
  friend bool operator==(const MinecraftSkin&, const MinecraftSkin&) = default;
};

struct MinecraftCape {
  std::string url;
  std::optional<std::string> state;
  friend bool operator==(const MinecraftCape&, const MinecraftCape&) = default;
};

struct MinecraftProfileApiResponse {
  std::string id;
  std::string name;
  // May be empty, so a profile without a skin is a valid value of this type.
  std::vector<MinecraftSkin> skins;
  std::vector<MinecraftCape> capes;
  friend bool operator==(const MinecraftProfileApiResponse&, const MinecraftProfileApiResponse&) = default;
};

// Every member is optional, so an object with none of these keys also fits; a message built from
// them needs a fallback text.
struct MinecraftServicesError {
  std::optional<std::string> error;
  std::optional<std::string> errorType;
  std::optional<std::string> errorMessage;
  std::optional<std::string> detail;
  std::optional<std::string> path;
  friend bool operator==(const MinecraftServicesError&, const MinecraftServicesError&) = default;
};

}  // namespace quorvane::documents

namespace quorvane::json {

template <>
struct Record<documents::RemoteModpackFile> {
  using T = documents::RemoteModpackFile;
  static constexpr std::string_view name = "RemoteModpackFile";
  // In the array form an entry reads as path, hash, size, for example ["mods/a.jar", "ab12", 5].
  // Swapping the first two lines would still compile, since both are strings, but would mix them
  // up there.
  static constexpr auto fields = std::tuple{
      field("path", &T::path),
      field("sha256", &T::sha256),
      field("size", &T::size),
  };
};

template <>
struct Record<documents::RemoteModpackManifest> {
  using T = documents::RemoteModpackManifest;
  static constexpr std::string_view name = "RemoteModpackManifest";
  // Uses the table of RemoteModpackFile for the elements of files, which is why that one stands
  // first.
  static constexpr auto fields = std::tuple{
      field("manifestVersion", &T::manifestVersion),
      field("packName", &T::packName),
      field("packVersion", &T::packVersion),
      field("channel", &T::channel),
      field("minecraftVersion", &T::minecraftVersion),
      field("forgeVersion", &T::forgeVersion),
      field("baseUrl", &T::baseUrl),
      field("files", &T::files),
  };
};

// The three optional package members may also be left off the end of the array form.
template <>
struct Record<documents::AdoptiumPackage> {
  using T = documents::AdoptiumPackage;
  static constexpr std::string_view name = "AdoptiumPackage";
  static constexpr auto fields = std::tuple{
      field("link", &T::link),
      field("name", &T::name),
      field("checksum", &T::checksum, Presence::Default),
      field("checksum_link", &T::checksum_link, Presence::Default),
      field("size", &T::size, Presence::Default),
  };
};

template <>
struct Record<documents::AdoptiumBinary> {
  using T = documents::AdoptiumBinary;
  static constexpr std::string_view name = "AdoptiumBinary";
  static constexpr auto fields = std::tuple{
      field("package", &T::package),
  };
};

template <>
struct Record<documents::AdoptiumVersion> {
  using T = documents::AdoptiumVersion;
  static constexpr std::string_view name = "AdoptiumVersion";
  // Both members are needed, so a release whose version object lacks semver cannot be read into
  // this type.
  static constexpr auto fields = std::tuple{
      field("major", &T::major),
      field("semver", &T::semver),
  };
};

template <>
struct Record<documents::AdoptiumReleaseAsset> {
  using T = documents::AdoptiumReleaseAsset;
  static constexpr std::string_view name = "AdoptiumReleaseAsset";
  static constexpr auto fields = std::tuple{
      field("binary", &T::binary),
      field("version", &T::version),
  };
};

template <>
struct Record<documents::MicrosoftTokenResponse> {
  using T = documents::MicrosoftTokenResponse;
  static constexpr std::string_view name = "MicrosoftTokenResponse";
  // Presence::Optional, not Default: the array form needs all four positions, with null for a
  // missing value.
  static constexpr auto fields = std::tuple{
      field("access_token", &T::access_token),
      field("expires_in", &T::expires_in, Presence::Optional),
      field("refresh_token", &T::refresh_token, Presence::Optional),
      field("token_type", &T::token_type, Presence::Optional),
  };
};

template <>
struct Record<documents::MicrosoftErrorResponse> {
  using T = documents::MicrosoftErrorResponse;
  static constexpr std::string_view name = "MicrosoftErrorResponse";
  static constexpr auto fields = std::tuple{
      field("error", &T::error, Presence::Optional),
      field("error_description", &T::error_description, Presence::Optional),
  };
};

template <>
struct Record<documents::XboxUserClaim> {
  using T = documents::XboxUserClaim;
  static constexpr std::string_view name = "XboxUserClaim";
  static constexpr auto fields = std::tuple{
      field("uhs", &T::uhs),
  };
};

template <>
struct Record<documents::XboxDisplayClaims> {
  using T = documents::XboxDisplayClaims;
  static constexpr std::string_view name = "XboxDisplayClaims";
  // The key itself is required even though its list may be empty.
  static constexpr auto fields = std::tuple{
      field("xui", &T::xui),
  };
};

template <>
struct Record<documents::XboxAuthResponse> {
  using T = documents::XboxAuthResponse;
  static constexpr std::string_view name = "XboxAuthResponse";
  // The keys are spelled with capitals here, and the C++ members follow them.
  static constexpr auto fields = std::tuple{
      field("Token", &T::Token),
      field("DisplayClaims", &T::DisplayClaims),
  };
};

template <>
struct Record<documents::XboxErrorResponse> {
  using T = documents::XboxErrorResponse;
  static constexpr std::string_view name = "XboxErrorResponse";
  static constexpr auto fields = std::tuple{
      field("XErr", &T::XErr, Presence::Optional),
      field("Message", &T::Message, Presence::Optional),
  };
};

template <>
struct Record<documents::XboxUserAuthProperties> {
  using T = documents::XboxUserAuthProperties;
  static constexpr std::string_view name = "XboxUserAuthProperties";
  static constexpr auto fields = std::tuple{
      field("AuthMethod", &T::AuthMethod),
      field("SiteName", &T::SiteName),
      field("RpsTicket", &T::RpsTicket),
  };
};

template <>
struct Record<documents::XboxUserAuthRequest> {
  using T = documents::XboxUserAuthRequest;
  static constexpr std::string_view name = "XboxUserAuthRequest";
  // Written compact, a request with site s, ticket d=t and relying party r reads
  // {"properties":{"AuthMethod":"RPS","SiteName":"s","RpsTicket":"d=t"},"relyingParty":"r","tokenType":"JWT"}.
  static constexpr auto fields = std::tuple{
      field("properties", &T::properties),
      field("relyingParty", &T::relyingParty),
      field("tokenType", &T::tokenType),
  };
};

template <>
struct Record<documents::XstsAuthorizeProperties> {
  using T = documents::XstsAuthorizeProperties;
  static constexpr std::string_view name = "XstsAuthorizeProperties";
  // With the single token t this gives {"SandboxId":"RETAIL","UserTokens":["t"]}.
  static constexpr auto fields = std::tuple{
      field("SandboxId", &T::SandboxId),
      field("UserTokens", &T::UserTokens),
  };
};

template <>
struct Record<documents::XstsAuthorizeRequest> {
  using T = documents::XstsAuthorizeRequest;
  static constexpr std::string_view name = "XstsAuthorizeRequest";
  static constexpr auto fields = std::tuple{
      field("properties", &T::properties),
      field("relyingParty", &T::relyingParty),
      field("tokenType", &T::tokenType),
  };
};

template <>
struct Record<documents::MinecraftLoginRequest> {
  using T = documents::MinecraftLoginRequest;
  static constexpr std::string_view name = "MinecraftLoginRequest";
  // Written::OmitWhenAbsent keeps null out of the body: an unset flag gives {"identityToken":"t"},
  // and a set one adds "ensureLegacyEnabled":true after it.
  static constexpr auto fields = std::tuple{
      field("identityToken", &T::identityToken),
      field("ensureLegacyEnabled", &T::ensureLegacyEnabled, Presence::Default, Written::OmitWhenAbsent),
  };
};

template <>
struct Record<documents::MinecraftLoginResponse> {
  using T = documents::MinecraftLoginResponse;
  static constexpr std::string_view name = "MinecraftLoginResponse";
  static constexpr auto fields = std::tuple{
      field("access_token", &T::access_token),
  };
};

template <>
struct Record<documents::MinecraftSkin> {
  using T = documents::MinecraftSkin;
  static constexpr std::string_view name = "MinecraftSkin";
  // A skin without a url is refused, while one without a state is kept with an empty optional.
  static constexpr auto fields = std::tuple{
      field("url", &T::url),
      field("state", &T::state, Presence::Optional),
  };
};

template <>
struct Record<documents::MinecraftCape> {
  using T = documents::MinecraftCape;
  static constexpr std::string_view name = "MinecraftCape";
  static constexpr auto fields = std::tuple{
      field("url", &T::url),
      field("state", &T::state, Presence::Optional),
  };
};

// `capes` is the one key of these answers that the array form may leave off.
template <>
struct Record<documents::MinecraftProfileApiResponse> {
  using T = documents::MinecraftProfileApiResponse;
  static constexpr std::string_view name = "MinecraftProfileApiResponse";
  static constexpr auto fields = std::tuple{
      field("id", &T::id),
      field("name", &T::name),
      field("skins", &T::skins),
      field("capes", &T::capes, Presence::Default),
  };
};

template <>
struct Record<documents::MinecraftServicesError> {
  using T = documents::MinecraftServicesError;
  static constexpr std::string_view name = "MinecraftServicesError";
  // The order matters only for the array form and for writing; when an object is read, each value
  // is found by its key.
  static constexpr auto fields = std::tuple{
      field("error", &T::error, Presence::Optional),
      field("errorType", &T::errorType, Presence::Optional),
      field("errorMessage", &T::errorMessage, Presence::Optional),
      field("detail", &T::detail, Presence::Optional),
      field("path", &T::path, Presence::Optional),
  };
};

}  // namespace quorvane::json
