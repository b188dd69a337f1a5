// tolva-rekey: moves the install to a new key and re-enciphers the
// credentials stored in its databases under it.
//
//   tolva-rekey [--key-file PATH] [--conf FILE]
//
// --key-file and --conf as for tolva-token (default: TOLVA_KEY_FILE or the
// deployment file's security/keyFile, and APP_CONF_FILE or the install's
// deployment file). APP_ROOT is the install root (set from the tool's own
// location when unset); the plug-in finds its statements under it.
//
// Steps: the key-change plug-in lib/librekeyer.so of the install the tool
// belongs to is loaded (a fixed name beside the tool's bin folder) and asked
// whether it can run here; the install key is rotated (the old key stays in
// the key file); the database passwords of the deployment file are
// re-enciphered under the new key, then the plug-in re-enciphers what it
// owns. When that fails the deployment file is put back, the plug-in puts
// the old values back and the old key is made current again, so
// nothing is lost. Exit status: 0 when every step succeeded, 1 when the
// change failed and was undone (or nothing was changed), 3 when a step
// failed that could not be undone (values that could not be put back stay
// readable: every key stays in the key file; run the tool again), 2 for a
// usage error. One result line is printed; the
// platform's and the plug-in's diagnostics go to tolva-rekey.log in the log
// folder (_APP_LOG_DIR, else $APP_ROOT/var/log). No key and no credential is
// printed or logged.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DaoProduct.h"
#include "KeyChangeHandler.h"
#include "SysConfReader.h"
#include "ZetoDbPasswords.h"
#include "ZetoHostLog.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "udao.h"

namespace {

const char* const kPlugin = "librekeyer.so";
const char* const kMakeHandler = "_make_KeyChangeHandler";
const char* const kProductEntry = "GetProductInterfaceForUDAO";

int g_logFd = -1;

// While the plug-in and the libraries it starts run, what they write to
// standard output and error goes to the log file; the result line goes to
// the terminal.
int g_savedOut = -1, g_savedErr = -1;
void OutputToLog() {
  if (g_logFd < 0 || g_savedOut >= 0) return;
  std::fflush(stdout);
  std::fflush(stderr);
  g_savedOut = dup(STDOUT_FILENO);
  g_savedErr = dup(STDERR_FILENO);
  dup2(g_logFd, STDOUT_FILENO);
  dup2(g_logFd, STDERR_FILENO);
}
void OutputBack() {
  if (g_savedOut < 0) return;
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(g_savedOut, STDOUT_FILENO);
  dup2(g_savedErr, STDERR_FILENO);
  close(g_savedOut);
  close(g_savedErr);
  g_savedOut = g_savedErr = -1;
}

// Diagnostics go to the tool's log file; without one, warnings and errors go
// to standard error.
void LogSink(int level, const char* component, const char* text) {
  if (g_logFd < 0) {
    if (level >= ZETO_HLOG_WARN) std::fprintf(stderr, "%s: %s\n", component, text);
    return;
  }
  std::string line = ZetoHostLogStamp() + " [" + std::to_string(getpid()) + "] " + std::to_string(level) + " " +
                     component + ": " + text + "\n";
  ssize_t w = write(g_logFd, line.data(), line.size());
  (void)w;
}

std::string LogFilePath() {
  std::string dir;
  if (const char* d = std::getenv("_APP_LOG_DIR"); d != nullptr && *d != '\0') {
    dir = d;
  } else if (const char* r = std::getenv("APP_ROOT"); r != nullptr && *r != '\0') {
    dir = std::string(r) + "/var/log";
  } else {
    return std::string();
  }
  ::mkdir(dir.c_str(), 0750);
  return dir + "/tolva-rekey.log";
}

int Usage() {
  std::fprintf(stderr, "usage: tolva-rekey [--key-file PATH] [--conf FILE]\n");
  return 2;
}

int Result(int status, const std::string& line) {
  OutputBack();
  std::fprintf(status == 0 ? stdout : stderr, "tolva-rekey: %s\n", line.c_str());
  ZetoHostLog(status == 0 ? ZETO_HLOG_INFO : ZETO_HLOG_ERROR, "rekey", "%s", line.c_str());
  return status;
}

std::string Hex(int code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(code));
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  ZetoDefaultAppRootFromExe();
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return Usage();
    if (args[i] == "--key-file") {
      ZetoKeyStore::Instance().SetPath(args[i + 1]);
    } else if (args[i] == "--conf") {
      if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(args[i + 1]) != 0) {
        std::fprintf(stderr, "tolva-rekey: cannot read deployment file %s\n", args[i + 1].c_str());
        return 1;
      }
    } else {
      return Usage();
    }
  }

  // The plug-in joins the root and its statement file without a separator.
  const char* rootEnv = std::getenv("APP_ROOT");
  if (rootEnv == nullptr || *rootEnv == '\0')
    return Result(1, "APP_ROOT is not set and the tool is not in an install's bin folder; nothing changed");
  std::string root = rootEnv;
  if (root.back() != '/') {
    root += '/';
    setenv("APP_ROOT", root.c_str(), 1);
  }

  const std::string logFile = LogFilePath();
  if (!logFile.empty()) g_logFd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
  ZetoHostLogSetSink(&LogSink);
  const std::string seeLog = g_logFd >= 0 ? " (see " + logFile + ")" : std::string();

  // The key file must exist: a new one would hold no key the stored texts
  // were made under.
  const std::string keyPath = ZetoKeyStore::Instance().GetPath();
  struct stat st;
  if (keyPath.empty() || ::stat(keyPath.c_str(), &st) != 0)
    return Result(1, "no key file" + (keyPath.empty() ? std::string() : " at " + keyPath) + "; nothing changed");
  std::string oldId;
  if (int rc = ZetoKeyStore::Instance().CurrentKeyId(oldId); rc != 0)
    return Result(1, "the key file " + keyPath + " cannot be read (" + Hex(rc) + ")" + seeLog + "; nothing changed");

  // The platform's own table among those the plug-in reads.
  {
    dao::CSqlSession session;
    dao::CExecStatus made = session.ExecAnySql("ZetoSecDAO::CreateRemoteBackupParam__ExecSql", dao::no_param);
    if (!made.IsOK()) {
      ZetoHostLog(ZETO_HLOG_ERROR, "rekey", "remote backup parameter table: %s", made.GetErrMsg().c_str());
      return Result(1, "the management-centre database cannot be used" + seeLog + "; nothing changed");
    }
  }

  // The plug-in of this install, by its fixed name.
  const std::string exeDir = ZetoExeDir();
  if (exeDir.empty()) return Result(1, "the tool's own folder cannot be read; nothing changed");
  const std::string plugin = exeDir + "/../lib/" + kPlugin;
  OutputToLog();
  void* lib = dlopen(plugin.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (lib == nullptr) {
    ZetoHostLog(ZETO_HLOG_ERROR, "rekey", "cannot load %s: %s", plugin.c_str(), dlerror());
    return Result(1, std::string("the key-change plug-in ") + kPlugin + " cannot be loaded" + seeLog +
                         "; nothing changed");
  }
  auto make = reinterpret_cast<MakeKeyChangeHandlerFn>(dlsym(lib, kMakeHandler));
  if (make == nullptr)
    return Result(1, std::string(kPlugin) + " has no " + kMakeHandler + "; nothing changed");
  // The plug-in's data-access product interface, when it offers one.
  using ProductFn = impl_dao::CProductInterface* (*)();
  if (auto product = reinterpret_cast<ProductFn>(dlsym(lib, kProductEntry)); product != nullptr) {
    if (impl_dao::CProductInterface* p = product()) impl_dao::SetProductInterface(p);
  }
  KeyChangeHandler* handler = make();
  if (handler == nullptr) return Result(1, "the key-change plug-in made no handler; nothing changed");
  if (int rc = handler->CheckEnv(); rc != 0) {
    delete handler;
    return Result(1, "the key-change plug-in cannot run here (" + Hex(rc) + ")" + seeLog + "; nothing changed");
  }

  // From the rotation on, the pass is not to be cut short by a signal.
  sigset_t block, previous;
  sigemptyset(&block);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&block, s);
  sigprocmask(SIG_BLOCK, &block, &previous);

  std::string newId;
  if (int rc = ZetoKeyStore::Instance().Rotate(newId); rc != 0) {
    delete handler;
    return Result(1, "the key cannot be rotated (" + Hex(rc) + ")" + seeLog + "; nothing changed");
  }
  ZetoHostLog(ZETO_HLOG_INFO, "rekey", "key %s replaces %s; re-enciphering", newId.c_str(), oldId.c_str());
  // The database passwords of the deployment file first: when that fails
  // nothing was written there, and the plug-in has not run.
  const std::string confPath = ZETOcommon::SysConfReader::Instance()->getConfFilePath();
  std::string confBefore, confError;
  int confCount = 0;
  if (!confPath.empty()) {
    if (int rc = ZETOsm::ReencipherDbPasswords(confPath, confBefore, confCount, confError); rc != 0) {
      ZetoHostLog(ZETO_HLOG_ERROR, "rekey", "deployment file %s: %s", confPath.c_str(), confError.c_str());
      delete handler;
      const int restored = ZetoKeyStore::Instance().MakeCurrent(oldId);
      sigprocmask(SIG_SETMASK, &previous, nullptr);
      if (restored != 0)
        return Result(3, "the database passwords of " + confPath + " cannot be re-enciphered: " + confError + "; key " +
                             oldId + " could not be made current again (" + Hex(restored) + "), key " + newId +
                             " stays current");
      return Result(1, "the database passwords of " + confPath + " cannot be re-enciphered: " + confError + "; key " +
                           oldId + " is current again; nothing changed");
    }
    ZetoHostLog(ZETO_HLOG_INFO, "rekey", "%d database password(s) of %s re-enciphered", confCount, confPath.c_str());
  }
  const int updated = handler->Update();
  if (updated != 0 && confCount > 0 && ZETOsm::RestoreDeployFile(confPath, confBefore) != 0)
    ZetoHostLog(ZETO_HLOG_ERROR, "rekey",
                "the deployment file %s could not be put back; its passwords stay under key %s", confPath.c_str(),
                newId.c_str());
  if (updated == 0) {
    const int finished = handler->Finish();
    delete handler;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    const std::string done = "current key " + newId + " replaces " + oldId + "; stored credentials re-enciphered";
    if (finished != 0)
      return Result(3, done + ", but the plug-in's clean-up failed (" + Hex(finished) + ")" + seeLog);
    return Result(0, done);
  }

  // Undo: the values the pass wrote, then the key.
  ZetoHostLog(ZETO_HLOG_ERROR, "rekey", "re-enciphering under key %s failed (0x%X); undoing", newId.c_str(),
              static_cast<unsigned>(updated));
  const int rolledBack = handler->Rollback();
  delete handler;
  const int restored = ZetoKeyStore::Instance().MakeCurrent(oldId);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  std::string line = "re-enciphering failed (" + Hex(updated) + ")" + seeLog + "; ";
  if (restored != 0) {
    line += "key " + oldId + " could not be made current again (" + Hex(restored) + "), key " + newId +
            " stays current";
  } else {
    line += "key " + oldId + " is current again";
  }
  if (rolledBack != 0)
    return Result(3, line + "; some values could not be put back (" + Hex(rolledBack) +
                         ") and stay under key " + newId + ", which the key file keeps; run the tool again");
  return Result(restored != 0 ? 3 : 1, line + "; the stored values are unchanged");
}
