/*
 * Registers the library as a module: constructing the file-level object enters it in ModuleMgr,
 * and its destruction takes it out again. Init loads the request time-outs, and the timer at its
 * top logs the time spent on every way out.
 */
#include "ModuleMgr.h"
#include "SatchelTrace.h"
#include "SatchelUtil.h"
#include "TEReqTimeoutIF.h"
#include "TNCfgMgr.h"

namespace ns_satchel {

namespace {

class satchel : public ModuleObject {
 public:
  satchel() { ModuleMgr::Instance()->RegisterModule(this); }
  ~satchel() override { ModuleMgr::Instance()->UnregisterModule(this); }

  std::string GetModuleName() override { return "satchel"; }
  int GetModuleID() override { return 1358; }

  int Init() override {
    HighLevelTimeLog timer("Init satchel");
    ns_utility::TNCfgMgr* cfg = ns_utility::TNCfgMgr::Instance();
    if (cfg == nullptr) return -1;
    const std::string root = cfg->GetAppPackageRootPath();
    const std::string first = root + "/common/inventory/conf/reqtimeout.cfg";
    const std::string second = root + "/common/concordmgr/conf/reqtimeout.cfg";
    TEReqTimeoutIF* timeouts = TEReqTimeoutIF::Instance();
    if (timeouts == nullptr) return -1;
    // The second file is tried only when the first fails to load. When both fail, that is only
    // traced and Init still returns 0.
    if (!timeouts->LoadTimeoutCfgFile(first) && !timeouts->LoadTimeoutCfgFile(second))
      SATCHEL_TRACE(1, "load %s or %s failed", first.c_str(), second.c_str());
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

satchel g_satchelModule;

}  // namespace

}  // namespace ns_satchel
