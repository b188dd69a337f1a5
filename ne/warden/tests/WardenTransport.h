#pragma once
// The transport of the tests that stand as the client process (3003) of the
// device access process: a private NATS server, its deploy file loaded, the
// process environment made once for the whole test binary.
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"

namespace warden_test {

struct Transport {
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats{dir.Path()};
  bool ok = false;
  Transport() {
    if (!nats.Start()) return;
    if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(nats.WriteDeployFile()) != 0) return;
    ok = InitProcessEnv(3003, nullptr, false, 0, nullptr, true);
  }
};

inline Transport& TheTransport() {
  static Transport t;
  return t;
}

}  // namespace warden_test
