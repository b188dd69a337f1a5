// A module for the process test: what the inventory process does at start
// for its reliable events, initialising the service on "InventoryDB".
#include <list>
#include <string>

#include "ModuleMgr.h"
#include "ReliableEventProxy.h"
#include "ZetoHostLog.h"

namespace {

class garnerevtinit : public ModuleObject {
 public:
  garnerevtinit() { ModuleMgr::Instance()->RegisterModule(this); }
  ~garnerevtinit() override { ModuleMgr::Instance()->UnregisterModule(this); }
  std::string GetModuleName() override { return "garnerevtinit"; }
  int GetModuleID() override { return 2799; }
  int Init() override {
    int rc = VUDO_util::ReliableEventProxy::Instance()->init("InventoryDB", {false, true}, nullptr, 1);
    if (rc != 0) ZetoHostLog(ZETO_HLOG_ERROR, "garnerevtinit", "init(InventoryDB) answered 0x%x", rc);
    return rc;
  }
  int Stop() override {
    VUDO_util::ReliableEventProxy::Instance()->stop();
    return 0;
  }
  int Fini() override { return 0; }
};

garnerevtinit g_module;

}  // namespace
