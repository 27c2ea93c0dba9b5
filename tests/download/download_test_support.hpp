#pragma once
// Scratch folders and file helpers for the download suites.

#include <stdexcept>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "net/http_client.hpp"
#include "support/digests.hpp"
#include "support/scratch.hpp"

namespace quorvane::download::testing {

using quorvane::testing::digest_of;
using quorvane::testing::sha1_of;
using quorvane::testing::sha256_of;
using quorvane::testing::TempFolder;
inline constexpr auto& read_file = quorvane::testing::read_bytes;
inline constexpr auto& write_file = quorvane::testing::write_bytes;

namespace fs = std::filesystem;

// The transfers of these suites: loopback answers that come at once, on a
// machine that may be loaded or slowed by a sanitizer. Their idle limit is
// not what is tested, so it is far above any pause such a machine makes.
inline net::HttpClient test_client(std::string ca_bundle = {}) {
  using namespace std::chrono_literals;
  return net::build_http_client(net::HttpClientSettings{5s, 20s, std::move(ca_bundle)});
}

// For an answer that stalls, where the idle limit is what ends the transfer:
// short, so the suite does not wait long, yet several times the longest
// pause of a loaded machine before a loopback answer's head.
inline net::HttpClient stall_client() {
  using namespace std::chrono_literals;
  return net::build_http_client(net::HttpClientSettings{5s, 3s, {}});
}

// Names in `folder` of the ".part-" siblings of downloads.
inline std::vector<std::string> part_siblings(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(".") && name.find(".part-") != std::string::npos) names.push_back(name);
  }
  return names;
}

}  // namespace quorvane::download::testing
