#pragma once
// TNMDBI: the clock modules' database access object. It keeps one
// data-access session per thread: the first object made on a thread opens a
// session and owns it; objects made on the same thread while the owner lives
// share it. Objects are scoped locals, destroyed on their thread, innermost
// first (a sharer before the owner of its thread).
//
// Results: 0 success, TNMDBI_ERR_DB (no session, or a statement failed),
// TNMDBI_ERR_EXIT (the process is exiting, CheckDBConnection only); codes of
// the temporary key tables (TNTempTbl.h) are passed on unchanged.

#include <ace/Recursive_Thread_Mutex.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace dao {
class CSqlSession;
class CExecStatus;
}  // namespace dao

namespace NSTN_TempTbl {
class TNTempTblKeyValue;
}

enum : int {
  TNMDBI_ERR_DB = 0x42008125,
  TNMDBI_ERR_EXIT = 0x4200811F,
};

class TNMDBI {
 public:
  TNMDBI();
  ~TNMDBI();
  TNMDBI(const TNMDBI&) = delete;
  TNMDBI& operator=(const TNMDBI&) = delete;

  // Construction and destruction steps (callable, used by nothing else).
  bool CheckMdbiExist();
  void InitCon();
  void RegistThr2Mdbi();
  void UnRegistThr2Mdbi();

  dao::CSqlSession* GetSqlSession() const { return m_pSession; }
  int CheckDBConnection() const;
  // Traces a failed status (nothing for a successful one).
  void XDAOErrorHandler(const dao::CExecStatus& status);
  // The process name, or the current time in seconds as text when it has none.
  std::string GetProcessName();

  // "db.table" for server types 3, 5 and 6, "db..table" for the others.
  static std::string CoverTableName(const std::string& table, const std::string& db);
  static std::string CoverTNIPDBName(const std::string& table, const std::string& db);
  // " (1,2,3) "; empty for no ids.
  static std::string OID2StrFroInSql(const std::vector<int>& ids);
  // " ('a','it''s') "; empty for no strings.
  static std::string Str2StrFroInSql(const std::vector<std::string>& values);

  // ---- record access -------------------------------------------------------
  int GetMaxID(const std::string& table, const std::string& col, int& maxId);
  // Column `col` of the rows whose `key` is one of `ids`; appended to `out`,
  // which is then sorted and made unique.
  int GetMoID(const std::string& table, const std::string& key, const std::vector<int>& ids, const std::string& col,
              std::vector<int>& out);
  // The same for the rows whose `key` equals `id`.
  int GetMoID(const std::string& table, const std::string& key, int id, const std::string& col, std::vector<int>& out);
  // (key value, column value) rows: the column value appended to its key's vector.
  int GetMoID(const std::string& table, const std::string& key, const std::vector<int>& ids, const std::string& col,
              std::map<int, std::vector<int>>& out);
  // (key value, column value) rows: the key's entry set to the column value.
  int GetMoID(const std::string& table, const std::string& key, const std::vector<int>& ids, const std::string& col,
              std::map<int, int>& out);
  // Two columns, appended pairwise in row order.
  int GetMoID(const std::string& table, const std::string& key, const std::vector<int>& ids, const std::string& col,
              std::vector<int>& out1, const std::string& col2, std::vector<int>& out2);
  // Rows whose (key1, key2) is one of the pairs (ids1[i], ids2[i]).
  int GetMoID(const std::string& table, const std::string& key1, const std::vector<int>& ids1, const std::string& key2,
              const std::vector<int>& ids2, const std::string& col, std::vector<int>& out);
  // A text column of the rows selected by ids, appended in row order (every row).
  int GetMoString(const std::string& table, const std::string& key, const std::vector<int>& ids, const std::string& col,
                  std::list<std::string>& out);

  int DeleteRecordByIDsDeM(const std::string& table, const std::string& key, const std::vector<int>& ids);
  // Deletes in batches; every batch runs, and the first failing batch's code
  // is the result.
  int DeleteRecordByIDs(const std::string& table, const std::string& key, const std::vector<int>& ids, int batchSize);
  int DeleteRecordByIDs(const std::string& table, const std::string& key, const std::vector<int>& ids);
  // 64-bit ids are kept whole: those beyond the 32-bit range are deleted by
  // their full value.
  int DeleteRecordByIDs(const std::string& table, const std::string& key, const std::vector<uint64_t>& ids);
  int UpdateRecordByTmpTbl(const std::string& table, const std::string& key, const std::string& col,
                           NSTN_TempTbl::TNTempTblKeyValue& tmp);

  // ---- temporary table copies -----------------------------------------------
  // Empties a table (a second means is tried after 1 s when the first fails).
  int CleareTmpTable(const std::string& table, int count);
  // Makes sure `newTable` exists with the columns of `existTable` and is
  // empty; created once per process and name, emptied on later calls.
  int CopyTableStruct(const std::string& existTable, const std::string& newTable, int count, bool flag);

  static ACE_Recursive_Thread_Mutex m_thrMutex;
  static std::map<uint64_t, TNMDBI*> m_Thr2DbiPointer;

 private:
  bool m_bOwner = true;
  dao::CSqlSession* m_pSession = nullptr;
};
