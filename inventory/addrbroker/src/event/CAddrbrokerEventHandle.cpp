// The handlers of the NE and port events: addresses found on NEs and ports
// become used-address rows with conflict word 3.
#include <ctime>
#include <vector>

#include "CIpPoolMgr.h"
#include "IpAllocModule.h"
#include "IpAllocNumbers.h"
#include "IpAllocUtil.h"
#include "ReliableEventParam.h"
#include "VUDOTrace.h"
#include "qcommon.h"
#include "qconcordmgripalloc.h"
#include "qinventoryne.h"
#include "qinvinterfacemodel.h"
#include "qinvinterfaceop.h"
#include "qinvipcommonmodel.h"
#include "qinvipcommonop.h"

namespace {

// Gives false when param is null or of another event type, since dynamic_cast then yields null,
// and when GetAsnEvent returns anything but 0. Handlers must not read out after a false.
bool DecodeEventParam(TEEventParam* param, AsnType& out) {
  auto* p = dynamic_cast<VUDO_util::ReliableEventParam*>(param);
  return p != nullptr && p->GetAsnEvent(out) == 0;
}

// Builds the row the change handlers pass to ReplaceOccupyIPByFDNAndType. The range ID is left
// unset here because VerifyAndFillByRange assigns it from the range that holds the address. A mask
// of 0 is allowed and means that the range's own mask is filled in there.
CAllocIPInfo Record(uint32_t ip, uint32_t mask, uint32_t ne, const std::string& fdn, int usage, int64_t now) {
  CAllocIPInfo r;
  r.m_dwIP = ip;
  r.m_dwNetmask = mask;
  r.m_dwDevID = ne;
  r.m_strResFDN = fdn;
  // A nonzero value here also keeps VerifyAndFillByRange from putting in its default of 2.
  r.m_iIPConf = 3;
  r.m_iUsage = usage;
  r.m_lUpdateTime = now;
  return r;
}

}  // namespace

CAddrbrokerEventHandle::CAddrbrokerEventHandle() = default;

CAddrbrokerEventHandle::~CAddrbrokerEventHandle() { m_mapHandlers.clear(); }

// Looks up the member function stored for the event id and calls it on this object. An id without
// a handler gives -1, while a handler whose decoding fails logs that and returns 0, so the two
// cases can be told apart.
int CAddrbrokerEventHandle::ReceiveEvent(unsigned long eventId, unsigned long subId, TEEventParam* param) {
  auto it = m_mapHandlers.find(eventId);
  if (it == m_mapHandlers.end()) return -1;
  return (this->*(it->second))(subId, param);
}

// Occupies the address of a newly created NE by building a one-item occupation request, the same
// form that OccupyIPAddr takes for ports. A report that can't be decoded, or one without a usable
// NE id or address, ends with 0 and changes nothing.
int CAddrbrokerEventHandle::OnCreateNE(unsigned long, TEEventParam* param) {
  qinventoryne::QAsnCreateNERpt rpt;
  if (!DecodeEventParam(param, rpt)) {
    IpAllocLog("[CAddrbrokerEventHandle::OnCreateNE] OnCreateNE Decode failed!\n");
    return 0;
  }
  const qinventoryne::QAsnNEInfo* ne = rpt.neInfo.get();
  // The order matters: the address pointer is tested before its length is read.
  if (ne == nullptr || ne->neID.Value() <= 0 || ne->address.get() == nullptr || ne->address->Len() == 0) return 0;
  VUDO_util::AsnTrace(&rpt, GetIpAllocDbgLog(), 1);
  const uint32_t ip = CIpPoolMgr::converIPToUINT(AsnOcts2String(*ne->address.get()));
  // A converted value of 0 is treated as no address throughout these handlers.
  if (ip == 0) return 0;
  qconcordmgripalloc::QAsnOccupyIPReq req;
  qconcordmgripalloc::QAsnPortIpInfo* item = req.olstOccuIP.Append();
  qconcordmgripalloc::SetIpv4(item->portIp, ip);
  // With mask 0 the record takes the mask of the range that contains the address.
  item->ipMask.Set(0);
  item->portIndex->neID.Set(ne->neID.Value());
  // NE 5 becomes "NE=5". The text contains neither "LP" nor "PP", so FillOccupyRecord does not
  // force port usage 1 on it.
  item->portIndex->strFDN = "NE=" + std::to_string(ne->neID.Value());
  qconcordmgripalloc::QAsnOccupyIPRsp rsp;
  // Forced mode: a row of the same usage under another FDN does not refuse the address. The item
  // status in rsp is dropped here, and the return value is nonzero just when the ranges can't be
  // loaded.
  return static_cast<int>(CIpPoolMgr::Instance()->OccupyIPAddr(req, rsp, true));
}

// Turns each address of the changed ports into a usage 1 record and hands the whole batch over in
// one call, so the rows of one report are written in one transaction. Ports that come without an
// address block take a different path, by FDN.
int CAddrbrokerEventHandle::OnPortInfoChg(unsigned long, TEEventParam* param) {
  qinvinterfaceop::QAsnPortDetailInfoChgRpt rpt;
  if (!DecodeEventParam(param, rpt)) {
    IpAllocLog("[CAddrbrokerEventHandle::OnPortInfoChg] OnPortInfoChg Decode failed!\n");
    return 0;
  }
  VUDO_util::AsnTrace(&rpt, GetIpAllocDbgLog(), 1);
  const int64_t now = static_cast<int64_t>(time(nullptr));
  std::vector<CAllocIPInfo> records;
  for (const qinvinterfacemodel::QAsnPortDetailInfo& port : rpt.portInfoList) {
    // Bit 0x8000 of operBit must be set for a port to count. An operBit of 0x8001 passes and
    // 0x0001 is skipped. Port type 65562, the loop-back interface, is left out here, and
    // deleteLoopBack removes its stored rows at load.
    if ((port.operBit.Value() & 0x8000) == 0 || port.type.Value() == 65562) continue;
    const std::string fdn = AsnOcts2String(port.portIndex->strFDN);
    const uint32_t ne = static_cast<uint32_t>(port.portIndex->neID.Value());
    // A missing address block and an empty address list differ: the first goes to
    // VerifyAndClearIpInfo, the second adds no record and clears nothing.
    if (port.poIpAddress.get() != nullptr) {
      for (const qcommon::QAsnIPAddress& a : port.poIpAddress->addrList) {
        const uint32_t ip = CIpPoolMgr::converIPToUINT(AsnOcts2String(a.address));
        if (ip == 0) continue;
        records.push_back(Record(ip, CIpPoolMgr::converIPToUINT(AsnOcts2String(a.mask)), ne, fdn, 1, now));
      }
    } else {
      // This runs at once for the port, ahead of the batch written after the loop.
      CIpPoolMgr::Instance()->VerifyAndClearIpInfo(fdn);
    }
  }
  return static_cast<int>(CIpPoolMgr::Instance()->ReplaceOccupyIPByFDNAndType(records));
}

// Records the LSR ID of each changed NE with usage 2 under the NE's own FDN. Entries without an
// LSR ID, or with one that converts to 0, are passed over.
int CAddrbrokerEventHandle::OnMplsInfoChg(unsigned long, TEEventParam* param) {
  qinvipcommonop::QAsnMplsInfoChangeRpt rpt;
  if (!DecodeEventParam(param, rpt)) {
    IpAllocLog("[CAddrbrokerEventHandle::OnMplsInfoChg] OnMplsInfoChg Decode failed!\n");
    return 0;
  }
  const int64_t now = static_cast<int64_t>(time(nullptr));
  std::vector<CAllocIPInfo> records;
  for (const qinvipcommonmodel::QAsnMplsInfoChange& c : rpt) {
    if (c.poStrLsrID.get() == nullptr) continue;
    const uint32_t ip = CIpPoolMgr::converIPToUINT(AsnOcts2String(*c.poStrLsrID.get()));
    if (ip == 0) continue;
    const uint32_t ne = static_cast<uint32_t>(c.neID.Value());
    records.push_back(Record(ip, 0, ne, "NE=" + std::to_string(ne), 2, now));
  }
  // Traced after the loop, so a report that yields no record leaves no trace output.
  if (!records.empty()) VUDO_util::AsnTrace(&rpt, GetIpAllocDbgLog(), 1);
  return static_cast<int>(CIpPoolMgr::Instance()->ReplaceOccupyIPByFDNAndType(records));
}

// Records changed NE addresses with usage 3. The template of the request decides whether addresses
// are being set at all; without an address condition the list is not read and the empty batch
// makes the last call return 0.
int CAddrbrokerEventHandle::OnNEInfoChg(unsigned long, TEEventParam* param) {
  qinventoryne::QAsnSetNEInfoReq req;
  if (!DecodeEventParam(param, req)) {
    IpAllocLog("[CAddrbrokerEventHandle::OnNEInfoChg] OnNEInfoChg Decode failed!\n");
    return 0;
  }
  std::vector<CAllocIPInfo> records;
  const qinventoryne::QAsnNEInfoTemplate* tpl = req.attrTemplate.get();
  // Only a request that sets the NE addresses: its address column carries text.
  if (tpl != nullptr && tpl->address.get() != nullptr && tpl->address->strCondition.Len() != 0) {
    VUDO_util::AsnTrace(&req, GetIpAllocDbgLog(), 1);
    const int64_t now = static_cast<int64_t>(time(nullptr));
    for (const qinventoryne::QAsnNEInfo& ne : req.neInfoList) {
      // The pointer test must come before the conversion below, which dereferences the address.
      if (ne.neID.Value() == 0 || ne.address.get() == nullptr) continue;
      const uint32_t ip = CIpPoolMgr::converIPToUINT(AsnOcts2String(*ne.address.get()));
      if (ip == 0) continue;
      const uint32_t id = static_cast<uint32_t>(ne.neID.Value());
      records.push_back(Record(ip, 0, id, "NE=" + std::to_string(id), 3, now));
    }
  }
  return static_cast<int>(CIpPoolMgr::Instance()->ReplaceOccupyIPByFDNAndType(records));
}
