/*
 * Keeps an in-memory map from application name to subsystem and processes, and answers the command
 * and REST queries from it. The file paths come from a scan of the publication directory when
 * FILE_PUB_ROOT is set, otherwise from the host's publication-file list. LoadFileList hands each
 * path to PareseAppFile, which adds one entry under the exclusive side of m_appLock. The queries
 * take the same lock themselves, while FillServiceInfo relies on its caller for it. As the lock is
 * not recursive, a thread that holds it must not call the loading, clearing or query methods.
 */
#include "DeploymentFactory.h"

#include <dirent.h>
#include <json/json.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "LocationInfo.h"
#include "LogProcess.h"
#include "NETPPubFiles.h"
#include "PlinthTrace.h"
#include "StringUtils.h"
#include "ZetoClock.h"
#include "ZetoProcess.h"
#include "securec.h"
#include "serviceinfo.h"

namespace {

const char kCallError[] = "Call Function return Error:";

LocationInfo Loc(const char* function, int line) { return LocationInfo("deploy_subscrib", function, line); }

// The text of a member of a JSON object, empty when absent or unreadable.
std::string MemberText(const Json::Value& obj, const char* member) {
  // isObject comes first because isMember throws on arrays and plain values. asString also
  // converts numbers, so 3006 and "3006" read alike; a nested array or object throws and ends up
  // as empty text.
  try {
    if (obj.isObject() && obj.isMember(member)) return obj[member].asString();
  } catch (const std::runtime_error& e) {
    LogProcess::Error(0, std::string("json exception:") + e.what() + member, Loc("PareseAppFile", __LINE__));
  } catch (...) {
    LogProcess::Error(0, std::string("json exception unknow what ") + member, Loc("PareseAppFile", __LINE__));
  }
  return "";
}

// Reads up to the first character that is no digit: "3006x" gives 3006, and empty text gives 0.
int32_t LeadingDecimal(const std::string& text) { return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)); }

}  // namespace

void WatchpostSleep(int seconds) {
  zeto::Clock& clock = zeto::GetClock();
  auto deadline = clock.Now() + std::chrono::seconds(seconds);
  // On the real clock the wait may end early when the process is told to stop, and the caller is
  // not told which of the two happened.
  if (!clock.IsManual()) {
    // In slices, so that a process told to stop does not sit out the wait.
    while (!ZetoIsExit() && clock.Now() < deadline)
      std::this_thread::sleep_for(
          std::min<std::chrono::steady_clock::duration>(deadline - clock.Now(), std::chrono::milliseconds(200)));
    return;
  }
  std::mutex m;
  std::condition_variable cv;
  // The listener refers to the local m and cv, so it has to be removed before this function
  // returns.
  int id = zeto::AddClockListener([&] {
    std::lock_guard<std::mutex> lock(m);
    cv.notify_all();
  });
  {
    // The clock is fetched anew on each pass, and the 50 ms limit has the deadline checked again
    // even without a notification. The block releases m before the listener is removed, so a
    // listener running at that moment can still finish.
    std::unique_lock<std::mutex> lock(m);
    while (zeto::GetClock().Now() < deadline) cv.wait_for(lock, std::chrono::milliseconds(50));
  }
  zeto::RemoveClockListener(id);
}

DeploymentFactory* DeploymentFactory::Instance() {
  static DeploymentFactory* instance = new DeploymentFactory();  // lives until the process ends
  return instance;
}

// The result decides where the files come from. With FILE_PUB_ROOT=/srv/pub, dir becomes
// "/srv/pub/WardtowerService"; a variable that is set but empty still counts as set. On false, dir
// is left as it was.
bool IsPub21(std::string& dir) {
  const char* root = std::getenv("FILE_PUB_ROOT");
  if (root == nullptr) {
    LogProcess::Warn("[IsPub21]get env FILE_PUB_ROOT faild.", Loc("IsPub21", __LINE__));
    return false;
  }
  dir = std::string(root) + "/" + "WardtowerService";
  Plinth::Trace("[IsPub21] PubFile path=%s.", dir.c_str());
  return true;
}

// Collects into one map across all levels, so the paths come out sorted; the mapped text stays
// empty and only the keys are used. A directory that cannot be opened adds nothing and is not
// reported.
void GetDirFileList(const std::string& dir, std::map<std::string, std::string>& files) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = ::readdir(d)) {
    // Without this the recursion would enter the same directory again and climb to its parent.
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    std::string full = dir + "/" + e->d_name;
    struct stat st;
    if (memset_s(&st, sizeof(st), 0, sizeof(st)) != EOK)
      LogProcess::Warn("memset_s failed line 795\n", Loc("GetDirFileList", __LINE__));
    int rc = ::stat(full.c_str(), &st);
    // An entry without readable status, such as a dangling link, is skipped and the scan goes on.
    if (rc != 0) {
      LogProcess::Warn(format("stat error[%s], ret=%d.\n", full.c_str(), rc), Loc("GetDirFileList", __LINE__));
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      LogProcess::Info(format("dir:%s.", full.c_str()), Loc("GetDirFileList", __LINE__));
      GetDirFileList(full, files);
    } else {
      LogProcess::Info(format("fileName=%s.", full.c_str()), Loc("GetDirFileList", __LINE__));
      if (full.find("app_info.json") != std::string::npos) files.emplace(full, "");
    }
  }
  ::closedir(d);
}

// Takes the text between the first "Wardtower/" and the next '-':
// "/p/Wardtower/abc-1.2/app_info.json" gives "abc". A name ends at its first dash, so
// "abc-def-1.2" also gives "abc", and one shorter than three characters gives empty text.
std::string GetAppNameFromPubPath(const std::string& path) {
  static const std::string kMark = "Wardtower/";
  size_t at = path.find(kMark);
  if (path.empty() || at == std::string::npos) return "";
  std::string rest = path.substr(at + kMark.size());
  size_t dash = rest.find('-');
  if (dash == std::string::npos || dash < 3) return "";
  return rest.substr(0, dash);
}

// Each error return leaves the store unchanged. A result of 0 means the file was read, not that it
// added an entry: for a name already present it is 0 as well.
uint32_t DeploymentFactory::PareseAppFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    Plinth::Trace("Failed to open file, name=%s.", path.c_str());
    return WP_ERR_NO_PUB_FILE;
  }
  // Held from here to the end, so queries wait while the file is read and parsed.
  std::unique_lock<std::shared_mutex> lock(m_appLock);
  Json::Value root;
  Json::CharReaderBuilder builder;
  builder["collectComments"] = true;
  builder["allowComments"] = true;
  std::string errs;
  if (!Json::parseFromStream(builder, in, &root, &errs)) {
    Plinth::Trace("parse file failed, name=%s.", path.c_str());
    return WP_ERR_PARSE_FILE;
  }
  std::string appName = MemberText(root, "AppName");
  if (appName.empty()) {
    LogProcess::Info("strAppName is invalid.", Loc("PareseAppFile", __LINE__));
    return WP_ERR_APP_NAME;
  }
  AppDeployInfo app;
  app.SubSystem = MemberText(root, "SubSystem");
  const Json::Value& list = root.isObject() ? root["ProcessInfo"] : Json::Value::nullSingleton();
  // A missing or null "ProcessInfo" gives no processes, and the application is still stored.
  unsigned n = (list.isArray() || list.isObject()) ? list.size() : 0;
  for (unsigned i = 0; i < n; ++i) {
    DeployProcessInfo p;
    // If "ProcessInfo" is an object, its members are counted but not read: three members give
    // three entries with empty type, ID 0 and handle 0.
    if (list.isArray() && list.isValidIndex(i)) {
      const Json::Value& elem = list[i];
      p.ProcessType = MemberText(elem, "ProcessType");
      p.ProcessID = LeadingDecimal(MemberText(elem, "ProcessID"));
      p.ProcessHandle = LeadingDecimal(MemberText(elem, "ProcessHandle"));
    }
    p.Status = 1;
    app.Processes.push_back(p);
  }
  // Built before the move into the map, which takes the contents of app.
  std::string text = "AppName:" + appName + ", SubSystem:" + app.SubSystem + ",";
  for (const auto& p : app.Processes)
    text += "ProcessInfo ProcessType:" + p.ProcessType + ", ProcessID:" + std::to_string(p.ProcessID) +
            ",ProcessHandle:" + std::to_string(p.ProcessHandle) + "\n";
  m_apps.emplace(appName, std::move(app));  // a name already present keeps its entry
  LogProcess::Info(text, Loc("PareseAppFile", __LINE__));
  return 0;
}

// A file that fails is logged and the rest are still loaded.
void DeploymentFactory::LoadFileList(const std::map<std::string, std::string>& files, const char* function,
                                     std::list<std::string>* names) {
  for (const auto& [path, unused] : files) {
    (void)unused;
    uint32_t r = PareseAppFile(path);
    if (r != 0)
      LogProcess::Error(r,
                        std::string(kCallError) + "PareseAppFile(strFilePath)" + ": " + "Error to parse file:" + path,
                        Loc(function, __LINE__));
  }
  if (names != nullptr) {
    // The names come from the paths, not from "AppName", so a file that failed to load still
    // contributes its name, and two files of one application contribute it twice.
    for (const auto& [path, unused] : files) {
      (void)unused;
      std::string name = GetAppNameFromPubPath(path);
      if (!name.empty()) names->push_back(name);
    }
  }
}

// Only an empty file list is an error; the result is 0 even if no file could be parsed.
uint32_t DeploymentFactory::InitDeployProcessInfo(std::list<std::string>& appNames) {
  std::map<std::string, std::string> files;
  std::string dir;
  if (IsPub21(dir)) {
    Plinth::Trace("PUB 2.1");
    GetDirFileList(dir, files);
    if (files.empty()) {
      Plinth::Trace("[DeploymentFactory::init] get pub file failed.");
      return WP_ERR_NO_PUB_FILE;
    }
  } else {
    bool got = false;
    // Each failed attempt is followed by the wait, the last one too: 11 times 60 s, so 660 s pass
    // before the error. The trace counts the attempts left, from 10 down to 0. Clearing first
    // drops whatever a failed request left in the map.
    for (int attempt = 1; attempt <= kPubListAttempts; ++attempt) {
      files.clear();
      if (NETP::getFullPubFileList(files) == 0 && !files.empty()) {
        got = true;
        break;
      }
      Plinth::Trace("[DeploymentFactory::init] get pub file failed, retry time = %d.", kPubListAttempts - attempt);
      WatchpostSleep(kPubListWaitSeconds);
    }
    if (!got) {
      Plinth::Trace("[DeploymentFactory::init] failed to get pub file with max retry.");
      return WP_ERR_NO_PUB_FILE;
    }
  }
  LoadFileList(files, "InitDeployProcessInfo", &appNames);
  return 0;
}

// Empties the store and loads the files again one by one: a reader between
// two files sees the store partly filled.
void DeploymentFactory::ReloadJsonFiles() {
  // Has to come before loading, since PareseAppFile does not replace entries and changed files
  // would otherwise have no effect. The file list is requested once, without the waits of the
  // first load; if it is empty, the store stays empty.
  ClearApps();
  std::map<std::string, std::string> files;
  std::string dir;
  if (IsPub21(dir))
    GetDirFileList(dir, files);
  else
    NETP::getFullPubFileList(files);
  LoadFileList(files, "ReloadJsonFiles", nullptr);
}

void DeploymentFactory::ClearApps() {
  std::unique_lock<std::shared_mutex> lock(m_appLock);
  m_apps.clear();
}

// For an unknown name info is not touched.
bool DeploymentFactory::FillServiceInfo(const std::string& name, asn_serviceinfo::AsnServiceInfo& info) {
  auto it = m_apps.find(name);
  if (it == m_apps.end()) {
    Plinth::Trace("not find process info with name %s.", name.c_str());
    return false;
  }
  info.appName.Set(name);
  info.subSystem.Set(it->second.SubSystem);
  for (const auto& p : it->second.Processes) {
    asn_serviceinfo::AsnProcessInfo* e = info.processInfoList.Append();
    e->processType.Set(p.ProcessType);
    e->processID.Set(p.ProcessID);
    e->processHandle.Set(p.ProcessHandle);
    e->status.Set(p.Status);
  }
  return true;
}

// An empty name asks for all applications, in name order; with an empty store that is result 0 and
// an empty list.
void DeploymentFactory::QueryServiceInfo(const std::string& name, asn_serviceinfo::AsnGetServiceInfoRsp& rsp) {
  std::unique_lock<std::shared_mutex> lock(m_appLock);
  rsp.iResult.Set(0);
  if (!name.empty()) {
    // The entry is appended before the lookup, so an unknown name is answered with 404 and one
    // unfilled entry.
    asn_serviceinfo::AsnServiceInfo* e = rsp.serviceInfoList.Append();
    if (!FillServiceInfo(name, *e)) rsp.iResult.Set(404);
    return;
  }
  for (const auto& [appName, app] : m_apps) {
    (void)app;
    FillServiceInfo(appName, *rsp.serviceInfoList.Append());
  }
}

void DeploymentFactory::GetAppInfoByJson(const std::string& name, const AppDeployInfo& app, Json::Value& out) {
  out["AppName"] = name;
  out["SubSystem"] = app.SubSystem;
  // The numbers are written as text. "ProcessInfo" is created by the first append, so an
  // application without processes has no such member.
  for (const auto& p : app.Processes) {
    Json::Value proc;
    proc["ProcessType"] = p.ProcessType;
    proc["ProcessID"] = std::to_string(p.ProcessID);
    proc["ProcessHandle"] = std::to_string(p.ProcessHandle);
    proc["Status"] = std::to_string(p.Status);
    out["ProcessInfo"].append(proc);
  }
}

int DeploymentFactory::QueryDeploy(const std::string& name, Json::Value& reply) {
  std::unique_lock<std::shared_mutex> lock(m_appLock);
  // "ALL" is reserved, so an application of that name cannot be queried singly. With an empty
  // store "AppNum" is 0 and "AppInfos" is absent.
  if (name == "ALL") {
    reply["iResult"] = 0;
    reply["AppNum"] = static_cast<Json::UInt>(m_apps.size());
    for (const auto& [appName, app] : m_apps) {
      Json::Value one;
      GetAppInfoByJson(appName, app, one);
      reply["AppInfos"].append(one);
    }
    return 0;
  }
  auto it = m_apps.find(name);
  if (it == m_apps.end()) {
    // The reply is filled in for an unknown name too; 5 is WP_ET_NOT_FOUND, which stands for HTTP
    // 404.
    reply["iResult"] = -1;
    reply["AppName"] = name;
    return 5;
  }
  reply["iResult"] = 0;
  GetAppInfoByJson(name, it->second, reply);
  return 0;
}
