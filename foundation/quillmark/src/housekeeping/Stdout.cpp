/*
 * Sends standard output to a file when the log configuration turns on RedirectStdout for the
 * process name. The constructor deletes leftovers, picks a path and points stdout at it; reopen
 * later switches to a fresh file and deletes the one before it. A null m_file means no redirect,
 * and reopen and flush then do nothing. File and folder names carry the process handle when it is
 * from 1 to 10000.
 */
#include "Stdout.h"

#include <cerrno>
#include <ctime>
#include <vector>

#include "LogFileUtils.h"
#include "LogGlobal.h"
#include "LogProcess.h"
#include "Properties.h"
#include "StringUtils.h"
#include "ZETOCommonUtils.h"
#include "ZetoOS.h"
#include "ZetoProcess.h"

namespace {
bool HandleInRange(uint16_t h) { return h >= 1 && h <= 10000; }
}  // namespace

std::string GetStdoutName(const std::string& path) {
  std::string s = path;
  size_t sep = s.find_last_of("/\\");
  if (sep != std::string::npos) s = s.substr(sep + 1);
  size_t dot = s.rfind('.');
  if (dot != std::string::npos) s = s.substr(0, dot);
  return s;
}

CStdout::CStdout(const std::string& name, uint16_t handle) : m_nProcHandle(handle), m_strProcName(GetStdoutName(name)) {
  Properties props;
  props.Load(LogGlobal::GetLogConfigCfgFilePath());
  if (!props.GetBooleanProperty(m_strProcName + ".RedirectStdout", false)) return;
  std::string dir = getDirPath();
  // Must come before the new file is opened, or that file could match and be deleted.
  removeoldfiles(dir);
  std::string path = makeFilePath();
  size_t sep = path.find_last_of("/\\");
  m_strDirPath = sep == std::string::npos ? std::string() : path.substr(0, sep);
  fflush(stdout);
  m_file = freopen(path.c_str(), "w+", stdout);
  if (m_file == nullptr) FrameTrace("m_file is NULL.");
  m_strFilePath = path;
}

// The stream is flushed but left open, so code that runs later can still print.
CStdout::~CStdout() { flush(); }

std::string CStdout::getDirPath() const {
  std::string dir = ZETOCommonUtils::getTracePath() + "/Develop/" + m_strProcName;
  if (HandleInRange(m_nProcHandle)) dir += "_" + UShortToString(m_nProcHandle);
  return dir + "/";
}

std::string CStdout::makeFilePath() const {
  std::string dir = getDirPath();
  MakeLogDir(dir.c_str());
  std::string base = dir + m_strProcName;
  if (endsWith(base, ".exe")) base = base.substr(0, base.size() - 4);
  long long seconds = static_cast<long long>(time(nullptr));
  std::string path;
  // A switch within the same second must not reopen (and then delete) the
  // file just written: take the next second.
  do {
    std::string t = std::to_string(seconds++);
    // The name app with handle 7 at second 100 gives app_100_7.stdout, or app_100.stdout when the
    // handle is out of range.
    path = HandleInRange(m_nProcHandle) ? base + "_" + t + "_" + UShortToString(m_nProcHandle) + ".stdout"
                                        : base + "_" + t + ".stdout";
  } while (path == m_strFilePath);
  return path;
}

void removeoldfiles(const std::string& dir) {
  std::string proc;
  GetProcessName(proc);
  uint16_t h = ZetoGetProcHandle();
  // Name and handle come from the running process, not from a CStdout. With handle 7, just files
  // ending in _7.stdout go, so other instances keep theirs.
  std::string suffix = HandleInRange(h) ? "_" + UShortToString(h) + ".stdout" : ".stdout";
  std::vector<std::string> names;
  GetAllFileNames(dir, FilterAny, names, false);
  for (const auto& n : names) {
    if (!startsWith(n, proc) || !endsWith(n, suffix)) continue;
    int r = ZETO_OS::unlink((dir + "/" + n).c_str(), "UTF-8");
    if (r != 0) FrameTrace("[removeoldfiles] ZETO_OS::unlink exec failed , ret is : %d,errno is : %d", r, errno);
  }
}

void CStdout::reopen() {
  if (m_file == nullptr) return;
  fflush(m_file);
  if (m_nProcHandle == 0) {
    uint16_t h = ZetoGetProcHandle();
    if (h == 0) return;
    // Set before makeFilePath, which builds the new folder and file name from it.
    m_nProcHandle = h;
    removeoldfiles(m_strDirPath);
  } else {
    long pos = ftell(m_file);
    // 10485760 bytes is 10 MiB. A failed ftell returns -1 and so counts as small.
    if (pos < 10485760) return;
  }
  std::string path = makeFilePath();
  FILE* f = freopen(path.c_str(), "w+", m_file);
  if (f == nullptr) {
    // The stream is unusable now: give the redirect up.
    FrameTrace("file is NULL.");
    m_file = nullptr;
    return;
  }
  m_file = f;
  int r = ZETO_OS::unlink(m_strFilePath.c_str(), "UTF-8");
  if (r != 0) FrameTrace("[CStdout::reopen] ZETO_OS::unlink exec failed , ret is : %d,errno is : %d", r, errno);
  // Updated last: makeFilePath compares with the old path and unlink needs it.
  m_strFilePath = path;
}

void CStdout::flush() {
  if (m_file != nullptr) fflush(m_file);
}
