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
//   0xb00da6  optical power port names -> Qx 0x7A42 per NE
//   0xb00da7  port display names       -> Qx 0x7A43 per NE
//   0xb00daa  optical power values     -> Qx 0x7A44 per NE (current values)
//   0xb00947  optical power values     -> Qx 0x7A44 per NE (as displayed)
//   0xb00bb5  standard power set       -> Qx 0x7A45 per NE
//   0x128004B ONE of boards            -> Qx 0x7A46 per NE
//   11535935  port details             -> Qx 0x7A47 per NE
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
#include "qinvinterfaceop.h"
#include "qinventoryport.h"
#include "qsdhone.h"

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
constexpr unsigned long kCmdPowerNames = 0xb00da6;
constexpr unsigned long kCmdPowerDisplay = 0xb00da7;
constexpr unsigned long kCmdPowerValues = 0xb00daa;
constexpr unsigned long kCmdPowerValuesShown = 0xb00947;
constexpr unsigned long kCmdSetStdPower = 0xb00bb5;
constexpr unsigned long kCmdBoardOnes = 0x128004B;
constexpr unsigned long kCmdPortDetails = 11535935;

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
constexpr uint16_t kQxPowerNames = 0x7A42;
constexpr uint16_t kQxPowerDisplay = 0x7A43;
constexpr uint16_t kQxPowerValues = 0x7A44;
constexpr uint16_t kQxSetStdPower = 0x7A45;
constexpr uint16_t kQxBoardOnes = 0x7A46;
constexpr uint16_t kQxPortDetails = 0x7A47;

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

// A port of an NE as the NE names it in the power commands: "<slot>-<port>".
template <class Port>
std::string SlotPort(const Port& p) {
  return std::to_string(p.slotID.Value()) + "-" + std::to_string(p.portID.Value());
}

// The elements of a list grouped by their NE, NEs in the order of their
// first element.
template <class Elem, class List, class NeOf>
std::vector<std::pair<long long, std::vector<const Elem*>>> ByNe(const List& list, NeOf neOf) {
  std::vector<std::pair<long long, std::vector<const Elem*>>> out;
  std::map<long long, size_t> at;
  for (const Elem& e : list) {
    const long long ne = neOf(e);
    auto it = at.find(ne);
    if (it == at.end()) {
      it = at.emplace(ne, out.size()).first;
      out.emplace_back(ne, std::vector<const Elem*>());
    }
    out[it->second].second.push_back(&e);
  }
  return out;
}

std::string Text(const Json::Value& v, const char* name) {
  const Json::Value& m = v[name];
  return m.isString() ? m.asString() : std::string();
}

// 0xb00da6: the names the NEs give their power ports ({"slot-port":
// "name"}); ports an NE does not name are left out, an NE that does not
// answer gives its code as the result.
void OnPowerNames(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnGetOptiPowerNameReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnGetOptiPowerNameRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr || !FromServer(task, kCmdPowerNames)) return;
  rsp->result->result = 0;
  using Port = qinventoryfiber::QAsnOptiPowerPortInfo;
  for (const auto& group : ByNe<Port>(req->portInfoList, [](const Port& p) { return p.neID.Value(); })) {
    Json::Value params, answer;
    params["nameType"] = req->nameType.str();
    for (const Port* p : group.second) params["ports"].append(SlotPort(*p));
    const uint32_t rc = AskNe(group.first, kQxPowerNames, params, answer, "optical power port names");
    if (rc != 0) {
      if (rsp->result->result.Value() == 0) rsp->result->result = static_cast<long long>(rc);
      continue;
    }
    for (const Port* p : group.second) {
      const Json::Value& name = answer[SlotPort(*p)];
      if (!name.isString()) continue;
      qinventoryfiber::QAsnOptiPowerNameAndPortInfo* pair = rsp->portsAndNames.Append();
      pair->name = name.asString();
      *pair->portInfo = *p;
    }
  }
}

// 0xb00da7: the display names of each port (NE, board and port, and the
// shelf's when the NE gives one); an NE that does not answer gives its code
// as the result.
void OnPowerDisplay(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnGetOptiPowerDisplayInfoReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnGetOptiPowerDisplayInfoRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr || !FromServer(task, kCmdPowerDisplay)) return;
  rsp->result->result = 0;
  using Port = qinventoryfiber::QAsnOptiPowerPortInfo;
  for (const auto& group : ByNe<Port>(req->portInfoList, [](const Port& p) { return p.neID.Value(); })) {
    Json::Value params, answer;
    for (const Port* p : group.second) params["ports"].append(SlotPort(*p));
    const uint32_t rc = AskNe(group.first, kQxPowerDisplay, params, answer, "port display names");
    if (rc != 0) {
      if (rsp->result->result.Value() == 0) rsp->result->result = static_cast<long long>(rc);
      continue;
    }
    for (const Port* p : group.second) {
      const Json::Value& v = answer[SlotPort(*p)];
      if (!v.isObject()) continue;
      qinventoryfiber::QAsnOptiPowerResNameInfo* n = rsp->resName.Append();
      n->neName = Text(v, "neName");
      n->slotName = Text(v, "slotName");
      n->portName = Text(v, "portName");
      if (v["shelfName"].isString()) *n->shelfidName.GetOrCreate() = v["shelfName"].asString();
    }
  }
}

// The power values of a port as the NE gives them, by name.
const std::pair<const char*, AsnTinyInt qinventoryport::QAsnOpticalPowerParaInfo::*> kPowerValues[] = {
    {"inPower", &qinventoryport::QAsnOpticalPowerParaInfo::inPower},
    {"stdInPow", &qinventoryport::QAsnOpticalPowerParaInfo::stdInPow},
    {"maxRefInPow", &qinventoryport::QAsnOpticalPowerParaInfo::maxRefInPow},
    {"minRefInPow", &qinventoryport::QAsnOpticalPowerParaInfo::minRefInPow},
    {"maxInPower", &qinventoryport::QAsnOpticalPowerParaInfo::maxInPower},
    {"maxInPowerHigh", &qinventoryport::QAsnOpticalPowerParaInfo::maxInPowerHigh},
    {"maxInPowerLow", &qinventoryport::QAsnOpticalPowerParaInfo::maxInPowerLow},
    {"minInPower", &qinventoryport::QAsnOpticalPowerParaInfo::minInPower},
    {"minInPowerHigh", &qinventoryport::QAsnOpticalPowerParaInfo::minInPowerHigh},
    {"minInPowerLow", &qinventoryport::QAsnOpticalPowerParaInfo::minInPowerLow},
    {"outPower", &qinventoryport::QAsnOpticalPowerParaInfo::outPower},
    {"stdOutPower", &qinventoryport::QAsnOpticalPowerParaInfo::stdOutPower},
    {"maxOutPower", &qinventoryport::QAsnOpticalPowerParaInfo::maxOutPower},
    {"minOutPower", &qinventoryport::QAsnOpticalPowerParaInfo::minOutPower},
};

// 0xb00daa (current values) / 0xb00947 (as displayed): the optical power
// values of each port the NE measures ({"slot-port": {"inPower": v, ...}});
// ports it does not measure are left out. An NE that does not answer makes
// the result a failure with its code.
void OnPowerValues(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryport::QAsnGetPortOpticalPowerReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryport::QAsnGetPortOpticalPowerRsp*>(rspIn);
  const unsigned long code = task != nullptr ? task->GetCurReqMsg()->m_ulCmdCode : 0;
  if (req == nullptr || rsp == nullptr || !FromServer(task, code)) return;
  rsp->result->isSuccess = true;
  using Path = qcommon::QAsnPathIndex;
  for (const auto& group : ByNe<Path>(req->pathList, [](const Path& p) { return p.neID.Value(); })) {
    Json::Value params, answer;
    params["current"] = code == kCmdPowerValues;
    for (const Path* p : group.second) params["ports"].append(SlotPort(*p));
    const uint32_t rc = AskNe(group.first, kQxPowerValues, params, answer, "optical power query");
    if (rc != 0) {
      if (rsp->result->isSuccess) {
        rsp->result->isSuccess = false;
        rsp->result->retCode.GetOrCreate()->Set(static_cast<long long>(rc));
        *rsp->result->reason.GetOrCreate() = std::string("the NE did not give its optical power");
      }
      continue;
    }
    for (const Path* p : group.second) {
      const Json::Value& v = answer[SlotPort(*p)];
      if (!v.isObject()) continue;
      qinventoryport::QAsnPortOpticalPowerInfo* info = rsp->portPowerInf.Append();
      *info->pathIndex = *p;
      for (const auto& value : kPowerValues) ((*info->powerPara).*value.second).Set(v.get(value.first, 0).asInt64());
    }
  }
}

// 0xb00bb5: the standard power of each port set on its NE (direction 0 the
// input, 1 the output); each port the NE took is answered with what it
// keeps. An NE that refuses or does not answer gives its code as the result.
void OnSetStdPower(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryport::QAsnSetStdPowNewReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryport::QAsnSetStdPowNewRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr || !FromServer(task, kCmdSetStdPower)) return;
  rsp->errList->result = 0;
  using Port = qinventoryport::QAsnPowerPort;
  auto key = [](const Port& p) { return SlotPort(*p.pathIndex) + "/" + std::to_string(p.portDirection.Value()); };
  for (const auto& group : ByNe<Port>(req->portList, [](const Port& p) { return p.pathIndex->neID.Value(); })) {
    Json::Value params, answer;
    for (const Port* p : group.second) {
      Json::Value port;
      port["port"] = SlotPort(*p->pathIndex);
      port["direction"] = static_cast<Json::Int64>(p->portDirection.Value());
      if (p->stdPortPow.get() != nullptr) port["std"] = p->stdPortPow.get()->str();
      params["ports"].append(port);
    }
    const uint32_t rc = AskNe(group.first, kQxSetStdPower, params, answer, "standard power setting");
    if (rc != 0) {
      if (rsp->errList->result.Value() == 0) rsp->errList->result = static_cast<long long>(rc);
      continue;
    }
    for (const Port* p : group.second) {
      const Json::Value& v = answer[key(*p)];
      if (!v.isObject()) continue;
      qinventoryport::QAsnPowerPort* out = rsp->portInfoList.GetOrCreate()->Append();
      *out->pathIndex = *p->pathIndex;
      out->portDirection = p->portDirection.Value();
      if (v["std"].isString()) *out->stdPortPow.GetOrCreate() = v["std"].asString();
    }
  }
}

// 0x128004B: the ONE each asked board belongs to, as its NE says ({"<slot>":
// ONE id}); boards of no ONE are left out. An NE that does not answer is
// listed in the errors with its code.
void OnBoardOnes(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qsdhone::QAsnGetCPONEInfoReq*>(reqIn);
  auto* rsp = dynamic_cast<qsdhone::QAsnGetCPONEInfoRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr || !FromServer(task, kCmdBoardOnes)) return;
  rsp->result->result = 0;
  using Board = qcommon::QAsnCPIndex;
  for (const auto& group : ByNe<Board>(req->cpOneInfoList, [](const Board& b) { return b.neID.Value(); })) {
    Json::Value params, answer;
    for (const Board* b : group.second) params["slots"].append(static_cast<Json::Int64>(b->slotID.Value()));
    const uint32_t rc = AskNe(group.first, kQxBoardOnes, params, answer, "board ONE query");
    if (rc != 0) {
      qcommon::QAsnErrInfo* e = rsp->result->errList.GetOrCreate()->Append();
      e->objID.Append()->Set(group.first);
      e->errCode = static_cast<long long>(rc);
      if (rsp->result->result.Value() == 0) rsp->result->result = static_cast<long long>(rc);
      continue;
    }
    for (const Board* b : group.second) {
      const Json::Value& one = answer[std::to_string(b->slotID.Value())];
      if (!one.isIntegral()) continue;
      qcommon::QAsnCPIndex* c = rsp->cpOneInfoList.Append();
      *c = *b;
      c->oneID = one.asInt64();
    }
  }
}

// 11535935: the details of each port (by its FDN) as its NE describes it
// ({fdn: {"name", "type", "level", "speed", "description"}}); a port the NE
// does not know is answered as failed with 0x45400002, the ports of an NE
// that does not answer with its code.
void OnPortDetails(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinvinterfaceop::QAsnGetPortDetailInfoReq*>(reqIn);
  auto* rsp = dynamic_cast<qinvinterfaceop::QAsnGetPortDetailInfoRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr || !FromServer(task, kCmdPortDetails)) return;
  rsp->result->isSuccess = true;
  using Port = qcommon::QAsnUniResID;
  auto fail = [&](const Port& p, uint32_t rc, const char* why) {
    qinvinterfacemodel::QAsnPortResult* r = rsp->portResult.Append();
    *r->portIndex = p;
    r->result->isSuccess = false;
    r->result->retCode.GetOrCreate()->Set(static_cast<long long>(rc));
    *r->result->reason.GetOrCreate() = std::string(why);
  };
  for (const auto& group : ByNe<Port>(req->portIndexList, [](const Port& p) { return p.neID.Value(); })) {
    Json::Value params, answer;
    for (const Port* p : group.second) params["ports"].append(p->strFDN.str());
    const uint32_t rc = AskNe(group.first, kQxPortDetails, params, answer, "port detail query");
    if (rc != 0) {
      if (rsp->result->isSuccess) {
        rsp->result->isSuccess = false;
        rsp->result->retCode.GetOrCreate()->Set(static_cast<long long>(rc));
        *rsp->result->reason.GetOrCreate() = std::string("the NE did not describe its ports");
      }
      for (const Port* p : group.second) fail(*p, rc, "the NE did not answer");
      continue;
    }
    for (const Port* p : group.second) {
      const Json::Value& d = answer[p->strFDN.str()];
      if (!d.isObject()) {
        fail(*p, static_cast<uint32_t>(nemgr::ERR_NO_SUCH_NE), "the NE has no such port");
        continue;
      }
      qinvinterfacemodel::QAsnPortDetailInfo* info = rsp->portInfoList.Append();
      *info->portIndex = *p;
      info->name = Text(d, "name");
      info->description = Text(d, "description");
      info->type = d.get("type", 0).asInt64();
      info->level = d.get("level", 0).asInt64();
      if (d["speed"].isString()) *info->poSpeed.GetOrCreate() = d["speed"].asString();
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
CRegisterAsnCmd_WhenLoadModule g_powerNames(kCmdPowerNames, &New<qinventoryfiber::QAsnGetOptiPowerNameReq>,
                                            &New<qinventoryfiber::QAsnGetOptiPowerNameRsp>, kTaskMgr, &CreateTETask,
                                            &OnPowerNames, false);
CRegisterAsnCmd_WhenLoadModule g_powerDisplay(kCmdPowerDisplay, &New<qinventoryfiber::QAsnGetOptiPowerDisplayInfoReq>,
                                              &New<qinventoryfiber::QAsnGetOptiPowerDisplayInfoRsp>, kTaskMgr,
                                              &CreateTETask, &OnPowerDisplay, false);
CRegisterAsnCmd_WhenLoadModule g_powerValues(kCmdPowerValues, &New<qinventoryport::QAsnGetPortOpticalPowerReq>,
                                             &New<qinventoryport::QAsnGetPortOpticalPowerRsp>, kTaskMgr, &CreateTETask,
                                             &OnPowerValues, false);
CRegisterAsnCmd_WhenLoadModule g_powerShown(kCmdPowerValuesShown, &New<qinventoryport::QAsnGetPortOpticalPowerReq>,
                                            &New<qinventoryport::QAsnGetPortOpticalPowerRsp>, kTaskMgr, &CreateTETask,
                                            &OnPowerValues, false);
CRegisterAsnCmd_WhenLoadModule g_stdPower(kCmdSetStdPower, &New<qinventoryport::QAsnSetStdPowNewReq>,
                                          &New<qinventoryport::QAsnSetStdPowNewRsp>, kTaskMgr, &CreateTETask,
                                          &OnSetStdPower, false);
CRegisterAsnCmd_WhenLoadModule g_boardOnes(kCmdBoardOnes, &New<qsdhone::QAsnGetCPONEInfoReq>,
                                           &New<qsdhone::QAsnGetCPONEInfoRsp>, kTaskMgr, &CreateTETask, &OnBoardOnes,
                                           false);
CRegisterAsnCmd_WhenLoadModule g_portDetails(kCmdPortDetails, &New<qinvinterfaceop::QAsnGetPortDetailInfoReq>,
                                             &New<qinvinterfaceop::QAsnGetPortDetailInfoRsp>, kTaskMgr, &CreateTETask,
                                             &OnPortDetails, false);

}  // namespace
