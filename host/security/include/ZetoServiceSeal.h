#pragma once
// How a server process proves that it sent a message or a request: not with a
// reusable token but with a seal over that one message, made under a key
// derived from the install key (only processes that can read the install's
// key file can make one).
//
// NATS messages carry a seal after their own bytes (kMessageSealLen bytes,
// ending in "ZSv2"): AES-256-GMAC over the subject, the sender's process
// number and handle, the time it was sealed and the whole message (its header
// names source, destination, command and serial number). A seal copied onto
// another message, another subject or another sender does not verify, and
// one older than kSealMaxAgeMs is refused, and so is a second copy of one a
// receiver has taken already. Each process seals under a key of
// its own session (a random salt, derived anew at start and after a key
// rotation) with a counter as nonce, so no nonce is ever used twice under one
// key.
//
// REST requests carry a signature in the header "x-service-token":
//   ZR1:<key id>:<process>:<handle>:<via>:<sent ms>:<nonce>:<mac>
// HMAC-SHA256 over those fields, the method, the request target (path and
// query as sent), the SHA-256 digest of the body and the headers whose
// value changes what the request means (whose call it is and for whom:
// kSignedRequestHeaders, each with its values or as absent), so that a
// signed request cannot be sent again with a user's token or other user
// names added, changed or taken away. <via> is "p" when the
// process signs for itself and "s" when the host supervisor signs a report
// about that process. A receiver refuses a signature older than
// kSealMaxAgeMs and one it has already taken. A server process signs only
// requests to the peers the deployment file names (ZetoUrl.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ZETOsm {

constexpr size_t kMessageSealLen = 60;
// How old a seal or signature may be, and how far the sender's clock may run
// ahead of the receiver's.
constexpr int64_t kSealMaxAgeMs = 30000;
constexpr int64_t kSealMaxAheadMs = 5000;

struct SealClaims {
  uint16_t procId = 0;
  uint16_t handle = 0;
  int64_t sentMs = 0;
  bool bySupervisor = false;  // REST only: the supervisor reports on procId
};

// True when the last bytes of `data` end in a seal's mark (whether it
// verifies is OpenMessageSeal's question).
bool EndsInMessageSeal(const uint8_t* data, size_t len);
// Writes the seal of message bytes [bytes, bytes + len) published on
// `subject` by (procId, handle) into out[kMessageSealLen]. 0, or a
// ZETO_SEC_ERR_* code (no usable install key: logged once).
int SealMessage(uint16_t procId, uint16_t handle, const char* subject, const uint8_t* bytes, size_t len, uint8_t* out,
                int64_t nowMs = -1);
// Checks the seal at `seal` (kMessageSealLen bytes) of message bytes received
// on `subject`: 0 and the sender on success; ZETO_SEC_ERR_TOKEN_SIGNATURE
// when it does not verify, ZETO_SEC_ERR_TOKEN_EXPIRED when it is out of its
// time window or was taken already (a seal is taken once per process),
// ZETO_SEC_ERR_KEY_STORE when this process has no key.
int OpenMessageSeal(const char* subject, const uint8_t* bytes, size_t len, const uint8_t* seal, SealClaims& claims,
                    int64_t nowMs = -1);
// Prepares the process's sealing session, so that a process without a
// usable key says so at start: 0 when seals can be made.
int PrepareMessageSeals();

// A request's headers as (name, value) pairs, in the order sent; names in
// any case. A signature covers those named in kSignedRequestHeaders.
using RequestHeaders = std::vector<std::pair<std::string, std::string>>;
extern const char* const kSignedRequestHeaders[5];

// The signature of one request with `headers` (all of them, or at least the
// signed ones) by (procId, handle), or by the supervisor about that process
// (`bySupervisor`). Empty when no key is usable.
std::string SignRequest(const std::string& method, const std::string& target, const std::string& body,
                        const RequestHeaders& headers, uint16_t procId, uint16_t handle, bool bySupervisor = false,
                        int64_t nowMs = -1);
// The same for a request that carries none of the signed headers.
inline std::string SignRequest(const std::string& method, const std::string& target, const std::string& body,
                               uint16_t procId, uint16_t handle, bool bySupervisor = false, int64_t nowMs = -1) {
  return SignRequest(method, target, body, RequestHeaders(), procId, handle, bySupervisor, nowMs);
}
// Checks a request's signature against the request as received (its
// headers as they came): 0 and the signer on success, else a ZETO_SEC_ERR_*
// code. A signature is taken once (`remember` false checks without
// recording it, for tools).
int VerifyRequestSignature(const std::string& signature, const std::string& method, const std::string& target,
                           const std::string& body, const RequestHeaders& headers, SealClaims& claims,
                           bool remember = true, int64_t nowMs = -1);

}  // namespace ZETOsm
