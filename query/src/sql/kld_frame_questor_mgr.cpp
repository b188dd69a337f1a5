// The query base class, the one-shot query, temporary ID tables and page
// statements, and table objects read from and written into the database.

#include "kld_frame_questor_mgr.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "CmdMSG.h"
#include "DaoCursor.h"
#include "DaoHelpers.h"
#include "DaoSession.h"
#include "PlinthDb.h"
#include "PlinthTrace.h"
#include "ReflGnlClass.h"
#include "ReflNumeric.h"
#include "TESqlManager.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "kld_frame_temptablemgr.h"
#include "questorutils.h"
#include "securec.h"

namespace Questor {

namespace {

bool IsIntegerCode(int code) { return (code >= 13 && code <= 16) || (code >= 23 && code <= 25); }

// Cursor value of column c of the current row.
TEValue CellOf(const dao::CCursorTable& cursor, size_t c) {
  refl::CValue v;
  dao::FromDbValue(cursor.GetValue(c), v);
  return TEValue(v);
}

}  // namespace

// ---- dialect -----------------------------------------------------------------------

std::string TmpIdColumnType(int dbKind, int columnType) {
  if (columnType == KLD_INDEX_INT) return dbKind == 2 ? " number(10,0) " : " int ";
  if (columnType == KLD_INDEX_UINT64) return dbKind == 2 ? " number(20,0) " : " numeric(20) ";
  return dbKind == 2 ? " varchar2(383) " : dbKind == 5 ? " nvarchar(255) " : " varchar(383) ";
}

std::string TmpIdRowNoType(int dbKind) { return dbKind == 2 ? " number(10,0) " : " int"; }

std::string IdValueExpression(int dbKind, int queryIndexType, int ownType, const std::string& name) {
  if (queryIndexType != KLD_INDEX_MIX || ownType != KLD_INDEX_MIX) return name;
  if (dbKind == 2) return "to_char(" + name + ")";
  if (dbKind >= 0 && dbKind <= 4) return "CONVERT(varchar(383)," + name + ")";
  return "CONVERT(nvarchar(255)," + name + ")";
}

int TableObjectColumnKind(const TEValue& firstValue) {
  int code = firstValue.TypeCode();
  if (IsIntegerCode(code)) return 0;
  if (code == 47) return 1;
  return 2;
}

std::string TableObjectColumnType(int dbKind, int kind) {
  if (kind == 0) return dbKind == 2 ? "number(10,0)" : "int";
  if (kind == 1) return "numeric(20)";
  if (dbKind == 2) return "varchar2(383)";
  if (dbKind == 5) return " nvarchar(255)";
  return "varchar(383)";
}

// ---- ID columns ----------------------------------------------------------------------

int32_t CKLDQuestor::InitIDParas() {
  InitIDColMap();
  InitIndexColType();
  InitIDColNames();
  InitIndexSQL();
  return 0;
}

void CKLDQuestor::InitIDColMap() {
  m_mapIDCol2TmpCol.clear();
  int n = 0;
  for (const auto& id : m_lstIDParaDesp) {
    char buf[32] = {0};
    if (std::snprintf(buf, sizeof buf, "%s%d", "tmp_", n) < 0) TraceText("snprintf_s fail");
    m_mapIDCol2TmpCol[id.strName] = buf;
    ++n;
  }
}

void CKLDQuestor::InitIndexColType() {
  m_vctIndexColType.clear();
  for (const auto& id : m_lstIDParaDesp) {
    TraceText("[CKLDQuestor::InitIndexColType] : Index Type=" + std::to_string(id.iType));
    if (m_eIndexType == KLD_INDEX_MIX)
      m_vctIndexColType.push_back(id.iType >= 0 && id.iType <= 2 ? static_cast<tagKLDIndexType>(id.iType)
                                                                 : KLD_INDEX_MIX);
    else
      m_vctIndexColType.push_back(m_eIndexType);
  }
}

void CKLDQuestor::InitIDColNames() {
  for (const auto& id : m_lstIDParaDesp) m_vctIDColName.push_back(id.strName);
}

void CKLDQuestor::InitIndexSQL() {
  if (m_oIndexSelect.AsString().empty()) {
    TraceText("CKLDQuestor::InitIndexSQL : his mother's index sql!");
    m_oIndexSelect = m_oQuerySelect;
  }
  m_oIndexSelect.m_oColumns.SetFromList(m_vctIDColName);
}

void CKLDQuestor::MakeIndexSelect(CUQSelect& select) const {
  std::vector<std::string> names;
  for (const auto& id : m_lstIDParaDesp) names.push_back(id.strName);
  select = m_oIndexSelect.AsString().empty() ? m_oQuerySelect : m_oIndexSelect;
  select.m_oColumns.SetFromList(names);
}

void CKLDQuestor::AddIDColumns(const std::list<KLDIDParaDesp>& ids, Plinth::CKLDTableObject& table) const {
  for (const auto& id : ids) table.AddCol(id.strName.c_str());
}

std::string CKLDQuestor::GetTmpColName(const std::string& name) const {
  auto it = m_mapIDCol2TmpCol.find(name);
  return it == m_mapIDCol2TmpCol.end() ? std::string() : it->second;
}

void CKLDQuestor::InitOutTable(const CUQColumns& columns, Plinth::CKLDTableObject& table) const {
  while (table.GetColCount() > 0) {
    std::string first = table.GetColName(0);
    if (table.DeleteCol(first.c_str()) != 0) break;  // a table with rows keeps its columns
  }
  for (const auto& col : columns.m_vctColumns) {
    std::string alias = col.GetAlias();
    table.AddCol(alias.empty() ? col.m_strName.c_str() : alias.c_str());
  }
}

int32_t CKLDQuestor::Select(const CUQSelect& select, Plinth::CKLDTableObject& table) {
  TraceText("select start, sql = " + select.AsString());
  dao::CSqlSession session;
  Plinth::TESqlManager mgr(&session);
  CUQSelect work = select;
  // A leading DISTINCT keyword is not a column: it comes off the select list
  // (so the columns are named after the expressions) and goes back in front
  // of the executed list, so the rows stay distinct.
  std::string columns = work.m_oColumns.AsString();
  std::string lower;
  DownString(columns, lower);
  bool distinct = false;
  size_t lead = lower.find_first_not_of(' ');
  if (lead != std::string::npos && lower.compare(lead, 8, "distinct") == 0 &&
      (lead + 8 == lower.size() || lower[lead + 8] == ' ' || lower[lead + 8] == '(')) {
    distinct = true;
    work.m_oColumns.Parse(columns.substr(0, lead) + " " + columns.substr(lead + 8));
  }
  if (table.GetColCount() == 0) InitOutTable(work.m_oColumns, table);
  int n = table.GetColCount();
  std::string sql = work.AsString();
  static const std::string kHead = " SELECT ";
  if (distinct && sql.compare(0, kHead.size(), kHead) == 0) sql.insert(kHead.size(), "DISTINCT ");
  TraceText("select, sql = " + sql);
  dao::CCursorTable cursor;
  int ret = KLDExecReadSQL(mgr, cursor, sql);
  if (ret != 0) {
    TraceText("[CKLDQuestor::Select] :Exec SQL failed.SQL=" + sql + ".");
    return ret;
  }
  int k = table.GetRowCount();
  int fetched = 0;
  size_t cols = cursor.GetColumnCount();
  while (cursor.FetchNextRow()) {
    table.AddRow(1);
    for (int c = 0; c < n; ++c)
      table.SetCellValue(c, k, static_cast<size_t>(c) < cols ? CellOf(cursor, static_cast<size_t>(c)) : TEValue());
    ++k;
    ++fetched;
  }
  TraceText("select end, total rowcount = " + std::to_string(fetched));
  return 0;
}

int32_t CKLDQuestor::SendAsynMsg(ZetoTask* task, const void* payload, uint32_t len, uint32_t cmdCode,
                                 uint16_t dstProcId, uint16_t dstHandle, uint16_t dstDeskId, uint8_t kind,
                                 uint16_t dstTaskId, int32_t dstTaskMgrId) {
  if (payload == nullptr) len = 0;
  ZetoCmdMSG* msg = nullptr;
  if (task != nullptr) {
    try {
      msg = new (static_cast<size_t>(len) + ZETO_MSG_HEAD_LEN) ZetoCmdMSG();
    } catch (const std::bad_alloc&) {
      msg = nullptr;
    }
  }
  if (msg == nullptr) {
    TraceText("[CKLDQuestor::SendAsynMsg]: new ZetoCmdMSG Failed!");
    return -1;
  }
  msg->m_ucMsgClass = ZETO_MSG_CLASS;
  msg->m_ulDataLen = len + 2;
  msg->m_ulCmdCode = cmdCode;
  if (len != 0) {
    errno_t rc = memcpy_s(msg->Body(), len, payload, len);
    if (rc != 0) Plinth::Trace("memcpy_s failed at line 735 errno: %d", static_cast<int>(rc));
  }
  msg->m_usDstProcId = dstProcId;
  msg->m_usDstHandle = dstHandle;
  msg->m_usDstDeskId = dstDeskId;
  msg->m_ucKind = kind;
  msg->m_usDstTaskId = dstTaskId;
  if (dstTaskMgrId != -1) msg->m_ucDstTmId = static_cast<uint8_t>(dstTaskMgrId);
  msg->m_usSrcProcId = static_cast<uint16_t>(ZetoGetProcId());
  msg->m_usSrcHandle = ZetoGetProcHandle();
  msg->m_usSrcTaskId = task->GetTaskID();
  msg->m_ucSrcTmId = task->GetTaskMgrID();
  task->ZetoCmdSendAnsFrameCB(msg);
  return 0;
}

// ---- one-shot query -------------------------------------------------------------------

int32_t CKLDNormalQuery::DoQuery(const _KLDQueryCondition& condition, const _KLDQueryBasicParas&,
                                 Plinth::CKLDTableObject& result, AsnKLDUnifyQueryRet& ret, tagKLDIndexType, int) {
  m_oQuerySelect.Parse(condition.strQuerySQL);
  int32_t code = Select(m_oQuerySelect, result);
  if (code != 0) result.RemoveAll();
  m_nClientBuffRowCount = result.GetRowCount();
  SetQuestorRetValue(ret, m_nStartRow, m_nClientBuffRowCount, m_nClientBuffRowCount, m_nCurRow);
  return code;
}

// ---- temporary ID table ---------------------------------------------------------------

std::string CKLDQuestor::CreateTmpTableText(int dbKind, std::string& error) const {
  error.clear();
  if (m_vctIndexColType.size() != m_lstIDParaDesp.size()) {
    char buf[256] = {0};
    if (std::snprintf(buf, sizeof buf,
                      "CreateTmpTable fail : the size of m_vctIndexColType and m_lstIDParaDesp are different! "
                      "vector=%lu, list = %lu\n",
                      static_cast<unsigned long>(m_vctIndexColType.size()),
                      static_cast<unsigned long>(m_lstIDParaDesp.size())) < 0)
      error = "snprintf_s fail";
    else
      error = buf;
    return std::string();
  }
  std::string defs;
  size_t i = 0;
  for (const auto& id : m_lstIDParaDesp) {
    defs += ", " + GetTmpColName(id.strName) + " " + TmpIdColumnType(dbKind, m_vctIndexColType[i]);
    ++i;
  }
  return defs;
}

int32_t CKLDQuestor::CreateTmpTable(const std::string& name) {
  int kind = Plinth::GetDbType();
  std::string head =
      std::string(kind == 2 ? "CREATE table " : "create table ") + name + "( " + "row_no" + TmpIdRowNoType(kind);
  std::string error;
  std::string defs = CreateTmpTableText(kind, error);
  if (!error.empty()) {
    TraceText(error);
    return -1;
  }
  dao::CorrectGrammar_ForColumnDefinitions_WhenCreateTable(defs);
  std::string text = head + defs + ")";
  TraceText("CreateTable Sql= " + text);
  int64_t ret = RunJoinedStatement("Questor::CKLDQuestorDAO::CreateTmpTable__ExecSql",
                                   {{"strTmpSQL", defs}, {"strTmpTableName", name}});
  if (ret != 0) TraceText("CreateTable error: " + text);
  return static_cast<int32_t>(ret);
}

void CKLDQuestor::DropTmpTable(const std::string& name) {
  int64_t r = RunJoinedStatement("Questor::CKLDQuestorDAO::DropTmpTable__ExecSql_2", {{"strTmpTableName", name}});
  std::string log;
  if (r != 0) {
    log = "Failed! ";
    TraceText("[CKLDQuestor::DropTmpTable] the table does not exist, table name is : " + name);
  }
  log += "[CKLDQuestor::DropTmpTable] Table Droped and Name = " + name + " nRet=" + std::to_string(r);
  TraceText(log);
}

int32_t CKLDQuestor::CreateQuerySQL(const CUQSelect& source, CUQSelect& target, const std::string& name) {
  if (source.m_bUnion) return 0;
  return CreateQuerySQLSub(source, target, false, name);
}

int32_t CKLDQuestor::CreateQuerySQLSub(const CUQSelect& source, CUQSelect& target, bool keepOrder,
                                       const std::string& name) {
  return CreateQuerySQLSub(Plinth::GetDbType(), source, target, keepOrder, name);
}

int32_t CKLDQuestor::CreateQuerySQLSub(int dbKind, const CUQSelect& source, CUQSelect& target, bool keepOrder,
                                       const std::string& name) {
  target = source;
  if (source.AsString().empty()) {
    TraceText("CreateQuerySQLSub : 0 >= Sql Length");
    return -3;
  }
  target.m_oFrom.Append(", ");
  target.m_oFrom.Append(name);
  target.m_oFrom.Append(" ");
  std::string& w = target.m_oWhere.m_strWhere;
  w += w.empty() ? "  (" : " and (";
  size_t i = 0, n = m_lstIDParaDesp.size();
  for (const auto& id : m_lstIDParaDesp) {
    w += GetTmpColName(id.strName) + " = " + IdValueExpression(dbKind, m_eIndexType, id.iType, id.strName);
    if (i + 1 < n) w += " and ";
    ++i;
  }
  w += " )";
  if (!keepOrder) {
    target.m_oOrderBy.Parse(std::string());
    target.m_oOrderBy.Add(CUQOrderItem("row_no"));
  }
  return 0;
}

// ---- table objects from and into the database -------------------------------------------

bool operator<<(Plinth::CKLDTableObject& table, const std::string& sql) {
  dao::CSqlSession session;
  Plinth::TESqlManager mgr(&session);
  dao::CCursorTable cursor;
  if (KLDExecReadSQL(mgr, cursor, sql) != 0) {
    TraceText("[operator <<] : Exec sql failed.SQL=" + sql);
    return false;
  }
  int dbCols = static_cast<int>(cursor.GetColumnCount());
  if (dbCols != table.GetColCount()) {
    TraceText("[operator <<] : Table obj count=" + std::to_string(table.GetColCount()) +
              ", db count=" + std::to_string(dbCols) + ".");
    return false;
  }
  while (cursor.FetchNextRow()) {
    table.AddRow(1);
    int row = table.GetRowCount() - 1;
    for (int c = 0; c < dbCols; ++c) table.SetCellValue(c, row, CellOf(cursor, static_cast<size_t>(c)));
  }
  return true;
}

void TableObjectDefinitions(int dbKind, const Plinth::CKLDTableObject& table, std::string& definitions,
                            std::string& keys) {
  definitions.clear();
  keys.clear();
  for (int i = 0; i < table.GetColCount(); ++i) {
    std::string type = TableObjectColumnType(dbKind, TableObjectColumnKind(table.GetCellValue(i, 0)));
    if (i > 0) {
      definitions += ", ";
      keys += ", ";
    }
    definitions += std::string(table.GetColName(i)) + " " + type + " ";
    keys += table.GetColName(i);
  }
}

std::string TableObjectFirstRowValues(int, const Plinth::CKLDTableObject& table) {
  std::string values;
  for (int c = 0; c < table.GetColCount(); ++c) {
    const TEValue& v = table.GetCellValue(c, 0);
    std::string text = v.As_std_string();
    if (c > 0) values += ", ";
    if (TableObjectColumnKind(v) == 2)
      values += "'" + UniFormQuotSql(text) + "'";
    else
      values += text;
  }
  return values;
}

namespace {
bool PlainName(const std::string& s, bool qualified) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
          (qualified && (c == '.' || c == '#'))))
      return false;
  return true;
}
}  // namespace

bool operator>>(const Plinth::CKLDTableObject& table, const std::string& name) {
  if (name.empty()) return false;
  if (table.GetRowCount() == 0) return true;
  // Names reach the statement texts: table and column names must be names.
  bool plain = PlainName(name, true);
  for (int i = 0; i < table.GetColCount(); ++i) plain = plain && PlainName(table.GetColName(i), false);
  if (!plain) {
    TraceText("[operator >>] : refused, table or column name is not a plain name: " + name);
    return false;
  }
  CKLDTempTableMgr::Instance()->DropTable(name);
  int kind = Plinth::GetDbType();
  std::string defs, keys;
  TableObjectDefinitions(kind, table, defs, keys);
  dao::CorrectGrammar_ForColumnDefinitions_WhenCreateTable(defs);
  dao::CorrectGrammar_ForColumnDefinitions_WhenCreateTable(keys);
  std::string text = "CREATE table " + name + "( " + defs + "," + " primary key(" + keys + ")" + " )";
  int64_t ret = RunJoinedStatement("Questor::GlobalDAO::operator___ExecSql",
                                   {{"strDBTblName", name}, {"strPrimaryKey", keys}, {"strTmpSQL", defs}});
  if (ret != 0) {
    TraceText("[operator >>] : Exec sql failed.SQL" + text + ".");
    return false;
  }
  TraceText("Row's Count is " + std::to_string(table.GetRowCount()));
  if (table.GetRowCount() == 1) {
    std::string values = TableObjectFirstRowValues(kind, table);
    std::string insert = "insert into " + name + " values( " + values + " )";
    TraceText("Insert one row, sql = " + insert + ".");
    ret =
        RunJoinedStatement("Questor::GlobalDAO::operator___ExecSql_2", {{"strDBTblName", name}, {"strTmpSQL", values}});
    if (ret != 0) {
      TraceText("[operator >>] : Insert one row failed. sql = " + insert + ".");
      return false;
    }
    return true;
  }
  TraceText("creating table sql : " + text);
  int32_t r = UQBulkInsert(table, name);
  if (r != 0) {
    TraceText("[operator >>] : BulkInsert failed.table name is" + name + "Ret=" + std::to_string(r) + ".");
    return false;
  }
  return true;
}

int32_t UQBulkInsert(const Plinth::CKLDTableObject& table, const std::string& name) {
  int cols = table.GetColCount(), rows = table.GetRowCount();
  std::vector<std::vector<int32_t>> ints(static_cast<size_t>(cols));
  std::vector<std::vector<refl::CNumeric>> numerics(static_cast<size_t>(cols));
  std::vector<std::vector<std::string>> texts(static_cast<size_t>(cols));
  refl::CGnlClass params;
  std::string values;
  for (int c = 0; c < cols; ++c) {
    std::string member = "col" + std::to_string(c);
    values += "{" + member + ".node}";
    if (c + 1 < cols) values += ",";
    int kind = TableObjectColumnKind(table.GetCellValue(c, 0));
    for (int r = 0; r < rows; ++r) {
      const TEValue& v = table.GetCellValue(c, r);
      if (kind == 0)
        ints[c].push_back(v.Value().As_int());
      else if (kind == 1)
        numerics[c].push_back(refl::CNumeric(v.As_std_string()));
      else
        texts[c].push_back(v.As_std_string());
    }
    if (kind == 0)
      params.AddMember(member, ints[c]);
    else if (kind == 1)
      params.AddMember(member, numerics[c]);
    else
      params.AddMember(member, texts[c]);
  }
  std::string sql = InsertValuesSql(name, values);
  dao::CSqlSession session;
  dao::CExecStatus st = impl_dao::CSqlSession_Impl::ExecSql_OnlyForFrame_Impl(
      session, dao::AutoAssembleSqlID("kld_frame_questor_mgr", "UQBulkInsert", 405), 1, sql, params);
  if (!st.IsOK()) {
    Plinth::GetDBErrCode(st, " bulk insert error");
    TraceText("======================begin================");
    TraceText(" bulk insert table name= " + name);
    TraceTableObject(table);
    TraceText("======================end================");
    return kTableObjectInsertFailed;
  }
  return 0;
}

void TraceTableObject(const Plinth::CKLDTableObject& table) {
  for (int i = 0; i < table.GetColCount(); ++i)
    TraceText("Col    " + std::to_string(i) + " name:" + table.GetColName(i));
  for (int r = 0; r < table.GetRowCount(); ++r) {
    std::string line;
    for (int c = 0; c < table.GetColCount(); ++c) {
      const TEValue& v = table.GetCellValue(c, r);
      line += (IsIntegerCode(v.TypeCode()) ? std::to_string(v.Value().As_long_long()) : v.As_std_string()) + " ,";
    }
    TraceText("Row    " + std::to_string(r) + " : " + line);
  }
}

}  // namespace Questor
