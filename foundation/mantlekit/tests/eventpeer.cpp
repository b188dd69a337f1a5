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
#include <cstdlib>
#include <string>

#include "CmdMSG.h"
#include "TEEventMgr.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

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
  const char* procText = std::getenv("EVENTPEER_PROC");
  if (procText == nullptr) return -1;
  uint16_t proc = static_cast<uint16_t>(std::atoi(procText));
  if (!InitProcessEnv(proc, nullptr, false, 0, nullptr, true)) return -1;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  for (auto [id, threads] : {std::pair<int, int>{8, 2}, {14, 2}}) {
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), static_cast<uint8_t>(id), threads);
    if (mgr->InitEnv() == 0) return -1;
    app->TMInsertTaskMgr(mgr, false);
  }
  g_handler = new CountingHandler;
  TEEventMgr::Instance()->SubscibeEvent(g_handler, 6001, 14, 0);
  ZetoTaskCreator::Instance()->RegisterRawCmd(0x7201, 8, nullptr, &FireEvent);
  if (const char* ready = std::getenv("EVENTPEER_READY")) {
    std::string tmp = std::string(ready) + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
      std::fprintf(f, "%u %llx\n", static_cast<unsigned>(ZetoGetProcHandle()),
                   static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(g_handler)));
      std::fclose(f);
      std::rename(tmp.c_str(), ready);
    }
  }
  app->Run();
  app->ExitThreads();
  ZetoWaitThreadExit();
  ZetoAppMgr::Destroy();
  return 0;
}

extern "C" int StopService() {
  ZetoSetExitFlag();
  return 0;
}
