// A plug-in module for the boot tests: at Init it writes, to the file named
// by STOCKHOST_PROBE, the task managers of the process ("id:threads" lines in
// id order) and the working directory, so that a test can see what the boot
// made and that it left the working directory alone. At Fini it adds the
// line "fini: application manager there" or "fini: application manager gone".
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ModuleMgr.h"
#include "ZetoAppMgr.h"
#include "ZetoTaskMgr.h"

namespace {

class StockhostProbe : public ModuleObject {
 public:
  StockhostProbe() { ModuleMgr::Instance()->RegisterModule(this); }
  std::string GetModuleName() override { return "stockhostprobe"; }
  int Init() override {
    const char* file = std::getenv("STOCKHOST_PROBE");
    if (file == nullptr) return 0;
    std::string text;
    for (int id = 1; id < 256; ++id)
      if (ZetoTaskMgr* m = ZetoAppMgr::Instance()->FindTaskMgrByID(static_cast<uint8_t>(id)))
        text += std::to_string(id) + ":" + std::to_string(m->GetThreadCount()) + "\n";
    char cwd[PATH_MAX] = {0};
    text += std::string("cwd ") + (getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?") + "\n";
    const std::string tmp = std::string(file) + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
      std::fputs(text.c_str(), f);
      std::fclose(f);
      std::rename(tmp.c_str(), file);
    }
    return 0;
  }
  int Fini() override {
    const char* file = std::getenv("STOCKHOST_PROBE");
    if (file == nullptr) return 0;
    if (FILE* f = std::fopen(file, "a")) {
      std::fputs(ZetoAppMgr::IsReady() ? "fini: application manager there\n" : "fini: application manager gone\n", f);
      std::fclose(f);
    }
    return 0;
  }
};

StockhostProbe g_probe;

}  // namespace
