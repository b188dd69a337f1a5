#pragma once
// Pieces of SQL text the fibre queries assemble: the id condition (inline ids
// below 100, a temporary id table from 100 on), the temporary id table guard,
// the attribute condition of a fibre filter, column and sort lists. Every
// value that comes from a client is escaped; numbers are written as numbers.

#include <list>
#include <string>
#include <utility>
#include <vector>

#include "UtilMibLinkweave.h"

namespace dao {
class CSqlSession;
}

// A temporary table of fibre ids for the lifetime of one query. With 100 ids
// or more the constructor creates and fills "tmp_fiberId_<n>" (a temporary
// table of the session's connection) and the destructor drops it.
class IDTempTableGuard {
 public:
  static constexpr size_t kTableFrom = 100;

  IDTempTableGuard() = default;
  IDTempTableGuard(dao::CSqlSession* session, const std::vector<int>& ids);
  virtual ~IDTempTableGuard();
  IDTempTableGuard(const IDTempTableGuard&) = delete;
  IDTempTableGuard& operator=(const IDTempTableGuard&) = delete;

  // "tmp_fiberId_<n>", n from a process-wide counter 0..524287, then 0 again.
  static std::string NextTempTableName();
  static std::string GenTmpTableName() { return NextTempTableName(); }
  // The filter text for the ids: "" for none, the join text over the guard's
  // table and " " from 100 ids on, else " in (a,b,...)".
  static std::string GenerateFilterSql(IDTempTableGuard& guard, const std::vector<int>& ids);
  // For tests: the counter's next value.
  static void SetNextTempTableNumber(int n);

  uint32_t CreateTempTblByID(const std::vector<int>& ids);

  dao::CSqlSession* m_pSession = nullptr;
  uint32_t m_iResult = 0;
  std::string m_strTableName;
  std::string m_strFilter;  // written after a column name: restricts it to the ids
};

class IDTempTableGuardDAO {
 public:
  static std::string GenerateFilterSql_JoinTmpTblSql(IDTempTableGuard& guard, const std::vector<int>& ids);
};

// " where cID in (1,2,-1)" for fewer than 100 ids; " where cID <filter>" of the
// guard from 100 on (empty when the guard has no filter). 0.
int BuildFiberIDCondition(const std::vector<int>& ids, std::string& condition, const IDTempTableGuard& guard);

// A filter of the fibre filter commands (the members the condition reads).
struct FiberFilterCondition {
  std::string m_strName;
  // The ends (source, sink and a pass-through group matched at either end):
  // NE ids, and the one port wanted when a single end was given (port
  // 0x7FFFFFFF: no particular port). An unused group keeps the host's
  // default port index and an empty NE list, which adds no end test.
  std::list<int> m_lstSrcNeID;
  ns_utilmib::TNCPPortIndex m_srcPortIndex;
  std::list<int> m_lstSnkNeID;
  ns_utilmib::TNCPPortIndex m_snkPortIndex;
  std::list<int> m_lstPassNeID;
  ns_utilmib::TNCPPortIndex m_passPortIndex;
  int m_iStmLevel = -1;
  std::string m_strLengthBegin, m_strLengthEnd;
  std::string m_strFailureRateBegin, m_strFailureRateEnd;
  std::string m_strMttrBegin, m_strMttrEnd;
  std::string m_strWaneBegin, m_strWaneEnd;
  std::string m_strBuildTimeBegin, m_strBuildTimeEnd;
  std::string m_strBuildPerson;
  std::string m_strMaintainPerson;
  std::string m_strCPName;     // board name at either end
  int m_iFiberAlarm = -1;      // alarm level wanted; -1 no alarm test
  bool m_bIgnoreInNe = false;  // leave out fibres inside one ONE or NE
  int m_iFiberType = -1;
  int m_iMaintenState = -1;
  int m_iOrderBy = 0;  // sort code
  bool m_bAscend = true;
  bool m_bCommonEnter = true;  // false: only the ids of m_lstFiberID
  bool m_bFullMatch = false;
  bool m_bCaseSensitive = false;
  std::list<int> m_lstFiberID;  // candidate ids; empty: no id test
};

void AppendNameCondition(std::string& cond, const FiberFilterCondition& filter);
void AppendLevelCondition(std::string& cond, int level);
void AppendTextEqualCondition(std::string& cond, const std::string& column, const std::string& value,
                              bool caseSensitive);
// Only when both bounds are decimal numbers (integers with integerOnly).
void AppendRangeCondition(std::string& cond, const std::string& minText, const std::string& maxText,
                          const std::string& column, bool integerOnly = false);
void AppendFailureRateCondition(std::string& cond, const std::string& minText, const std::string& maxText);
void AppendIntEqualCondition(std::string& cond, const std::string& column, int value);
// The terms joined by " and "; " 1 = 1 " when there is none.
void BuildFiberAttrCondition(std::string& cond, const FiberFilterCondition& filter);

typedef std::pair<std::string, bool> FiberSortKey;  // column expression, ascending

// The select expressions and sort keys of one sort attribute of the filtered
// id query.
struct FiberSqlColumnList {
  std::vector<std::string> m_columns;
  std::vector<FiberSortKey> m_sortKeys;
  FiberSqlColumnList& AddColumn(const std::string& expression, bool ascending) {
    m_sortKeys.emplace_back(expression, ascending);
    return *this;
  }
};
std::string JoinColumnList(const std::vector<std::string>& columns);
std::string BuildOrderByList(const std::vector<FiberSortKey>& keys);
std::string StripInPrefix(const std::string& text);
// The ids of fibres whose end port numbers carry a sub-slot in bits 24..27;
// the sub-slot goes to the end's sub-slot member.
void CollectSubSlotFibres(std::list<ns_utilmib::TELinkweave>& fibers, std::list<int>& ids);
