#include "ZetoServiceSeal.h"

// The seal is GMAC over every message of every process: the GCM primitives
// are called directly, without the per-call dispatch and parameter handling
// of the EVP layer (several times the cost of the MAC itself at a few hundred
// bytes), and the hash runs on 256-bit carry-less multiplies where the CPU
// has them (Ghash.h; 16 KiB messages). AES only computes the hash key and
// one block per message here.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>
#include <openssl/crypto.h>
#include <openssl/modes.h>
#include <pthread.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Ghash.h"
#include "SecCrypto.h"
#include "ZetoHostLog.h"
#include "ZetoKeyStore.h"
#include "ZetoSecErrors.h"

namespace ZETOsm {

namespace {

const char* const kLog = "security";
const char* const kSealPurpose = "tolva message seal aes-256-gmac v1 ";
const char* const kSignPurpose = "tolva request signature hmac-sha256 v1";
const char* const kSignPrefix = "ZR1";
const char kSealMark[4] = {'Z', 'S', 'v', '2'};

// The seal's fields, in order.
constexpr size_t kSaltOff = 0, kSaltLen = 16;
constexpr size_t kKeyIdOff = 16, kKeyIdLen = 4;
constexpr size_t kCounterOff = 20;
constexpr size_t kProcOff = 28;
constexpr size_t kHandleOff = 30;
constexpr size_t kSentOff = 32;
constexpr size_t kTagOff = 40, kTagLen = 16;
constexpr size_t kMarkOff = 56;
static_assert(kMarkOff + sizeof kSealMark == kMessageSealLen, "seal layout");

int64_t NowMs(int64_t nowMs) {
  if (nowMs >= 0) return nowMs;
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void PutBe(uint8_t* p, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    p[i] = static_cast<uint8_t>(v & 0xFF);
    v >>= 8;
  }
}
uint64_t GetBe(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

bool InWindow(int64_t sentMs, int64_t now) { return sentMs <= now + kSealMaxAheadMs && sentMs >= now - kSealMaxAgeMs; }

// A GMAC key: the AES key schedule and either the powers of its hash key
// for the wide hash or a GCM context over it, made once.
struct GmacKey {
  AES_KEY aes;
  GCM128_CONTEXT* gcm = nullptr;
  bool wide = false;
  zeto_sec::GhashKey hashKey;
  ~GmacKey() {
    if (gcm != nullptr) CRYPTO_gcm128_release(gcm);
    OPENSSL_cleanse(&aes, sizeof aes);
    OPENSSL_cleanse(&hashKey, sizeof hashKey);
  }
};
using CipherPtr = std::unique_ptr<GmacKey>;

CipherPtr KeyedContext(const std::string& key) {
  CipherPtr k(new GmacKey);
  if (AES_set_encrypt_key(reinterpret_cast<const unsigned char*>(key.data()), 256, &k->aes) != 0) return nullptr;
  if (zeto_sec::GhashAvailable()) {
    uint8_t zero[16] = {}, h[16];
    AES_encrypt(zero, h, &k->aes);
    zeto_sec::GhashInit(k->hashKey, h);
    OPENSSL_cleanse(h, sizeof h);
    k->wide = true;
    return k;
  }
  k->gcm = CRYPTO_gcm128_new(&k->aes, reinterpret_cast<block128_f>(AES_encrypt));
  return k->gcm != nullptr ? std::move(k) : nullptr;
}

// The tag over what a seal covers: the subject, the seal's fields before its
// tag and the message bytes, as one stream of additional data. The nonce is
// the seal's counter.
bool SealTag(GmacKey* k, const char* subject, const uint8_t* seal, const uint8_t* bytes, size_t len,
             uint8_t tag[kTagLen]) {
  uint8_t iv[12] = {};
  std::memcpy(iv, seal + kCounterOff, 8);
  const size_t subjectLen = std::strlen(subject) + 1;  // with its end, so subject and body cannot trade bytes
  const auto* subjectBytes = reinterpret_cast<const uint8_t*>(subject);
  if (k->wide) {
    zeto_sec::Ghash hash(k->hashKey);
    hash.Update(subjectBytes, subjectLen);
    hash.Update(seal, kTagOff);
    hash.Update(bytes, len);
    hash.Finish(subjectLen + kTagOff + len, 0, tag);
    // GCM's counter block of a 96-bit nonce, enciphered, masks the hash.
    uint8_t counter[16] = {}, mask[16];
    std::memcpy(counter, iv, sizeof iv);
    counter[15] = 1;
    AES_encrypt(counter, mask, &k->aes);
    for (size_t i = 0; i < kTagLen; ++i) tag[i] ^= mask[i];
    return true;
  }
  CRYPTO_gcm128_setiv(k->gcm, iv, sizeof iv);
  if (CRYPTO_gcm128_aad(k->gcm, subjectBytes, subjectLen) != 0) return false;
  if (CRYPTO_gcm128_aad(k->gcm, seal, kTagOff) != 0) return false;
  if (len != 0 && CRYPTO_gcm128_aad(k->gcm, bytes, len) != 0) return false;
  CRYPTO_gcm128_tag(k->gcm, tag, kTagLen);
  return true;
}

// The sending side: one session per process and key generation.
struct SealSession {
  uint64_t generation = 0;
  uint64_t forks = 0;  // g_forks when it was made
  uint8_t salt[kSaltLen] = {};
  uint8_t keyId[kKeyIdLen] = {};
  zeto_sec::SecretString key;
  std::atomic<uint64_t> counter{0};
};

std::mutex g_sessionMutex;
std::shared_ptr<SealSession> g_session;
bool g_sessionReported = false;

// A forked child would seal under its parent's session with the same
// counter values: a nonce used twice under one key. The child takes a
// session of its own instead.
std::atomic<uint64_t> g_forks{0};
void OnFork() { g_forks.fetch_add(1); }
const bool g_forkWatched = pthread_atfork(nullptr, nullptr, &OnFork) == 0;

std::string Hex(const uint8_t* p, size_t n) {
  return zeto_sec::ToHex(std::string(reinterpret_cast<const char*>(p), n));
}

std::shared_ptr<SealSession> CurrentSession(int& rc) {
  const uint64_t generation = ZetoKeyStore::Instance().Generation();
  std::lock_guard<std::mutex> lock(g_sessionMutex);
  rc = 0;
  if (g_session && g_session->generation == generation && g_session->forks == g_forks.load()) return g_session;
  auto s = std::make_shared<SealSession>();
  std::string salt;
  if (!zeto_sec::RandomBytes(salt, kSaltLen)) {
    rc = ZETO_SEC_ERR_CRYPTO;
    return nullptr;
  }
  std::memcpy(s->salt, salt.data(), kSaltLen);
  std::string keyId;
  rc = ZetoKeyStore::Instance().DeriveCurrent(kSealPurpose + zeto_sec::ToHex(salt), 32, keyId, s->key.str());
  std::string rawId;
  if (rc == 0 && (!zeto_sec::FromHex(keyId, rawId) || rawId.size() != kKeyIdLen)) rc = ZETO_SEC_ERR_KEY_STORE;
  if (rc != 0) {
    if (!g_sessionReported) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog,
                  "this process cannot seal its messages (0x%x): other processes will not take them",
                  static_cast<unsigned>(rc));
      g_sessionReported = true;
    }
    g_session.reset();
    return nullptr;
  }
  g_sessionReported = false;
  std::memcpy(s->keyId, rawId.data(), kKeyIdLen);
  // Deriving may have loaded the keys, which moves the generation on.
  s->generation = ZetoKeyStore::Instance().Generation();
  s->forks = g_forks.load();
  g_session = s;
  return s;
}

// Each sending thread keeps its own keyed context of the session.
struct SendState {
  std::shared_ptr<SealSession> session;
  CipherPtr ctx;
};
thread_local SendState t_send;

// The receiving side: keys of the senders' sessions, process-wide and
// bounded (an entry costs one derivation), and a few keyed contexts per
// thread.
constexpr size_t kSessionKeysMax = 1024;
std::mutex g_keysMutex;
std::unordered_map<std::string, std::shared_ptr<zeto_sec::SecretString>> g_keys;
uint64_t g_keysGeneration = 0;

struct OpenSlot {
  std::string id;  // key id and salt
  uint64_t generation = 0;
  CipherPtr ctx;
};
constexpr size_t kOpenSlots = 8;
thread_local OpenSlot t_open[kOpenSlots];
thread_local size_t t_openNext = 0;

int SessionKeyFor(const std::string& id, const uint8_t* seal, uint64_t generation,
                  std::shared_ptr<zeto_sec::SecretString>& out) {
  {
    std::lock_guard<std::mutex> lock(g_keysMutex);
    if (g_keysGeneration == generation) {
      auto it = g_keys.find(id);
      if (it != g_keys.end()) {
        out = it->second;
        return 0;
      }
    }
  }
  auto key = std::make_shared<zeto_sec::SecretString>();
  int rc = ZetoKeyStore::Instance().DeriveFor(Hex(seal + kKeyIdOff, kKeyIdLen),
                                              kSealPurpose + Hex(seal + kSaltOff, kSaltLen), 32, key->str());
  if (rc == ZETO_SEC_ERR_UNKNOWN_KEY) return ZETO_SEC_ERR_TOKEN_SIGNATURE;
  if (rc != 0) return rc;
  std::lock_guard<std::mutex> lock(g_keysMutex);
  if (g_keysGeneration != generation || g_keys.size() >= kSessionKeysMax) {
    g_keys.clear();
    g_keysGeneration = generation;
  }
  g_keys[id] = key;
  out = key;
  return 0;
}

GmacKey* OpenContext(const uint8_t* seal, int& rc) {
  const uint64_t generation = ZetoKeyStore::Instance().Generation();
  std::string id(reinterpret_cast<const char*>(seal + kSaltOff), kSaltLen + kKeyIdLen);
  for (auto& slot : t_open)
    if (slot.ctx && slot.generation == generation && slot.id == id) return slot.ctx.get();
  std::shared_ptr<zeto_sec::SecretString> key;
  rc = SessionKeyFor(id, seal, generation, key);
  if (rc != 0) return nullptr;
  OpenSlot& slot = t_open[t_openNext++ % kOpenSlots];
  slot.ctx = KeyedContext(key->str());
  if (!slot.ctx) {
    rc = ZETO_SEC_ERR_CRYPTO;
    return nullptr;
  }
  slot.id = std::move(id);
  slot.generation = generation;
  return slot.ctx.get();
}

// Message seals taken, so that a copy of a message is never taken again.
// Each sending session (key id and salt) numbers its seals with a counter
// that rises with every message it seals, to whichever process: per session
// the receiver keeps the highest counter taken and which of the
// kSealCountersKept counters below it were taken. A seal further below is
// refused like a stale one. A session whose latest seal is out of the time
// window is forgotten when a new one comes (none of its seals taken so far
// could pass that check again); at most kSealSessionsKept sessions are kept,
// and a seal of a further one is refused while the table is full.
constexpr uint64_t kSealCountersKept = 16384;
constexpr size_t kSealSessionsKept = 4096;
struct TakenSeals {
  uint64_t top = 0;                            // highest counter taken, plus one
  int64_t latestMs = 0;                        // latest sent time taken
  uint64_t bits[kSealCountersKept / 64] = {};  // counter c at bit c % kSealCountersKept
};
// A sending session: its salt and key id as the seal carries them.
using SessionId = std::array<uint8_t, kSaltLen + kKeyIdLen>;
struct SessionHash {
  size_t operator()(const SessionId& id) const {
    uint64_t h = 0;
    std::memcpy(&h, id.data(), sizeof h);  // the salt is random
    return static_cast<size_t>(h);
  }
};
std::mutex g_takenMutex;
std::unordered_map<SessionId, std::unique_ptr<TakenSeals>, SessionHash> g_taken;

bool BitTaken(const TakenSeals& t, uint64_t c) { return (t.bits[(c % kSealCountersKept) / 64] >> (c % 64)) & 1u; }
void SetBit(TakenSeals& t, uint64_t c, bool on) {
  uint64_t& word = t.bits[(c % kSealCountersKept) / 64];
  const uint64_t bit = uint64_t{1} << (c % 64);
  word = on ? (word | bit) : (word & ~bit);
}

// False when the seal (its session, counter and sent time) was taken
// already or is too far behind its session's latest to tell.
bool TakeSealOnce(const uint8_t* seal, int64_t sentMs, int64_t now) {
  SessionId session;
  std::memcpy(session.data(), seal + kSaltOff, session.size());
  const uint64_t c = GetBe(seal + kCounterOff, 8);
  std::lock_guard<std::mutex> lock(g_takenMutex);
  auto it = g_taken.find(session);
  if (it == g_taken.end()) {
    // A new session: those out of the window go first (looked for at most
    // once a window, or when the table is full).
    static int64_t sweptMs = 0;
    if (g_taken.size() >= kSealSessionsKept || now - sweptMs >= kSealMaxAgeMs) {
      sweptMs = now;
      for (auto old = g_taken.begin(); old != g_taken.end();) {
        if (old->second->latestMs < now - kSealMaxAgeMs - kSealMaxAheadMs)
          old = g_taken.erase(old);
        else
          ++old;
      }
      if (g_taken.size() >= kSealSessionsKept) {
        static int64_t reportedMs = 0;
        if (now - reportedMs >= 10000) {
          reportedMs = now;
          ZetoHostLog(ZETO_HLOG_ERROR, kLog, "seals of more than %zu sender sessions within their window: refused",
                      kSealSessionsKept);
        }
        return false;
      }
    }
    it = g_taken.emplace(session, std::make_unique<TakenSeals>()).first;
  }
  TakenSeals& t = *it->second;
  if (c >= t.top) {
    // The counters skipped on the way up were not taken (yet).
    if (c - t.top >= kSealCountersKept) {
      std::memset(t.bits, 0, sizeof t.bits);
    } else {
      for (uint64_t k = t.top; k < c;) {
        if (k % 64 == 0 && c - k >= 64) {
          t.bits[(k % kSealCountersKept) / 64] = 0;
          k += 64;
        } else {
          SetBit(t, k++, false);
        }
      }
    }
    t.top = c + 1;
  } else if (t.top - c > kSealCountersKept || BitTaken(t, c)) {
    return false;
  }
  SetBit(t, c, true);
  t.latestMs = std::max(t.latestMs, sentMs);
  return true;
}

// Request signatures taken, so that one is never taken twice: each kept
// until it is out of its window; at most kSeenMax (the oldest go first).
constexpr size_t kSeenMax = 65536;
std::mutex g_seenMutex;
std::unordered_set<std::string> g_seen;
std::deque<std::pair<int64_t, std::string>> g_seenOrder;

// False when the mac was taken already.
bool TakeOnce(const std::string& mac, int64_t sentMs, int64_t now) {
  std::lock_guard<std::mutex> lock(g_seenMutex);
  while (!g_seenOrder.empty() &&
         (g_seenOrder.front().first < now - kSealMaxAgeMs - kSealMaxAheadMs || g_seenOrder.size() >= kSeenMax)) {
    g_seen.erase(g_seenOrder.front().second);
    g_seenOrder.pop_front();
  }
  if (!g_seen.insert(mac).second) return false;
  g_seenOrder.emplace_back(std::max(sentMs, now), mac);
  return true;
}

// The signed headers, each named and followed by its values in the order
// given (space and tab around a value left out, as a server reads it), each
// value with its length so that none can be read as two.
std::string SignedHeaderText(const RequestHeaders& headers) {
  std::string out;
  for (const char* name : kSignedRequestHeaders) {
    out += "\n";
    out += name;
    for (const auto& h : headers) {
      if (strcasecmp(h.first.c_str(), name) != 0) continue;
      const size_t first = h.second.find_first_not_of(" \t");
      const std::string value = first == std::string::npos
                                    ? std::string()
                                    : h.second.substr(first, h.second.find_last_not_of(" \t") + 1 - first);
      out += " " + std::to_string(value.size()) + ":" + value;
    }
  }
  return out;
}

std::string SignedText(const std::string& fields, const std::string& method, const std::string& target,
                       const std::string& body, const RequestHeaders& headers) {
  return fields + "\n" + method + "\n" + target + "\n" + zeto_sec::ToHex(zeto_sec::Sha256(body)) +
         SignedHeaderText(headers);
}

}  // namespace

const char* const kSignedRequestHeaders[5] = {"x-user-token", "x-user-id", "x-user-name", "x-real-client-addr",
                                              "userid"};

bool EndsInMessageSeal(const uint8_t* data, size_t len) {
  return data != nullptr && len >= kMessageSealLen && std::memcmp(data + len - sizeof kSealMark, kSealMark, 4) == 0;
}

int PrepareMessageSeals() {
  int rc = 0;
  CurrentSession(rc);
  return rc;
}

int SealMessage(uint16_t procId, uint16_t handle, const char* subject, const uint8_t* bytes, size_t len, uint8_t* out,
                int64_t nowMs) {
  if (subject == nullptr || out == nullptr || (bytes == nullptr && len != 0) || len > INT32_MAX)
    return ZETO_SEC_ERR_PARAM;
  SendState& st = t_send;
  const uint64_t generation = ZetoKeyStore::Instance().Generation();
  if (!st.session || st.session->generation != generation || st.session->forks != g_forks.load() || !st.ctx) {
    int rc = 0;
    st.session = CurrentSession(rc);
    st.ctx.reset();
    if (!st.session) return rc != 0 ? rc : ZETO_SEC_ERR_KEY_STORE;
    st.ctx = KeyedContext(st.session->key.str());
    if (!st.ctx) return ZETO_SEC_ERR_CRYPTO;
  }
  SealSession& s = *st.session;
  std::memcpy(out + kSaltOff, s.salt, kSaltLen);
  std::memcpy(out + kKeyIdOff, s.keyId, kKeyIdLen);
  PutBe(out + kCounterOff, s.counter.fetch_add(1, std::memory_order_relaxed), 8);
  PutBe(out + kProcOff, procId, 2);
  PutBe(out + kHandleOff, handle, 2);
  PutBe(out + kSentOff, static_cast<uint64_t>(NowMs(nowMs)), 8);
  if (!SealTag(st.ctx.get(), subject, out, bytes, len, out + kTagOff)) return ZETO_SEC_ERR_CRYPTO;
  std::memcpy(out + kMarkOff, kSealMark, sizeof kSealMark);
  return 0;
}

int OpenMessageSeal(const char* subject, const uint8_t* bytes, size_t len, const uint8_t* seal, SealClaims& claims,
                    int64_t nowMs) {
  if (subject == nullptr || seal == nullptr || (bytes == nullptr && len != 0) || len > INT32_MAX ||
      std::memcmp(seal + kMarkOff, kSealMark, sizeof kSealMark) != 0)
    return ZETO_SEC_ERR_TOKEN_FORMAT;
  int rc = 0;
  GmacKey* ctx = OpenContext(seal, rc);
  if (ctx == nullptr) return rc != 0 ? rc : ZETO_SEC_ERR_CRYPTO;
  uint8_t tag[kTagLen];
  if (!SealTag(ctx, subject, seal, bytes, len, tag) || CRYPTO_memcmp(tag, seal + kTagOff, kTagLen) != 0)
    return ZETO_SEC_ERR_TOKEN_SIGNATURE;
  const int64_t sent = static_cast<int64_t>(GetBe(seal + kSentOff, 8));
  const int64_t now = NowMs(nowMs);
  if (!InWindow(sent, now)) return ZETO_SEC_ERR_TOKEN_EXPIRED;
  const uint16_t procId = static_cast<uint16_t>(GetBe(seal + kProcOff, 2));
  if (procId == 0) return ZETO_SEC_ERR_TOKEN_FORMAT;
  // A seal taken before is a copy of a message that was taken already.
  if (!TakeSealOnce(seal, sent, now)) return ZETO_SEC_ERR_TOKEN_EXPIRED;
  claims = SealClaims();
  claims.procId = procId;
  claims.handle = static_cast<uint16_t>(GetBe(seal + kHandleOff, 2));
  claims.sentMs = sent;
  return 0;
}

std::string SignRequest(const std::string& method, const std::string& target, const std::string& body,
                        const RequestHeaders& headers, uint16_t procId, uint16_t handle, bool bySupervisor,
                        int64_t nowMs) {
  if (procId == 0) return std::string();
  std::string keyId;
  zeto_sec::SecretString key;
  if (ZetoKeyStore::Instance().DeriveCurrent(kSignPurpose, 32, keyId, key.str()) != 0) return std::string();
  std::string nonce;
  if (!zeto_sec::RandomBytes(nonce, 8)) return std::string();
  const std::string fields = std::string(kSignPrefix) + ":" + keyId + ":" + std::to_string(procId) + ":" +
                             std::to_string(handle) + ":" + (bySupervisor ? "s" : "p") + ":" +
                             std::to_string(NowMs(nowMs)) + ":" + zeto_sec::ToHex(nonce);
  const std::string mac = zeto_sec::HmacSha256(key.str(), SignedText(fields, method, target, body, headers));
  if (mac.empty()) return std::string();
  return fields + ":" + zeto_sec::ToHex(mac);
}

int VerifyRequestSignature(const std::string& signature, const std::string& method, const std::string& target,
                           const std::string& body, const RequestHeaders& headers, SealClaims& claims, bool remember,
                           int64_t nowMs) {
  if (signature.size() > 256) return ZETO_SEC_ERR_TOKEN_FORMAT;
  const std::vector<std::string> f = zeto_sec::Split(signature, ':');
  int64_t proc = 0, handle = 0, sent = 0;
  if (f.size() != 8 || f[0] != kSignPrefix || !zeto_sec::LowerHex(f[1], 8) || !zeto_sec::ParseDecimal(f[2], proc) ||
      proc == 0 || proc > 0xFFFF || !zeto_sec::ParseDecimal(f[3], handle) || handle > 0xFFFF ||
      (f[4] != "p" && f[4] != "s") || !zeto_sec::ParseDecimal(f[5], sent) || !zeto_sec::LowerHex(f[6], 16) ||
      !zeto_sec::LowerHex(f[7], 64))
    return ZETO_SEC_ERR_TOKEN_FORMAT;
  std::string mac;
  if (!zeto_sec::FromHex(f[7], mac)) return ZETO_SEC_ERR_TOKEN_FORMAT;
  zeto_sec::SecretString key;
  int rc = ZetoKeyStore::Instance().DeriveFor(f[1], kSignPurpose, 32, key.str());
  if (rc == ZETO_SEC_ERR_UNKNOWN_KEY) return ZETO_SEC_ERR_TOKEN_SIGNATURE;
  if (rc != 0) return rc;
  const std::string fields = signature.substr(0, signature.size() - 65);
  if (!zeto_sec::ConstantTimeEqual(zeto_sec::HmacSha256(key.str(), SignedText(fields, method, target, body, headers)),
                                   mac))
    return ZETO_SEC_ERR_TOKEN_SIGNATURE;
  const int64_t now = NowMs(nowMs);
  if (!InWindow(sent, now)) return ZETO_SEC_ERR_TOKEN_EXPIRED;
  // A signature seen before is a copy of a request that was served already.
  if (remember && !TakeOnce(mac, sent, now)) return ZETO_SEC_ERR_TOKEN_EXPIRED;
  claims = SealClaims();
  claims.procId = static_cast<uint16_t>(proc);
  claims.handle = static_cast<uint16_t>(handle);
  claims.sentMs = sent;
  claims.bySupervisor = f[4] == "s";
  return 0;
}

}  // namespace ZETOsm
