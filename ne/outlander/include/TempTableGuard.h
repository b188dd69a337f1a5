#pragma once
// Temporary tables for the length of one operation on the foreign-NE table.
//
// IDTempTableGuard turns NE ids into a condition spliced after an id column:
// " in (1,2,3)" for fewer than 100 ids, otherwise " in ( select id from
// tmp_3rdNeId_<n>)" over a plain table (read by another session) that the
// guard creates, fills with one array-bound insert and drops on destruction.
//
// DataTempTableGuard loads NE records into "tempdb..tmp_3rdNeData_<n>" (the
// session-private "tempdb.#tmp_3rdNeData_<n>" on database kind 4) for a
// joined update on the same session, and drops it on destruction.

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "ThirdNeDBAccess.h"

namespace dao {
class CSqlSession;
}

class IDTempTableGuard {
 public:
  IDTempTableGuard(dao::CSqlSession* session, const std::vector<int>& ids);
  virtual ~IDTempTableGuard();
  IDTempTableGuard(const IDTempTableGuard&) = delete;
  IDTempTableGuard& operator=(const IDTempTableGuard&) = delete;

  int64_t CreateTempTblByID(const std::vector<int>& ids);
  std::string BuildInCond(const std::vector<int>& ids) const;
  // "tmp_3rdNeId_<n>", n from 0 to 524287 and round again.
  static std::string MakeIdTempTableName();
  // The counter the next name takes (tests start it near the wrap).
  static void SetIdNameCounter(int next);

  dao::CSqlSession* mSession;
  int64_t mRetCode = 0;
  std::string mStrTempTable;
  std::string mStrInCond;
};

class DataTempTableGuard {
 public:
  DataTempTableGuard(dao::CSqlSession* session, const std::list<ThirdNeDevInfo>& devs);
  virtual ~DataTempTableGuard();
  DataTempTableGuard(const DataTempTableGuard&) = delete;
  DataTempTableGuard& operator=(const DataTempTableGuard&) = delete;

  int64_t CreateTempTblByLstData(const std::list<ThirdNeDevInfo>& devs);
  // The full name for the running database kind.
  static std::string MakeDataTempTableName();
  // The full name for a database kind (Plinth::GetDbType's codes).
  static std::string MakeDataTempTableName(int dbKind);
  static void SetDataNameCounter(int next);

  int64_t m_retCode = 0;
  dao::CSqlSession* m_session;
  std::string m_strTempTable;
};

// Temporary-table names round after this suffix.
constexpr int OUTLANDER_TEMP_NAME_MAX = 524287;
// Id lists of this length or more go through the temporary id table.
constexpr size_t OUTLANDER_ID_TABLE_MIN = 100;
