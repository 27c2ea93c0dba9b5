// The readers and writers of the local file records are generated from their
// field tables; this unit holds the few steps that are written by hand.
#include "documents/local_files.hpp"

#include "result/try.hpp"

namespace quorvane::documents {

json::Result<MinecraftSkinVariant> deserialize_minecraft_skin_variant(json::TextReader& reader) {
  return json::Kind<MinecraftSkinVariant>::read(reader);
}

json::Result<UserContentKind> read_user_content_kind_field(json::TextReader& reader) {
  return json::Kind<UserContentKind>::read(reader);
}

// Takes only the quoted name; the object form is not handled here.
json::Result<UserContentKind> deserialize_user_content_kind(json::TextReader& reader) {
  auto c = reader.peek_ws();
  if (!c) return std::unexpected(reader.peek_error(json::msg::kEofValue));
  if (*c != '"') return std::unexpected(reader.peek_invalid_type("variant identifier"));
  // The opening quote is consumed first, so parse_string() starts at the first character of the
  // name.
  reader.eat();
  TRY_ASSIGN(text, reader.parse_string());
  const auto& names = json::EnumNames<UserContentKind>::names;
  // A failed lookup has its error passed through reader.fix() before it is returned.
  TRY_ASSIGN(index, json::detail::variant_index(text, names.data(), names.size()),
             [&](auto&& e) { return reader.fix(std::move(e)); });
  // The position in the name table is the enum value, so EnumNames must keep the order of the
  // enumerators: "resourcePack" is found at index 1, which is ResourcePack.
  return static_cast<UserContentKind>(index);
}

json::Result<std::string> serialize_user_mods_injection_manifest(const UserModsInjectionManifest& manifest) {
  return json::write_json_pretty(manifest);
}

json::Result<void> serialize_user_content_manifest_entry(json::Writer& writer, const UserContentManifestEntry& entry) {
  return json::Kind<UserContentManifestEntry>::write(writer, entry);
}

// Needs an open object in the writer, since key() puts the comma before the name; the value has to
// follow at once.
void serialize_user_content_kind_field(json::Writer& writer, UserContentKind kind) {
  writer.key("type");
  (void)UserContentKindField::write(writer, kind);  // cannot fail
}

}  // namespace quorvane::documents
