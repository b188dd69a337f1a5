// A test module whose Init fails.
#include "ModuleMgr.h"

namespace {

class failing : public ModuleObject {
 public:
  failing() { ModuleMgr::Instance()->RegisterModule(this); }
  ~failing() override { ModuleMgr::Instance()->UnregisterModule(this); }
  std::string GetModuleName() override { return "testmod_failing"; }
  int Init() override { return -7; }
  int Fini() override {
    ++m_iFini;
    return 0;
  }
  int m_iFini = 0;
};

failing g_failing;

}  // namespace

extern "C" int testmod_failing_fini_count() { return g_failing.m_iFini; }
