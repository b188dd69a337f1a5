// Sub-slot numbers and names of fibre ends, and the rows of the port-IP
// allotment answer.
#include <map>

#include "AsnFiberPortIp.h"
#include "AsnFiberRecord.h"
#include "FiberDBAccess.h"
#include "FiberDbCommon.h"
#include "FiberDebug.h"
#include "FiberQueryCond.h"

using ns_utilmib::TELinkweave;

uint32_t FillFiberSubSlotNames(dao::CSqlSession& session, std::list<TELinkweave>& fibers) {
  std::list<int> idList;
  CollectSubSlotFibres(fibers, idList);
  if (idList.empty()) return 0;
  const std::vector<int> ids(idList.begin(), idList.end());
  IDTempTableGuard guard(&session, ids);
  if (guard.m_iResult != 0) return guard.m_iResult;
  std::string cond;
  TNFiberDBAccess::GenIDCondition(ids, cond, guard);
  std::list<TELinkweave> rows;
  const uint32_t rc = TNFiberDBAccess::ExcuteSQLQuerySubSlotName(session, cond, rows);
  if (rc != 0) return rc;
  std::map<int, const TELinkweave*> byId;
  for (const TELinkweave& r : rows) byId[r.m_iFiberID] = &r;
  for (TELinkweave& f : fibers) {
    auto it = byId.find(f.m_iFiberID);
    if (it == byId.end()) continue;
    f.m_strSrcSubSlotName = it->second->m_strSrcSubSlotName;
    f.m_strSnkSubSlotName = it->second->m_strSnkSubSlotName;
  }
  return 0;
}

namespace {

void FillEnd(asnfiber::FAsnFiberAZInfo& end, long ne, long one, int shelf, long slot, int subSlot, long port,
             const std::string& cli, int ems, const std::string& neName, const std::string& oneName,
             const std::string& boardName, const std::string& portName) {
  end.neID = ne;
  end.oneID = one;
  end.shelfID->Set(shelf);
  end.boardID = slot;
  end.subSlotID->Set(subSlot);
  end.portID = port;
  end.cliName->Set(cli);
  end.emsID = ems;
  end.neName = neName;
  if (one != 0) end.oneName = oneName;
  end.boardName = boardName;
  end.portName = portName;
}

}  // namespace

void SetAllotPortIpAddressRsp(const std::list<TELinkweave>& fibers, const std::map<int, int>& permissions,
                              const std::map<std::string, std::string>& addresses,
                              asnfiber::AsnAllotPortIpAddressRsp& rsp) {
  for (const TELinkweave& f : fibers) {
    asnfiber::AsnPortIpAllot* row = rsp.portIpAllotList.Append();
    row->fiberId = f.m_iFiberID;
    row->fiberType = f.m_usType;
    row->name = f.m_strName;
    FillEnd(*row->src, f.m_llSrcNeID, f.m_llSrcOneID, f.m_iSrcShelfID, f.m_llSrcSlotID, f.m_iSrcSubSlotID,
            f.m_llSrcPortID, f.m_strSrcCliName, f.GetEmID(), f.m_strSrcNeName, f.m_strSrcOneName, f.m_strSrcSlotName,
            f.m_strSrcPortName);
    FillEnd(*row->dst, f.m_llSnkNeID, f.m_llSnkOneID, f.m_iSnkShelfID, f.m_llSnkSlotID, f.m_iSnkSubSlotID,
            f.m_llSnkPortID, f.m_strSnkCliName, f.GetEmID(), f.m_strSnkNeName, f.m_strSnkOneName, f.m_strSnkSlotName,
            f.m_strSnkPortName);
    row->srcPortFdn = f.m_strSrcFDN;
    row->dstPortFdn = f.m_strSnkFDN;

    std::list<TELinkweave> one{f};
    uint32_t rc = 0;
    {
      dao::CSqlSession s(fiberdb::kInventoryDB);
      rc = FillFiberSubSlotNames(s, one);
    }
    if (rc != 0) FiberTrace(1, "Failed to read subSlotname when SetAllotPortIpAddressRsp:%d", static_cast<int>(rc));
    const TELinkweave& read = one.front();
    if (f.m_iSrcSubSlotID != -1)
      row->src->subSlotName->Set(!f.m_strSrcSubSlotName.empty() ? f.m_strSrcSubSlotName : read.m_strSrcSubSlotName);
    if (f.m_iSnkSubSlotID != -1)
      row->dst->subSlotName->Set(!f.m_strSnkSubSlotName.empty() ? f.m_strSnkSubSlotName : read.m_strSnkSubSlotName);

    auto a = addresses.find(f.m_strSrcFDN);
    if (a != addresses.end()) row->srcPortIp->Set(a->second);
    auto z = addresses.find(f.m_strSnkFDN);
    if (z != addresses.end()) row->dstPortIp->Set(z->second);
    auto p = permissions.find(f.m_iFiberID);
    row->isSupportAllot = p == permissions.end() ? 0 : p->second;
  }
}
