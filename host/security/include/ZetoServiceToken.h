#pragma once
// Service tokens: the credential every message of a server process carries,
// so that a receiver can tell another server process from a client. A token
// names the sending process number and handle and an expiry and is signed
// with HMAC-SHA256 under a key derived (for this purpose only) from the
// install's current key, as user tokens are. Its text:
//   ZS1:<key id>:<process>:<handle>:<issued>:<expires>:<nonce>:<mac>
// A process makes its token once and renews it before it expires, so a
// message costs a copy of the text, not a signature; a receiver verifies a
// token once and then finds it in a small cache.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ZETOsm {

struct ServiceClaims {
  std::string keyId;
  uint16_t procId = 0;
  uint16_t handle = 0;
  int64_t issuedAt = 0;
  int64_t expiresAt = 0;
};

// How long a process's token is valid, and how far a sender's clock may run
// ahead of the receiver's.
constexpr int64_t kServiceTokenLifetimeSec = 3600;
constexpr int64_t kServiceTokenClockSkewSec = 300;

// Issues a token for a process; nowSec < 0 means the current time. 0 on
// success, a ZETO_SEC_ERR_* code otherwise.
int IssueServiceToken(uint16_t procId, uint16_t handle, int64_t lifetimeSec, std::string& token, int64_t nowSec = -1);
// Checks form, signature and validity at nowSec (issued no later than the
// clock-skew window ahead, not expired). 0 and the claims on success.
int VerifyServiceToken(const std::string& token, ServiceClaims& claims, int64_t nowSec = -1);
// VerifyServiceToken through a bounded process-wide cache of tokens already
// verified (an entry is used only while its token is still valid).
int VerifyServiceTokenCached(const std::string& token, ServiceClaims& claims);
// The same for a token as it comes in a message (no copy when it is the one
// this thread verified last).
int VerifyServiceTokenCached(const char* token, size_t len, ServiceClaims& claims);

// The calling process's own token for (procId, handle): issued on first use
// and renewed once half its life is over. Null when none can be issued (no
// usable install key); the reason is logged once.
std::shared_ptr<const std::string> OwnServiceToken(uint16_t procId, uint16_t handle);

// What a server process's HTTP clients send as "x-service-token" to a service
// on `host`: the process's own token when the host is this machine's
// loopback (127.0.0.0/8, "localhost", "::1"; the token then never leaves the
// machine), else nothing. Empty too before the process has a number, and
// without a usable install key.
std::string ServiceTokenForHost(const std::string& host);

}  // namespace ZETOsm
