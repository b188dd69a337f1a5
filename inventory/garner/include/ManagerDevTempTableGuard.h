#pragma once
// The temporary table of the devices one user manages (column ID1), made by
// the constructor and dropped by the destructor. Administrators get none.

#include <cstdint>
#include <set>
#include <string>

#include "DaoSession.h"

namespace VUDO_invda {

// prefix + second + first + local "%H%M%S" + microseconds + a process-wide
// sequence number 0..99.
std::string getRandTmpName(const std::string& prefix, int32_t first, int32_t second);

class CManagerDevTempTableGuard {
 public:
  CManagerDevTempTableGuard() = default;
  // userId 0: the table holds the ids of `ids`; otherwise the user's devices.
  CManagerDevTempTableGuard(unsigned long userId, dao::CSqlSession& session, const std::set<int>& ids);
  virtual ~CManagerDevTempTableGuard();
  CManagerDevTempTableGuard(const CManagerDevTempTableGuard&) = delete;
  CManagerDevTempTableGuard& operator=(const CManagerDevTempTableGuard&) = delete;

  int64_t Result() const { return m_iResult; }
  // Empty for administrators and when construction stopped early.
  std::string GetTableName() const { return m_strTableName; }

 private:
  int64_t m_iResult = 0;
  dao::CSqlSession* m_pSession = nullptr;
  bool m_bCreated = false;
  uint64_t m_ullUserID = 0;
  std::string m_strTableName;
};

}  // namespace VUDO_invda
