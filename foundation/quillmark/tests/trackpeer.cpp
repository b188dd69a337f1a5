// A boot library that makes tolva-launch a small process for the request
// chain test. Environment:
//   TRACKPEER_PROC   process number (required)
//   TRACKPEER_READY  file written once the process serves: "<handle>\n"
// Commands (task manager 8):
//   0x7301  body "<number>/<handle>": asks that process for 0x7302 and
//           answers with its answer
//   0x7302  answers "ok"
#include <optional>
#include <string>

#include "CmdMSG.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "TestPeerSupport.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"

namespace {

int Relay(CmdMSG* req, std::string& answer, ZetoGnlTask* task) {
  return tolva_test::RelayToPeer(req, answer, task, 0x7302, "next");
}

int Last(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  answer = "ok:" + tolva_test::PeerBody(req);
  return 0;
}

}  // namespace

extern "C" int Bootstrap(int, char**) {
  const std::optional<uint16_t> proc = tolva_test::PeerNumber("TRACKPEER_PROC");
  if (!proc || !tolva_test::ConnectPeer(*proc)) return -1;
  if (!tolva_test::AddPeerTaskMgr(8, 2)) return -1;
  ZetoTaskCreator::Instance()->RegisterRawCmd(0x7301, 8, nullptr, &Relay);
  ZetoTaskCreator::Instance()->RegisterRawCmd(0x7302, 8, nullptr, &Last);
  LogProcess::Info("trackpeer serves", LocationInfo("trackpeer", "Bootstrap", __LINE__));
  tolva_test::WritePeerReady("TRACKPEER_READY");
  return tolva_test::ServePeer();
}

extern "C" int StopService() {
  ZetoSetExitFlag();
  return 0;
}
