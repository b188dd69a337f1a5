// A client process of the NE manager centre (see README.md): asks the centre
// one question, so that it becomes a client, and writes down the broadcasts
// it hears.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include "CAsnCmd.h"
#include "HubClientLines.h"
#include "HubkeepFrame.h"
#include "SimBoot.h"
#include "ZetoAppMgr.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"

namespace {

constexpr uint8_t kTaskMgr = 7;
constexpr uint16_t kCentre = 3001;

std::mutex g_mutex;

// The handler's arguments carry no command code, so each registered command gets an instance of
// its own. The cast holds because MakeList creates the request of each command registered with
// this handler.
template <uint32_t Code>
void OnHeard(AsnType* req, AsnType*, ZetoGnlTask*) {
  const std::string line = tolva_sim::HeardLine(Code, *static_cast<asn_frame::AsnDevIDListOfNEMgr*>(req));
  const char* path = std::getenv("SIMHUBCLIENT_HEARD");
  // The task manager has two workers, so the lock spans opening and appending to keep each line
  // whole.
  std::lock_guard<std::mutex> l(g_mutex);
  if (path != nullptr && *path != '\0') std::ofstream(path, std::ios::app) << line << '\n';
}

void OnProbe(AsnType*, AsnType* rsp, ZetoGnlTask*) {
  static_cast<asn_frame::AsnGetHostInfoRsp*>(rsp)->hostName = "hubclient";
}

AsnType* MakeList() { return new asn_frame::AsnDevIDListOfNEMgr(); }

// Returns 0 for an unusable number, which Bootstrap refuses. Unset or empty gives 9402, while
// "12x", "70000" and "3001" (the centre's own number) all give 0.
uint16_t ProcNumber() {
  const char* v = std::getenv("SIMHUBCLIENT_PROC");
  if (v == nullptr || *v == '\0') return 9402;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  return *end == '\0' && n > 0 && n <= 65535 && n != kCentre ? static_cast<uint16_t>(n) : 0;
}

}  // namespace

extern "C" int Bootstrap(int, char**) {
  const uint16_t proc = ProcNumber();
  if (proc == 0) {
    std::fprintf(stderr, "simhubclient: SIMHUBCLIENT_PROC is not a process number (1 to 65535, not 3001)\n");
    return -1;
  }
  if (!tolva_sim::RegisterProcess(proc, "simhubclient: cannot register with the message transport")) return -1;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (!tolva_sim::AddTaskMgr(app, kTaskMgr, 2, false)) return -1;
  ZetoTaskCreator* c = ZetoTaskCreator::Instance();
  // The handlers are registered before the question is sent, so a broadcast that follows it at
  // once already finds its handler.
  c->RegisterCmd({kTaskMgr, 0x227007, &CreateZetoGnlTask, &MakeList, nullptr, 0, &OnHeard<0x227007>});
  c->RegisterCmd({kTaskMgr, 0x227008, &CreateZetoGnlTask, &MakeList, nullptr, 0, &OnHeard<0x227008>});
  c->RegisterCmd({kTaskMgr, 0x217004, &CreateZetoGnlTask, &MakeList, nullptr, 0, &OnHeard<0x217004>});
  c->RegisterCmd({kTaskMgr, 0x100001, &CreateZetoGnlTask, &asn_frame::AsnNullReq::Create,
                  &asn_frame::AsnGetHostInfoRsp::Create, 0, &OnProbe});

  // A question makes this process a client of the centre.
  asn_frame::AsnGetDevOwnerReq req;
  *req.devIDList->Append() = 1;
  asn_frame::AsnGetDevOwnerRsp rsp;
  const int rc = CAsnPhyCmd::Exec(1134592, req, rsp, CProcID(kCentre, 0), 30, 0, 0);
  if (rc != 0) {
    std::fprintf(stderr, "simhubclient: the NE manager centre does not answer (%d)\n", rc);
    // Run was not entered, but the task manager was already started, so the threads are ended here
    // by hand.
    tolva_sim::Shutdown(app);
    return -1;
  }
  std::fprintf(stderr, "simhubclient: process %u is a client of the NE manager centre\n", proc);
  // Written only after the centre has answered, so whoever waits for this file knows that the
  // question went through.
  tolva_sim::WriteReadyFile("SIMHUBCLIENT_READY");
  return tolva_sim::Serve(app);
}
