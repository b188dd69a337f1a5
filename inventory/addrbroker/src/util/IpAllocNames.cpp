// Completion of used-address display records: positions from the FDN, NE
// names from the resource service and the NE managers, port names from the
// NE managers.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "InvEmfRestAgent.h"
#include "IpAllocUtil.h"
#include "NEP.h"
#include "NEPMultiNECmd.h"
#include "StrUID.h"
#include "qcommon.h"
#include "qinventoryne.h"
#include "qinvinterfacemodel.h"
#include "qinvinterfaceop.h"

namespace {
constexpr unsigned long kNeNameCmd = 2622074;
constexpr unsigned long kPortDetailCmd = 11535935;

long ValueOr(const Plinth::StrUIDParser& p, const char* key) {
  long v = -1;
  if (!p.GetValue(v, key, 0)) v = -1;
  return v;
}
}  // namespace

void GetResIDByPortFDN(std::vector<CIPResDispInfo>& records) {
  for (CIPResDispInfo& r : records) {
    if (r.m_strResFDN.empty()) continue;
    Plinth::StrUIDParser p;
    if (!p.Parse(r.m_strResFDN.c_str())) {
      IpAllocLog("[GetResIDByPortFDN]Parse failed, DevID:%d, FDN:%s", static_cast<int>(r.m_dwDevID),
                 r.m_strResFDN.c_str());
      continue;
    }
    r.m_strMOC = p.GetMOC();
    if (r.m_strMOC == "NE") {
      IpAllocLogLevel(3, "[GetResIDByPortFDN]It is a ne, DevID:%d, FDN:%s", static_cast<int>(r.m_dwDevID),
                      r.m_strResFDN.c_str());
      continue;
    }
    const long fr = ValueOr(p, "FR"), s = ValueOr(p, "S"), cp = ValueOr(p, "CP"), ss = ValueOr(p, "SS"),
               sc = ValueOr(p, "SC");
    r.m_iFrame = static_cast<int32_t>(fr);
    r.m_iSlot = static_cast<int32_t>(cp != -1 ? cp : s);
    r.m_iSubSlot = static_cast<int32_t>(ss != -1 ? ss : sc);
    std::string port;
    if (!p.GetValue(port, "PP", 0)) port.clear();
    if (port.empty() && !p.GetValue(port, "LP", 0)) port.clear();
    std::string ifName;
    if (!port.empty()) {
      Plinth::StrSpliter sp(port.c_str(), '|');
      long first = 0, second = 0, number = -1;
      sp >> first >> second >> number >> ifName;
      r.m_iPort = static_cast<int32_t>(number);
    }
    if (r.m_strMOC == "SUBIF") {
      r.m_strPortName = ifName + "." + std::to_string(ValueOr(p, "SUBIF"));
    } else {
      r.m_bParsed = true;
    }
  }
}

void GetDevName(std::vector<CIPResDispInfo>& records, uint64_t& err) {
  if (records.empty()) {
    IpAllocLog("[GetDevName] vctResObj is empty");
    return;
  }
  std::set<uint32_t> ids;
  for (const CIPResDispInfo& r : records) ids.insert(r.m_dwDevID);
  std::map<uint32_t, std::string> names;
  if (UMINV_util::InvEmfRestAgent::GetDevName(std::list<uint32_t>(ids.begin(), ids.end()), names) != 0)
    IpAllocLog("[GetDevName] failed.");
  std::set<uint32_t> ask;
  for (CIPResDispInfo& r : records) {
    auto at = names.find(r.m_dwDevID);
    if (at != names.end()) {
      r.m_strDevName = at->second;
      continue;
    }
    CProcID owner;
    if (NEP::GetDevOwner(owner, r.m_dwDevID) == 0 && owner.GetProcType() == IPALLOC_NEMGR_PROC) ask.insert(r.m_dwDevID);
  }
  if (ask.empty()) return;
  qinventoryne::QAsnGetNeNameReq req;
  req.userID.Set(0);
  for (uint32_t id : ask) req.neIDList.Append()->Set(static_cast<int>(id));
  std::function<uint64_t(const AsnTinyInt&)> neOf = [](const AsnTinyInt& v) {
    return static_cast<uint64_t>(static_cast<uint32_t>(v.Value()));
  };
  std::unique_ptr<NEP::CAsnMultiNECmd, void (*)(NEP::CAsnMultiNECmd*)> cmd(
      NEP::CNEPHelper::New_MultiNECmdImpl(kNeNameCmd, req, &qinventoryne::QAsnGetNeNameReq::neIDList, neOf,
                                          60 + static_cast<int>(ask.size())),
      [](NEP::CAsnMultiNECmd* c) { c->Destroy(); });
  if (!cmd) return;
  cmd->Send(nullptr);
  for (;;) {
    qinventoryne::QAsnGetNeNameRsp rsp;
    ZetoErrorCode code = 0;
    if (!cmd->Receive(code, &rsp)) break;
    if (code != 0) {
      err = code;
      IpAllocErr("[GetDevName]asncmd send failed", code);
      break;
    }
    for (AsnListNode* n = rsp.neNameList.FirstNode(); n != nullptr; n = n->next) {
      const auto* nn = static_cast<const qinventoryne::QAsnNeName*>(n->data);
      const uint32_t id = static_cast<uint32_t>(nn->neID.Value());
      for (CIPResDispInfo& r : records)
        if (r.m_dwDevID == id) r.m_strDevName = nn->neName.str();
    }
  }
}

void GetPortNameFromNeMgr(std::vector<CIPResDispInfo>& records, uint64_t& err) {
  qinvinterfaceop::QAsnGetPortDetailInfoReq req;
  req.userID.Set(-105);
  req.operationType.Set(0);
  req.filterAttrBit.Set(12);
  req.ignoreNotStoreAttr.Set(1);
  size_t ports = 0;
  for (const CIPResDispInfo& r : records) {
    if (!r.m_bParsed) continue;
    qcommon::QAsnUniResID* id = req.portIndexList.Append();
    id->strFDN.Set(r.m_strResFDN);
    id->strMOC.Set(r.m_strMOC);
    id->neID.Set(static_cast<int>(r.m_dwDevID));
    ++ports;
  }
  if (ports == 0) {
    IpAllocLog("[GetPortNameFromNeMgr] portIndexList is empty");
    return;
  }
  std::function<uint64_t(const qcommon::QAsnUniResID&)> neOf = [](const qcommon::QAsnUniResID& v) {
    return static_cast<uint64_t>(static_cast<uint32_t>(v.neID.Value()));
  };
  std::unique_ptr<NEP::CAsnMultiNECmd, void (*)(NEP::CAsnMultiNECmd*)> cmd(
      NEP::CNEPHelper::New_MultiNECmdImpl(kPortDetailCmd, req,
                                          &qinvinterfaceop::QAsnGetPortDetailInfoReq::portIndexList, neOf,
                                          120 + static_cast<int>(ports)),
      [](NEP::CAsnMultiNECmd* c) { c->Destroy(); });
  if (!cmd) return;
  cmd->Send(nullptr);
  for (;;) {
    qinvinterfaceop::QAsnGetPortDetailInfoRsp rsp;
    ZetoErrorCode code = 0;
    if (!cmd->Receive(code, &rsp)) break;
    if (code != 0) {
      err = code;
      IpAllocErr("[GetPortNameByPortFDN]call asncmd () failed! ", code);
      continue;
    }
    for (AsnListNode* n = rsp.portInfoList.FirstNode(); n != nullptr; n = n->next) {
      const auto* d = static_cast<const qinvinterfacemodel::QAsnPortDetailInfo*>(n->data);
      std::string name = d->name.str();
      if (name.empty() && d->poExAttrList.get() != nullptr) {
        for (AsnListNode* a = d->poExAttrList.get()->FirstNode(); a != nullptr; a = a->next) {
          const auto* nv = static_cast<const qcommon::QAsnNameAndValueString*>(a->data);
          if (nv->name.str() == "DefaultPortName") {
            name = nv->value.str();
            break;
          }
        }
      }
      const uint32_t ne = static_cast<uint32_t>(d->portIndex->neID.Value());
      const std::string fdn = d->portIndex->strFDN.str();
      for (CIPResDispInfo& r : records)
        if (r.m_bParsed && r.m_dwDevID == ne && r.m_strResFDN == fdn) r.m_strPortName = name;
    }
  }
}

void GetPortNameByPortFDN(std::vector<CIPResDispInfo>& records, uint64_t& err) {
  GetResIDByPortFDN(records);
  GetPortNameFromNeMgr(records, err);
}
