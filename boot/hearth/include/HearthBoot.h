#pragma once
// The start-up choices of the kolna-manager process (3022) that tests check
// on their own: the task managers by network scale and the module list.
#include <string>
#include <vector>

namespace hearth {

struct TaskMgrRow {
  int id;
  int threads;
};

// The 11 task managers in creation order for a network of `scale`
// equivalent NEs (the large counts from 150000 on).
std::vector<TaskMgrRow> TaskMgrTable(unsigned int scale);

// The modules built in, loaded when the module file has no "modules" lines.
const std::vector<std::string>& BuiltInModules();

// The lines of section "modules" of the sectioned module file, else the
// built-in list (also when the file cannot be read).
std::vector<std::string> ModuleList(const std::string& moduleFile);

}  // namespace hearth
