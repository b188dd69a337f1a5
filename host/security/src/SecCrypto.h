#pragma once
// Small wrappers over OpenSSL used inside the security library. Every buffer
// that held a secret is wiped before it is released.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zeto_sec {

// Overwrites a string's bytes, then empties it.
void Wipe(std::string& s);

// A string that wipes itself when it goes out of scope.
class SecretString {
 public:
  SecretString() = default;
  explicit SecretString(std::string s) : m_s(std::move(s)) {}
  ~SecretString() { Wipe(m_s); }
  SecretString(const SecretString&) = delete;
  SecretString& operator=(const SecretString&) = delete;
  std::string& str() { return m_s; }
  const std::string& str() const { return m_s; }

 private:
  std::string m_s;
};

std::string ToHex(const std::string& bytes);
// True for lower-case hex of exactly `len` characters: the one text form of
// the hex fields of tokens and signatures.
bool LowerHex(const std::string& s, size_t len);
// A decimal number of at most 19 digits, nothing else (no sign, no blank).
bool ParseDecimal(const std::string& s, int64_t& v);
// The fields of `s` between each `sep` (one field when there is none).
std::vector<std::string> Split(const std::string& s, char sep);
// False for an odd length or a character that is not a hex digit.
bool FromHex(const std::string& hex, std::string& bytes);

// Cryptographically strong random bytes; false when the generator failed.
bool RandomBytes(std::string& out, size_t n);

// HMAC-SHA256 of data under key (32 bytes); empty on failure.
std::string HmacSha256(const std::string& key, const std::string& data);
std::string Sha256(const std::string& data);
// HKDF-SHA256 expand of a master secret to `len` bytes for one purpose.
bool DeriveKey(const std::string& master, const std::string& info, size_t len, std::string& out);
// Equal contents, compared in time independent of where they differ.
bool ConstantTimeEqual(const std::string& a, const std::string& b);

// AES-256-GCM: out = nonce(12) | cipher | tag(16). aad is authenticated.
int GcmSeal(const std::string& key, const std::string& aad, const std::string& plain, std::string& out);
int GcmOpen(const std::string& key, const std::string& aad, const std::string& sealed, std::string& plain);
// AES-128-ECB with PKCS#7 padding (no integrity: kept for older stored texts).
int EcbEncrypt(const std::string& key, const std::string& plain, std::string& out);
int EcbDecrypt(const std::string& key, const std::string& cipher, std::string& plain);

}  // namespace zeto_sec
