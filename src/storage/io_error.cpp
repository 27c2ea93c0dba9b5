#include "storage/io_error.hpp"

#include <fmt/format.h>

namespace quorvane::storage {

std::string io_error_text(const std::error_code& error) {
  if (error.category() == file_layer_category()) return error.message();
  return fmt::format("{} (os error {})", error.message(), error.value());
}

}  // namespace quorvane::storage
