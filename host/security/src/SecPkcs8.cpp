/*
 * Takes an encrypted private key from PEM text to raw RSA numbers in three steps: PEM_decode,
 * PKCS8_decryptPrivKey, then PKCS8_extractPrivKey. Each step returns a new object that does not
 * depend on the one before it, so an earlier object may be freed as soon as the next exists. The
 * caller owns all three and releases each with its matching SEC_free function, which accepts null.
 */
#include "SecPkcs8.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>

namespace seclib {

struct SEC_PemObject {
  std::string der;
};
struct SEC_Pkcs8Priv {
  PKCS8_PRIV_KEY_INFO* info = nullptr;
};

namespace {

void Wipe(std::string& s) {
  if (!s.empty()) OPENSSL_cleanse(&s[0], s.size());
  s.clear();
}

// The size is checked before anything is written to the fixed array. BN_bn2bin writes big-endian
// without leading zeros, so len can be shorter than the key size suggests.
bool Component(const EVP_PKEY* key, const char* name, SEC_RsaComponent& out) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &bn) != 1 || bn == nullptr) return false;
  const int n = BN_num_bytes(bn);
  bool ok = n >= 0 && static_cast<size_t>(n) <= sizeof out.data;
  if (ok) out.len = static_cast<uint32_t>(BN_bn2bin(bn, out.data));
  // The number may be the private exponent, so it is cleared as it is freed.
  BN_clear_free(bn);
  return ok;
}

}  // namespace

SEC_PemObject* PEM_decode(const std::string& pem, int objType, const char*, size_t, int* err) {
  if (err != nullptr) *err = 0;
  if (objType != SEC_PEM_ENCRYPTED_PKCS8) {
    if (err != nullptr) *err = ZETO_SEC_ERR_PARAM;
    return nullptr;
  }
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long len = 0;
  SEC_PemObject* obj = nullptr;
  // Only the first PEM block is read, and its label must match exactly. An unencrypted key ends as
  // ZETO_SEC_ERR_FORMAT.
  if (bio && PEM_read_bio(bio.get(), &name, &header, &data, &len) == 1 && std::strcmp(name, "ENCRYPTED PRIVATE KEY") == 0) {
    obj = new SEC_PemObject;
    obj->der.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
  }
  // data is still null when nothing was read, so the wipe is guarded; OPENSSL_free accepts null.
  if (data != nullptr) OPENSSL_cleanse(data, static_cast<size_t>(len));
  OPENSSL_free(name);
  OPENSSL_free(header);
  OPENSSL_free(data);
  if (obj == nullptr && err != nullptr) *err = ZETO_SEC_ERR_FORMAT;
  return obj;
}

int PKCS8_decryptPrivKey(const SEC_PemObject* obj, const char* pwd, size_t pwdLen, SEC_Pkcs8Priv** out) {
  *out = nullptr;
  if (obj == nullptr) return ZETO_SEC_ERR_PARAM;
  // d2i_X509_SIG moves the pointer it is given, so it gets a separate one.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(obj->der.data());
  X509_SIG* sig = d2i_X509_SIG(nullptr, &p, static_cast<long>(obj->der.size()));
  if (sig == nullptr) return ZETO_SEC_ERR_FORMAT;
  PKCS8_PRIV_KEY_INFO* info = PKCS8_decrypt(sig, pwd, static_cast<int>(pwdLen));
  X509_SIG_free(sig);
  // A wrong password ends here, as the decrypted bytes then fail the padding check or do not
  // parse.
  if (info == nullptr) return ZETO_SEC_ERR_AUTH;
  *out = new SEC_Pkcs8Priv;
  (*out)->info = info;
  return 0;
}

SEC_PrivKey* PKCS8_extractPrivKey(const SEC_Pkcs8Priv* priv) {
  if (priv == nullptr || priv->info == nullptr) return nullptr;
  EVP_PKEY* key = EVP_PKCS82PKEY(priv->info);
  if (key == nullptr) return nullptr;
  auto* out = new SEC_PrivKey;
  std::memset(out->rsa, 0, sizeof out->rsa);
  // For a key of another type an object is still returned, with its components zeroed, so callers
  // must look at hasRsa and not just for null.
  if (EVP_PKEY_base_id(key) == EVP_PKEY_RSA) {
    out->hasRsa = Component(key, OSSL_PKEY_PARAM_RSA_N, out->rsa[SEC_RSA_MODULUS]) &&
                  Component(key, OSSL_PKEY_PARAM_RSA_E, out->rsa[SEC_RSA_PUBLIC_EXPONENT]) &&
                  Component(key, OSSL_PKEY_PARAM_RSA_D, out->rsa[SEC_RSA_PRIVATE_EXPONENT]);
  }
  EVP_PKEY_free(key);
  return out;
}

void SEC_freePemObject(SEC_PemObject* obj) {
  if (obj == nullptr) return;
  Wipe(obj->der);
  delete obj;
}

void SEC_freePkcs8Priv(SEC_Pkcs8Priv* priv) {
  if (priv == nullptr) return;
  PKCS8_PRIV_KEY_INFO_free(priv->info);
  delete priv;
}

void SEC_freePrivKey(SEC_PrivKey* key) {
  if (key == nullptr) return;
  // The components are arrays inside the object, so one wipe over its size covers them. It has to
  // come before the delete.
  OPENSSL_cleanse(key, sizeof *key);
  delete key;
}

}  // namespace seclib
