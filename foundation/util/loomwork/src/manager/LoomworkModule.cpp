// The "loomwork" module object and the built-in interpreters, registered
// when the library is loaded.
#include "LoomTrace.h"
#include "ModuleMgr.h"
#include "SDXMLInterpreter.h"
#include "SDXMLInterpreterMgr.h"

namespace NSloomwork {

class loomwork : public ModuleObject {
 public:
  loomwork() { ModuleMgr::Instance()->RegisterModule(this); }
  ~loomwork() override { ModuleMgr::Instance()->UnregisterModule(this); }
  std::string GetModuleName() override { return "loomwork"; }
  int GetModuleID() override { return 853; }
  int Init() override {
    loomwork_detail::Dbg();
    SDXMLInterpreterMgr::Instance()->Initial();
    m_bStarted = true;
    return 0;
  }
  int Stop() override {
    m_bStarted = false;
    return 0;
  }
  // Every registered file is parsed once more when the module manager asks.
  int Fini() override {
    SDXMLInterpreterMgr::Instance()->Initial();
    return 0;
  }
  bool IsStarted() const { return m_bStarted; }

 private:
  bool m_bStarted = false;
};

namespace {

struct BuiltInInterpreters {
  BuiltInInterpreters() {
    SDXMLInterpreterMgr* mgr = SDXMLInterpreterMgr::Instance();
    XMLInterpreter* sd = new SDXMLInterpreter();
    if (!mgr->RegisterInterpreter("sd_interpreter", sd)) delete sd;
    XMLInterpreter* common = new SDXMLCommonInterpreter();
    if (!mgr->RegisterInterpreter("sd_common_interpreter", common)) delete common;
  }
};

BuiltInInterpreters g_builtIns;
loomwork g_loomworkModule;

}  // namespace
}  // namespace NSloomwork
