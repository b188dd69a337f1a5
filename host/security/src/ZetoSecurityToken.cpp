#include "ZetoSecurityToken.h"
#include "ZetoServiceToken.h"

#include <arpa/inet.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "ZetoHostLog.h"

#include "SecCrypto.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoSecErrors.h"

namespace ZETOsm {

namespace {

const char* const kPurposeToken = "tolva token hmac-sha256 v1";
const char* const kPrefix = "ZT1";
const char* const kPurposeService = "tolva service token hmac-sha256 v1";
const char* const kServicePrefix = "ZS1";
constexpr size_t kFields = 8;
// Clocks of two nodes may differ a little; a token issued "in the future" by
// more than this is refused.
constexpr int64_t kClockSkew = 300;

int64_t Now(int64_t nowSec) { return nowSec >= 0 ? nowSec : static_cast<int64_t>(std::time(nullptr)); }

bool ParseInt(const std::string& s, int64_t& v) {
  if (s.empty() || s.size() > 19) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  errno = 0;
  char* end = nullptr;
  long long x = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  v = x;
  return true;
}

// Hex fields have one text form: lower case, of their exact length.
bool LowerHex(const std::string& s, size_t len) {
  if (s.size() != len) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool ValidIpv4(const std::string& ip) {
  in_addr a;
  return !ip.empty() && inet_pton(AF_INET, ip.c_str(), &a) == 1;
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t pos = s.find(sep, start);
    out.push_back(s.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
    if (pos == std::string::npos) break;
    start = pos + 1;
  }
  return out;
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
  if (token.size() > 256) return ZETO_SEC_ERR_TOKEN_FORMAT;
  std::vector<std::string> f = Split(token, ':');
  if (f.size() != kFields || f[0] != kPrefix || !LowerHex(f[1], 8) || !LowerHex(f[6], 16) || !LowerHex(f[7], 64))
    return ZETO_SEC_ERR_TOKEN_FORMAT;
  TokenClaims c;
  int64_t uid = 0;
  c.keyId = f[1];
  c.terminalIp = f[3];
  if (!ParseInt(f[2], uid) || uid <= 0 || uid > 0xFFFFFFFFLL || !ValidIpv4(c.terminalIp) ||
      !ParseInt(f[4], c.issuedAt) || !ParseInt(f[5], c.expiresAt) || c.expiresAt <= c.issuedAt)
    return ZETO_SEC_ERR_TOKEN_FORMAT;
  c.userId = static_cast<uint32_t>(uid);
  std::string mac;
  if (!zeto_sec::FromHex(f[7], mac)) return ZETO_SEC_ERR_TOKEN_FORMAT;

  zeto_sec::SecretString key;
  int rc = ZetoKeyStore::Instance().DeriveFor(c.keyId, kPurposeToken, 32, key.str());
  // A key id this install does not hold: a foreign or forged token.
  if (rc == ZETO_SEC_ERR_UNKNOWN_KEY) return ZETO_SEC_ERR_TOKEN_SIGNATURE;
  if (rc != 0) return rc;
  const std::string body = token.substr(0, token.size() - 65);
  if (!zeto_sec::ConstantTimeEqual(zeto_sec::HmacSha256(key.str(), body), mac)) return ZETO_SEC_ERR_TOKEN_SIGNATURE;
  if (checkExpiry) {
    const int64_t now = Now(nowSec);
    if (now >= c.expiresAt || c.issuedAt > now + kClockSkew) return ZETO_SEC_ERR_TOKEN_EXPIRED;
  }
  claims = c;
  return ZETO_SEC_OK;
}

std::string TokenFingerprint(const std::string& token) {
  if (token.empty()) return "-";
  return "tok#" + zeto_sec::ToHex(zeto_sec::Sha256(token).substr(0, 6));
}

StandSecurityToken::StandSecurityToken(const SecurityToken& token) {
  Parse(std::string(reinterpret_cast<const char*>(token.get_buffer()), token.length()));
}

StandSecurityToken::StandSecurityToken(const std::string& token) { Parse(token); }

void StandSecurityToken::Parse(const std::string& text) {
  // Tokens carried in fixed buffers may end in zero bytes.
  std::string t = text.substr(0, text.find('\0'));
  m_signed = VerifyToken(t, m_claims, false) == ZETO_SEC_OK;
  if (!m_signed) m_claims = TokenClaims();
}

bool StandSecurityToken::isExpired() const {
  return !m_signed || static_cast<int64_t>(std::time(nullptr)) >= m_claims.expiresAt;
}
std::string StandSecurityToken::getTerminalID() const { return m_signed ? m_claims.terminalIp : std::string(); }
uint32_t StandSecurityToken::getUserID() const { return m_signed ? m_claims.userId : 0; }
int64_t StandSecurityToken::getExpireTime() const { return m_signed ? m_claims.expiresAt : 0; }


// Service tokens share the user tokens' form and checks; only the purpose of
// the key, the prefix and the named subject (process and handle) differ.
int IssueServiceToken(uint16_t procId, uint16_t handle, int64_t lifetimeSec, std::string& token, int64_t nowSec) {
  if (procId == 0 || lifetimeSec <= 0) return ZETO_SEC_ERR_PARAM;
  std::string keyId;
  zeto_sec::SecretString key;
  int rc = ZetoKeyStore::Instance().DeriveCurrent(kPurposeService, 32, keyId, key.str());
  if (rc != 0) return rc;
  std::string nonce;
  if (!zeto_sec::RandomBytes(nonce, 8)) return ZETO_SEC_ERR_CRYPTO;
  const int64_t iat = Now(nowSec);
  if (iat < 0 || lifetimeSec > INT64_MAX - iat) return ZETO_SEC_ERR_PARAM;
  std::string body = std::string(kServicePrefix) + ":" + keyId + ":" + std::to_string(procId) + ":" +
                     std::to_string(handle) + ":" + std::to_string(iat) + ":" + std::to_string(iat + lifetimeSec) +
                     ":" + zeto_sec::ToHex(nonce);
  std::string mac = zeto_sec::HmacSha256(key.str(), body);
  if (mac.empty()) return ZETO_SEC_ERR_CRYPTO;
  token = body + ":" + zeto_sec::ToHex(mac);
  return ZETO_SEC_OK;
}

int VerifyServiceToken(const std::string& token, ServiceClaims& claims, int64_t nowSec) {
  if (token.size() > 256) return ZETO_SEC_ERR_TOKEN_FORMAT;
  std::vector<std::string> f = Split(token, ':');
  if (f.size() != kFields || f[0] != kServicePrefix || !LowerHex(f[1], 8) || !LowerHex(f[6], 16) ||
      !LowerHex(f[7], 64))
    return ZETO_SEC_ERR_TOKEN_FORMAT;
  ServiceClaims c;
  int64_t proc = 0, handle = 0;
  c.keyId = f[1];
  if (!ParseInt(f[2], proc) || proc <= 0 || proc > 0xFFFF || !ParseInt(f[3], handle) || handle > 0xFFFF ||
      !ParseInt(f[4], c.issuedAt) || !ParseInt(f[5], c.expiresAt) || c.expiresAt <= c.issuedAt)
    return ZETO_SEC_ERR_TOKEN_FORMAT;
  c.procId = static_cast<uint16_t>(proc);
  c.handle = static_cast<uint16_t>(handle);
  std::string mac;
  if (!zeto_sec::FromHex(f[7], mac)) return ZETO_SEC_ERR_TOKEN_FORMAT;
  zeto_sec::SecretString key;
  int rc = ZetoKeyStore::Instance().DeriveFor(c.keyId, kPurposeService, 32, key.str());
  if (rc == ZETO_SEC_ERR_UNKNOWN_KEY) return ZETO_SEC_ERR_TOKEN_SIGNATURE;
  if (rc != 0) return rc;
  const std::string body = token.substr(0, token.size() - 65);
  if (!zeto_sec::ConstantTimeEqual(zeto_sec::HmacSha256(key.str(), body), mac)) return ZETO_SEC_ERR_TOKEN_SIGNATURE;
  const int64_t now = Now(nowSec);
  if (now >= c.expiresAt || c.issuedAt > now + kServiceTokenClockSkewSec) return ZETO_SEC_ERR_TOKEN_EXPIRED;
  claims = c;
  return ZETO_SEC_OK;
}

namespace {
// Tokens verified already: a handful of server processes, each renewing its
// token hourly, so a small table suffices; it is emptied when full.
constexpr size_t kVerifiedCacheMax = 512;
std::shared_mutex g_verifiedMutex;
std::unordered_map<std::string, ServiceClaims> g_verified;
uint64_t g_verifiedGeneration = 0;  // the key store's generation of the entries

// A receiving thread mostly sees the same few senders: the last token it
// verified is checked first, without a lock or a copy.
thread_local std::string t_lastToken;
thread_local ServiceClaims t_lastClaims;
thread_local uint64_t t_lastGeneration = 0;
}  // namespace

int VerifyServiceTokenCached(const std::string& token, ServiceClaims& claims) {
  return VerifyServiceTokenCached(token.data(), token.size(), claims);
}

int VerifyServiceTokenCached(const char* text, size_t len, ServiceClaims& claims) {
  if (text == nullptr) return ZETO_SEC_ERR_PARAM;
  const int64_t now = Now(-1);
  const uint64_t generation = ZetoKeyStore::Instance().Generation();
  if (t_lastGeneration == generation && t_lastToken.size() == len && std::memcmp(t_lastToken.data(), text, len) == 0 &&
      now < t_lastClaims.expiresAt && t_lastClaims.issuedAt <= now + kServiceTokenClockSkewSec) {
    claims = t_lastClaims;
    return ZETO_SEC_OK;
  }
  const std::string token(text, len);
  auto remember = [&](const ServiceClaims& c) {
    t_lastToken = token;
    t_lastClaims = c;
    t_lastGeneration = generation;
  };
  {
    std::shared_lock<std::shared_mutex> lock(g_verifiedMutex);
    auto it = generation == g_verifiedGeneration ? g_verified.find(token) : g_verified.end();
    if (it != g_verified.end() && now < it->second.expiresAt &&
        it->second.issuedAt <= now + kServiceTokenClockSkewSec) {
      claims = it->second;
      remember(claims);
      return ZETO_SEC_OK;
    }
  }
  ServiceClaims c;
  int rc = VerifyServiceToken(token, c, now);
  if (rc != ZETO_SEC_OK) return rc;
  std::unique_lock<std::shared_mutex> lock(g_verifiedMutex);
  if (g_verified.size() >= kVerifiedCacheMax || generation != g_verifiedGeneration) g_verified.clear();
  g_verifiedGeneration = generation;
  g_verified[token] = c;
  claims = c;
  remember(c);
  return ZETO_SEC_OK;
}

namespace {
std::shared_ptr<const std::string> OwnServiceTokenLocked(uint16_t procId, uint16_t handle, int64_t now,
                                                         uint64_t generation, int64_t& renewAtOut);
}  // namespace

std::shared_ptr<const std::string> OwnServiceToken(uint16_t procId, uint16_t handle) {
  // Each sending thread keeps the process's token until it is due for
  // renewal, so a message costs no lock.
  thread_local std::shared_ptr<const std::string> mine;
  thread_local uint16_t myProc = 0, myHandle = 0;
  thread_local int64_t myRenewAt = 0;
  thread_local uint64_t myGeneration = 0;
  const int64_t now = Now(-1);
  const uint64_t generation = ZetoKeyStore::Instance().Generation();
  // (A failure is kept too, for a few seconds: no key-file read per message.)
  if (myProc == procId && myHandle == handle && now < myRenewAt && myGeneration == generation) return mine;
  int64_t renewAt = 0;
  mine = OwnServiceTokenLocked(procId, handle, now, generation, renewAt);
  myProc = procId;
  myHandle = handle;
  // A token kept while its renewal fails is asked for again soon.
  myRenewAt = renewAt > now ? renewAt : now + 5;
  myGeneration = ZetoKeyStore::Instance().Generation();
  return mine;
}

std::string ServiceTokenForHost(const std::string& host) {
  std::string h = host;
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  for (char& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool loopback = h == "localhost" || h == "::1" || (h.compare(0, 4, "127.") == 0 &&
                                                            h.find_first_not_of("0123456789.") == std::string::npos);
  if (!loopback) return std::string();
  const uint32_t procId = ZetoGetProcId();
  if (procId == 0 || procId > 0xFFFF) return std::string();
  std::shared_ptr<const std::string> token = OwnServiceToken(static_cast<uint16_t>(procId), ZetoGetProcHandle());
  return token ? *token : std::string();
}

namespace {
std::shared_ptr<const std::string> OwnServiceTokenLocked(uint16_t procId, uint16_t handle, int64_t now,
                                                         uint64_t generation, int64_t& renewAtOut) {
  static std::mutex mutex;
  static std::shared_ptr<const std::string> current;
  static uint16_t curProc = 0, curHandle = 0;
  static int64_t renewAt = 0;
  static uint64_t madeIn = 0;  // the key store's generation of `current`
  static bool reported = false;
  std::lock_guard<std::mutex> lock(mutex);
  renewAtOut = renewAt;
  if (current && curProc == procId && curHandle == handle && now < renewAt && madeIn == generation) return current;
  std::string token;
  int rc = IssueServiceToken(procId, handle, kServiceTokenLifetimeSec, token, now);
  if (rc != ZETO_SEC_OK) {
    if (!reported) {
      ZetoHostLog(ZETO_HLOG_ERROR, "security",
                  "process %u/%u cannot make its service token (0x%x): other processes will not take its messages",
                  procId, handle, static_cast<unsigned>(rc));
      reported = true;
    }
    // A token still valid is kept while a renewal fails.
    if (current && curProc == procId && curHandle == handle && madeIn == generation &&
        now < renewAt + kServiceTokenLifetimeSec / 2 - 60) {
      renewAtOut = 0;
      return current;
    }
    current.reset();
    renewAtOut = 0;
    return nullptr;
  }
  reported = false;
  current = std::make_shared<const std::string>(std::move(token));
  curProc = procId;
  curHandle = handle;
  renewAt = now + kServiceTokenLifetimeSec / 2;
  madeIn = ZetoKeyStore::Instance().Generation();  // issuing may have loaded the keys
  renewAtOut = renewAt;
  return current;
}
}  // namespace

}  // namespace ZETOsm
