// The host module "InventoryQuery": loaded by name at process start, it hosts
// the unified query engine. Its initialisation starts the engine with the
// directory of the install that holds the XML query descriptions.
#include "HostModule.h"
#include "ZetoAppMgr.h"
#include "ZetoHostLog.h"
#include "LcfCommonFlow.h"
#include "kld_frame_questor_task.h"

namespace {

constexpr const char* kDescriptionDir = "etc/conf/query";
// The inventory process's command task manager serves the described queries.
constexpr uint8_t kQueryTaskMgr = 8;

class InventoryQueryModule : public ns_hostinv::HostModuleObject {
 public:
  InventoryQueryModule() : HostModuleObject("InventoryQuery", 4112, false) {}
  int Init() override {
    if (!Questor::InitQuestorMgr(ZetoAppMgr::Instance(), kDescriptionDir)) {
      ZetoHostLog(ZETO_HLOG_ERROR, "InventoryQuery", "the query engine does not start");
      return -1;
    }
    m_codes = CLcfCommonFlow::RegisterDescriptions(Questor::GetXmlRootPath(), kQueryTaskMgr);
    return HostModuleObject::Init();
  }
  int Fini() override {
    CLcfCommonFlow::UnregisterDescriptions(m_codes);
    m_codes.clear();
    return HostModuleObject::Fini();
  }

 private:
  std::vector<uint32_t> m_codes;
};

InventoryQueryModule g_module;

}  // namespace
