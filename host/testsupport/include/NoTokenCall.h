#pragma once
// A request that carries no token at all (no user token, no service token),
// sent over NATS with the client identity as a client tool would send it:
// what a process answers to somebody who is nobody. tolva-call cannot send
// one (it refuses to run without a token).

#include <cstdint>
#include <string>

namespace tolva_test {

// The error code of the answer process `proc` (any instance) gives command
// `cmdCode` with `body`, sent to task manager `tm`; -1 when there is no
// answer within `timeoutMs` or no connection (the identity is the one
// TOLVA_NATS_CLIENT_IDENTITY names).
long CallWithoutToken(const std::string& natsUrl, uint16_t proc, uint32_t cmdCode, const std::string& body,
                      int tm = 1, int timeoutMs = 10000);

}  // namespace tolva_test
