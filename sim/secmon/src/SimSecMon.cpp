// Security-monitor stand-in (see README.md): process 52 answering whether an
// operation needs a secondary authentication (command 1668) from a table,
// and pushing the security manager's events that a test writes to a file.
#include <json/json.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "EventSupplier.h"
#include "SatchelAuth.h"
#include "SecurityManagerEvent.h"
#include "SimBoot.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"

namespace {

constexpr uint16_t kSecurityMonitorProc = 52;
constexpr uint32_t kIsNeedSecondaryAuthCmd = 1668;
constexpr uint8_t kTaskMgr = 8;

void NoteAsked(const std::string& line) {
  const char* path = std::getenv("SIMSECMON_ASKED");
  if (path == nullptr) return;
  std::ofstream(path, std::ios::app) << line << '\n';
}

int OnIsNeedSecondaryAuth(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  AsnIsNeedSecondaryAuthReq q;
  if (!AsnDecode(q, reinterpret_cast<const char*>(req->Body()), static_cast<long>(req->BodyLen())))
    return ZETO_ERR_DECODE;
  const std::string access = q.access->accessName.str();
  NoteAsked(q.access->objectClassName.str() + " " + access);
  Json::Value t;
  if (!tolva_sim::LoadJsonTable("SIMSECMON_TABLE", t)) return ZETO_ERR_HANDLER;
  if (t["silent"].asBool()) return -1;
  AsnIsNeedSecondaryAuthRsp rsp;
  // Accesses named in "results" get their value; any other "default" (0).
  const Json::Value& results = t["results"];
  rsp.result =
      results.isObject() && results.isMember(access) ? results[access].asInt64() : t.get("default", 0).asInt64();
  return AsnEncode(rsp, answer) ? 0 : static_cast<int>(ZETO_ERR_HANDLER);
}

// One line of the events file, {"mainType": 1, "subType": 7, "users": [{"id":
// 5, "name": "u5"}]} (or "userGroups"), pushed as a security manager event;
// the result is appended to SIMSECMON_PUSHED as "<line number> <code>".
void PushLine(const std::string& line, int number) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errs;
  std::istringstream in(line);
  int rc = -1;
  if (Json::parseFromStream(b, in, &v, &errs) && v.isObject()) {
    ZETOsm::SecurityManagerEvent e;
    e.setMainType(v["mainType"].asInt64());
    e.setSubType(v["subType"].asInt64());
    if (v["users"].isArray()) {
      ZETOsm::UserNameSeq users;
      for (const Json::Value& u : v["users"]) users.push_back({u["id"].asInt64(), u["name"].asString()});
      e.setAdditional(users);
    } else if (v["userGroups"].isArray()) {
      ZETOsm::UserGroupNameSeq groups;
      for (const Json::Value& g : v["userGroups"]) groups.push_back({g["id"].asInt64(), g["name"].asString()});
      e.setAdditional(groups);
    }
    rc = ZETOem::PushEvent(e);
  }
  if (const char* pushed = std::getenv("SIMSECMON_PUSHED"))
    std::ofstream(pushed, std::ios::app) << number << ' ' << rc << '\n';
}

// Follows the events file named by SIMSECMON_EVENTS: every complete line
// added to it is pushed once, in order.
void FollowEvents(std::string path) {
  std::streamoff done = 0;
  int number = 0;
  while (!ZetoIsExit()) {
    std::ifstream in(path, std::ios::binary);
    if (in && in.seekg(done)) {
      std::string line;
      while (std::getline(in, line) && !in.eof()) {
        done = in.tellg();
        if (!line.empty()) PushLine(line, ++number);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

extern "C" int Bootstrap(int, char**) {
  if (!tolva_sim::RegisterProcess(kSecurityMonitorProc, "simsecmon: cannot register with the message transport"))
    return -1;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (!tolva_sim::AddTaskMgr(app, kTaskMgr, 2, false)) return -1;
  ZetoTaskCreator::Instance()->RegisterRawCmd(kIsNeedSecondaryAuthCmd, kTaskMgr, nullptr, &OnIsNeedSecondaryAuth);
  if (const char* events = std::getenv("SIMSECMON_EVENTS")) std::thread(FollowEvents, std::string(events)).detach();
  tolva_sim::WriteReadyFile("SIMSECMON_READY");
  return tolva_sim::Serve(app);
}
