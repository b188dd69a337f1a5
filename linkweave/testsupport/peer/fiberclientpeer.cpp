// A boot library that makes tolva-launch a client process recording the
// fibre module's client notifications. Environment:
//   FIBERCLIENTPEER_PROC   process number (required)
//   FIBERCLIENTPEER_LOG    file to which each message is appended as a line
//                          "<command code> <body in hexadecimal>"
//   FIBERCLIENTPEER_READY  file written once the process serves: "<handle>\n"
#include <cstdlib>
#include <optional>
#include <string>

#include "CmdMSG.h"
#include "TestPeerSupport.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"

namespace {

int Record(CmdMSG* req, std::string&, ZetoGnlTask*) {
  const char* log = std::getenv("FIBERCLIENTPEER_LOG");
  tolva_test::AppendPeerLine(log != nullptr ? log : "", tolva_test::PeerHexLine(req));
  return -1;  // notifications get no answer
}

}  // namespace

extern "C" int Bootstrap(int, char**) {
  const std::optional<uint16_t> proc = tolva_test::PeerNumber("FIBERCLIENTPEER_PROC");
  if (!proc) return -1;
  if (!tolva_test::ConnectPeer(*proc, 0, "fiberclientpeer: Fail to connect with MDP!")) return -1;
  if (!tolva_test::AddPeerTaskMgr(1, 1)) return -1;
  // Fibres created, deleted, their alarm state.
  for (uint32_t code : {0xb00248u, 0xb00249u, 0xb0024au})
    ZetoTaskCreator::Instance()->RegisterRawCmd(code, 1, nullptr, &Record);
  tolva_test::WritePeerReady("FIBERCLIENTPEER_READY");
  return tolva_test::ServePeer();
}

extern "C" int StopService() {
  ZetoSetExitFlag();
  return 0;
}
