// The host module "testdll": loaded by the device-access boot library when it
// serves a process number other than its own, so that such a process can be
// told apart in its log. It offers nothing else.
#include "HostModule.h"
#include "ZetoHostLog.h"
#include "ZetoProcess.h"

namespace {

class TestDll : public ns_hostinv::HostModuleObject {
 public:
  TestDll() : HostModuleObject("testdll", 4190, false) {}
  int Init() override {
    ZetoHostLog(ZETO_HLOG_INFO, "testdll", "testdll loaded in process %u", static_cast<unsigned>(ZetoGetProcId()));
    return HostModuleObject::Init();
  }
};

TestDll g_module;

}  // namespace
