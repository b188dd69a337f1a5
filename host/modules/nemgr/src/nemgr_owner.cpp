// The NE owner's commands: what the inventory's fibre module and the access
// parameter module ask of the NE manager that owns an NE, each answered by
// an exchange with the NE itself over Qx (one Qx5 command per NE, sent on
// its GNE's connection; parameters and answers are JSON texts):
//   0x2122ff  boards of NEs            -> Qx 0x7A01
//   11535721  fibres created           -> Qx 0x7A02 on each end NE
//   11535722  fibres deleted           -> Qx 0x7A03 on each end NE
//   0xb00ae0  fibre parameters read    -> Qx 0x7A11 on each end NE
//   0xb00baa  fibre parameters set     -> Qx 0x7A12 on each end NE
//   11537835  port capability          -> Qx 0x7A21 per NE
//   11537833  port address set/remove  -> Qx 0x7A22 per port
//   11538328  access parameters        -> Qx 0x7A31 per NE (no secret sent)
//   0xb00da5  optical power support    -> Qx 0x7A41 per NE
// They are server-to-server commands: a user's token is refused. An NE this
// process does not hold answers 0x45400002; an NE whose GNE is not connected
// answers 0x10000010, the adapter's code of an NE that cannot be reached.
#include <json/json.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CAsnCmd.h"
#include "CmdMSG.h"
#include "LyrexAppProxy4Zeto.h"
#include "NemgrModule.h"
#include "NemgrQxRoad.h"
#include "SatchelCaller.h"
#include "ZetoHostLog.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "qcommon.h"
#include "qconcordmgrtelnet.h"
#include "qinventorycp.h"
#include "qinventoryfiber.h"
#include "qinvinterfacemodel.h"

namespace {

constexpr unsigned char kTaskMgr = 1;

constexpr unsigned long kCmdBoards = 0x2122ff;
constexpr unsigned long kCmdFibreCreated = 11535721;
constexpr unsigned long kCmdFibreDeleted = 11535722;
constexpr unsigned long kCmdGetFibrePara = 0xb00ae0;
constexpr unsigned long kCmdSetFibrePara = 0xb00baa;
constexpr unsigned long kCmdPortCapability = 11537835;
constexpr unsigned long kCmdSetPortIp = 11537833;
constexpr unsigned long kCmdAccessPara = 11538328;
constexpr unsigned long kCmdPowerSupport = 0xb00da5;

// The NE's Qx5 commands.
constexpr uint16_t kQxBoards = 0x7A01;
constexpr uint16_t kQxCreateFibre = 0x7A02;
constexpr uint16_t kQxDeleteFibre = 0x7A03;
constexpr uint16_t kQxGetFibrePara = 0x7A11;
constexpr uint16_t kQxSetFibrePara = 0x7A12;
constexpr uint16_t kQxPortCapability = 0x7A21;
constexpr uint16_t kQxSetPortIp = 0x7A22;
constexpr uint16_t kQxAccessPara = 0x7A31;
constexpr uint16_t kQxPowerSupport = 0x7A41;

constexpr uint32_t kNoRight = 0x42005079;

// Only server processes send these.
bool FromServer(ZetoGnlTask* task, unsigned long code) {
  if (ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kServer) == 0) return true;
  ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "command %lu refused: it is for server processes", code);
  ZetoSetCmdErrorCode(kNoRight);
  return false;
}

bool HeldHere(long long ne) {
  LyrexAppProxy4Zeto* app = LyrexAppProxy4Zeto::Instance();
  return ne > 0 && ne <= 0xFFFFFFFFll && app != nullptr && app->IsTENEExist(static_cast<unsigned long>(ne));
}

std::string Compact(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

// One command to one NE: 0 with its answer, or the code of the failure (the
// adapter's, the NE's result word, 0x45400002 for an NE not held here).
uint32_t AskNe(long long ne, uint16_t code, const Json::Value& params, Json::Value& answer, const char* what) {
  answer = Json::Value();
  if (!HeldHere(ne)) {
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "%s: NE %#llx is not held here", what, ne);
    return static_cast<uint32_t>(nemgr::ERR_NO_SUCH_NE);
  }
  uint16_t neResult = 0;
  std::string data;
  const int rc = nemgr_qx::SendOwnQx5(static_cast<uint32_t>(ne), code, Compact(params), neResult, data);
  uint32_t result = rc != 0 ? static_cast<uint32_t>(rc) : neResult;
  if (result == 0 && !data.empty()) {
    Json::CharReaderBuilder b;
    std::string errs;
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    if (!reader->parse(data.data(), data.data() + data.size(), &answer, &errs)) {
      ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "%s: the answer of NE %#llx does not read", what, ne);
      result = static_cast<uint32_t>(nemgr::ERR_BAD_REQUEST);
    }
  }
  ZetoHostLog(result == 0 ? ZETO_HLOG_INFO : ZETO_HLOG_WARN, "nemgr", "%s on NE %#llx: result %#x", what, ne, result);
  return result;
}

Json::Value PortJson(const qcommon::QAsnPortIndex& p) {
  Json::Value v;
  v["ne"] = static_cast<Json::Int64>(p.neID.Value());
  v["shelf"] = static_cast<Json::Int64>(p.shelfID.get() != nullptr ? p.shelfID.get()->Value() : -1);
  v["slot"] = static_cast<Json::Int64>(p.slotID.Value());
  v["port"] = static_cast<Json::Int64>(p.portID.Value());
  return v;
}

// The end NEs of a fibre held here: source first, the sink when it is
// another NE.
std::vector<std::pair<int, long long>> EndsHere(const qinventoryfiber::QAsnFiberInfo& f) {
  std::vector<std::pair<int, long long>> ends;
  const long long src = f.srcPort->neID.Value(), snk = f.snkPort->neID.Value();
  if (HeldHere(src)) ends.emplace_back(0, src);
  if (snk != src && HeldHere(snk)) ends.emplace_back(1, snk);
  return ends;
}

Json::Value FibreJson(const qinventoryfiber::QAsnFiberInfo& f) {
  Json::Value v;
  v["id"] = static_cast<Json::Int64>(f.fiberPhyID.Value());
  v["name"] = f.name.str();
  v["src"] = PortJson(*f.srcPort);
  v["snk"] = PortJson(*f.snkPort);
  return v;
}

void AddFibreError(qinventoryfiber::QAsnFiberErrorCodeList& list, const qinventoryfiber::QAsnFiberInfo& f, int pos,
                   uint32_t code) {
  qinventoryfiber::QAsnFiberErrorCode* e = list.Append();
  e->fiberID = f.fiberPhyID.Value();
  e->objectName = f.name.str();
  e->errPos = pos;
  e->eolError.GetOrCreate()->Set(static_cast<long long>(code));
}

// 0x2122ff: every board of each NE asked for, as the NE lists them.
void OnBoards(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventorycp::QAsnGetCPDomainInfoReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventorycp::QAsnGetCPDomainInfoRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr || !FromServer(task, kCmdBoards)) return;
  rsp->result = 0;
  std::set<long long> asked;
  for (const qcommon::QAsnCPIndex& c : req->cpIndexList) {
    const long long ne = c.neID.Value();
    if (!asked.insert(ne).second) continue;
    Json::Value answer;
    const uint32_t rc = AskNe(ne, kQxBoards, Json::Value(Json::objectValue), answer, "board query");
    if (rc != 0) {
      if (static_cast<long long>(rsp->result) == 0) rsp->result = static_cast<long long>(rc);
      continue;
    }
    for (const Json::Value& b : answer["boards"]) {
      qinventorycp::QAsnCPDomainInfo* d = rsp->cpDomainInfoList.Append();
      d->cpIndex->neID = ne;
      d->cpIndex->oneID = 0;
      d->cpIndex->slotID = b.get("slot", 0).asInt64();
      if (b.get("shelf", -1).asInt() != -1) d->cpIndex->shelfID.GetOrCreate()->Set(b.get("shelf", -1).asInt());
      d->cpType = b.get("type", 0).asInt();
      d->cpName = b.get("name", "").asString();
      d->cpTypeName = b.get("typeName", "").asString();
      for (const Json::Value& dom : b["domains"]) d->domainList.Append()->Set(dom.asInt());
    }
  }
}

// 11535721 / 11535722: each fibre created (deleted) on both its NEs; a
// creation one NE refuses is taken back from the other, so no NE keeps half
// a fibre.
void OnFibrePost(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnCreateFiberPostReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnCreateFiberPostRsp*>(rspIn);
  const unsigned long code = task != nullptr ? task->GetCurReqMsg()->m_ulCmdCode : 0;
  if (req == nullptr || rsp == nullptr || !FromServer(task, code)) return;
  const bool create = code == kCmdFibreCreated;
  rsp->result->result = 0;
  for (const qinventoryfiber::QAsnFiberInfo& f : req->fiberInfoList) {
    const Json::Value fibre = FibreJson(f);
    std::vector<long long> done;
    uint32_t failed = 0;
    for (const auto& end : EndsHere(f)) {
      Json::Value answer;
      const uint32_t rc = AskNe(end.second, create ? kQxCreateFibre : kQxDeleteFibre, fibre, answer,
                                create ? "fibre creation" : "fibre deletion");
      if (rc == 0) {
        done.push_back(end.second);
      } else if (failed == 0) {
        failed = rc;
      }
    }
    if (failed == 0) continue;
    if (create)
      for (long long ne : done) {
        Json::Value ignored;
        AskNe(ne, kQxDeleteFibre, fibre, ignored, "fibre creation taken back");
      }
    qcommon::QAsnErrInfo* e = rsp->result->errList.GetOrCreate()->Append();
    e->objID.Append()->Set(f.fiberPhyID.Value());
    *e->objName.GetOrCreate() = f.name.str();
    e->errCode = static_cast<long long>(failed);
    rsp->result->result = static_cast<long long>(failed);
  }
}

// 0xb00ae0: the parameters each end NE keeps for the fibre; the source's
// values, the sink's where the source has none. An end that does not answer
// is listed with its code.
void OnGetFibrePara(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnGetFiberParaFromDevReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnGetFiberParaFromDevRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr || !FromServer(task, kCmdGetFibrePara)) return;
  for (const qinventoryfiber::QAsnFiberInfo& f : req->fiberInfoList) {
    Json::Value wane, length, medium;
    for (const auto& end : EndsHere(f)) {
      Json::Value params, answer;
      params["id"] = static_cast<Json::Int64>(f.fiberPhyID.Value());
      params["port"] = PortJson(end.first == 0 ? *f.srcPort : *f.snkPort);
      const uint32_t rc = AskNe(end.second, kQxGetFibrePara, params, answer, "fibre parameter query");
      if (rc != 0) {
        AddFibreError(rsp->result, f, end.first, rc);
        continue;
      }
      if (wane.isNull() && answer["wane"].isString()) wane = answer["wane"];
      if (length.isNull() && answer["length"].isString()) length = answer["length"];
      if (medium.isNull() && answer["mediumType"].isIntegral()) medium = answer["mediumType"];
    }
    if (wane.isNull() && length.isNull() && medium.isNull()) continue;
    qinventoryfiber::QAsnFiberInfo* out = rsp->fiberInfoList.Append();
    *out = f;
    if (!wane.isNull()) *out->wane.GetOrCreate() = wane.asString();
    if (!length.isNull()) *out->length.GetOrCreate() = length.asString();
    if (!medium.isNull()) out->mediumType.GetOrCreate()->Set(medium.asInt());
  }
}

// 0xb00baa: the parameters sent go to both end NEs; an end that refuses or
// cannot be reached is listed with its code.
void OnSetFibrePara(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnSetFiberParaToDevReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnFiberErrorCodeList*>(rspIn);
  if (req == nullptr || rsp == nullptr || !FromServer(task, kCmdSetFibrePara)) return;
  for (const qinventoryfiber::QAsnFiberInfo& f : req->fiberInfoList)
    for (const auto& end : EndsHere(f)) {
      Json::Value params, answer;
      params["id"] = static_cast<Json::Int64>(f.fiberPhyID.Value());
      params["port"] = PortJson(end.first == 0 ? *f.srcPort : *f.snkPort);
      if (f.wane.get() != nullptr) params["wane"] = f.wane.get()->str();
      if (f.length.get() != nullptr) params["length"] = f.length.get()->str();
      if (f.mediumType.get() != nullptr) params["mediumType"] = static_cast<Json::Int64>(f.mediumType.get()->Value());
      const uint32_t rc = AskNe(end.second, kQxSetFibrePara, params, answer, "fibre parameter setting");
      if (rc != 0) AddFibreError(*rsp, f, end.first, rc);
    }
}

// 11537835: per NE, whether its ports support the function.
void OnPortCapability(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnGetPortCapabilityAdaptReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnGetPortCapabilityAdaptRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr || !FromServer(task, kCmdPortCapability)) return;
  rsp->result->result = 0;
  std::vector<long long> order;
  std::map<long long, std::vector<const qcommon::QAsnUniResID*>> byNe;
  for (const qcommon::QAsnUniResID& p : req->lstPortIndex) {
    if (byNe.count(p.neID.Value()) == 0) order.push_back(p.neID.Value());
    byNe[p.neID.Value()].push_back(&p);
  }
  for (long long ne : order) {
    Json::Value params, answer;
    params["function"] = static_cast<Json::Int64>(req->functionID.Value());
    for (const qcommon::QAsnUniResID* p : byNe[ne]) params["ports"].append(p->strFDN.str());
    const uint32_t rc = AskNe(ne, kQxPortCapability, params, answer, "port capability query");
    if (rc != 0) {
      if (static_cast<long long>(rsp->result->result) == 0) rsp->result->result = static_cast<long long>(rc);
      continue;
    }
    for (const qcommon::QAsnUniResID* p : byNe[ne]) {
      qinventoryfiber::QAsnPortCapabilityAdapt* c = rsp->portCapabilityAdaptList.Append();
      *c->portIndex = *p;
      c->support = answer.get(p->strFDN.str(), 0).asInt();
    }
  }
}

// 11537833: each port's address set (poTaskFlg 0) or removed (1) on its NE.
void OnSetPortIp(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnSetPortIPReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnSetPortIPRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr || !FromServer(task, kCmdSetPortIp)) return;
  rsp->result->result = 0;
  const long long flag = req->poTaskFlg.Value();
  for (const qinventoryfiber::QAsnPortIPSetInfo& p : req->portIPList) {
    Json::Value params, answer;
    params["flag"] = static_cast<Json::Int64>(flag);
    params["port"] = p.portIndex->strFDN.str();
    params["ip"] = p.ipAddr->address.str();
    params["mask"] = p.ipAddr->mask.str();
    const uint32_t rc = AskNe(p.portIndex->neID.Value(), kQxSetPortIp, params, answer, "port address setting");
    qinvinterfacemodel::QAsnPortResult* r = rsp->portResultList.Append();
    *r->portIndex = *p.portIndex;
    r->result->isSuccess = rc == 0;
    if (rc == 0) continue;
    r->result->retCode.GetOrCreate()->Set(static_cast<long long>(rc));
    *r->result->reason.GetOrCreate() = std::string("the NE did not take the address");
    rsp->result->result = static_cast<long long>(rc);
  }
}

// 11538328: the NE's access parameters but their secrets (keys and
// passwords stay with the manager; they are never sent on in the clear).
void OnAccessPara(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qconcordmgrtelnet::QAsnSetDevTelnetParaReq*>(reqIn);
  auto* rsp = dynamic_cast<qconcordmgrtelnet::QAsnSetDevTelnetParaRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr || !FromServer(task, kCmdAccessPara)) return;
  rsp->iResult = 0;
  for (const qconcordmgrtelnet::QAsnDevTelnetPara& d : req->oTelnetParaLst) {
    const qconcordmgrtelnet::QAsnResTelnetPara& t = *d.oResTelnetPara;
    Json::Value params, answer;
    params["protocol"] = static_cast<Json::Int64>(t.iProctocolType.Value());
    params["authMode"] = static_cast<Json::Int64>(t.iAuthMode.Value());
    params["user"] = t.strLoginUser.str();
    params["version"] = static_cast<Json::Int64>(t.iProtocolVersion.Value());
    params["enabled"] = static_cast<Json::Int64>(t.iIsEnable.Value());
    params["privilege"] = static_cast<Json::Int64>(t.iPrivilegeLevel.Value());
    params["loginTimeout"] = static_cast<Json::Int64>(t.iLoginTimeout.Value());
    params["responseTimeout"] = static_cast<Json::Int64>(t.iResponseTimeout.Value());
    params["port"] = static_cast<Json::Int64>(t.iPort.Value());
    const uint32_t rc = AskNe(d.neID.Value(), kQxAccessPara, params, answer, "access parameters");
    if (rc == 0) continue;
    qconcordmgrtelnet::QAsnDevIDAndErrcode* e = rsp->oFailLst.Append();
    e->devID = d.neID.Value();
    e->errCode = static_cast<long long>(rc);
    rsp->iResult = static_cast<long long>(rc);
  }
}

// 0xb00da5: whether each port measures optical power, as its NE says
// ("<slot>-<port>": true or false); the ports of an NE that does not answer
// are left out.
void OnPowerSupport(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnGetOptiPowerSupportReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnGetOptiPowerSupportRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr || !FromServer(task, kCmdPowerSupport)) return;
  rsp->result->result = 0;
  std::vector<long long> order;
  std::map<long long, std::vector<const qinventoryfiber::QAsnOptiPowerFiberPortInfo*>> byNe;
  for (const qinventoryfiber::QAsnOptiPowerFiberPortInfo& p : req->fiberPortList) {
    const long long ne = p.portInfo->neID.Value();
    if (byNe.count(ne) == 0) order.push_back(ne);
    byNe[ne].push_back(&p);
  }
  auto key = [](const qinventoryfiber::QAsnOptiPowerFiberPortInfo& p) {
    return std::to_string(p.portInfo->slotID.Value()) + "-" + std::to_string(p.portInfo->portID.Value());
  };
  for (long long ne : order) {
    Json::Value params, answer;
    for (const auto* p : byNe[ne]) params["ports"].append(key(*p));
    const uint32_t rc = AskNe(ne, kQxPowerSupport, params, answer, "optical power support");
    if (rc != 0) {
      if (static_cast<long long>(rsp->result->result) == 0) rsp->result->result = static_cast<long long>(rc);
      continue;
    }
    for (const auto* p : byNe[ne]) {
      const Json::Value& v = answer[key(*p)];
      if (!v.isBool()) continue;
      *(v.asBool() ? rsp->supPortList.Append() : rsp->unsupPortList.Append()) = *p;
    }
  }
}

template <class T>
AsnType* New() {
  return new T();
}

CRegisterAsnCmd_WhenLoadModule g_boards(kCmdBoards, &New<qinventorycp::QAsnGetCPDomainInfoReq>,
                                        &New<qinventorycp::QAsnGetCPDomainInfoRsp>, kTaskMgr, &CreateTETask, &OnBoards,
                                        false);
CRegisterAsnCmd_WhenLoadModule g_created(kCmdFibreCreated, &New<qinventoryfiber::QAsnCreateFiberPostReq>,
                                         &New<qinventoryfiber::QAsnCreateFiberPostRsp>, kTaskMgr, &CreateTETask,
                                         &OnFibrePost, false);
CRegisterAsnCmd_WhenLoadModule g_deleted(kCmdFibreDeleted, &New<qinventoryfiber::QAsnCreateFiberPostReq>,
                                         &New<qinventoryfiber::QAsnCreateFiberPostRsp>, kTaskMgr, &CreateTETask,
                                         &OnFibrePost, false);
CRegisterAsnCmd_WhenLoadModule g_getPara(kCmdGetFibrePara, &New<qinventoryfiber::QAsnGetFiberParaFromDevReq>,
                                         &New<qinventoryfiber::QAsnGetFiberParaFromDevRsp>, kTaskMgr, &CreateTETask,
                                         &OnGetFibrePara, false);
CRegisterAsnCmd_WhenLoadModule g_setPara(kCmdSetFibrePara, &New<qinventoryfiber::QAsnSetFiberParaToDevReq>,
                                         &New<qinventoryfiber::QAsnFiberErrorCodeList>, kTaskMgr, &CreateTETask,
                                         &OnSetFibrePara, false);
CRegisterAsnCmd_WhenLoadModule g_capability(kCmdPortCapability, &New<qinventoryfiber::QAsnGetPortCapabilityAdaptReq>,
                                            &New<qinventoryfiber::QAsnGetPortCapabilityAdaptRsp>, kTaskMgr,
                                            &CreateTETask, &OnPortCapability, false);
CRegisterAsnCmd_WhenLoadModule g_portIp(kCmdSetPortIp, &New<qinventoryfiber::QAsnSetPortIPReq>,
                                        &New<qinventoryfiber::QAsnSetPortIPRsp>, kTaskMgr, &CreateTETask, &OnSetPortIp,
                                        false);
CRegisterAsnCmd_WhenLoadModule g_access(kCmdAccessPara, &New<qconcordmgrtelnet::QAsnSetDevTelnetParaReq>,
                                        &New<qconcordmgrtelnet::QAsnSetDevTelnetParaRsp>, kTaskMgr, &CreateTETask,
                                        &OnAccessPara, false);

CRegisterAsnCmd_WhenLoadModule g_power(kCmdPowerSupport, &New<qinventoryfiber::QAsnGetOptiPowerSupportReq>,
                                       &New<qinventoryfiber::QAsnGetOptiPowerSupportRsp>, kTaskMgr, &CreateTETask,
                                       &OnPowerSupport, false);

}  // namespace
