// Bulk creation for northbound callers: each fibre on its own, events in
// batches of at most 201 fibres, one announcement for the whole list, and
// port addresses for the fibres that ask for them.

#include <set>

#include "FiberChangeNotify.h"
#include "FiberCreate.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberPortIP.h"
#include "FiberToClient.h"
#include "TENetNotifyMgr.h"
#include "TNFiberAdapter.h"
#include "VUDOTaskContext.h"

using ns_utilmib::TELinkweave;

namespace {

// Creates the listed fibres one after another, so that one failure becomes a result row and the
// loop goes on. Before the loop it asks once which NEs support fibre synchronisation, and uses the
// answer to settle where each automatic item operates. Created fibres go out in event batches
// during the loop; the topology and the client notices follow once at the end. The results list
// can hold both creation failures and port address outcomes.
constexpr size_t kEventBatch = 200;  // a batch goes out once it holds more than this

std::string CurrentTaskFlag() {
  VUDO_util::TETaskContext* context = VUDO_util::GetTaskContext();
  return context != nullptr ? context->GetTaskFlag(FIBER_TASK_FLAG) : std::string();
}

void SendEventBatch(std::list<TELinkweave>& batch, const std::string& taskFlag) {
  // Makes the final flush harmless when the loop has just sent the last batch, as with exactly 201
  // created fibres.
  if (batch.empty()) return;
  TNFiberAdapter::SendCreateFiberRelEvent(batch, taskFlag, 0);
  batch.clear();
}

}  // namespace

uint64_t CreateBulkFiber(std::list<FiberCreateItem>& items, const std::map<int, int>& ipRequests,
                         std::list<BulkFiberResult>& results, std::list<int>& createdIds, const std::string& text) {
  TNAdapterGuard adapter;
  const std::string taskFlag = CurrentTaskFlag();
  // Tasks with this flag get the unique ID as the tag of a failure row, and no port addresses are
  // allocated for them.
  const bool nmFiberMgr = taskFlag.find("nm-fibermgr") != std::string::npos;
  results.clear();

  std::list<unsigned long> autoNes;
  for (const FiberCreateItem& item : items) {
    if (item.m_uiOperateOn != FIBER_OPERATE_ON_AUTO) continue;
    autoNes.push_back(static_cast<unsigned long>(item.m_fiber.m_llSrcNeID));
    autoNes.push_back(static_cast<unsigned long>(item.m_fiber.m_llSnkNeID));
  }
  autoNes.sort();
  // unique drops only neighbouring duplicates, so the sort has to come first: 9, 4, 9 becomes 4,
  // 9, 9 and then 4, 9.
  autoNes.unique();
  std::map<unsigned long, bool> sync;
  TNFiberAdapter::IsNeSupportFiberSync(autoNes, sync);
  auto syncs = [&](long ne) {
    auto it = sync.find(static_cast<unsigned long>(ne));
    // An NE missing from the answer counts as not supporting synchronisation.
    return it != sync.end() && it->second;
  };

  std::list<TELinkweave> topo, created, batch;
  bool ipFailed = false;
  for (FiberCreateItem& item : items) {
    TELinkweave& f = item.m_fiber;
    // Taken before the creation because ipRequests and the result rows use the caller's ID, while
    // createdIds takes the ID the item holds afterwards.
    const int requestedId = f.m_iFiberID;
    // Automatic items include the NEs only if both ends synchronise; with one such end they stay
    // on the NM. Any explicit value other than NM is treated as NM and NE.
    if (item.m_uiOperateOn == FIBER_OPERATE_ON_AUTO)
      item.m_uiOperateOn = syncs(f.m_llSrcNeID) && syncs(f.m_llSnkNeID) ? FIBER_OPERATE_ON_NM_NE : FIBER_OPERATE_ON_NM;
    else if (item.m_uiOperateOn != FIBER_OPERATE_ON_NM)
      item.m_uiOperateOn = FIBER_OPERATE_ON_NM_NE;
    item.m_ucFlag = 1;
    const TESingleReturn ret = CreateFiber(item, text);
    if (ret.m_ulResult != 0) {
      FiberTrace(1, "[CreateBulkFiber] CreateFiber fiberInfo= %s, ret=%d", f.toString().c_str(),
                 static_cast<int>(ret.m_ulResult));
      BulkFiberResult r;
      r.m_iFiberID = requestedId;
      r.m_strText1 = f.m_strName;
      r.m_iResult = static_cast<int>(ret.m_ulResult);
      r.m_strTag = nmFiberMgr ? f.m_strUniqueID : std::string();
      r.m_vecKeyID = f.GetVecKeyID();
      r.m_strText3 = f.m_strUniqueID;
      r.m_strText4 = f.GetUniqueString();
      results.push_back(r);
      item.m_ullResult = ret.m_ulResult;
      // A failed fibre takes no part in events, topology, client notices or address allocation.
      continue;
    }
    item.m_ullResult = 0;
    if (f.m_usType != ns_utilmib::FIBER_TYPE_VIRTUAL && f.m_usType != ns_utilmib::FIBER_TYPE_STATIC) topo.push_back(f);
    created.push_back(f);
    createdIds.push_back(f.m_iFiberID);
    batch.push_back(f);
    // Sends as the 201st fibre is added: 450 created fibres go out as 201, 201 and, from the flush
    // after the loop, 48.
    if (batch.size() > kEventBatch) SendEventBatch(batch, taskFlag);

    auto ask = ipRequests.find(requestedId);
    if (nmFiberMgr || ask == ipRequests.end() || ask->second == 0) continue;
    PortIPResultMap ports;
    std::string srcIp, snkIp;
    // The fibre stays created when its addresses fail; the failure is only remembered for the
    // return code.
    if (AllocPortIP(f, ports, srcIp, snkIp) != 0) ipFailed = true;
    for (const auto& [fdn, port] : ports) {
      const bool src = fdn == f.m_strSrcFDN;
      if (!src && fdn != f.m_strSnkFDN) continue;
      // An end with code 0 and no description has nothing to tell, so it gets no row; a row can
      // therefore also carry code 0 with a description behind it.
      if (port.m_iCode == 0 && port.m_strDesc.empty()) continue;
      BulkFiberResult r;
      r.m_iFiberID = requestedId;
      r.m_strText1 = f.m_strUniqueID;
      r.m_iResult = port.m_iCode;
      r.m_strTag = src ? "fibermgr-ip-alloc-src" : "fibermgr-ip-alloc-dst";
      r.m_strText4 = f.GetUniqueString();
      results.push_back(r);
    }
  }
  SendEventBatch(batch, taskFlag);
  const unsigned int topoCode = TNFiberAdapter::SendCreatedFibersToTopo(topo, 90);
  if (topoCode != 0)
    FiberTrace(1, "[CreateBulkFiber] SendCreateFiberToTopo fibersize is: = %d, ret=%d", static_cast<int>(topo.size()),
               static_cast<int>(topoCode));
  TENetNotifyMgr* notify = TENetNotifyMgr::Instance();
  // The fibres exist and their events are out by now, so this code does not mean that nothing was
  // created.
  if (notify == nullptr) return 0xFFFFFFFFFFFFFFFFull;
  notify->Notify(FIBER_NOTIFY_CREATED, createdIds);
  TNFiberToClient::SendCreateFiberNty(created);
  SendFiberChangeEvent(created, 1);
  // An address failure hides the topology code. Fibres that could not be created do not show in
  // the return value, only in results and in each item's m_ullResult.
  return ipFailed ? FIBER_ERR_IP_ALLOC : topoCode;
}
