#pragma once
// The transport of the tests that stand as the client process (3003) of the
// device access process: a private NATS server, its deploy file loaded, the
// process environment made once for the whole test binary.
#include "ModuleTestSupport.h"

namespace warden_test {

struct Transport : tolva_test::JoinedNats {
  Transport() : JoinedNats(3003, false) {}
};

inline Transport& TheTransport() {
  static Transport t;
  return t;
}

}  // namespace warden_test
