// The NE process stand-in of the fibre module's power tests: answers the
// optical-power queries and the standard-power query and setting of the
// ports of its NEs from a JSON script read again for every request, and logs
// what it was asked.
#include <json/json.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include "CAsnCmd.h"
#include "CmdMSG.h"
#include "FiberParamPeer.h"
#include "SimBoot.h"
#include "ZetoAppMgr.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "qcommon.h"
#include "qinventoryfiber.h"
#include "qinventoryport.h"

namespace {

std::mutex g_mutex;
uint16_t g_proc = 0;

Json::Value Script() {
  Json::Value s;
  if (!tolva_sim::LoadJsonTable("POWERPEER_SCRIPT", s)) s = Json::Value(Json::objectValue);
  return s;
}

void Log(const std::string& line) {
  const char* path = std::getenv("POWERPEER_LOG");
  if (path == nullptr) return;
  std::lock_guard<std::mutex> g(g_mutex);
  std::ofstream out(path, std::ios::app);
  out << g_proc << " " << line << "\n";
}

template <class Port>
std::string Key(const Port& p) {
  return std::to_string(p.neID.Value()) + ":" + std::to_string(p.slotID.Value()) + ":" +
         std::to_string(p.portID.Value());
}

// A code of the script's per-process table (`name`: {"<proc>": code}).
unsigned ProcCode(const Json::Value& s, const char* name) {
  const Json::Value& t = s[name];
  return t.isObject() ? t.get(std::to_string(g_proc), 0).asUInt() : 0;
}

// The process-level failure of a command: true when the answer is an error.
bool FailCommand(const Json::Value& s, const char* name) {
  if (const unsigned code = ProcCode(s, name)) {
    ZetoSetCmdErrorCode(code);
    return true;
  }
  return false;
}

void AddErrors(const Json::Value& s, const char* name, qcommon::QAsnErrInfoReturn& result) {
  result.result = static_cast<int>(ProcCode(s, (std::string(name) + "Result").c_str()));
  if (result.result.Value() == 0) return;
  for (const Json::Value& e : s[std::string(name) + "Errors"]) {
    qcommon::QAsnErrInfo* info = result.errList.GetOrCreate()->Append();
    *info->objName.GetOrCreate() = e.get("name", "").asString();
    info->errCode = e.get("code", 0).asInt();
    *info->strOperDesc.GetOrCreate() = e.get("desc", "").asString();
  }
}

// 0xb00da5: "support" {"ne:slot:port": true | false}, a "fibre@ne:slot:port"
// key answering that fibre's end alone; ports not named stay unanswered.
void OnSupport(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask*) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnGetOptiPowerSupportReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnGetOptiPowerSupportRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  const Json::Value s = Script();
  if (FailCommand(s, "supportError")) return;
  std::string line = "support";
  for (const qinventoryfiber::QAsnOptiPowerFiberPortInfo& p : req->fiberPortList) {
    const std::string key = Key(*p.portInfo);
    line += " " + p.fiberID.str() + "@" + key;
    const Json::Value& byFibre = s["support"][p.fiberID.str() + "@" + key];
    const Json::Value& answer = byFibre.isNull() ? s["support"][key] : byFibre;
    if (answer.isNull()) continue;
    qinventoryfiber::QAsnOptiPowerFiberPortInfo* out =
        answer.asBool() ? rsp->supPortList.Append(p) : rsp->unsupPortList.Append(p);
    if (s.isMember("answerFiberID")) out->fiberID = s["answerFiberID"].asString();
  }
  AddErrors(s, "support", *rsp->result);
  Log(line);
}

// 0xb00da6: "names" {"ne:slot:port": "name"}.
void OnNames(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask*) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnGetOptiPowerNameReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnGetOptiPowerNameRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  const Json::Value s = Script();
  if (FailCommand(s, "nameError")) return;
  std::string line = "names type=" + req->nameType.str();
  for (const qinventoryfiber::QAsnOptiPowerPortInfo& p : req->portInfoList) {
    const std::string key = Key(p);
    line += " " + key;
    if (p.cliName.get() != nullptr) line += "(" + p.cliName.get()->str() + ")";
    const Json::Value& name = s["names"][key];
    if (!name.isString()) continue;
    qinventoryfiber::QAsnOptiPowerNameAndPortInfo* pair = rsp->portsAndNames.Append();
    pair->name = name.asString();
    *pair->portInfo = p;
  }
  AddErrors(s, "name", *rsp->result);
  Log(line);
}

// 0xb00da7: the resource names of every port, made from its numbers.
void OnDisplay(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask*) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnGetOptiPowerDisplayInfoReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnGetOptiPowerDisplayInfoRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  const Json::Value s = Script();
  if (FailCommand(s, "displayError")) return;
  std::string line = "display";
  for (const qinventoryfiber::QAsnOptiPowerPortInfo& p : req->portInfoList) {
    line += " " + Key(p);
    qinventoryfiber::QAsnOptiPowerResNameInfo* n = rsp->resName.Append();
    n->neName = "NE" + std::to_string(p.neID.Value());
    n->slotName = std::to_string(p.slotID.Value()) + "-BRD";
    n->portName = std::to_string(p.portID.Value()) + "(P" + std::to_string(p.portID.Value()) + ")";
    if (p.oneID.get() != nullptr) *n->oneName.GetOrCreate() = "ONE" + std::to_string(p.oneID.get()->Value());
    if (p.shelfID.get() != nullptr) *n->shelfidName.GetOrCreate() = "Shelf" + std::to_string(p.shelfID.get()->Value());
  }
  AddErrors(s, "display", *rsp->result);
  Log(line);
}

// 0xb00daa / 0xb00947: "powers" {"ne:slot:port": {"inPower": v, ..., "ex":
// {"pumpMaxoutPow": v, ...}, "errList": [[id, code]], "exPara": {"name":
// "text"}}}; ports not named stay unanswered. "queryRetCode" {"<proc>": c}
// goes into the answer's result.
void OnQuery(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryport::QAsnGetPortOpticalPowerReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryport::QAsnGetPortOpticalPowerRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  const Json::Value s = Script();
  const uint32_t code = task->GetCurReqMsg()->m_ulCmdCode;
  if (FailCommand(s, "queryError")) return;
  std::string line = "query " + std::to_string(code) + " user=" + std::to_string(req->userID.Value());
  rsp->result->isSuccess = true;
  if (s["queryRetCode"].isObject() && s["queryRetCode"].isMember(std::to_string(g_proc))) {
    const int rc = s["queryRetCode"][std::to_string(g_proc)].asInt();
    rsp->result->retCode.GetOrCreate()->Set(rc);
    rsp->result->isSuccess = rc == 0;
  }
  for (const qcommon::QAsnPathIndex& p : req->pathList) {
    const std::string key = Key(p);
    line += " " + key;
    const Json::Value& v = s["powers"][key];
    if (!v.isObject()) continue;
    qinventoryport::QAsnPortOpticalPowerInfo* info = rsp->portPowerInf.Append();
    *info->pathIndex = p;
    if (v.get("dropShelf", false).asBool()) info->pathIndex->shelfID.reset();
    qinventoryport::QAsnOpticalPowerParaInfo& para = *info->powerPara;
    const std::pair<const char*, AsnTinyInt*> values[] = {{"inPower", &para.inPower},
                                                          {"stdInPow", &para.stdInPow},
                                                          {"maxRefInPow", &para.maxRefInPow},
                                                          {"minRefInPow", &para.minRefInPow},
                                                          {"maxInPower", &para.maxInPower},
                                                          {"maxInPowerHigh", &para.maxInPowerHigh},
                                                          {"maxInPowerLow", &para.maxInPowerLow},
                                                          {"minInPower", &para.minInPower},
                                                          {"minInPowerHigh", &para.minInPowerHigh},
                                                          {"minInPowerLow", &para.minInPowerLow},
                                                          {"outPower", &para.outPower},
                                                          {"stdOutPower", &para.stdOutPower},
                                                          {"maxOutPower", &para.maxOutPower},
                                                          {"minOutPower", &para.minOutPower}};
    for (const auto& [name, member] : values) member->Set(v.get(name, s.get("powerDefault", 0)).asInt());
    if (v["ex"].isObject()) {
      qinventoryport::QAsnOpticalPowerExPara& ex = *para.powerExPara.GetOrCreate();
      const std::pair<const char*, refl::MayNullPointer<AsnTinyInt>*> extra[] = {{"pumpMaxoutPow", &ex.pumpMaxoutPow},
                                                                                 {"pumpMinoutPow", &ex.pumpMinoutPow},
                                                                                 {"maxRefOutPow", &ex.maxRefOutPow},
                                                                                 {"minRefOutPow", &ex.minRefOutPow}};
      for (const auto& [name, member] : extra)
        if (v["ex"].isMember(name)) member->GetOrCreate()->Set(v["ex"][name].asInt());
    }
    for (const Json::Value& e : v["errList"]) {
      qcommon::QAsnOneReturn* one = para.errList.Append();
      one->id = e[0].asInt();
      one->ret->isSuccess = false;
      one->ret->retCode.GetOrCreate()->Set(e[1].asInt());
      *one->ret->reason.GetOrCreate() = "refused";
    }
    if (v["exPara"].isObject())
      for (const std::string& name : v["exPara"].getMemberNames()) {
        qcommon::QAsnNameAndValueString* nv = para.exParaList.GetOrCreate()->Append();
        nv->name = name;
        nv->value = v["exPara"][name].asString();
      }
  }
  Log(line);
}

// 0xb00bb5: every port is "set" and answered with what the request carried
// ("setStd" {"ne:slot:port": "text"} answers another standard value,
// "setDirection" {"ne:slot:port": d} another direction, "setTime" a time
// stamp, "setEx" extra parameters); "setRefuse" {"ne:slot:port": [[attribute,
// code, "reason"]]} adds error entries naming the port and the attribute,
// "setBadIds" entries of five and seven numbers; "setResult" {"<proc>": c}
// the answer's result.
void OnSet(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask*) {
  auto* req = dynamic_cast<qinventoryport::QAsnSetStdPowNewReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryport::QAsnSetStdPowNewRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  const Json::Value s = Script();
  if (FailCommand(s, "setError")) return;
  rsp->errList->result = static_cast<int>(ProcCode(s, "setResult"));
  for (const qinventoryport::QAsnPowerPort& p : req->portList) {
    const std::string key = Key(*p.pathIndex);
    std::string line = "set " + key + " dir=" + std::to_string(p.portDirection.Value()) +
                       " std=" + (p.stdPortPow.get() != nullptr ? p.stdPortPow.get()->str() : std::string("-"));
    if (p.poExAttrList.get() != nullptr)
      for (const qcommon::QAsnNameAndValueString& nv : *p.poExAttrList.get())
        line += " " + nv.name.str() + "=" + nv.value.str();
    Log(line);
    qinventoryport::QAsnPowerPort* out = rsp->portInfoList.GetOrCreate()->Append();
    *out->pathIndex = *p.pathIndex;
    out->portDirection = p.portDirection.Value();
    if (s["setDirection"].isMember(key)) out->portDirection = s["setDirection"][key].asInt();
    if (s["setStd"].isMember(key))
      *out->stdPortPow.GetOrCreate() = s["setStd"][key].asString();
    else if (p.stdPortPow.get() != nullptr)
      *out->stdPortPow.GetOrCreate() = *p.stdPortPow.get();
    if (s["setTime"].isObject()) {
      qcommon::QAsnDateTimeType& t = *out->stdPortPowTime.GetOrCreate();
      t.sYear = s["setTime"].get("year", 0).asInt();
      t.cMonth = s["setTime"].get("month", 0).asInt();
      t.cDay = s["setTime"].get("day", 0).asInt();
      t.cHour = s["setTime"].get("hour", 0).asInt();
      t.cMinute = s["setTime"].get("minute", 0).asInt();
      t.cSecond = s["setTime"].get("second", 0).asInt();
    }
    if (s["setEx"].isObject())
      for (const std::string& name : s["setEx"].getMemberNames()) {
        qcommon::QAsnNameAndValueString* nv = out->poExAttrList.GetOrCreate()->Append();
        nv->name = name;
        nv->value = s["setEx"][name].asString();
      }
    const qcommon::QAsnPathIndex& at = *p.pathIndex;
    const int shelf = at.shelfID.get() != nullptr ? static_cast<int>(at.shelfID.get()->Value()) : -1;
    auto addError = [&](std::initializer_list<int> ids, int code, const std::string& reason) {
      qcommon::QAsnErrInfo* e = rsp->errList->errList.GetOrCreate()->Append();
      for (int id : ids) e->objID.Append()->Set(id);
      e->errCode = code;
      *e->strOperDesc.GetOrCreate() = reason;
    };
    for (const Json::Value& r : s["setRefuse"][key])
      addError({at.neID.Value(), shelf, at.slotID.Value(), at.portID.Value(), static_cast<int>(at.pathID.Value()),
                r[0].asInt()},
               r[1].asInt(), r.get(2, "").asString());
    if (s.get("setBadIds", false).asBool()) {
      addError({at.neID.Value(), shelf, at.slotID.Value(), at.portID.Value(), 0x42055}, 7, "five");
      addError({at.neID.Value(), shelf, at.slotID.Value(), at.portID.Value(), 0, 0x42055, 1}, 7, "seven");
    }
  }
}

// 0xb0023c, as another management system's pipe query: "ducks" [{"id": n,
// "name": "..", "attrs": [["cMemo", ".."], ...], "fibres": ["name", ...]}]
// answered as they stand, "duckRetCode" the result's retCode; logs "ducks
// <userID> <duck ids: none or their count>".
void OnDucks(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask*) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnGetAllDuckInfoReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnGetAllDuckInfoRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  const Json::Value s = Script();
  Log("ducks " + std::to_string(req->userID.Value()) + " " +
      (req->duckIDList.get() != nullptr ? std::to_string(req->duckIDList.get()->size()) : std::string("none")));
  if (FailCommand(s, "duckError")) return;
  for (const Json::Value& d : s["ducks"]) {
    qinventoryfiber::QAsnDuckInfo* duck = rsp->duckInfoList.Append();
    duck->duckID = d.get("id", 0).asInt64();
    *duck->duckName.GetOrCreate() = d.get("name", "").asString();
    qcommon::QAsnNVSList& attrs = *duck->poExAttrList.GetOrCreate();
    for (const Json::Value& a : d["attrs"]) {
      qcommon::QAsnNameAndValueString* nv = attrs.Append();
      nv->name = a[0].asString();
      nv->value = a[1].asString();
    }
    for (const Json::Value& f : d["fibres"]) {
      qinventoryfiber::QAsnFiberInfo* info = duck->fiberList.Append();
      info->name = f.asString();
      info->fiberUniqueID = "u-" + f.asString();
    }
  }
  rsp->result->isSuccess = !s.isMember("duckRetCode");
  if (s.isMember("duckRetCode")) *rsp->result->retCode.GetOrCreate() = s["duckRetCode"].asInt64();
}

int EnvInt(const char* name, int def) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::atoi(v) : def;
}

}  // namespace

extern "C" int Bootstrap(int, char**) {
  g_proc = static_cast<uint16_t>(EnvInt("POWERPEER_PROC", 2401));
  if (!tolva_sim::RegisterProcess(g_proc, "powerpeer: cannot register with the message transport")) return -1;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (!tolva_sim::AddTaskMgr(app, 8, 4, false)) return -1;
  const CmdTableEntry rows[] = {
      {8, 0xb00da5, &CreateTETask, &qinventoryfiber::QAsnGetOptiPowerSupportReq::Create,
       &qinventoryfiber::QAsnGetOptiPowerSupportRsp::Create, 0, &OnSupport},
      {8, 0xb00da6, &CreateTETask, &qinventoryfiber::QAsnGetOptiPowerNameReq::Create,
       &qinventoryfiber::QAsnGetOptiPowerNameRsp::Create, 0, &OnNames},
      {8, 0xb00da7, &CreateTETask, &qinventoryfiber::QAsnGetOptiPowerDisplayInfoReq::Create,
       &qinventoryfiber::QAsnGetOptiPowerDisplayInfoRsp::Create, 0, &OnDisplay},
      {8, 0xb00daa, &CreateTETask, &qinventoryport::QAsnGetPortOpticalPowerReq::Create,
       &qinventoryport::QAsnGetPortOpticalPowerRsp::Create, 0, &OnQuery},
      {8, 0xb00947, &CreateTETask, &qinventoryport::QAsnGetPortOpticalPowerReq::Create,
       &qinventoryport::QAsnGetPortOpticalPowerRsp::Create, 0, &OnQuery},
      {8, 0xb00bb5, &CreateTETask, &qinventoryport::QAsnSetStdPowNewReq::Create,
       &qinventoryport::QAsnSetStdPowNewRsp::Create, 0, &OnSet},
      {8, 0xb0023c, &CreateTETask, &qinventoryfiber::QAsnGetAllDuckInfoReq::Create,
       &qinventoryfiber::QAsnGetAllDuckInfoRsp::Create, 0, &OnDucks},
  };
  for (const CmdTableEntry& e : rows) ZetoTaskCreator::Instance()->RegisterCmd(e);
  RegisterFiberParamCmds();
  tolva_sim::WriteReadyFile("POWERPEER_READY");
  return tolva_sim::Serve(app);
}
