#include "ZetoGnlTaskMgrDesc.h"

#include <set>

#include "ZetoAppMgr.h"
#include "ZetoTaskMgr.h"

int ZetoCreateGnlTaskmgrFromDesc(const ZetoGnlTaskMgrDesc* table) {
  if (table == nullptr) return -1;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  std::set<uint32_t> ids;
  const ZetoGnlTaskMgrDesc* end = table;
  for (; end->m_ulTaskMgrId != 0 || end->m_ulThreadNum != 0; ++end) {
    const uint32_t id = end->m_ulTaskMgrId;
    if (id == 0 || id > 255 || end->m_ulThreadNum == 0 || end->m_ulThreadNum > 10000) return -1;
    if (!ids.insert(id).second || app->FindTaskMgrByID(static_cast<uint8_t>(id)) != nullptr) return -1;
  }
  for (const ZetoGnlTaskMgrDesc* d = table; d != end; ++d) {
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), static_cast<uint8_t>(d->m_ulTaskMgrId),
                                   static_cast<int>(d->m_ulThreadNum));
    if (mgr->InitEnv() == 0) {
      delete mgr;
      return -2;
    }
    if (app->TMInsertTaskMgr(mgr, false) != 0) {
      delete mgr;
      return -1;
    }
  }
  return 0;
}
