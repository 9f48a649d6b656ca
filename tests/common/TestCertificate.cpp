/*
 * Builds an EC key and a self-signed X.509 certificate in memory with OpenSSL, then writes both as
 * PEM files. The constructor does it all, and its order matters: fields and extensions first, then
 * the signature over them, then the files. Check turns a failure it is given into an exception,
 * and the smart pointers free the key and certificate on that path too.
 */
#include "tests/common/TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

namespace testing_support {

namespace {
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("TestCertificate: ") + what);
}

void WritePem(const std::filesystem::path& path, const std::function<int(FILE*)>& write) {
  FILE* f = std::fopen(path.c_str(), "wb");
  Check(f != nullptr, "cannot open output file");
  const int ok = write(f);
  // Closed before the result is checked, so a failed write throws without leaking the handle.
  std::fclose(f);
  Check(ok == 1, "cannot write PEM");
}
}  // namespace

TestCertificate::TestCertificate(const std::filesystem::path& folder)
    : cert_(folder / "test-cert.pem"), key_(folder / "test-key.pem") {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  Check(key != nullptr, "key generation");
  std::unique_ptr<X509, decltype(&X509_free)> x(X509_new(), &X509_free);
  Check(x != nullptr, "X509_new");
  // X.509 versions count from zero: 2 means v3, the version that may carry extensions.
  X509_set_version(x.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(x.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(x.get()), 24 * 3600);
  X509_set_pubkey(x.get(), key.get());
  // The name belongs to the certificate and is edited in place; using it as the issuer too makes
  // the certificate self-issued.
  X509_NAME* name = X509_get_subject_name(x.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(x.get(), name);

  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x.get(), x.get(), nullptr, nullptr, 0);
  for (auto [nid, value] :
       {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, "extension");
    // X509_add_ext stores a copy, so ext is still owned here and must be freed.
    X509_add_ext(x.get(), ext, -1);
    X509_EXTENSION_free(ext);
  }
  Check(X509_sign(x.get(), key.get(), EVP_sha256()) > 0, "sign");

  WritePem(cert_, [&](FILE* f) { return PEM_write_X509(f, x.get()); });
  WritePem(key_, [&](FILE* f) { return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
}

}  // namespace testing_support
