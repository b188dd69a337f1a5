/*
 * Issues and checks text tokens that tie a user id and a terminal's IPv4 address to a span of
 * time. The last field is an HMAC-SHA256 over all the text before it, made with a key that
 * ZetoKeyStore derives from the master named in the token. Tokens from before a rotation therefore
 * still verify while the store holds their master. StandSecurityToken wraps VerifyToken and keeps
 * the claims for its getters.
 */
#include "ZetoSecurityToken.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "SecCrypto.h"
#include "ZetoKeyStore.h"
#include "ZetoSecErrors.h"

namespace ZETOsm {

namespace {

const char* const kPurposeToken = "tolva token hmac-sha256 v1";
const char* const kPrefix = "ZT1";
// Prefix, key id, user id, address, issue time, expiry, nonce and MAC. None of them contains a
// colon, IPv4 addresses included, so the split is unambiguous.
constexpr size_t kFields = 8;
// Clocks of two nodes may differ a little; a token issued "in the future" by
// more than this is refused.
constexpr int64_t kClockSkew = 300;

// A negative time means the system clock; callers may pass a fixed time instead.
int64_t Now(int64_t nowSec) { return nowSec >= 0 ? nowSec : static_cast<int64_t>(std::time(nullptr)); }

bool ValidIpv4(const std::string& ip) {
  in_addr a;
  return !ip.empty() && inet_pton(AF_INET, ip.c_str(), &a) == 1;
}

}  // namespace

int IssueToken(uint32_t userId, const std::string& terminalIp, int64_t lifetimeSec, std::string& token,
               int64_t nowSec) {
  if (userId == 0 || lifetimeSec <= 0 || !ValidIpv4(terminalIp)) return ZETO_SEC_ERR_PARAM;
  std::string keyId;
  zeto_sec::SecretString key;
  int rc = ZetoKeyStore::Instance().DeriveCurrent(kPurposeToken, 32, keyId, key.str());
  if (rc != 0) return rc;
  std::string nonce;
  if (!zeto_sec::RandomBytes(nonce, 8)) return ZETO_SEC_ERR_CRYPTO;
  const int64_t iat = Now(nowSec);
  // An expiry beyond the largest time would wrap into the past.
  if (iat < 0 || lifetimeSec > INT64_MAX - iat) return ZETO_SEC_ERR_PARAM;
  std::string body = std::string(kPrefix) + ":" + keyId + ":" + std::to_string(userId) + ":" + terminalIp + ":" +
                     std::to_string(iat) + ":" + std::to_string(iat + lifetimeSec) + ":" + zeto_sec::ToHex(nonce);
  std::string mac = zeto_sec::HmacSha256(key.str(), body);
  if (mac.empty()) return ZETO_SEC_ERR_CRYPTO;
  token = body + ":" + zeto_sec::ToHex(mac);
  return ZETO_SEC_OK;
}

int VerifyToken(const std::string& token, TokenClaims& claims, bool checkExpiry, int64_t nowSec) {
  // Bounds the work on arbitrary input. The longest token IssueToken can build has 161 characters:
  // 154 in the fields and 7 colons.
  if (token.size() > 256) return ZETO_SEC_ERR_TOKEN_FORMAT;
  std::vector<std::string> f = zeto_sec::Split(token, ':');
  if (f.size() != kFields || f[0] != kPrefix || !zeto_sec::LowerHex(f[1], 8) || !zeto_sec::LowerHex(f[6], 16) ||
      !zeto_sec::LowerHex(f[7], 64))
    return ZETO_SEC_ERR_TOKEN_FORMAT;
  TokenClaims c;
  int64_t uid = 0;
  c.keyId = f[1];
  c.terminalIp = f[3];
  // The user id is parsed in 64 bits so that 4294967296 is refused here rather than cut to 0 by
  // the cast.
  if (!zeto_sec::ParseDecimal(f[2], uid) || uid <= 0 || uid > 0xFFFFFFFFLL || !ValidIpv4(c.terminalIp) ||
      !zeto_sec::ParseDecimal(f[4], c.issuedAt) || !zeto_sec::ParseDecimal(f[5], c.expiresAt) ||
      c.expiresAt <= c.issuedAt)
    return ZETO_SEC_ERR_TOKEN_FORMAT;
  c.userId = static_cast<uint32_t>(uid);
  std::string mac;
  if (!zeto_sec::FromHex(f[7], mac)) return ZETO_SEC_ERR_TOKEN_FORMAT;

  zeto_sec::SecretString key;
  int rc = ZetoKeyStore::Instance().DeriveFor(c.keyId, kPurposeToken, 32, key.str());
  // A key id this install does not hold: a foreign or forged token.
  if (rc == ZETO_SEC_ERR_UNKNOWN_KEY) return ZETO_SEC_ERR_TOKEN_SIGNATURE;
  if (rc != 0) return rc;
  // 65 is the last colon plus 64 hex digits, whose length was checked above. What remains is
  // exactly the text that was signed.
  const std::string body = token.substr(0, token.size() - 65);
  if (!zeto_sec::ConstantTimeEqual(zeto_sec::HmacSha256(key.str(), body), mac)) return ZETO_SEC_ERR_TOKEN_SIGNATURE;
  if (checkExpiry) {
    const int64_t now = Now(nowSec);
    // The expiry second itself is already too late: with expiresAt 1060, 1059 passes and 1060 does
    // not. At time 1000 an issue time of 1300 is accepted, 1301 is not.
    if (now >= c.expiresAt || c.issuedAt > now + kClockSkew) return ZETO_SEC_ERR_TOKEN_EXPIRED;
  }
  // Written only after all checks, so a refused token leaves the caller's claims untouched.
  claims = c;
  return ZETO_SEC_OK;
}

std::string TokenFingerprint(const std::string& token) {
  if (token.empty()) return "-";
  // Six bytes of the hash give 12 hex digits, enough to tell tokens apart in a log without showing
  // the token.
  return "tok#" + zeto_sec::ToHex(zeto_sec::Sha256(token).substr(0, 6));
}

StandSecurityToken::StandSecurityToken(const SecurityToken& token) {
  Parse(std::string(reinterpret_cast<const char*>(token.get_buffer()), token.length()));
}

StandSecurityToken::StandSecurityToken(const std::string& token) { Parse(token); }

void StandSecurityToken::Parse(const std::string& text) {
  // Tokens carried in fixed buffers may end in zero bytes.
  std::string t = text.substr(0, text.find('\0'));
  // Expiry is left out on purpose: an expired token with a good signature keeps its claims, and
  // isExpired() answers for the time.
  m_signed = VerifyToken(t, m_claims, false) == ZETO_SEC_OK;
  if (!m_signed) m_claims = TokenClaims();
}

bool StandSecurityToken::isExpired() const {
  return !m_signed || static_cast<int64_t>(std::time(nullptr)) >= m_claims.expiresAt;
}
std::string StandSecurityToken::getTerminalID() const { return m_signed ? m_claims.terminalIp : std::string(); }
// 0 stands for no user, as VerifyToken accepts no token with that id.
uint32_t StandSecurityToken::getUserID() const { return m_signed ? m_claims.userId : 0; }
int64_t StandSecurityToken::getExpireTime() const { return m_signed ? m_claims.expiresAt : 0; }

}  // namespace ZETOsm
