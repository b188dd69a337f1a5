/*
 * Opens password-protected PKCS#8 private keys with OpenSSL in three steps: PEM_decode reads the
 * text, PKCS8_decryptPrivKey removes the encryption, and PKCS8_extractPrivKey copies out the RSA
 * numbers. The first two return a new handle and leave their input alone, so the caller frees each
 * handle with SEC_PKEY_free.
 */
#include "ZetoPkcs8.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

// Only one member is set, depending on the step that made the handle. The next step tests its
// member and so refuses a handle from the wrong stage.
struct SEC_PKEY_S {
  X509_SIG* encrypted = nullptr;
  PKCS8_PRIV_KEY_INFO* plain = nullptr;
};

SEC_PKEY_S* PEM_decode(const std::string& pem, int type, const std::string&) {
  if (type != SEC_PEM_ENCRYPTED_PKCS8 || pem.empty()) return nullptr;
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (bio == nullptr) return nullptr;
  X509_SIG* sig = PEM_read_bio_PKCS8(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (sig == nullptr) return nullptr;
  auto* key = new SEC_PKEY_S;
  key->encrypted = sig;
  return key;
}

SEC_PKEY_S* PKCS8_decryptPrivKey(const SEC_PKEY_S* encrypted, const std::string& password) {
  if (encrypted == nullptr || encrypted->encrypted == nullptr) return nullptr;
  PKCS8_PRIV_KEY_INFO* info = PKCS8_decrypt(encrypted->encrypted, password.c_str(), static_cast<int>(password.size()));
  if (info == nullptr) return nullptr;
  auto* key = new SEC_PKEY_S;
  key->plain = info;
  return key;
}

namespace {
bool Number(const EVP_PKEY* pkey, const char* name, std::vector<uint8_t>& out) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(pkey, name, &bn) != 1 || bn == nullptr) return false;
  // Big-endian without leading zeros: the exponent 65537 becomes the three bytes 01 00 01.
  out.assign(static_cast<size_t>(BN_num_bytes(bn)), 0);
  BN_bn2bin(bn, out.data());
  // Clears the memory as well, since the number may be the private exponent.
  BN_clear_free(bn);
  return true;
}
}  // namespace

bool PKCS8_extractPrivKey(const SEC_PKEY_S* decrypted, SEC_RSA_PRIVKEY_S& out) {
  if (decrypted == nullptr || decrypted->plain == nullptr) return false;
  EVP_PKEY* pkey = EVP_PKCS82PKEY(decrypted->plain);
  if (pkey == nullptr) return false;
  // Stops at the first failure, so out may be partly filled when the result is false.
  bool ok = EVP_PKEY_is_a(pkey, "RSA") == 1 && Number(pkey, OSSL_PKEY_PARAM_RSA_N, out.modulus) &&
            Number(pkey, OSSL_PKEY_PARAM_RSA_E, out.publicExponent) &&
            Number(pkey, OSSL_PKEY_PARAM_RSA_D, out.privateExponent);
  EVP_PKEY_free(pkey);
  return ok;
}

void SEC_PKEY_free(SEC_PKEY_S* key) {
  if (key == nullptr) return;
  X509_SIG_free(key->encrypted);
  PKCS8_PRIV_KEY_INFO_free(key->plain);
  delete key;
}
