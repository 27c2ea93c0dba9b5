#pragma once
// The services a suite runs its operations with: the data folder is the
// suite's own scratch folder (or none), handed over directly rather than
// through the environment; everything else keeps its default.

#include <filesystem>
#include <optional>
#include <utility>

#include "services/services.hpp"

namespace quorvane::testing {

inline Services services_in(std::optional<std::filesystem::path> app_data) {
  Services services;
  services.application_data_dir = std::move(app_data);
  return services;
}

}  // namespace quorvane::testing
