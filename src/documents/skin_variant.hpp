#pragma once
// The skin model of a library entry, shared by skins.json and the skin commands.

#include <array>
#include <string_view>

#include "documents/json/record.hpp"

namespace quorvane::documents {

enum class MinecraftSkinVariant { Classic, Slim };

}  // namespace quorvane::documents

namespace quorvane::json {

template <>
struct EnumNames<documents::MinecraftSkinVariant> {
  static constexpr std::array names{std::string_view("classic"), std::string_view("slim")};
};

}  // namespace quorvane::json
