#pragma once
// The game's arguments travel in a Java argument file ("java @file") rather
// than on its command line: on Linux every local user can read a process's
// command line, and it holds the access token. The file is created 0600 in
// the data folder's temp folder, itself narrowed to 0700, and removed when the
// object goes (the game slot keeps it until the game has ended).

#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>

namespace quorvane::launch {

// One argument per line, each in double quotes, with the escapes the Java
// launcher reads inside quotes (\\, \", \n, \r, \t, \f), so any text, an
// empty one included, comes back exactly.
std::string java_argument_file_text(std::span<const std::string> args);

class ArgumentFile {
 public:
  explicit ArgumentFile(std::filesystem::path path) : path_(std::move(path)) {}
  ArgumentFile(const ArgumentFile&) = delete;
  ArgumentFile& operator=(const ArgumentFile&) = delete;
  ~ArgumentFile();

  const std::filesystem::path& path() const { return path_; }
  // The argument that names the file on the command line.
  std::string java_argument() const;

 private:
  std::filesystem::path path_;
};

// Writes the arguments to a new file of `folder` (created when missing).
// Argument files left there over a minute ago by a launcher that ended while
// its game ran are removed first.
std::expected<std::shared_ptr<ArgumentFile>, std::error_code> write_argument_file(
    const std::filesystem::path& folder, std::span<const std::string> args, std::uint64_t unique);

}  // namespace quorvane::launch
