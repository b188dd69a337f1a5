/*
 * Points the process at a temporary installation root and captures what the library logs, so that
 * tests can assert on messages. A static object sets APP_ROOT and registers the observer before
 * main; from then on Observe fills two vectors, which the query functions copy out under one
 * mutex. MemSecStore answers the security service from plain vectors that tests may fill or read
 * directly. Tests call ClearLog before the step they examine, because lines pile up for the life
 * of the process.
 */
#include "MantleTestEnv.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

#include "LogLevel.h"
#include "MantleLog.h"
#include "ZetoSecErrors.h"

namespace mtest {

namespace {

std::mutex g_logMutex;
std::vector<std::string> g_lines;
std::vector<std::string> g_errors;  // the lines written as errors

void Observe(int level, unsigned int code, const std::string& text) {
  std::lock_guard<std::mutex> l(g_logMutex);
  g_lines.push_back(text);
  // An error line with code 0 is written as a warning.
  if (level == LOG_LEVEL_ERROR && code != 0) g_errors.push_back(text);
}

struct RootSetup {
  tolva_test::TempDir dir;
  RootSetup() {
    setenv("APP_ROOT", dir.Path().c_str(), 1);
    ns_mantlekit::SetLogObserver(&Observe);
  }
};

RootSetup& Setup() {
  // Built on the first call, so Root() also works from another file's static initialiser that runs
  // before g_early.
  static RootSetup s;
  return s;
}

// Before main: nothing may read APP_ROOT earlier.
const bool g_early = (Setup(), true);

void MakeParents(const std::string& path) {
  // Starting at 1 skips the leading slash: "/t/etc/a.txt" makes "/t" and "/t/etc". The result of
  // mkdir is ignored because parents often exist already.
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
  }
}

}  // namespace

const std::string& Root() { return Setup().dir.Path(); }

void Write(const std::string& relPath, const std::string& content) {
  std::string p = Root() + "/" + relPath;
  MakeParents(p);
  tolva_test::WriteFile(p, content);
}

void ClearLog() {
  std::lock_guard<std::mutex> l(g_logMutex);
  g_lines.clear();
  g_errors.clear();
}

std::vector<std::string> ErrorLines() {
  std::lock_guard<std::mutex> l(g_logMutex);
  return g_errors;
}

std::vector<std::string> LogLines() {
  std::lock_guard<std::mutex> l(g_logMutex);
  return g_lines;
}

int CountLines(const std::string& text) {
  int n = 0;
  // LogLines() hands back a copy, so the mutex is free during the search. A line holding the text
  // twice still counts once.
  for (const auto& l : LogLines())
    if (l.find(text) != std::string::npos) ++n;
  return n;
}

bool Logged(const std::string& text) { return CountLines(text) > 0; }

int MemSecStore::GetUser(uint32_t userId, ZetoSecUser& user) {
  for (const auto& u : users)
    if (u.userId == userId) {
      user = u;
      return 0;
    }
  return ZETO_SEC_ERR_NOT_FOUND;
}
int MemSecStore::FindUser(const std::string& name, ZetoSecUser& user) {
  for (const auto& u : users)
    if (u.name == name) {
      user = u;
      return 0;
    }
  return ZETO_SEC_ERR_NOT_FOUND;
}
int MemSecStore::AddUser(const std::string& name, uint32_t& userId) {
  // Id 0 asks for a new one: the first user in an empty store gets 1. A non-zero id is kept as
  // given.
  if (userId == 0) userId = static_cast<uint32_t>(users.size() + 1);
  ZetoSecUser u;
  u.userId = userId;
  u.name = name;
  users.push_back(u);
  return 0;
}
int MemSecStore::SetUserEnabled(uint32_t userId, bool enabled) {
  for (auto& u : users)
    if (u.userId == userId) u.enabled = enabled;
  return 0;
}
int MemSecStore::GetRights(uint32_t userId, std::vector<ZetoRight>& out) {
  out.clear();
  for (const auto& r : rights)
    if (r.first == userId) out.push_back(r.second);
  return 0;
}
int MemSecStore::AddRight(uint32_t userId, const ZetoRight& right) {
  rights.push_back({userId, right});
  return 0;
}
int MemSecStore::RemoveRight(uint32_t, const ZetoRight&) { return 0; }
int MemSecStore::GetDevices(uint32_t, std::vector<uint32_t>& neIds) {
  neIds.clear();
  return 0;
}
int MemSecStore::AddDevice(uint32_t, uint32_t) { return 0; }
int MemSecStore::RemoveDevice(uint32_t, uint32_t) { return 0; }
int MemSecStore::WriteAudit(const ZetoAuditRecord& rec) {
  // The test's code is returned unchanged and nothing is stored.
  if (failWrites != 0) return failWrites;
  audit.push_back(rec);
  return 0;
}
int MemSecStore::WriteSysLog(const ZetoSysLogRecord& rec) {
  if (failWrites != 0) return failWrites;
  syslog.push_back(rec);
  return 0;
}
int MemSecStore::ReadAudit(size_t, std::vector<ZetoAuditRecord>& out) {
  out = audit;
  return 0;
}
int MemSecStore::ReadSysLog(size_t, std::vector<ZetoSysLogRecord>& out) {
  out = syslog;
  return 0;
}

}  // namespace mtest
