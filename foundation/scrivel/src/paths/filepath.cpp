#include <ace/Guard_T.h>
#include <ace/RW_Thread_Mutex.h>
#include <errno.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>

#include "LogProcess.h"
#include "MantlePaths.h"
#include "VUDOFilePath.h"
#include "VUDOPath.h"
#include "VUDOTrace.h"
#include "ZetoClock.h"
#include "ZetoOS.h"
#include "ZetoReg.h"
#include "ZetoRunProgram.h"
#include "securec.h"

namespace VUDO_util {

namespace {
std::string Root(const std::string& package) { return ns_mantlekit::GetPackageRelativePath("", package); }
// The longest a command of execCMD may run.
constexpr int kExecTimeLimitMs = 60000;
}  // namespace

bool GetOptionalCfgFile(std::string& path) {
  if (GetProcessPath(path) != 0) return false;
  path += "../conf/";
  ConvertAbsolutePath(path);
  path += g_strFileParam;
  return true;
}

std::string GetZETOEnvironment() { return Root("") + "rtsp/Zeto_Common/conf"; }
std::string GetZETOPath() { return GetZETOEnvironment(); }

bool GetCoreResFilePath(std::string& path) {
  std::string base;
  if (GetResBasePath(base) != 0) return false;
  path = Root("rtsp/ZODTrans/zod/trans/core/") + base;
  return true;
}

std::string GetCoreFile(const std::string& name) {
  if (name.empty()) return std::string();
  if (name == "trans_ems.cfg") return Root("rtsp/ZODTrans/etc/oss_cfg/trans/core/conf") + name;
  return Root("rtsp/ZODTrans/zod/trans/core/conf") + name;
}

int GetFullPath(std::string& path) {
  if (path.empty()) return 1141;
  const bool dot = path.compare(0, 2, "./") == 0;
  const bool dotdot = path.compare(0, 3, "../") == 0;
  if (!dot && !dotdot) return 0;
  const std::string root = GetZETORootPath();
  if (root.empty()) {
    path.clear();
    return 1141;
  }
  path = dot ? root + path.substr(2) : root + path;
  return 0;
}

std::string GetTransZodNemgrPath4AppRoot() { return Root("") + "rtsp/ZODTransNemgr/"; }

std::string GetNeMgrFile(const std::string& name) {
  if (name.empty()) return std::string();
  std::string d;
  if (GetProcessPath(d) != 0) {
    TETrace("Get NeMgr Path fail. Load xml file fail: %s\n", name.c_str());
    GetDefaultDebugInterface()->Trace(1, "file:%s:%d,%s", "_filepath", __LINE__, "TE_LOG_IF_NOT_TRUE: false");
    return d;
  }
  return d + ((name[0] == '\\' || name[0] == '/') ? "../conf" : "../conf/") + name;
}

bool IsFileExist(const std::string& path) {
  FILE* fp = ZETO_OS::fopen(path.c_str(), "rt", "UTF-8");
  if (fp != nullptr) {
    std::fclose(fp);
    return true;
  }
  TETrace("\nFail to open the file: %s ,reason code is %d \n", path.c_str(), errno);
  return false;
}

int execCMD(const std::string& dir, const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::string line;
  for (const std::string& a : argv) line += (line.empty() ? "" : " ") + a;
  ZetoRunOptions options;
  options.dir = dir;
  options.timeoutMs = kExecTimeLimitMs;
  const int rc = ZetoRunProgram(argv, options);
  if (rc >= 0) return rc;
  if (rc == ZETO_RUN_NOT_STARTED) {
    GetDefaultDebugInterface()->Trace(1, "ExecuteCMD %s:spawn process failed,errno:%d", line.c_str(), errno);
    return -1;
  }
  if (rc == ZETO_RUN_TIMED_OUT) {
    // The command and everything it started are killed: nothing is left
    // running once the caller goes on, and the call fails.
    GetDefaultDebugInterface()->Trace(
        1, "ExecuteCMD error occured when waiting for child process exit,waitResult:%ld,status:%d", 0L, 0);
    zeto::SleepFor(std::chrono::seconds(8));
    return -1;
  }
  GetDefaultDebugInterface()->Trace(1, "ExecuteCMD %s:ended by a signal", line.c_str());
  return -1;
}

int execCMD(const std::string& dir, const std::string& cmdLine) {
  std::istringstream in(cmdLine);
  std::vector<std::string> argv;
  for (std::string w; in >> w;) argv.push_back(w);
  return execCMD(dir, argv);
}

int extractFile(std::string dir, std::string archive) {
  // The 7-Zip program of this system's packages is "7za". The archive goes
  // after "--", so a name beginning with "-" stays a name.
  return execCMD(dir, std::vector<std::string>{"7za", "x", "-y", "--", archive});
}

}  // namespace VUDO_util

namespace ns_mantlekit {

namespace {
ACE_RW_Thread_Mutex g_deployLock;
std::string g_deployType;
bool IsSet(const std::string& t) { return !t.empty() && t != "unknow"; }
}  // namespace

std::string GetDeployType() {
  bool set = false;
  {
    ACE_Read_Guard<ACE_RW_Thread_Mutex> guard(g_deployLock);
    set = IsSet(g_deployType);
  }
  if (!set) {
    const std::string file = GetSysDescCfgFilePath();
    LogProcess::Info("[Duruz srtEmsFilePath]" + file, LocationInfo::getLocationUnavailable());
    char buf[1024];
    const errno_t cleared = memset_s(buf, sizeof(buf), 0, sizeof(buf));
    if (cleared != EOK) {
      char text[64] = {0};
      std::snprintf(text, sizeof(text), "memset_s failed errno: %d", static_cast<int>(cleared));
      LogProcess::Warn(text, LocationInfo("_api", "GetDeployType", 49));
    }
    int len = sizeof(buf);
    if (ZetoGetRegString("system_type", buf, len, file.c_str()) == 1) {
      std::string value(buf);
      {
        ACE_Write_Guard<ACE_RW_Thread_Mutex> guard(g_deployLock);
        g_deployType = value;
      }
      LogProcess::Info("[Duruz] GetDeployType succeed by sysdesc.cfg value is " + value,
                       LocationInfo::getLocationUnavailable());
      LogProcess::Debug("[Duruz type]" + value, LocationInfo::getLocationUnavailable());
    }
  }
  ACE_Read_Guard<ACE_RW_Thread_Mutex> guard(g_deployLock);
  return g_deployType;
}

}  // namespace ns_mantlekit
