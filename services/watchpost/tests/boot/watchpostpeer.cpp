// A process that records the service monitor's broadcasts. Environment:
//   WATCHPOSTPEER_PROC   process number (or the first argument)
//   TOLVA_PROC_HANDLE    handle to register under (else the first free one)
//   WATCHPOSTPEER_LOG    file to which each broadcast is appended as a line
//                        "<command code> <body in hexadecimal>"
//   WATCHPOSTPEER_READY  file written once the process serves: "<handle>\n"
//   WATCHPOSTPEER_MODE   "crash" (or "crash" as first argument) ends the
//                        process with status 3 at once
// A second argument names the log file in place of WATCHPOSTPEER_LOG.
// "chatter" as first argument writes 1.2 MB of lines to standard output over
// about three seconds, then "chatter done", and waits to be stopped.
// "counter" writes the lines 00000000 to 01999999 (18 MB) as fast as it can,
// one write each, then "counter done", and waits to be stopped.
// "web" starts the web server on the process's port of the deployment file
// (no route: it answers every request with its own 404) and waits to be
// stopped.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "CmdMSG.h"
#include "TestPeerSupport.h"
#include "ZETOWebServer.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"

namespace {

std::string g_log;

int Record(CmdMSG* req, std::string&, ZetoGnlTask*) {
  tolva_test::AppendPeerLine(g_log, tolva_test::PeerHexLine(req));
  return -1;  // broadcasts get no answer
}

}  // namespace

extern "C" int Bootstrap(int argc, char** argv) {
  const char* mode = std::getenv("WATCHPOSTPEER_MODE");
  if (argc > 1 && std::string(argv[1]) == "crash") mode = "crash";
  if (mode != nullptr && std::string(mode) == "crash") {
    std::fprintf(stderr, "watchpostpeer: failing at start as asked\n");
    _exit(3);
  }
  if (argc > 1 && std::string(argv[1]) == "chatter") {
    const std::string line(4095, 'x');
    for (int i = 0; i < 300; ++i) {
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
      usleep(10000);
    }
    std::printf("chatter done\n");
    std::fflush(stdout);
    while (!ZetoIsExit()) usleep(100000);
    return 0;
  }
  if (argc > 1 && std::string(argv[1]) == "counter") {
    char line[16];
    for (int i = 0; i < 2000000; ++i) {
      std::snprintf(line, sizeof line, "%08d\n", i);
      if (write(1, line, 9) != 9) return 1;
    }
    if (write(1, "counter done\n", 13) != 13) return 1;
    while (!ZetoIsExit()) usleep(100000);
    return 0;
  }
  if (argc > 1 && std::string(argv[1]) == "web") {
    if (ZETOWebServer::Instance()->start() != 0) return 1;
    while (!ZetoIsExit()) usleep(100000);
    return 0;
  }
  const char* procText = argc > 1 ? argv[1] : std::getenv("WATCHPOSTPEER_PROC");
  if (procText == nullptr) return -1;
  if (argc > 2)
    g_log = argv[2];
  else if (const char* log = std::getenv("WATCHPOSTPEER_LOG"))
    g_log = log;
  if (!tolva_test::ConnectPeer(static_cast<uint16_t>(std::atoi(procText)), tolva_test::PeerHandle(),
                               "watchpostpeer: Fail to connect with MDP!"))
    return -1;
  if (!tolva_test::AddPeerTaskMgr(1, 1)) return -1;  // one thread: recorded in arrival order
  for (uint32_t code : {4193244u, 4193245u, 2256896u})
    ZetoTaskCreator::Instance()->RegisterRawCmd(code, 1, nullptr, &Record);
  tolva_test::WritePeerReady("WATCHPOSTPEER_READY");
  return tolva_test::ServePeer();
}

extern "C" int StopService() {
  ZetoSetExitFlag();
  return 0;
}
