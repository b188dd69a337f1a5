// A boot library that makes tolva-launch the security service's
// secondary-authentication side (process 52) for the module's tests:
//   1668: result = "need" of the table file STENCILSEC_TABLE (default 0)
//   1669: 0 when userName and password are the table's "user" and
//         "password", else "refuse" (default 0x4101F00A)
// Each request is appended to STENCILSEC_LOG as "<code> <token size>
// <user>" (never the password). STENCILSEC_READY is written once it serves.
#include <json/json.h>

#include <fstream>
#include <mutex>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "SatchelAuth.h"
#include "SimBoot.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoTaskCreator.h"

namespace {

std::mutex g_mutex;

void Note(const std::string& line) {
  const char* path = std::getenv("STENCILSEC_LOG");
  if (path == nullptr) return;
  std::lock_guard<std::mutex> l(g_mutex);
  std::ofstream(path, std::ios::app) << line << '\n';
}

int OnNeed(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  AsnIsNeedSecondaryAuthReq r;
  if (!AsnDecode(r, reinterpret_cast<const char*>(req->Body()), static_cast<long>(req->BodyLen())))
    return ZETO_ERR_DECODE;
  Json::Value t;
  tolva_sim::LoadJsonTable("STENCILSEC_TABLE", t);
  Note("1668 " + std::to_string(r.token.str().size()));
  AsnIsNeedSecondaryAuthRsp a;
  a.result.Set(t.get("need", 0).asInt64());
  return AsnEncode(a, answer) ? 0 : static_cast<int>(ZETO_ERR_ENCODE);
}

int OnAuth(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  AsnSecondaryAuthReq r;
  if (!AsnDecode(r, reinterpret_cast<const char*>(req->Body()), static_cast<long>(req->BodyLen())))
    return ZETO_ERR_DECODE;
  Json::Value t;
  tolva_sim::LoadJsonTable("STENCILSEC_TABLE", t);
  Note("1669 " + std::to_string(r.token.str().size()) + " " + r.userName.str());
  const bool ok =
      r.userName.str() == t.get("user", "").asString() && r.password.str() == t.get("password", "").asString();
  AsnSecondaryAuthRsp a;
  a.result.Set(ok ? 0 : t.get("refuse", 0x4101F00A).asInt64());
  return AsnEncode(a, answer) ? 0 : static_cast<int>(ZETO_ERR_ENCODE);
}

}  // namespace

extern "C" int Bootstrap(int, char**) {
  if (!tolva_sim::RegisterProcess(52, "stencilsec: cannot register with the message transport")) return -1;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (!tolva_sim::AddTaskMgr(app, 1, 2, false)) return -1;
  ZetoTaskCreator::Instance()->RegisterRawCmd(1668, 1, nullptr, &OnNeed);
  ZetoTaskCreator::Instance()->RegisterRawCmd(1669, 1, nullptr, &OnAuth);
  tolva_sim::WriteReadyFile("STENCILSEC_READY");
  return tolva_sim::Serve(app);
}
