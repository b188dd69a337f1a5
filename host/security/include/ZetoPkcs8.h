#pragma once
// The private-key calls of the crypto library: a PEM block holding a
// password-protected PKCS #8 private key is decoded, decrypted and its RSA
// numbers extracted (big-endian byte strings, no leading zero bytes).
#include <cstdint>
#include <string>
#include <vector>

// A decoded key, encrypted (from PEM_decode) or decrypted (from
// PKCS8_decryptPrivKey). Freed with SEC_PKEY_free.
struct SEC_PKEY_S;

// PEM type codes.
constexpr int SEC_PEM_ENCRYPTED_PKCS8 = 6;  // "ENCRYPTED PRIVATE KEY"

// Decodes the first PEM block of `type` in `pem`; null when there is none or
// it does not decode. The password is not needed for the block itself.
SEC_PKEY_S* PEM_decode(const std::string& pem, int type, const std::string& password);
// Decrypts an encrypted key with its password; null on a wrong password or
// a damaged key.
SEC_PKEY_S* PKCS8_decryptPrivKey(const SEC_PKEY_S* encrypted, const std::string& password);

struct SEC_RSA_PRIVKEY_S {
  std::vector<uint8_t> modulus;
  std::vector<uint8_t> publicExponent;
  std::vector<uint8_t> privateExponent;
};
// The RSA numbers of a decrypted key; false when it is not an RSA key.
bool PKCS8_extractPrivKey(const SEC_PKEY_S* decrypted, SEC_RSA_PRIVKEY_S& out);

void SEC_PKEY_free(SEC_PKEY_S* key);
