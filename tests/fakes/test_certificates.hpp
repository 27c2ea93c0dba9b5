#pragma once
// A throw-away certificate authority for TLS tests, made when a test runs:
// a CA certificate and a server certificate for 127.0.0.1 and localhost signed
// by it, written as PEM files into a fresh temporary folder (removed again by
// the destructor).

#include <filesystem>

namespace quorvane::fakes {

class TestCertificates {
 public:
  TestCertificates();
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  // The CA certificate: what a client must trust (QUORVANE_CA_BUNDLE).
  const std::filesystem::path& ca_file() const { return ca_file_; }
  const std::filesystem::path& server_certificate_file() const { return server_certificate_file_; }
  const std::filesystem::path& server_key_file() const { return server_key_file_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path ca_file_;
  std::filesystem::path server_certificate_file_;
  std::filesystem::path server_key_file_;
};

}  // namespace quorvane::fakes
