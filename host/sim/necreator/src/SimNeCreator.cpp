// NE creation service stand-in (see README.md).
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "QScoutry.h"
#include "SimBoot.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoTaskCreator.h"

namespace {

constexpr uint16_t kCreatorProc = 178;
constexpr uint32_t kAutoCreateCmd = 11535826;
constexpr uint8_t kTaskMgr = 1;
constexpr long long kRefused = 0x42008138;

// Shared by all requests of the process, so ids go on rising from one request to the next; atomic
// because handlers may run at the same time.
std::atomic<long long> g_created{0};

// An unset variable and an empty one both read as "".
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// Gives one result per requested NE, in request order. In silent mode it returns -1 before
// decoding, so nothing is logged or answered.
int OnAutoCreate(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  if (Env("SIMNECREATOR_SILENT") == "1") return -1;
  q_scoutry::QAsnAutoCreateNEReq q;
  if (!AsnDecode(q, reinterpret_cast<const char*>(req->Body()), static_cast<long>(req->BodyLen())))
    return ZETO_ERR_DECODE;
  const std::string refuse = Env("SIMNECREATOR_REFUSE");
  q_scoutry::QAsnAutoCreateNERstList rsp;
  std::string line;
  for (unsigned long i = 0; i < q.neList.Count(); ++i) {
    const q_scoutry::QAsnAutoCreateNEInfo& n = *q.neList.At(i);
    const uint32_t phy = static_cast<uint32_t>(n.nePhyID.Value());
    // The upper and lower 16 bits are logged apart: 458757 is written as "7:5".
    line += (i > 0 ? "," : "") + std::to_string(phy >> 16) + ":" + std::to_string(phy & 0xFFFF);
    q_scoutry::QAsnAutoCreateNERst* r = rsp.Append();
    r->phyID.Set(n.nePhyID.Value());
    r->objName.Set(n.neName.str());
    // The variable must hold the whole id in decimal, "458757" and not "7:5".
    if (!refuse.empty() && std::to_string(phy) == refuse) {
      r->result->isSuccess.Set(false);
      r->result->retCode.GetOrCreate()->Set(kRefused);
      // A refused NE gets no neID and uses up no number of the counter.
      continue;
    }
    r->result->isSuccess.Set(true);
    r->result->retCode.GetOrCreate()->Set(0);
    // The first NE created gets 0x700001.
    r->neID.Set(0x700000 + (++g_created));
  }
  const std::string log = Env("SIMNECREATOR_LOG");
  // One line per decoded request, refused NEs included; a request without NEs adds an empty line.
  if (!log.empty()) std::ofstream(log, std::ios::app) << line << '\n';
  return AsnEncode(rsp, answer) ? 0 : static_cast<int>(ZETO_ERR_HANDLER);
}

}  // namespace

extern "C" int Bootstrap(int, char**) {
  if (!tolva_sim::RegisterProcess(kCreatorProc, "simnecreator: cannot register with the message transport")) return -1;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (!tolva_sim::AddTaskMgr(app, kTaskMgr, 2, false)) return -1;
  ZetoTaskCreator::Instance()->RegisterRawCmd(kAutoCreateCmd, kTaskMgr, nullptr, &OnAutoCreate);
  // The handler must be registered before this file announces the process.
  tolva_sim::WriteReadyFile("SIMNECREATOR_READY");
  return tolva_sim::Serve(app);
}
