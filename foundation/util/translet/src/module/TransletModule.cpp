#include "ModuleMgr.h"
#include "VUDOTrace.h"

namespace ns_translet {

namespace {

// The module object: it offers no interfaces; the conversions are plain
// exported functions.
class translet : public ModuleObject {
 public:
  translet() { ModuleMgr::Instance()->RegisterModule(this); }
  ~translet() override { ModuleMgr::Instance()->UnregisterModule(this); }

  std::string GetModuleName() override { return "translet"; }
  int GetModuleID() override { return 1357; }
  int Init() override {
    VUDO_util::TESimpleTimeGuard guard("Init translet");
    m_iState = 1;
    return 0;
  }
  int Stop() override {
    m_iState = 3;
    return 0;
  }

 private:
  int m_iState = 0;
};

translet g_transletModule;

}  // namespace

}  // namespace ns_translet
