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
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "CmdMSG.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

namespace {

std::mutex g_mutex;
std::string g_log;

void WriteText(const char* envName, const std::string& text) {
  const char* path = std::getenv(envName);
  if (path == nullptr) return;
  std::string tmp = std::string(path) + ".tmp";
  if (FILE* f = std::fopen(tmp.c_str(), "w")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
    std::rename(tmp.c_str(), path);
  }
}

int Record(CmdMSG* req, std::string&, ZetoGnlTask*) {
  static const char* hex = "0123456789abcdef";
  std::string line = std::to_string(req->m_ulCmdCode) + " ";
  const auto* p = static_cast<const unsigned char*>(req->Body());
  for (size_t i = 0; i < req->BodyLen(); ++i) {
    line += hex[p[i] >> 4];
    line += hex[p[i] & 15];
  }
  line += "\n";
  if (!g_log.empty()) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (FILE* f = std::fopen(g_log.c_str(), "a")) {
      std::fputs(line.c_str(), f);
      std::fclose(f);
    }
  }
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
    for (;;) pause();
  }
  const char* procText = argc > 1 ? argv[1] : std::getenv("WATCHPOSTPEER_PROC");
  if (procText == nullptr) return -1;
  if (argc > 2)
    g_log = argv[2];
  else if (const char* log = std::getenv("WATCHPOSTPEER_LOG"))
    g_log = log;
  int handle = 0;
  if (const char* h = std::getenv("TOLVA_PROC_HANDLE")) handle = std::atoi(h);
  if (!InitProcessEnv(static_cast<uint16_t>(std::atoi(procText)), nullptr, handle > 0, static_cast<uint16_t>(handle),
                      nullptr, true)) {
    std::fprintf(stderr, "watchpostpeer: Fail to connect with MDP!\n");
    return -1;
  }
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 1, 1);  // one thread: recorded in arrival order
  if (mgr->InitEnv() == 0) return -1;
  app->TMInsertTaskMgr(mgr, false);
  for (uint32_t code : {4193244u, 4193245u, 2256896u})
    ZetoTaskCreator::Instance()->RegisterRawCmd(code, 1, nullptr, &Record);
  WriteText("WATCHPOSTPEER_READY", std::to_string(ZetoGetProcHandle()) + "\n");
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
