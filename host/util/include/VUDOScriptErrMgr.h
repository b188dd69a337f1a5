#pragma once
// The per-line results of a script import: each interface appends what went
// wrong with a command (file, line, code, message); the script framework
// writes them to the error list afterwards.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "VUDOScriptResult.h"

namespace VUDO_script {

class TEScriptErrMgr {
 public:
  // The process's list, made on first use.
  static TEScriptErrMgr* Instance();
  void AppendScriptResult(const std::string& fileName, int32_t line, uint64_t code, const std::string& message);
  // A copy of the results so far, and emptying them (a new import).
  std::vector<TImportErr> GetImportResults();
  void Clear();

 private:
  TEScriptErrMgr() = default;
  std::mutex m_mutex;
  TScriptManagementResult m_result;
};

}  // namespace VUDO_script
