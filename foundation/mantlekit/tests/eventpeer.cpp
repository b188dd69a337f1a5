// A boot library that makes tolva-launch a small process with the event
// manager, for the tests that send it event messages from another process.
// Environment:
//   EVENTPEER_PROC   process number (required)
//   EVENTPEER_READY  file written once the process serves:
//                    "<handle> <address of the subscribed handler, hex>\n"
// Event 6001 has one subscriber on task manager 14 that answers 6.
// Commands (task manager 8):
//   0x7201  sends event 6001 and answers "<result>:<calls>"
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "CmdMSG.h"
#include "TEEventMgr.h"
#include "TestPeerSupport.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"

namespace {

class CountingHandler : public TEEventHandler {
 public:
  int ReceiveEvent(unsigned long, unsigned long, TEEventParam*) override {
    ++m_calls;
    return 6;
  }
  std::atomic<int> m_calls{0};
};

CountingHandler* g_handler = nullptr;

int FireEvent(CmdMSG*, std::string& answer, ZetoGnlTask*) {
  int r = TEEventMgr::Instance()->SendEvent(6001, 0, nullptr);
  answer = std::to_string(r) + ":" + std::to_string(g_handler->m_calls.load());
  return 0;
}

}  // namespace

extern "C" int Bootstrap(int, char**) {
  const std::optional<uint16_t> proc = tolva_test::PeerNumber("EVENTPEER_PROC");
  if (!proc || !tolva_test::ConnectPeer(*proc)) return -1;
  for (auto [id, threads] : {std::pair<int, int>{8, 2}, {14, 2}})
    if (!tolva_test::AddPeerTaskMgr(id, threads)) return -1;
  g_handler = new CountingHandler;
  TEEventMgr::Instance()->SubscibeEvent(g_handler, 6001, 14, 0);
  ZetoTaskCreator::Instance()->RegisterRawCmd(0x7201, 8, nullptr, &FireEvent);
  char ready[64];
  std::snprintf(ready, sizeof ready, "%u %llx\n", static_cast<unsigned>(ZetoGetProcHandle()),
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(g_handler)));
  tolva_test::WritePeerFile("EVENTPEER_READY", ready);
  return tolva_test::ServePeer();
}

extern "C" int StopService() {
  ZetoSetExitFlag();
  return 0;
}
