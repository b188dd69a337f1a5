#pragma once
// The deployment store of the service monitor: per application name its
// subsystem and processes, read from the applications' "app_info.json" files.
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace Json {
class Value;
}
namespace asn_serviceinfo {
class AsnServiceInfo;
class AsnGetServiceInfoRsp;
}  // namespace asn_serviceinfo

struct DeployProcessInfo {
  std::string ProcessType;
  int32_t ProcessID = 0;
  int32_t ProcessHandle = 0;
  int16_t Status = 1;
};

struct AppDeployInfo {
  std::string SubSystem;
  std::list<DeployProcessInfo> Processes;
};

// Error codes of the store.
enum : uint32_t {
  WP_ERR_NO_PUB_FILE = 0x42000004,  // no publication file, or a file that cannot be opened
  WP_ERR_PARSE_FILE = 0x4101f011,   // a file that is not JSON
  WP_ERR_APP_NAME = 0x4101f000,     // a file without "AppName"
};

class DeploymentFactory {
 public:
  static DeploymentFactory* Instance();

  // Registers the REST resources, starts the web server and runs the first
  // load once to success (with its client notification).
  uint32_t init();

  // The first load; the names of the loaded files' applications (path order).
  uint32_t InitDeployProcessInfo(std::list<std::string>& appNames);
  // Empties the store and loads every file again.
  void ReloadJsonFiles();
  // Loads one file into the store (a name already present keeps its entry).
  uint32_t PareseAppFile(const std::string& path);
  void ClearApps();

  // The caller holds AppLock (either side).
  bool FillServiceInfo(const std::string& name, asn_serviceinfo::AsnServiceInfo& info);
  // Command 4193243: one application, or all of them for an empty name.
  void QueryServiceInfo(const std::string& name, asn_serviceinfo::AsnGetServiceInfoRsp& rsp);
  // REST query: 0, or 5 for an unknown name.
  int QueryDeploy(const std::string& name, Json::Value& reply);
  // The JSON object of one application ("AppName", "SubSystem", "ProcessInfo").
  void GetAppInfoByJson(const std::string& name, const AppDeployInfo& app, Json::Value& out);

  std::shared_mutex& AppLock() { return m_appLock; }
  // Read access for callers holding AppLock.
  const std::map<std::string, AppDeployInfo>& Apps() const { return m_apps; }
  bool HasApp(const std::string& name) const { return m_apps.count(name) != 0; }
  bool IsInitialised() const { return m_initialised != 0; }

  // Seconds between two requests of the host's publication-file list at the
  // first load, and how many requests are made.
  static constexpr int kPubListWaitSeconds = 60;
  static constexpr int kPubListAttempts = 11;

 private:
  DeploymentFactory() = default;
  // Loads every file into the store, logging the failures; the applications'
  // names into *names when given.
  void LoadFileList(const std::map<std::string, std::string>& files, const char* function,
                    std::list<std::string>* names);

  std::map<std::string, AppDeployInfo> m_apps;
  std::shared_mutex m_appLock;
  int32_t m_initialised = 0;
  std::shared_mutex m_initLock;
};

// The publication directory (FILE_PUB_ROOT + "/WardtowerService") when
// FILE_PUB_ROOT is set.
bool IsPub21(std::string& dir);
// Adds every file below dir whose path contains "app_info.json".
void GetDirFileList(const std::string& dir, std::map<std::string, std::string>& files);
// "…/Wardtower/<name>-<version>/…" -> <name>; empty when the path has no such part.
std::string GetAppNameFromPubPath(const std::string& path);

// Waits on the host clock (a manual clock in tests moves only when advanced).
void WatchpostSleep(int seconds);
