#pragma once
// Generic database services of the module: id allocation and temporary id
// tables, and the module-wide locks and last-error record they share with the
// customer operations.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace dao {
class CExecStatus;
}

namespace patron {

struct ModuleState {
  std::mutex customerLock;
  std::mutex idLock;
  std::mutex tempNameLock;
  uint32_t tempCounter = 0;
  // The last failed statement, shown in the error banner.
  std::mutex errorLock;
  int32_t errCode = 0;
  uint32_t svrErrCode = 0;
  uint32_t severity = 0;
  std::string dbMsg, vdrMsg1, vdrMsg2;
};
ModuleState& State();

// Keeps a failed status in the last-error record.
void NoteError(const dao::CExecStatus& st);
// Traces the database-error banner with the last-error record.
void PrintLastError(const char* title);

class CDBI {
 public:
  virtual ~CDBI() = default;
  uint32_t GetId(int32_t idType, int32_t& id, int32_t count);
  uint32_t GetId(int32_t idType, int32_t& id) { return GetId(idType, id, 1); }
  uint32_t CreateTempTable(std::string& tableName, const char* columnName, const std::vector<int32_t>& ids);
};

}  // namespace patron
