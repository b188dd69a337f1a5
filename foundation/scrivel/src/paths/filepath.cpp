#include <ace/Guard_T.h>
#include <ace/RW_Thread_Mutex.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "LogProcess.h"
#include "MantlePaths.h"
#include "VUDOFilePath.h"
#include "VUDOPath.h"
#include "VUDOTrace.h"
#include "ZetoReg.h"

namespace VUDO_util {

namespace {
std::string Root(const std::string& package) { return ns_mantlekit::GetPackageRelativePath("", package); }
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
  FILE* fp = std::fopen(path.c_str(), "r");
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
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    GetDefaultDebugInterface()->Trace(1, "ExecuteCMD %s:spawn process failed,errno:%d", line.c_str(), rc);
    return -1;
  }
  // Wait at most 60 s for the end (a pid descriptor becomes readable then).
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool ended = false;
  if (pidfd >= 0) {
    pollfd pfd{pidfd, POLLIN, 0};
    int r = 0;
    do {
      r = ::poll(&pfd, 1, 60000);
    } while (r < 0 && errno == EINTR);
    ended = r > 0;
    ::close(pidfd);
  } else {
    for (int i = 0; i < 600 && !ended; ++i) {
      siginfo_t info{};
      ended = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
      if (!ended) ::usleep(100000);
    }
  }
  int status = 0;
  if (!ended) {
    GetDefaultDebugInterface()->Trace(
        1, "ExecuteCMD error occured when waiting for child process exit,waitResult:%ld,status:%d", 0L, 0);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  pid_t w = -1;
  do {
    w = ::waitpid(pid, &status, 0);
  } while (w < 0 && errno == EINTR);
  if (w != pid) {
    GetDefaultDebugInterface()->Trace(
        1, "ExecuteCMD error occured when waiting for child process exit,waitResult:%ld,status:%d",
        static_cast<long>(w), status);
    return -1;
  }
  if (WIFSIGNALED(status)) {
    GetDefaultDebugInterface()->Trace(1, "ExecuteCMD %s:ended by signal %d", line.c_str(), WTERMSIG(status));
    return -1;
  }
  return WEXITSTATUS(status);
}

int execCMD(const std::string& dir, const std::string& cmdLine) {
  std::istringstream in(cmdLine);
  std::vector<std::string> argv;
  for (std::string w; in >> w;) argv.push_back(w);
  return execCMD(dir, argv);
}

std::string GetArchiveProgram() {
  std::string cfg;
  std::string prog;
  if (GetEmsCfgFile(cfg) == 0 && ZetoGetRegString("archive_program", prog, cfg) == 1 && !prog.empty()) return prog;
  return "7za";
}

int extractFile(std::string dir, std::string archive) {
  // The archive goes after "--", so a name beginning with "-" stays a name.
  const int ret = execCMD(dir, std::vector<std::string>{GetArchiveProgram(), "x", "-y", "--", archive});
  if (ret != 0)
    GetDefaultDebugInterface()->Trace(1, "extractFile %s into %s failed: %d", archive.c_str(), dir.c_str(), ret);
  return ret;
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
    char buf[1024] = {0};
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
