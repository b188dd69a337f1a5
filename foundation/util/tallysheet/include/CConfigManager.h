#pragma once
// The export work directory: the installation root followed by
// INVENTORY_DATA_FILE_PATH_OTHERS of nbi/agentintegrate/conf/pms_Inventory.cfg,
// or by var/oss_tmp/pms/agentintegrate/data when the file or the key is
// missing. Read once, when the singleton is made.

#include <mutex>
#include <string>

class CConfigManager {
 public:
  static CConfigManager* getInstance();
  static void finalize();
  std::string getInvtWorkDir() const { return m_strWorkDir; }

  static CConfigManager* m_pConfigManager;
  static std::mutex m_mtxLocker;

 private:
  CConfigManager();
  std::string m_strWorkDir;
};
