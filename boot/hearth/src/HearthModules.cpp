/*
 * Works out plain data that hearth.cpp hands to bootsteps, thread counts and module names, without
 * creating a task manager or loading a module itself.
 */
#include <list>
#include <map>

#include "HearthBoot.h"
#include "TNSectionCfgFileReader.h"

namespace hearth {

std::vector<TaskMgrRow> TaskMgrTable(unsigned int scale) {
  struct Row {
    int id, small, large;
  };
  // No count exceeds 100, the thread maximum InitTaskMgr sets before it inserts these rows.
  static const Row kRows[] = {{22, 8, 8},  {1, 77, 100}, {8, 5, 10},  {250, 2, 4}, {14, 2, 4},  {10, 20, 40},
                              {11, 20, 40}, {16, 5, 10},  {17, 50, 50}, {20, 6, 20}, {31, 5, 10}};
  std::vector<TaskMgrRow> out;
  // The limit belongs to the large side: for id 1, scale 149999 gives 77 threads and 150000 gives
  // 100.
  for (const Row& r : kRows) out.push_back({r.id, scale < 150000 ? r.small : r.large});
  return out;
}

const std::vector<std::string>& BuiltInModules() {
  static const std::vector<std::string> kModules = {
      "toolwell",      "tn_utilmib", "translet", "satchel",  "tn_invtdatalayer", "tn_namingrule",   "kolnacommon",
      "verdan",        "ftpaccountmgr", "stencilry", "scoutry", "outlander",     "schedule_script", "addrbroker",
      "te_nmscript"};
  return kModules;
}

std::vector<std::string> ModuleList(const std::string& moduleFile) {
  std::map<std::string, std::list<std::string>> sections;
  ns_utility::TNSectionCfgFileReader::LoadCfgFileContent2Map(moduleFile, sections);
  auto it = sections.find("modules");
  // A section that is present but empty also falls back, so the file cannot ask for zero modules.
  if (it == sections.end() || it->second.empty()) return BuiltInModules();
  return std::vector<std::string>(it->second.begin(), it->second.end());
}

}  // namespace hearth
