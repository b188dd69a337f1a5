// Start-up: the resource id of every cached fibre, asked of the platform
// once, handed to the host's inventory core by fibre id.

#include <list>
#include <map>
#include <string>
#include <vector>

#include "FiberDebug.h"
#include "FiberStartupFuncs.h"
#include "NSUN_INVCOREMgr.h"
#include "SDHDataManager.h"
#include "WicketIdMap.h"

int LoadMapFiberID2FiberUUID() {
  SDHDataManager* cache = SDHDataManager::Instance();
  if (cache == nullptr) return -1;
  std::list<ns_utilmib::TELinkweave> fibers;
  cache->GetAllFiber(fibers, 4294967295ull);
  std::vector<std::string> nativeIds;
  for (const ns_utilmib::TELinkweave& f : fibers) {
    const std::string id = f.GetNativeID();
    if (!id.empty()) nativeIds.push_back(id);
  }
  std::map<std::string, std::string> resIds;
  // Some fibres without a resource id is the normal case (they are skipped);
  // a failure is an answer with none at all.
  const int rc = ns_wicket::GetMapNativeID2ResIDByNativeID(nativeIds, resIds);
  if (rc != 0 && rc != ns_wicket::WICKET_ERR_PARTIAL) {
    FiberTrace(1, "[LoadMapFiberID2FiberUUID] GetMapNativeID2ResIDByNativeID failed.");
    return -1;
  }
  for (const ns_utilmib::TELinkweave& f : fibers) {
    const std::string id = f.GetNativeID();
    if (id.empty()) continue;
    auto r = resIds.find(id);
    if (r == resIds.end() || r->second.empty()) continue;
    NSUN_INVCOREMgr::AddFiberUUIDByFiberId(f.m_iFiberID, r->second);
  }
  return 0;
}
