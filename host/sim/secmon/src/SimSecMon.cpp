// Security-monitor stand-in (see README.md): process 52 answering whether an
// operation needs a secondary authentication (command 1668) from a table.
#include <json/json.h>

#include <fstream>
#include <string>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "SatchelAuth.h"
#include "SimBoot.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoTaskCreator.h"

namespace {

constexpr uint16_t kSecurityMonitorProc = 52;
constexpr uint32_t kIsNeedSecondaryAuthCmd = 1668;
constexpr uint8_t kTaskMgr = 8;

// Opens the file anew for each line and appends, so earlier lines are kept. Does nothing when the
// variable is unset.
void NoteAsked(const std::string& line) {
  const char* path = std::getenv("SIMSECMON_ASKED");
  if (path == nullptr) return;
  std::ofstream(path, std::ios::app) << line << '\n';
}

int OnIsNeedSecondaryAuth(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  ns_satchel::AsnIsNeedSecondaryAuthReq q;
  if (!AsnDecode(q, reinterpret_cast<const char*>(req->Body()), static_cast<long>(req->BodyLen())))
    return ZETO_ERR_DECODE;
  const std::string access = q.access->accessName.str();
  // Noted before the table is loaded, so a question is on record even when the answer is silence
  // or an error.
  NoteAsked(q.access->objectClassName.str() + " " + access);
  Json::Value t;
  if (!tolva_sim::LoadJsonTable("SIMSECMON_TABLE", t)) return ZETO_ERR_HANDLER;
  // Leaves the answer untouched; a table without "silent" reads as false.
  if (t["silent"].asBool()) return -1;
  ns_satchel::AsnIsNeedSecondaryAuthRsp rsp;
  // Accesses named in "results" get their value; any other "default" (0).
  const Json::Value& results = t["results"];
  // Membership decides, not the value: with "results" {"a": 0} and "default" 1, "a" gives 0 and
  // "b" gives 1. The isObject test comes first because isMember fails on a list or a plain value.
  rsp.result =
      results.isObject() && results.isMember(access) ? results[access].asInt64() : t.get("default", 0).asInt64();
  return AsnEncode(rsp, answer) ? 0 : static_cast<int>(ZETO_ERR_HANDLER);
}

}  // namespace

extern "C" int Bootstrap(int, char**) {
  if (!tolva_sim::RegisterProcess(kSecurityMonitorProc, "simsecmon: cannot register with the message transport"))
    return -1;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (!tolva_sim::AddTaskMgr(app, kTaskMgr, 2, false)) return -1;
  ZetoTaskCreator::Instance()->RegisterRawCmd(kIsNeedSecondaryAuthCmd, kTaskMgr, nullptr, &OnIsNeedSecondaryAuth);
  // Written once the command has its handler, just before serving starts, so a waiting caller can
  // ask at once.
  tolva_sim::WriteReadyFile("SIMSECMON_READY");
  return tolva_sim::Serve(app);
}
