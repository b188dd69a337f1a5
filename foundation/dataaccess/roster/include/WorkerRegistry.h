#pragma once
// The in-process registry of data-access workers of libroster. Loading the
// library also makes the host's SQL-trace access module present in the
// process. The registry has no lock: callers serialise its operations.

#include <list>
#include <string>

namespace roster {

struct WorkerRecord {
  std::string dllName;
  std::string filePath;
  std::string proto;
  std::string className;
  std::string funcName;
  void* handle = nullptr;  // not owned
};

// Criteria: an empty text matches anything; a non-empty one must be equal.
void AddWorker(const std::string& dllName, const std::string& filePath, const std::string& proto,
               const std::string& className, const std::string& funcName, void* handle);
void QueryWorkers(std::list<WorkerRecord>& out, const std::string& dllName, const std::string& filePath,
                  const std::string& proto, const std::string& className, const std::string& funcName);
void RemoveWorkers(const std::string& dllName, const std::string& filePath, const std::string& proto,
                   const std::string& className, const std::string& funcName);
// Appends every record's dllName, then sorts and de-duplicates the whole list.
void GetWorkerDllNames(std::list<std::string>& names);

// The handle of the SQL-trace module opened at load, or null.
void* SqlTraceModuleHandle();

}  // namespace roster
