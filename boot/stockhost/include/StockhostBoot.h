#pragma once
// The start-up steps of the inventory process (3023) that tests drive on
// their own: the task-manager table, the built-in module list, loading that
// list and the scan of the plug-in folder.
#include <cstddef>
#include <string>
#include <vector>

namespace stockhost {

struct TaskMgrRow {
  int id;
  int threads;
};

// The 18 task managers of the process, in creation order.
const std::vector<TaskMgrRow>& TaskMgrTable();
// The modules loaded by name, in this order, before the plug-ins.
const char* ModuleList();

// The installation root (the server path), empty when it cannot be had.
std::string InstallRoot();

// Loads every name of the comma-separated list in order (empty names are
// skipped); at the first name that does not load, `failed` is set to
// "Module name is:<name> failed!" and false is returned without loading the
// rest. Then asks `root` for the installation root and scans its plug-in
// folder (see LoadPluginModules).
bool LoadModule(const std::string& list, std::string& failed, std::string (*root)() = &InstallRoot);

// The folder of plug-in descriptions below the installation root.
std::string PluginDir(const std::string& root);

// Loads the plug-ins described by every entry of the plug-in folder whose
// name contains ".ini", in the order the folder yields them: the
// description's "MODULELIST" names, each loaded while the working directory is
// root + "../" + "MODULEPATH".
// The scan works inside the plug-in folder and sets the working directory
// back at its end, also when a folder it cannot change into ends it early. Problems are
// only logged; the names loaded, in order, are returned.
std::vector<std::string> LoadPluginModules(const std::string& root);

}  // namespace stockhost
