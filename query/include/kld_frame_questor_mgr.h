#pragma once
// The query base class (ID columns, running a statement into a table,
// temporary ID tables and the page statement joined with them), the
// one-shot query, and the free functions that read a SELECT into a table
// object and write a table object into a new database table.

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "KLDTableObject.h"
#include "QuestorMsg.h"
#include "kld_frame_questor_dbctrl.h"
#include "kld_uqsql.h"

class ZetoTask;

namespace Questor {

constexpr int32_t kTableObjectInsertFailed = 0x42000043;

// Type text of a temporary ID table column (" int ", " numeric(20) ", ...)
// for an index column type on a database kind, and of its "row_no" column.
std::string TmpIdColumnType(int dbKind, int columnType);
std::string TmpIdRowNoType(int dbKind);
// How an ID column is compared with its temporary-table column.
std::string IdValueExpression(int dbKind, int queryIndexType, int ownType, const std::string& name);
// Column kind of a table-object column by its row-0 value: 0 integer,
// 1 numeric, 2 character; and its type text on a database kind.
int TableObjectColumnKind(const TEValue& firstValue);
std::string TableObjectColumnType(int dbKind, int kind);

class CKLDQuestor {
 public:
  CKLDQuestor() = default;
  virtual ~CKLDQuestor() = default;
  CKLDQuestor(const CKLDQuestor&) = delete;
  CKLDQuestor& operator=(const CKLDQuestor&) = delete;

  virtual int32_t DoQuery(const _KLDQueryCondition& condition, const _KLDQueryBasicParas& paras,
                          Plinth::CKLDTableObject& result, AsnKLDUnifyQueryRet& ret, tagKLDIndexType indexType,
                          int flag) = 0;
  // The form that reports through a result function (windowed query).
  virtual int32_t DoQuery(const _KLDQueryCondition&, const _KLDQueryBasicParas&, tagKLDIndexType, int) { return 0; }
  virtual int32_t AddTail(Plinth::CKLDTableObject&) { return 0; }
  virtual int32_t Delete(Plinth::CKLDTableObject&) { return 0; }
  virtual int32_t Update(Plinth::CKLDTableObject&) { return 0; }
  virtual int32_t UpdateIndex(Plinth::CKLDTableObject&) { return 0; }
  virtual int32_t GetIDTableFromMem(Plinth::CKLDTableObject&) { return 0; }
  virtual void RegisteOper() {}
  virtual int32_t UnRegiste() { return 0; }
  virtual bool IsSameResType(const std::string& type) const { return m_strResType == type; }
  virtual void IncIdleCount() { ++m_usIdleCount; }
  virtual void ResetIdleCount() { m_usIdleCount = 0; }
  virtual uint16_t GetIdleCount() const { return m_usIdleCount; }

  int32_t InitIDParas();
  void InitIDColMap();
  void InitIndexColType();
  void InitIDColNames();
  void InitIndexSQL();
  void MakeIndexSelect(CUQSelect& select) const;
  void AddIDColumns(const std::list<KLDIDParaDesp>& ids, Plinth::CKLDTableObject& table) const;
  std::string GetTmpColName(const std::string& name) const;
  void InitOutTable(const CUQColumns& columns, Plinth::CKLDTableObject& table) const;
  // Runs a statement and appends its rows; 0 or the execution's code.
  int32_t Select(const CUQSelect& select, Plinth::CKLDTableObject& table);
  // A raw command message sent through a task (destination process,
  // handle and desk, message kind, destination task, destination task
  // manager unless -1): 0, or -1 when the message cannot be made.
  int32_t SendAsynMsg(ZetoTask* task, const void* payload, uint32_t len, uint32_t cmdCode, uint16_t dstProcId,
                      uint16_t dstHandle, uint16_t dstDeskId, uint8_t kind, uint16_t dstTaskId, int32_t dstTaskMgrId);

  // Temporary ID table of this query: 0, -1 (ID description inconsistent)
  // or the data-access code.
  int32_t CreateTmpTable(const std::string& name);
  // The column definitions after "row_no" (before the grammar correction)
  // on a kind; empty and the reason in error when the ID description is
  // inconsistent.
  std::string CreateTmpTableText(int dbKind, std::string& error) const;
  void DropTmpTable(const std::string& name);
  // The page statement: source joined with the ID table and ordered by
  // row_no; 0, or -3 for a source that composes to nothing. A UNION source
  // leaves the target alone.
  int32_t CreateQuerySQL(const CUQSelect& source, CUQSelect& target, const std::string& name);
  int32_t CreateQuerySQLSub(const CUQSelect& source, CUQSelect& target, bool keepOrder, const std::string& name);
  int32_t CreateQuerySQLSub(int dbKind, const CUQSelect& source, CUQSelect& target, bool keepOrder,
                            const std::string& name);

  _KLDQueryBasicParas m_oKLDQueryBasicParas;
  int32_t m_nStartRow = 0;
  int32_t m_nCurRow = -1;
  int32_t m_nClientBuffRowCount = 0;
  uint16_t m_usIdleCount = 12;
  std::string m_strResType;
  tagKLDIndexType m_eIndexType = KLD_INDEX_INT;
  std::list<KLDIDParaDesp> m_lstIDParaDesp;
  std::vector<tagKLDIndexType> m_vctIndexColType;
  std::vector<std::string> m_vctIDColName;
  CUQSelect m_oQuerySelect;
  CUQSelect m_oIndexSelect;
  CUQSelect m_oNoFilterSelect;
  std::map<std::string, std::string> m_mapIDCol2TmpCol;
};

// One request answered at once: every row of the query statement.
class CKLDNormalQuery : public CKLDQuestor {
 public:
  CKLDNormalQuery() = default;
  ~CKLDNormalQuery() override = default;
  // 0; or the database's code when the statement could not be executed
  // (the table then has no rows and the counts are 0).
  int32_t DoQuery(const _KLDQueryCondition& condition, const _KLDQueryBasicParas& paras,
                  Plinth::CKLDTableObject& result, AsnKLDUnifyQueryRet& ret, tagKLDIndexType indexType,
                  int flag) override;
  using CKLDQuestor::DoQuery;
};

// Reads the rows of a SELECT text into table (columns matched by count);
// false for a failed execution or a column-count mismatch (table unchanged).
bool operator<<(Plinth::CKLDTableObject& table, const std::string& sql);
// Writes table into a new database table of that name (any earlier one
// dropped; primary key over all columns). A table without rows gives true
// and touches nothing; an empty name gives false.
bool operator>>(const Plinth::CKLDTableObject& table, const std::string& name);
// All rows in one bound statement: 0 or 0x42000043.
int32_t UQBulkInsert(const Plinth::CKLDTableObject& table, const std::string& name);
void TraceTableObject(const Plinth::CKLDTableObject& table);

// The texts operator>> forms (before the grammar correction) on a kind:
// column definitions, key list, and the values list of the first row.
void TableObjectDefinitions(int dbKind, const Plinth::CKLDTableObject& table, std::string& definitions,
                            std::string& keys);
std::string TableObjectFirstRowValues(int dbKind, const Plinth::CKLDTableObject& table);

}  // namespace Questor
