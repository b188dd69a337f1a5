// The host module "InventoryQuery": loaded by name at process start, it hosts
// the unified query engine. Its initialisation starts the engine with the
// directory of the install that holds the XML query descriptions.
#include "HostModule.h"
#include "ZetoAppMgr.h"
#include "ZetoHostLog.h"
#include "kld_frame_questor_task.h"

namespace {

constexpr const char* kDescriptionDir = "etc/conf/query";

class InventoryQueryModule : public ns_hostinv::HostModuleObject {
 public:
  InventoryQueryModule() : HostModuleObject("InventoryQuery", 4112, false) {}
  int Init() override {
    if (!Questor::InitQuestorMgr(ZetoAppMgr::Instance(), kDescriptionDir)) {
      ZetoHostLog(ZETO_HLOG_ERROR, "InventoryQuery", "the query engine does not start");
      return -1;
    }
    return HostModuleObject::Init();
  }
};

InventoryQueryModule g_module;

}  // namespace
