#include "grafter.h"

#include <unistd.h>

#include "GrafterRest.h"
#include "HFS.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "MantlePaths.h"
#include "ZetoRunProgram.h"

namespace {

// The clean-up script may take a while; a hung one does not hold start-up forever.
constexpr int kCleanupTimeoutMs = 600000;

struct Cleanup {
  std::string interpreter;
  std::string script;
};

Cleanup CleanupPaths(const std::string& root, bool cloud) {
  if (cloud) return {root + "rstp/python/bin/python", root + "rstp/DIVUdavu/zod/frame/share/cmp_del_py.py"};
  return {root + "/3rdTools/python/bin/python", root + "zod/frame/share/cmp_del_py.py"};
}

}  // namespace

std::string Grafter::CleanupCommandLine(const std::string& root, bool cloud) {
  const Cleanup c = CleanupPaths(root, cloud);
  if (HFS::access(c.script.c_str(), F_OK, "UTF-8") != 0) return "";
  return c.interpreter + " " + c.script + " rm_error";
}

grafter::~grafter() = default;

std::string grafter::GetModuleName() { return "grafter"; }

int grafter::GetModuleID() { return 1; }

int grafter::Init() {
  RegInvQueryRest();
  RegPnpFileRest();
  std::string root;
  ns_mantlekit::EmfGetServerPath(root, "", "");
  const bool cloud = ns_mantlekit::IsCloudNode();
  const std::string line = Grafter::CleanupCommandLine(root, cloud);
  if (!line.empty()) {
    LogProcess::Info(line, LocationInfo("modulemgr", "Init", __LINE__));
    // The same command as the line, run without a shell so that the paths
    // are taken as they are.
    const Cleanup c = CleanupPaths(root, cloud);
    // Its result is not looked at; only a run cut off at the bound is told.
    const int rc = ZetoRunProgram({c.interpreter, c.script, "rm_error"}, kCleanupTimeoutMs);
    if (rc == ZETO_RUN_TIMED_OUT)
      LogProcess::Error(0, "the clean-up script " + ZetoRunResultText(rc, kCleanupTimeoutMs),
                        LocationInfo("modulemgr", "Init", __LINE__));
  }
  return 0;
}

namespace {
struct GrafterRegistrar {
  grafter module;
  GrafterRegistrar() { ModuleMgr::Instance()->RegisterModule(&module); }
  ~GrafterRegistrar() { ModuleMgr::Instance()->UnregisterModule(&module); }
};
GrafterRegistrar g_registrar;
}  // namespace
