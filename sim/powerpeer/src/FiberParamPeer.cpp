// The fibre-parameter commands of the NE process stand-in: 0xb00ae0 answers
// the parameters of the fibres asked for, 0xb00baa takes new ones; both from
// the JSON script, with every request logged.
#include "FiberParamPeer.h"

#include <json/json.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include "CAsnCmd.h"
#include "SimBoot.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

namespace {

std::mutex g_mutex;

Json::Value Script() {
  Json::Value s;
  if (!tolva_sim::LoadJsonTable("POWERPEER_SCRIPT", s)) s = Json::Value(Json::objectValue);
  return s;
}

uint16_t Proc() {
  const char* v = std::getenv("POWERPEER_PROC");
  return static_cast<uint16_t>(v != nullptr ? std::atoi(v) : 2401);
}

void Log(const std::string& line) {
  const char* path = std::getenv("POWERPEER_LOG");
  if (path == nullptr) return;
  std::lock_guard<std::mutex> g(g_mutex);
  std::ofstream out(path, std::ios::app);
  out << Proc() << " " << line << "\n";
}

// "<name>": {"<proc>": code} fails the whole command of that process.
bool FailCommand(const Json::Value& s, const char* name) {
  const Json::Value& t = s[name];
  const unsigned code = t.isObject() ? t.get(std::to_string(Proc()), 0).asUInt() : 0;
  if (code == 0) return false;
  ZetoSetCmdErrorCode(code);
  return true;
}

std::string Opt(const refl::MayNullPointer<AsnOcts>& v) { return v.get() != nullptr ? v.get()->str() : "-"; }

// Entries [[errPos, code]] of the fibre (code 0: no eolError) in the answer.
void AddErrors(const Json::Value& entries, const qinventoryfiber::QAsnFiberInfo& f,
               qinventoryfiber::QAsnFiberErrorCodeList& out) {
  for (const Json::Value& e : entries) {
    qinventoryfiber::QAsnFiberErrorCode* c = out.Append();
    c->fiberID = f.fiberPhyID.Value();
    c->objectName = f.name.str();
    c->errPos = e[0].asInt();
    if (!e[1].isNull()) c->eolError.GetOrCreate()->Set(e[1].asInt64());
  }
}

// 0xb00ae0: "devParams": {"<fibre id>": {"wane": "..", "length": "..",
// "mediumType": n}} answers the fibre with those values; "devErrors":
// {"<fibre id>": [[errPos, code]]} lists it as not answered.
void OnGetPara(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask*) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnGetFiberParaFromDevReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnGetFiberParaFromDevRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  const Json::Value s = Script();
  std::string line = "getpara";
  for (const qinventoryfiber::QAsnFiberInfo& f : req->fiberInfoList)
    line += " " + std::to_string(f.fiberPhyID.Value()) + (f.wane.get() ? "w" : "") + (f.length.get() ? "l" : "") +
            (f.mediumType.get() ? "m" : "");
  Log(line);
  if (FailCommand(s, "getParaError")) return;
  for (const qinventoryfiber::QAsnFiberInfo& f : req->fiberInfoList) {
    const std::string id = std::to_string(f.fiberPhyID.Value());
    if (s["devErrors"].isMember(id)) AddErrors(s["devErrors"][id], f, rsp->result);
    const Json::Value& p = s["devParams"][id];
    if (!p.isObject()) continue;
    qinventoryfiber::QAsnFiberInfo* out = rsp->fiberInfoList.Append();
    *out = f;
    if (p.isMember("wane")) *out->wane.GetOrCreate() = p["wane"].asString();
    if (p.isMember("length")) *out->length.GetOrCreate() = p["length"].asString();
    if (p.isMember("mediumType")) out->mediumType.GetOrCreate()->Set(p["mediumType"].asInt());
  }
}

// 0xb00baa: logs "setpara <id> wane=<w> length=<l> medium=<m>" per fibre;
// "setRefuse": {"<fibre id>": [[errPos, code]]} lists entries (a null code
// leaves eolError out).
void OnSetPara(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask*) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnSetFiberParaToDevReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnFiberErrorCodeList*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  const Json::Value s = Script();
  for (const qinventoryfiber::QAsnFiberInfo& f : req->fiberInfoList)
    Log("setpara " + std::to_string(f.fiberPhyID.Value()) + " wane=" + Opt(f.wane) + " length=" + Opt(f.length) +
        " medium=" + (f.mediumType.get() ? std::to_string(f.mediumType.get()->Value()) : std::string("-")));
  if (FailCommand(s, "setParaError")) return;
  for (const qinventoryfiber::QAsnFiberInfo& f : req->fiberInfoList) {
    const std::string id = std::to_string(f.fiberPhyID.Value());
    if (s["setRefuse"].isMember(id)) AddErrors(s["setRefuse"][id], f, *rsp);
  }
}

AsnType* NewErrorCodeList() { return new qinventoryfiber::QAsnFiberErrorCodeList(); }

}  // namespace

void RegisterFiberParamCmds() {
  const CmdTableEntry rows[] = {
      {8, 0xb00ae0, &CreateTETask, &qinventoryfiber::QAsnGetFiberParaFromDevReq::Create,
       &qinventoryfiber::QAsnGetFiberParaFromDevRsp::Create, 0, &OnGetPara},
      {8, 0xb00baa, &CreateTETask, &qinventoryfiber::QAsnSetFiberParaToDevReq::Create, &NewErrorCodeList, 0,
       &OnSetPara},
  };
  for (const CmdTableEntry& e : rows) ZetoTaskCreator::Instance()->RegisterCmd(e);
}
