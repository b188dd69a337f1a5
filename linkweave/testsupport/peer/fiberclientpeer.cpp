// A boot library that makes tolva-launch a client process recording the
// fibre module's client notifications. Environment:
//   FIBERCLIENTPEER_PROC   process number (required)
//   FIBERCLIENTPEER_LOG    file to which each message is appended as a line
//                          "<command code> <body in hexadecimal>"
//   FIBERCLIENTPEER_READY  file written once the process serves: "<handle>\n"
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "CmdMSG.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

namespace {

std::mutex g_mutex;

int Record(CmdMSG* req, std::string&, ZetoGnlTask*) {
  static const char* hex = "0123456789abcdef";
  std::string line = std::to_string(req->m_ulCmdCode) + " ";
  const auto* p = static_cast<const unsigned char*>(req->Body());
  for (size_t i = 0; i < req->BodyLen(); ++i) {
    line += hex[p[i] >> 4];
    line += hex[p[i] & 15];
  }
  line += "\n";
  if (const char* log = std::getenv("FIBERCLIENTPEER_LOG")) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (FILE* f = std::fopen(log, "a")) {
      std::fputs(line.c_str(), f);
      std::fclose(f);
    }
  }
  return -1;  // notifications get no answer
}

}  // namespace

extern "C" int Bootstrap(int, char**) {
  const char* procText = std::getenv("FIBERCLIENTPEER_PROC");
  if (procText == nullptr) return -1;
  if (!InitProcessEnv(static_cast<uint16_t>(std::atoi(procText)), nullptr, false, 0, nullptr, true)) {
    std::fprintf(stderr, "fiberclientpeer: Fail to connect with MDP!\n");
    return -1;
  }
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 1, 1);
  if (mgr->InitEnv() == 0) return -1;
  app->TMInsertTaskMgr(mgr, false);
  // Fibres created, deleted, their alarm state.
  for (uint32_t code : {0xb00248u, 0xb00249u, 0xb0024au})
    ZetoTaskCreator::Instance()->RegisterRawCmd(code, 1, nullptr, &Record);
  if (const char* path = std::getenv("FIBERCLIENTPEER_READY")) {
    const std::string tmp = std::string(path) + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
      std::fprintf(f, "%d\n", static_cast<int>(ZetoGetProcHandle()));
      std::fclose(f);
      std::rename(tmp.c_str(), path);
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
