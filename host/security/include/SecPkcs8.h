#pragma once
// Password-protected PKCS#8 private keys in PEM text, on OpenSSL: decode the
// PEM, decrypt the key with its password, extract the RSA components. Every
// object is released (and its secret bytes wiped) with its free call.
//
//   seclib::SEC_PemObject* pem = seclib::PEM_decode(text, SEC_PEM_ENCRYPTED_PKCS8, pwd, len, &err);
//   seclib::SEC_Pkcs8Priv* priv = nullptr;
//   seclib::PKCS8_decryptPrivKey(pem, pwd, len, &priv);
//   seclib::SEC_PrivKey* key = seclib::PKCS8_extractPrivKey(priv);
//   key->rsa[SEC_RSA_MODULUS] ...
//
// Error codes are ZetoSecResult values (ZetoSecErrors.h).
#include <cstddef>
#include <cstdint>
#include <string>

#include "ZetoSecErrors.h"

namespace seclib {

// Object type of PEM_decode: "ENCRYPTED PRIVATE KEY" (PKCS#8, encrypted).
constexpr int SEC_PEM_ENCRYPTED_PKCS8 = 6;

// One RSA component: a byte count and the big-endian bytes (520 bytes in all,
// so up to 4096-bit keys).
struct SEC_RsaComponent {
  uint32_t len;
  unsigned char data[516];
};
static_assert(sizeof(SEC_RsaComponent) == 520, "component block layout");

enum { SEC_RSA_MODULUS = 0, SEC_RSA_PUBLIC_EXPONENT = 1, SEC_RSA_PRIVATE_EXPONENT = 2, SEC_RSA_COMPONENTS = 3 };

struct SEC_PrivKey {
  bool hasRsa = false;
  SEC_RsaComponent rsa[SEC_RSA_COMPONENTS];
};

struct SEC_PemObject;
struct SEC_Pkcs8Priv;

// The DER body of a PEM text of the object type; null and `err` set when the
// text holds no such object. The password is not needed to decode.
SEC_PemObject* PEM_decode(const std::string& pem, int objType, const char* pwd, size_t pwdLen, int* err);
// Decrypts the key: 0 and `out`, or ZETO_SEC_ERR_AUTH for a wrong password,
// ZETO_SEC_ERR_FORMAT for a body that is no encrypted key.
int PKCS8_decryptPrivKey(const SEC_PemObject* obj, const char* pwd, size_t pwdLen, SEC_Pkcs8Priv** out);
// The key's components; null when the key is unusable. `hasRsa` false for a
// key of another kind.
SEC_PrivKey* PKCS8_extractPrivKey(const SEC_Pkcs8Priv* priv);

void SEC_freePemObject(SEC_PemObject* obj);
void SEC_freePkcs8Priv(SEC_Pkcs8Priv* priv);
void SEC_freePrivKey(SEC_PrivKey* key);

}  // namespace seclib
