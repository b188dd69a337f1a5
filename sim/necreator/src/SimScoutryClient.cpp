// A client process (type 3003) that notes the detection module's change
// broadcasts (see README.md).
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "SimBoot.h"
#include "ZetoAppMgr.h"
#include "ZetoTaskCreator.h"
#include "asnscoutry.h"

namespace {

constexpr uint16_t kClientProc = 3003;
constexpr uint32_t kBroadcastCmd = 11534854;
constexpr uint8_t kTaskMgr = 1;
std::mutex g_logMutex;

// One line per broadcast: "<msgType> <serial>:<phyID>:<neID>:<createInfo> ...",
// or "undecodable".
int OnBroadcast(CmdMSG* req, std::string&, ZetoGnlTask*) {
  asnscoutry::AsnScoutryBroadCastInfo msg;
  std::string line;
  if (!AsnDecode(msg, reinterpret_cast<const char*>(req->Body()), static_cast<long>(req->BodyLen()))) {
    line = "undecodable";
  } else {
    line = msg.msgType ? std::to_string(msg.msgType->Value()) : "-";
    for (unsigned long i = 0; i < msg.neInfoLst.Count(); ++i) {
      const asnscoutry::AsnScoutryInfo& n = *msg.neInfoLst.At(i);
      line += " " + std::to_string(n.serialNo.Value()) + ":" + std::to_string(n.phyID.Value()) + ":" +
              std::to_string(n.neID.Value()) + ":" + std::to_string(n.createInfo.Value());
    }
  }
  if (const char* path = std::getenv("SIMSCOUTRYCLIENT_LOG")) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    std::ofstream(path, std::ios::app) << line << '\n';
  }
  return 0;
}

}  // namespace

extern "C" int Bootstrap(int, char**) {
  if (!tolva_sim::RegisterProcess(kClientProc, "simscoutryclient: cannot register with the message transport"))
    return -1;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (!tolva_sim::AddTaskMgr(app, kTaskMgr, 1, false)) return -1;
  ZetoTaskCreator::Instance()->RegisterRawCmd(kBroadcastCmd, kTaskMgr, nullptr, &OnBroadcast);
  tolva_sim::WriteReadyFile("SIMSCOUTRYCLIENT_READY");
  return tolva_sim::Serve(app);
}
