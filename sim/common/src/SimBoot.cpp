/*
 * Wraps the start and the end of a process around the application manager. Serve blocks in Run
 * until StopService has set the exit flag, and Shutdown then ends the threads before it destroys
 * the application that they use.
 */
#include "SimBoot.h"

#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"

namespace tolva_sim {

bool RegisterProcess(uint16_t proc, const char* failure) {
  if (InitProcessEnv(proc, nullptr, false, 0, nullptr, true)) return true;
  std::fprintf(stderr, "%s\n", failure);
  return false;
}

bool AddTaskMgr(ZetoAppMgr* app, uint8_t id, int threads, bool insertFlag) {
  auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), id, threads);
  // Here 0 means failure, the reverse of the usual return code.
  if (mgr->InitEnv() == 0) return false;
  app->TMInsertTaskMgr(mgr, insertFlag);
  return true;
}

void WriteReadyFile(const char* envVar) {
  const char* path = std::getenv(envVar);
  if (path == nullptr) return;
  std::string tmp = std::string(path) + ".tmp";
  if (FILE* f = std::fopen(tmp.c_str(), "w")) {
    std::fprintf(f, "%u\n", ZetoGetProcHandle());
    std::fclose(f);
    // The file is closed first, so its text is flushed before the final name appears.
    std::rename(tmp.c_str(), path);
  }
}

bool LoadJsonTable(const char* envVar, Json::Value& root) {
  const char* path = std::getenv(envVar);
  if (path == nullptr) return false;
  std::ifstream in(path);
  if (!in) return false;
  Json::CharReaderBuilder b;
  std::string errs;
  return Json::parseFromStream(b, in, &root, &errs) && root.isObject();
}

void Shutdown(ZetoAppMgr* app, void (*beforeDestroy)()) {
  app->ExitThreads();
  ZetoWaitThreadExit();
  // The hook runs when the threads have ended but the application still exists.
  if (beforeDestroy != nullptr) beforeDestroy();
  ZetoAppMgr::Destroy();
}

int Serve(ZetoAppMgr* app, void (*beforeDestroy)()) {
  app->Run();
  Shutdown(app, beforeDestroy);
  return 0;
}

}  // namespace tolva_sim

extern "C" int StopService() {
  ZetoSetExitFlag();
  return 0;
}
