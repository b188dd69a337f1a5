#pragma once
// Security tokens: the credential a client sends with each command or REST
// call. A token names a user, the client terminal's IPv4 address and an
// expiry, and is signed with HMAC-SHA256 under a key derived from the
// install's current key (ZetoKeyStore.h). Its text is printable:
//   ZT1:<key id>:<user id>:<terminal ip>:<issued>:<expires>:<nonce>:<mac>
// (times in seconds since the epoch, UTC). Tokens are bearer secrets: they are
// never logged, only their fingerprint (TokenFingerprint).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ZETOsm {

struct TokenClaims {
  std::string keyId;
  uint32_t userId = 0;
  std::string terminalIp;
  int64_t issuedAt = 0;
  int64_t expiresAt = 0;
};

// Issues a token for a user at a terminal, valid for lifetimeSec seconds from
// nowSec (the current time when negative). 0 on success.
int IssueToken(uint32_t userId, const std::string& terminalIp, int64_t lifetimeSec, std::string& token,
               int64_t nowSec = -1);
// Checks form and signature and, with checkExpiry, that the token has not
// expired at nowSec (the current time when negative). 0 and the claims on
// success; ZETO_SEC_ERR_TOKEN_* otherwise.
int VerifyToken(const std::string& token, TokenClaims& claims, bool checkExpiry = true, int64_t nowSec = -1);
// A short text that identifies a token in logs without revealing it.
std::string TokenFingerprint(const std::string& token);

// The token's bytes as an octet sequence.
class SecurityToken {
 public:
  SecurityToken() = default;
  explicit SecurityToken(size_t len) : m_bytes(len, 0) {}
  SecurityToken(const unsigned char* data, size_t len) : m_bytes(data, data + len) {}
  explicit SecurityToken(const std::string& text) : m_bytes(text.begin(), text.end()) {}

  size_t length() const { return m_bytes.size(); }
  void length(size_t len) { m_bytes.resize(len, 0); }
  unsigned char* get_buffer() { return m_bytes.data(); }
  const unsigned char* get_buffer() const { return m_bytes.data(); }
  unsigned char& operator[](size_t i) { return m_bytes[i]; }
  unsigned char operator[](size_t i) const { return m_bytes[i]; }

 private:
  std::vector<unsigned char> m_bytes;
};

// A parsed security token.
class StandSecurityToken {
 public:
  explicit StandSecurityToken(const SecurityToken& token);
  explicit StandSecurityToken(const std::string& token);

  // True when the token is one of this install's, with a valid signature
  // (expired or not).
  bool isValid() const { return m_signed; }
  bool isExpired() const;
  // The client terminal's address as dotted IPv4 text; empty unless the
  // signature is valid.
  std::string getTerminalID() const;
  uint32_t getUserID() const;
  int64_t getExpireTime() const;

 private:
  void Parse(const std::string& text);
  bool m_signed = false;
  TokenClaims m_claims;
};

}  // namespace ZETOsm
