// Queries by NE manager, process type and device type, the equivalent-NE
// numbers, the owners with their NE-manager states, and the state commands.

#include "AsnInt.h"
#include "CMCStoreProc.h"
#include "HubkeepCommands.h"
#include "HubkeepFrame.h"
#include "HubkeepModule.h"
#include "HubkeepNemgrState.h"
#include "NETPIsQuery.h"
#include "OnAsnCmdRecvLog.h"
#include "PlinthTrace.h"
#include "securec.h"

namespace Hubkeep {

using namespace asn_frame;

namespace {

const char* const kUnknownHost = "UnknownHost";

int32_t Low32(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
uint64_t SignExtend(long long v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }

constexpr size_t kRealBuf = 255;

// The number with "%f" in the buffer, at most 254 characters; a failure
// writes the command's own trace (its errno argument -1) and gives the empty
// text.
std::string Real(char (&buf)[kRealBuf], float v, const char* failTrace) {
  if (snprintf_s(buf, kRealBuf, kRealBuf - 1, "%f", static_cast<double>(v)) < 0) {
    Plinth::Trace(failTrace, -1);
    return "";
  }
  return buf;
}

}  // namespace

unsigned long GetNEMgrEquNENum(std::vector<NETP::CNEMgrEquNE>& rows, uint16_t procType, uint16_t procHandle) {
  unsigned long rc = NETP::GetNEMgrEquNENumFromIS(&procType, &procHandle, rows);
  if (rc != 0) {
    Plinth::Trace("%s %s error:%d", "[GetNEMgrEquNENum]", "NETP::GetNEMgrEquNENumFromIS", static_cast<int>(rc));
    return rc;
  }
  for (auto& r : rows) {
    uint32_t state = 0;
    uint64_t ip = 0;
    std::string host;
    CProcID p(r.procType, r.procHandle);
    if (!TNEMgrState::Instance()->GetNEMgrSvrState(p, state, ip, host))
      TNEMgrState::Instance()->SetNEMgrSvrState(p, 0, 0, kUnknownHost);
    r.state = state;
  }
  return 0;
}

uint32_t GetEquipTypeEquNeNum(std::vector<CEquipTypeEquNE>& out, const std::vector<uint64_t>& wanted) {
  std::vector<CEquipTypeEquNE> rows;
  uint32_t rc = CMCStoreProc::GetEquipTypeEquNENum(rows);
  if (rc != 0) {
    Plinth::Trace("%s %s error:%d", "[GetEquipTypeEquNeNum]", "CMCStoreProc::GetEquipTypeEquNENum",
                  static_cast<int>(rc));
    return rc;
  }
  if (wanted.empty()) {
    out.insert(out.end(), rows.begin(), rows.end());
    return 0;
  }
  for (uint64_t t : wanted) {
    for (const auto& r : rows) {
      if (r.equipType == t) {
        out.push_back(r);
        break;
      }
    }
  }
  return 0;
}

void OnAsnCmd_4193220(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(4193220);
  RegisterRequestSender(task);
  auto* req = static_cast<AsnGetDevByProcIDReq*>(reqT);
  auto* rsp = static_cast<AsnGetDevByProcIDRsp*>(rspT);
  rsp->result = 0;
  if (req->procIDList.get() == nullptr) return;
  for (const AsnFrameProcID& p : *req->procIDList.get()) {
    std::vector<uint64_t> ids;
    unsigned long rc = NETP::GetDevIDListOfNEMgrFromIS(static_cast<uint16_t>(p.procType.Value()),
                                                       static_cast<uint16_t>(p.procHandle.Value()), ids);
    if (rc != 0) {
      Plinth::Trace("%s %s error:%d", "[TECMDCODE_GET_ALLNEID_BYPROCID]", "NETP::GetDevIDListOfNEMgrFromIS",
                    static_cast<int>(rc));
      rsp->result = static_cast<long long>(rc);
      return;
    }
    for (uint64_t id : ids) *rsp->neIDList.Append() = Low32(id);
  }
  rsp->result = 0;
}

void OnAsnCmd_2256905(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(2256905);
  RegisterRequestSender(task);
  auto* req = static_cast<AsnGetDevByProcTypeReq*>(reqT);
  auto* rsp = static_cast<AsnGetDevByProcTypeRsp*>(rspT);
  rsp->result = 0;
  if (req->neMgrProcType.get() == nullptr) return;
  for (const AsnInt& t : *req->neMgrProcType.get()) {
    std::vector<uint64_t> ids;
    unsigned long rc = NETP::GetDevIDListOfNEMgrInstFromIS(static_cast<uint16_t>(t.Value()), ids);
    if (rc != 0) {
      Plinth::Trace("%s %s error:%d", "TECMDCODE_GET_DEVBYPROCTYPE", "NETP::GetDevIDListOfNEMgrInstFromIS",
                    static_cast<int>(rc));
      rsp->result = static_cast<long long>(rc);
      return;
    }
    for (uint64_t id : ids) *rsp->devIDList.Append() = Low32(id);
  }
  rsp->result = 0;
}

void OnAsnCmd_4193221(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(4193221);
  RegisterRequestSender(task);
  auto* req = static_cast<AsnGetAllNeIDReq*>(reqT);
  auto* rsp = static_cast<AsnGetAllNeIDRsp*>(rspT);
  rsp->result = 0;
  if (req->devTypeList.get() == nullptr) {
    std::vector<NETP::DevInst> devs;
    unsigned long rc = NETP::GetAllNeIDsFromIS(devs);
    if (rc != 0) {
      Plinth::Trace("%s %s error:%d", "[OnAsnCmd (TECMDCODE_GET_ALLNEID_BYDEVTYPE)]", "GetAllNeIDs",
                    static_cast<int>(rc));
      rsp->result = static_cast<long long>(rc);
      return;
    }
    for (const auto& d : devs)
      if (d.devID != 0) *rsp->neIDList.Append() = Low32(d.devID);
    Plinth::TraceInfo("[TECMDCODE_GET_ALLNEID_BYDEVTYPE] size:%d", static_cast<int>(devs.size()));
    return;
  }
  for (const AsnInt& t : *req->devTypeList.get()) {
    std::vector<NETP::DevInst> devs;
    const uint64_t type = SignExtend(t.Value());
    unsigned long rc = NETP::GetDevInstFromIS(&type, devs);
    if (rc != 0) rsp->result = static_cast<long long>(rc);
    for (const auto& d : devs)
      if (d.devID != 0) *rsp->neIDList.Append() = Low32(d.devID);
  }
}

namespace {
void OracleGET_DEV_INST(const uint64_t* type, AsnGetDevInstRsp& rsp) {
  rsp.result = 0;
  std::vector<NETP::DevInst> devs;
  unsigned long rc = NETP::GetDevInstFromIS(type, devs);
  for (const auto& d : devs) {
    AsnDevInst* e = rsp.devList.Append();
    e->devID = Low32(d.devID);
    e->devType = Low32(d.devType);
    e->nemgrProcID->procType = d.procType;
    e->nemgrProcID->procHandle = d.procHandle;
  }
  if (devs.empty()) Plinth::Trace("OracleGET_DEV_INST: lstDev.size= %d", 0);
  rsp.result = static_cast<long long>(rc);
}

// All device types without a list, else one query per listed type: the
// result is the last query's.
void GetDevInstByTypes(const AsnGetDevInstReq& req, AsnGetDevInstRsp& rsp) {
  rsp.result = 0;
  if (req.devTypeList.get() == nullptr) {
    OracleGET_DEV_INST(nullptr, rsp);
    return;
  }
  for (const AsnInt& t : *req.devTypeList.get()) {
    const uint64_t type = SignExtend(t.Value());
    OracleGET_DEV_INST(&type, rsp);
  }
}
}  // namespace

void OnAsnCmd_2256901(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(2256901);
  auto* req = static_cast<AsnGetDevInstReq*>(reqT);
  auto* rsp = static_cast<AsnGetDevInstRsp*>(rspT);
  rsp->result = 0;
  RegisterRequestSender(task);
  GetDevInstByTypes(*req, *rsp);
}

// The equivalent-NE number of the request's NEs, from the IS service.
void GetEquNEsByNelist(const AsnGetEquNEByNEReq& req, AsnGetEquNEByNERsp& rsp) {
  rsp.result = 0;
  std::vector<int32_t> ids;
  for (const AsnInt& v : req.neIDList) ids.push_back(static_cast<int32_t>(v.Value()));
  float equ = 0;
  unsigned long rc = NETP::GetEquNEsByNelist(ids, equ);
  rsp.result = static_cast<long long>(rc);
  if (rc != 0) {
    rsp.equNE = "0";
    Plinth::Trace("GetEquNEsByNelist failed = %d", static_cast<int>(rc));
    return;
  }
  char buf[kRealBuf] = {0};
  rsp.equNE = Real(buf, equ, "snprintf_s failed at line 1143, errno: %d");
}

void OnAsnCmd_4193235(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(4193235);
  RegisterRequestSender(task);
  GetEquNEsByNelist(*static_cast<AsnGetEquNEByNEReq*>(reqT), *static_cast<AsnGetEquNEByNERsp*>(rspT));
}

void OnAsnCmd_4193236(AsnType*, AsnType* rspT, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(4193236);
  RegisterRequestSender(task);
  auto* rsp = static_cast<AsnGetAllEquNEByEMRsp*>(rspT);
  rsp->result = 0;
  int32_t count = 0;
  float equ = 0;
  unsigned long rc = NETP::GetAllEquNEs(count, equ);
  rsp->result = static_cast<long long>(rc);
  if (rc != 0) {
    rsp->equNE = "0";
    Plinth::Trace("GetAllEquNEs failed = %d", static_cast<int>(rc));
    return;
  }
  rsp->totalNE = count;
  char buf[kRealBuf] = {0};
  rsp->equNE = Real(buf, equ, "snprintf_s failed at line 1180, errno: %d");
}

void OnAsnCmd_2256910(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(2256910);
  RegisterRequestSender(task);
  auto* req = static_cast<AsnGetNemgrEquNEReq*>(reqT);
  auto* rsp = static_cast<AsnGetNemgrEquNERsp*>(rspT);
  rsp->result = 0;
  uint16_t type = 0, handle = 0;
  if (const AsnFrameProcID* p = req->neMgrProcID.get()) {
    type = static_cast<uint16_t>(p->procType.Value());
    handle = static_cast<uint16_t>(p->procHandle.Value());
  }
  std::vector<NETP::CNEMgrEquNE> rows;
  unsigned long rc = GetNEMgrEquNENum(rows, type, handle);
  rsp->result = static_cast<long long>(rc);
  if (rc != 0) return;
  for (const auto& r : rows) {
    AsnNemgrEquNE* e = rsp->equNEList.Append();
    e->neMgrProcID->procType = r.procType;
    e->neMgrProcID->procHandle = r.procHandle;
    e->neMgrState = r.state;
    char buf[kRealBuf] = {0};
    e->equNE = Real(buf, r.equNE, "snprintf_s failed at line 1556");
  }
}

void OnAsnCmd_2256911(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(2256911);
  RegisterRequestSender(task);
  auto* req = static_cast<AsnGetEquipTypeEquNEReq*>(reqT);
  auto* rsp = static_cast<AsnGetEquipTypeEquNERsp*>(rspT);
  rsp->result = 0;
  std::vector<uint64_t> wanted;
  if (req->equipTypeList.get() != nullptr)
    for (const AsnInt& t : *req->equipTypeList.get()) wanted.push_back(SignExtend(t.Value()));
  std::vector<CEquipTypeEquNE> rows;
  uint32_t rc = GetEquipTypeEquNeNum(rows, wanted);
  rsp->result = rc;
  if (rc != 0) return;
  for (const auto& r : rows) {
    AsnEquipTypeEquNE* e = rsp->equNEList.Append();
    e->equipType = Low32(r.equipType);
    char buf[kRealBuf] = {0};
    e->equNE = Real(buf, r.equNENum, "snprintf_s failed at line 1546");
    if (errno_t err = memset_s(buf, sizeof(buf), 0, sizeof(buf)); err != 0)
      Plinth::Trace("memset_s failed at line 1098, errno: %d", static_cast<int>(err));
    e->equAsonNE = Real(buf, r.equAsonNENum, "snprintf_s failed at line 1102, errno: %d");
  }
}

void OnAsnCmd_2256898(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(2256898);
  auto* req = static_cast<AsnGetDevOwnerReq*>(reqT);
  auto* rsp = static_cast<AsnGetDevOwnerRsp*>(rspT);
  rsp->result = 0;
  RegisterRequestSender(task);
  unsigned long isError = 0;
  ExecOracleGET_DEVOWNER(*req, *rsp, &isError);
  for (AsnDevIDListOfNEMgr& rec : rsp->devOwnerList) {
    uint32_t state = 0;
    uint64_t ip = 0;
    std::string host;
    CProcID owner(static_cast<uint16_t>(rec.srcProcID->procType.Value()),
                  static_cast<uint16_t>(rec.srcProcID->procHandle.Value()));
    // An owner of type 0 (none found) is no NE manager: it is not entered
    // into the state list, where the probe would ask it and report it stopped.
    if (owner.GetProcType() != 0 && !TNEMgrState::Instance()->GetNEMgrSvrState(owner, state, ip, host))
      TNEMgrState::Instance()->SetNEMgrSvrState(owner, 0, 0, kUnknownHost);
    *rec.procState = state;
    char dotted[32];
    FormatIPv4(dotted, sizeof(dotted), ip);
    rec.server->Set(dotted[0] == '\0' ? host : host + "(" + dotted + ")");
  }
  // The IS service's failure is answered; the records found stay.
  rsp->result = static_cast<long long>(isError);
}

void OnAsnCmd_2191364(AsnType* reqT, AsnType*, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(2191364);
  if (!FromServer(2191364, task)) return;
  auto* p = static_cast<AsnFrameProcID*>(reqT);
  TNEMgrState::Instance()->SetNEMgrSvrState(
      CProcID(static_cast<uint16_t>(p->procType.Value()), static_cast<uint16_t>(p->procHandle.Value())), kStateRunning,
      0, kUnknownHost);
}

void OnTestNEMgrStateCmd(AsnType*, AsnType*, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(CMD_TEST_NEMGR_STATE);
  if (!FromServer(CMD_TEST_NEMGR_STATE, task)) return;
  TNEMgrState::Instance()->testNEMgrState();
}

}  // namespace Hubkeep
