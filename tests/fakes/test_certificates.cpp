/*
 * Creates a CA and a server certificate in memory with OpenSSL and writes them as PEM files. The
 * CA has to be finished first, since the server certificate takes its issuer name and key
 * identifier from it and is signed with its key. The CA key is never written, so nothing more can
 * be issued once the constructor returns. Failures in the checked steps are thrown as
 * std::runtime_error.
 */
#include "fakes/test_certificates.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace quorvane::fakes {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("test certificates: " + what); }

Key new_key() {
  Key key(EVP_EC_gen("P-256"));
  if (!key) fail("key generation failed");
  return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  // "hash" is computed from the subject's public key and "keyid" is taken from the issuer, so both
  // must be filled in before the extensions that use them.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) fail(std::string("bad extension ") + value);
  // X509_add_ext stores a copy, which is why the extension is still freed here; -1 appends it.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for `subject_key`, named `common_name`, signed by `issuer_key`
// (self-signed when `issuer` is null).
Cert new_certificate(EVP_PKEY* subject_key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, long serial) {
  Cert cert(X509_new());
  if (!cert) fail("X509_new failed");
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Starting an hour in the past tolerates a clock that runs slightly behind; validity ends seven
  // days from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), subject_key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Quorvane tests"), -1, -1,
                             0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // A self-signed certificate is its own issuer, so its subject name must be complete before it is
  // copied as the issuer name.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (issuer == nullptr) {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    // "always" makes this fail unless the issuer has a subject key identifier, which the CA
    // received from the shared call above.
    add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    add_extension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  }
  // Signed last, because the signature covers every field and extension set above.
  if (X509_sign(cert.get(), issuer_key, EVP_sha256()) == 0) fail("signing failed");
  return cert;
}

void write_pem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) fail("cannot write " + path.string());
  // Writes the certificate when one is given, otherwise the key; the null cipher leaves the key
  // unencrypted, so it loads without a passphrase.
  bool ok = cert != nullptr ? PEM_write_X509(file, cert) == 1
                            : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // Closed before the result is checked, so a failed write does not leak the handle.
  std::fclose(file);
  if (!ok) fail("PEM write failed for " + path.string());
}

}  // namespace

TestCertificates::TestCertificates() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-tls-XXXXXX").string();
  // mkdtemp replaces the X characters in place, hence the writable string that becomes the folder
  // name.
  if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp failed");
  folder_ = pattern;
  ca_file_ = folder_ / "ca.pem";
  server_certificate_file_ = folder_ / "server.pem";
  server_key_file_ = folder_ / "server-key.pem";

  Key ca_key = new_key();
  Cert ca = new_certificate(ca_key.get(), "Quorvane Test CA", nullptr, ca_key.get(), 1);
  Key server_key = new_key();
  Cert server = new_certificate(server_key.get(), "127.0.0.1", ca.get(), ca_key.get(), 2);
  write_pem(ca_file_, ca.get(), nullptr);
  write_pem(server_certificate_file_, server.get(), nullptr);
  write_pem(server_key_file_, nullptr, server_key.get());
}

TestCertificates::~TestCertificates() {
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing out of the destructor.
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace quorvane::fakes
