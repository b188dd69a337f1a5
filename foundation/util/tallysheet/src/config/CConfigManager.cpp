/*
 * Works out the export data directory once, while the single CConfigManager is built on the first
 * getInstance call. The directory is the server root plus the relative path configured in
 * pms_Inventory.cfg. If the file cannot be loaded or yields no value, the reason is logged and a
 * built-in relative path takes its place.
 */
#include "CConfigManager.h"

#include "MantlePaths.h"
#include "TallysheetLog.h"
#include "ZetoRes.h"

using ns_tallysheet::LogError;

CConfigManager* CConfigManager::m_pConfigManager = nullptr;
std::mutex CConfigManager::m_mtxLocker;

namespace {
const char* const kDefaultDataPath = "var/oss_tmp/pms/agentintegrate/data";
const char* const kKey = "INVENTORY_DATA_FILE_PATH_OTHERS";
}  // namespace

CConfigManager* CConfigManager::getInstance() {
  if (m_pConfigManager == nullptr) {
    std::lock_guard<std::mutex> l(m_mtxLocker);
    // Second look under the lock: two threads may both have seen null above, and the later one
    // must not build another manager.
    if (m_pConfigManager == nullptr) m_pConfigManager = new CConfigManager();
  }
  return m_pConfigManager;
}

// Pointers handed out earlier dangle after this call; the next getInstance builds a new manager,
// which reads the configuration again.
void CConfigManager::finalize() {
  std::lock_guard<std::mutex> l(m_mtxLocker);
  delete m_pConfigManager;
  m_pConfigManager = nullptr;
}

CConfigManager::CConfigManager() {
  std::string root, cfg;
  if (!ns_mantlekit::EmfGetServerPath(root, "", "")) {
    LogError(71005, "CONFIGURATION : Failed to get the Server Path", "CConfigManager", __LINE__);
  } else {
    // Both paths below are appended without a separator, so the root must end in a slash.
    if (root.empty() || root.back() != '/') root += "/";
    cfg = root + "nbi/agentintegrate/conf/pms_Inventory.cfg";
  }
  ZetoInitResMgr();
  if (!ZetoAddResFileWithAbsolute(cfg.c_str())) {
    LogError(71003, "CONFIGURATION : Load error Inventory configuration file failed.Path : " + cfg, "CConfigManager",
             __LINE__);
    LogError(71003, "CONFIGURATION : Check if the Configuration File present", "CConfigManager", __LINE__);
    m_strWorkDir = root + kDefaultDataPath;
    return;
  }
  const char* value = ZetoGetResString(kKey, kDefaultDataPath);
  if (value != nullptr) {
    m_strWorkDir = root + value;
    return;
  }
  LogError(71004, "CONFIGURATION : Failed to read the Data File path from Config File", "CConfigManager", __LINE__);
  LogError(71004, std::string("CONFIGURATION : Config Parameter is ") + kKey, "CConfigManager", __LINE__);
  LogError(71003, "CONFIGURATION : Check if INVENTORY_DATA_FILE_PATH config item configured", "CConfigManager",
           __LINE__);
  m_strWorkDir = root + kDefaultDataPath;
}
