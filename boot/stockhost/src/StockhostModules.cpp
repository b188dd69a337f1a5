// Loading the built-in module list and the plug-ins of the inventory process.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "MantlePaths.h"
#include "ModuleMgr.h"
#include "StockhostBoot.h"
#include "StringUtils.h"
#include "securec.h"
#include "VUDOText.h"
#include "VUDOTrace.h"
#include "ZetoReg.h"

namespace stockhost {

const std::vector<TaskMgrRow>& TaskMgrTable() {
  static const std::vector<TaskMgrRow> table = {
      {1, 15},   {8, 30},   {14, 2},   {251, 1},  {250, 2},  {7, 2},   {241, 25}, {242, 10}, {243, 10},
      {244, 20}, {245, 20}, {246, 20}, {23, 2},   {247, 10}, {222, 10}, {9, 5},   {17, 2},   {223, 5}};
  return table;
}

const char* ModuleList() {
  return "toolwell,tn_utilmib,translet,satchel,tn_invtdatalayer,invcore,garner,inventorycommon,InventoryQuery,"
         "siteledger,linkweave,FiberInventAccess,linkmgr,orvane,patron,te_nmscript,projectalarm";
}

std::string PluginDir(const std::string& root) { return root + "common/inventory/plugins/modulemgrplugin"; }

namespace {

// A description value read into the zeroed 1024-byte buffer `buf` (1023
// usable), as the registry reader gives it; empty (with `missing` traced)
// when the key is missing.
std::string ReadValue(char (&buf)[1024], const char* key, const std::string& file, const char* missing) {
  int len = 1023;
  if (ZetoGetRegString(key, buf, len, file.c_str()) != 1) {
    VUDO_util::TETrace("%s", missing);
    return "";
  }
  return buf;
}

}  // namespace

std::vector<std::string> LoadPluginModules(const std::string& root) {
  std::vector<std::string> loaded;
  if (root.empty()) {
    VUDO_util::TETrace("get server path failure !\n");
    return loaded;
  }
  char original[4097] = {0};
  if (::getcwd(original, sizeof(original) - 1) == nullptr) {
    VUDO_util::TETrace("Get original default dir failed!");
    return loaded;
  }
  const std::string dir = PluginDir(root);
  if (::chdir(dir.c_str()) != 0) {
    VUDO_util::TETrace("Set work dir failed!");
    return loaded;
  }
  auto restore = [&original] {
    if (::chdir(original) != 0) VUDO_util::TETrace("Restore the original dir failed!");
  };
  DIR* d = ::opendir(".");
  if (d == nullptr) {
    restore();
    return loaded;
  }
  ModuleMgr* mgr = ModuleMgr::Instance();
  // Entries in the order the folder yields them; each description is read by
  // its name relative to the plug-in folder, the working directory then.
  while (struct dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    struct stat st;
    if (::stat(name.c_str(), &st) != 0) {
      VUDO_util::TETrace("Get state value from dirent failed, ignored!");
      continue;
    }
    if (name.find(".ini") == std::string::npos) continue;
    char buf[1024] = {0};
    std::string workDir = root + "../" + ReadValue(buf, "MODULEPATH", name, "Fail to get resource value MODULEPATH!");
    // The same buffer, cleared, takes the module list.
    const errno_t cleared = memset_s(buf, sizeof(buf), 0, sizeof(buf));
    if (cleared != EOK) VUDO_util::TETrace("memset_s failed at line 243 errno: %d", static_cast<int>(cleared));
    std::vector<std::string> modules;
    VUDO_util::TEStr2StrVec(ReadValue(buf, "MODULELIST", name, "Fail to get resource value MODULELIST!"), modules);
    if (::chdir(workDir.c_str()) != 0) {
      replaceAll(workDir, root, "");
      VUDO_util::TETrace("Set work dir failed! dir=%s\n", workDir.c_str());
      ::closedir(d);
      restore();
      return loaded;
    }
    // Each module loads while the working directory is its MODULEPATH folder.
    for (const std::string& m : modules) {
      if (mgr->LoadModuleByName(m, 0) == nullptr) {
        VUDO_util::TETrace("load plugins failed! %s\n", m.c_str());
        continue;
      }
      loaded.push_back(m);
    }
    if (::chdir(dir.c_str()) != 0) {
      VUDO_util::TETrace("Set work dir failed! dir=%s\n", dir.c_str());
      ::closedir(d);
      restore();
      return loaded;
    }
  }
  restore();
  ::closedir(d);
  return loaded;
}

std::string InstallRoot() {
  std::string root;
  if (!ns_mantlekit::EmfGetServerPath(root, "", "")) root.clear();
  return root;
}

bool LoadModule(const std::string& list, std::string& failed, std::string (*root)()) {
  ModuleMgr* mgr = ModuleMgr::Instance();
  if (mgr == nullptr) return false;
  for (const std::string& name : split(list, ",")) {
    if (name.empty()) continue;
    VUDO_util::TETrace("Load Module %s Begin!\n", name.c_str());
    if (mgr->LoadModuleByName(name, 0) == nullptr) {
      failed = "Module name is:" + name + " failed!";
      VUDO_util::TETrace("LoadModule has error:%s ", failed.c_str());
      return false;
    }
    VUDO_util::TETrace("Load Module %s Success!\n", name.c_str());
  }
  // The scan starts by getting the installation root.
  LoadPluginModules(root());
  return true;
}

}  // namespace stockhost
