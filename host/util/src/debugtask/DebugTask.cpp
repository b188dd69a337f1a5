/*
 * Lets a command change trace thresholds at run time, and sets the utilities up at start-up.
 * InitDebugTask registers OnDebugLevel with a task manager; OnDebugLevel checks the sender and
 * passes the body to ApplyDebugLevel, which sets the threshold in ZetoDebugMgr and answers with
 * the list kept here. g_mutex guards that list and the registered flag.
 */
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>

#include "CmdMSG.h"
#include "VUDODebugSwitch.h"
#include "VUDODebugTask.h"
#include "VUDOTrace.h"
#include "ZetoAppMgr.h"
#include "ZetoDebugMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoHostLog.h"
#include "ZetoTaskCreator.h"
#include "appproxy/AppProxyHost.h"

namespace VUDO_util {
namespace {

std::mutex g_mutex;
std::map<std::string, int> g_levels;  // thresholds set through the command
bool g_served = false;

// A server process: a message of this process, or one whose service token
// the transport verified (the message then carries no user token). This
// library sits below the rights library, so it asks the transport itself.
bool FromServerProcess(CmdMSG* req) {
  std::string token;
  return ZetoMsgGetToken(token, req) == 0;
}

int OnDebugLevel(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  if (!FromServerProcess(req)) {
    ZetoHostLog(ZETO_HLOG_WARN, "debug", "debug-level command refused: the sender is no server process");
    return static_cast<int>(ZETO_ERR_CALLER_REFUSED);
  }
  const std::string body(reinterpret_cast<const char*>(req->Body()), req->BodyLen());
  return ApplyDebugLevel(body, answer) ? static_cast<int>(ZETO_SUCCESS) : static_cast<int>(ZETO_ERR_DECODE);
}

}  // namespace

bool ApplyDebugLevel(const std::string& body, std::string& answer) {
  std::string module;
  // Stays -1 when the body is empty; such a command only asks for the list and causes no notice.
  int value = -1;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!body.empty()) {
      std::istringstream in(body);
      std::string level, rest;
      // Takes exactly a module and one digit from 0 to 4: "zeto 3" is accepted, while "zeto 5",
      // "zeto 10" and "zeto 3 x" are refused with nothing changed, answer included.
      if (!(in >> module >> level) || (in >> rest) || level.size() != 1 || level[0] < '0' || level[0] > '4')
        return false;
      value = level[0] - '0';
      ZetoDebugMgr::Instance()->SetModuleLevel(module, value);
      g_levels[module] = value;
    }
    answer.clear();
    for (const auto& kv : g_levels) answer += kv.first + " " + std::to_string(kv.second) + "\n";
  }
  // Done after g_mutex is released, so the logging and proxy calls do not run under it.
  if (value >= 0) {
    ZetoHostLog(ZETO_HLOG_INFO, "debug", "trace threshold of %s set to %d", module.c_str(), value);
    appproxy::NotifyDebugLevel(module, value);
  }
  return true;
}

int InitDebugTask(int taskMgrId) {
  if (taskMgrId < 0 || taskMgrId > 255 || !ZetoAppMgr::IsReady() ||
      ZetoAppMgr::Instance()->FindTaskMgrByID(static_cast<uint8_t>(taskMgrId)) == nullptr) {
    GetDefaultDebugInterface()->Trace(0, "InitDebugTask: no task manager %d in this process", taskMgrId);
    return -1;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  // The command is registered once per process; a later call, even with another valid task
  // manager, returns 0 and changes nothing.
  if (!g_served)
    ZetoTaskCreator::Instance()->RegisterRawCmd(ZETO_DEBUG_LEVEL_CMD, static_cast<uint8_t>(taskMgrId), nullptr,
                                                &OnDebugLevel);
  g_served = true;
  return 0;
}

void WriteException(const char* text) {
  GetDebugInterface("exception")->TraceText(0, text != nullptr ? text : "(no text)");
}

}  // namespace VUDO_util

bool ZETOUtilInit(bool enableInt3) {
  VUDO_util::g_bEnableInt3 = enableInt3;
  // Both debug interfaces must exist before host lines start. A missing proxy does not fail the
  // start, as the result of StartHostLines is not used.
  if (VUDO_util::GetDefaultDebugInterface() == nullptr || VUDO_util::GetDebugInterface("zeto") == nullptr) return false;
  VUDO_util::appproxy::StartHostLines();
  return true;
}
