#include "WorkerRegistry.h"

#include <dlfcn.h>

namespace roster {
namespace {

std::list<WorkerRecord> g_workers;

// Opened once at load for its symbols; kept and never closed. A missing
// module is no error.
void* const g_sqlTrace = dlopen("libsqltrace_accessmodule.so", RTLD_LAZY | RTLD_GLOBAL);

bool Matches(const WorkerRecord& r, const std::string& dllName, const std::string& filePath,
             const std::string& proto, const std::string& className, const std::string& funcName) {
  return (dllName.empty() || r.dllName == dllName) && (filePath.empty() || r.filePath == filePath) &&
         (proto.empty() || r.proto == proto) && (className.empty() || r.className == className) &&
         (funcName.empty() || r.funcName == funcName);
}

}  // namespace

void AddWorker(const std::string& dllName, const std::string& filePath, const std::string& proto,
               const std::string& className, const std::string& funcName, void* handle) {
  g_workers.push_back(WorkerRecord{dllName, filePath, proto, className, funcName, handle});
}

void QueryWorkers(std::list<WorkerRecord>& out, const std::string& dllName, const std::string& filePath,
                  const std::string& proto, const std::string& className, const std::string& funcName) {
  out.clear();
  for (const WorkerRecord& r : g_workers) {
    if (Matches(r, dllName, filePath, proto, className, funcName)) out.push_back(r);
  }
}

void RemoveWorkers(const std::string& dllName, const std::string& filePath, const std::string& proto,
                   const std::string& className, const std::string& funcName) {
  g_workers.remove_if(
      [&](const WorkerRecord& r) { return Matches(r, dllName, filePath, proto, className, funcName); });
}

void GetWorkerDllNames(std::list<std::string>& names) {
  for (const WorkerRecord& r : g_workers) names.push_back(r.dllName);
  names.sort();
  names.unique();
}

void* SqlTraceModuleHandle() { return g_sqlTrace; }

}  // namespace roster
