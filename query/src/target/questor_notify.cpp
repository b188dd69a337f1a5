// The value-list table of a client window and the change notices of query
// targets.
#include <cstdio>

#include "LocationInfo.h"
#include "LogProcess.h"
#include "PlinthCommon.h"
#include "PlinthDb.h"
#include "PlinthTrace.h"
#include "kld_frame_temptablemgr.h"
#include "questor_target.h"
#include "securec.h"

namespace Questor {

namespace {

LocationInfo Here(const char* func) { return LocationInfo("questor_target", func, 0); }

std::string Qualify(const std::string& bare) { return Plinth::CombineDbNameObject("tempdb", bare); }

void AppendQueryCommon(Plinth::AsnCommonResponse& rsp, const KLDQueryClientHandle& handle) {
  Plinth::AsnTable* t = rsp.database.GetOrCreate()->Append();
  t->name.GetOrCreate()->Set("queryCommon");
  Plinth::AsnSchemaItem* item = t->schema.GetOrCreate()->Append();
  item->name.Set("iWndID");
  item->type.Set(2);
  t->rows.Append()->Append()->iVal.GetOrCreate()->Set(static_cast<long long>(static_cast<int>(handle.iControlHandle)));
}

void FillCell(Plinth::AsnValue& cell, const TEValue& v, int type) {
  if (type == 2) {
    cell.iVal.GetOrCreate()->Set(static_cast<long long>(static_cast<int>(v)));
  } else if (type == 9) {
    cell.dVal.GetOrCreate()->Set(static_cast<double>(v));
  } else {
    TEString s = v.As_TEString();
    cell.sVal.GetOrCreate()->Set(std::string(s.c_str()));
  }
}

std::vector<int> ColumnTypes(const Plinth::CKLDTableObject& rows) {
  std::vector<int> types;
  for (int c = 0; c < rows.GetColCount(); ++c)
    types.push_back(rows.GetRowCount() > 0 ? CommonValueTypeCode(rows.GetCellValue(c, 0)) : 4);
  return types;
}

void AppendSchema(Plinth::AsnTable& t, const Plinth::CKLDTableObject& rows, const std::vector<int>& types) {
  Plinth::AsnSchemaDef* schema = t.schema.GetOrCreate();
  for (int c = 0; c < rows.GetColCount(); ++c) {
    Plinth::AsnSchemaItem* item = schema->Append();
    item->name.Set(std::string(rows.GetColName(c)));
    item->type.Set(types[static_cast<size_t>(c)]);
  }
}

void AppendRowValues(Plinth::AsnDataRow& row, const Plinth::CKLDTableObject& rows, int r,
                     const std::vector<int>& types) {
  for (int c = 0; c < rows.GetColCount(); ++c)
    FillCell(*row.Append(), rows.GetCellValue(c, r), types[static_cast<size_t>(c)]);
}

// The delete and update notices: rows with a number of 0 or more.
void NumberedTable(Plinth::AsnCommonResponse& rsp, const char* name, const Plinth::CKLDTableObject& change, int col,
                   bool withValues, std::string& rowsText) {
  Plinth::AsnTable* t = rsp.database.GetOrCreate()->Append();
  t->name.GetOrCreate()->Set(name);
  Plinth::AsnSchemaItem* num = t->schema.GetOrCreate()->Append();
  num->name.Set("iRowNum");
  num->type.Set(2);
  std::vector<int> types = ColumnTypes(change);
  if (withValues) AppendSchema(*t, change, types);
  for (int r = 0; r < change.GetRowCount(); ++r) {
    int n = static_cast<int>(change.GetCellValue(col, r));
    if (n < 0) continue;
    Plinth::AsnDataRow* row = t->rows.Append();
    row->Append()->iVal.GetOrCreate()->Set(static_cast<long long>(n));
    if (withValues) AppendRowValues(*row, change, r, types);
    rowsText += std::to_string(n) + ",";
  }
}

int32_t Send(const CUniqNotify& self, Plinth::AsnCommonResponse& rsp, const KLDQueryClientHandle& handle) {
  int32_t r = self.NotifyClient(rsp, handle);
  if (r != 0)
    LogProcess::Error(static_cast<uint32_t>(r), "Call Function return Error:NotifyClient(oRsp, oKLDQueryClientHandle)",
                      Here("NotifyClient"));
  return r;
}

}  // namespace

int CommonValueTypeCode(const TEValue& value) {
  if (value.IsNull()) return 4;
  switch (value.TypeCode()) {
    case refl::Enum::DT_Short:
    case refl::Enum::DT_Int:
    case refl::Enum::DT_Long:
    case refl::Enum::DT_LongLong:
    case refl::Enum::DT_UShort:
    case refl::Enum::DT_UInt:
    case refl::Enum::DT_ULong:
      return 2;
    case refl::Enum::DT_Float:
    case refl::Enum::DT_Double:
      return 9;
    default:
      return 4;
  }
}

void AppendCommonTable(Plinth::AsnCommonResponse& rsp, const std::string& name, const Plinth::CKLDTableObject& rows) {
  Plinth::AsnTable* t = rsp.database.GetOrCreate()->Append();
  t->name.GetOrCreate()->Set(name);
  std::vector<int> types = ColumnTypes(rows);
  AppendSchema(*t, rows, types);
  for (int r = 0; r < rows.GetRowCount(); ++r) AppendRowValues(*t->rows.Append(), rows, r, types);
}

// ---- the window's value-list table ---------------------------------------------------

namespace {

// The bare name formatted into 256 bytes (at most 255 characters), then
// qualified with the temporary database; a failed formatting is warned of
// and the name goes on with what the buffer holds.
template <typename... Args>
std::string TmpTableName(const char* fmt, Args... args) {
  char bare[256] = {0};
  const int n = snprintf_s(bare, sizeof bare, sizeof bare - 1, fmt, args...);
  if (n < 0) {
    char warning[64];
    std::snprintf(warning, sizeof warning, "snprintf_s failed errno: %d", n);
    LogProcess::Warn(warning, Here("GetTblName"));
  }
  return Qualify(bare);
}

}  // namespace

std::string CTmpTablePrc::GetTblName(int windowId) { return TmpTableName("tmp_tbl_uniq_%d", windowId); }

std::string CTmpTablePrc::GetTblName(const KLDQueryClientHandle& owner) {
  // The window id is written unsigned: a name never holds a sign.
  return TmpTableName("tmp_tbl_uniq_%d_%d_%d_%u", static_cast<int>(owner.iProcID), static_cast<int>(owner.iProcHandle),
                      static_cast<int>(owner.iDeskID), static_cast<unsigned>(owner.iControlHandle));
}

void CTmpTablePrc::CreateTmpTable(const KLDQueryClientHandle& owner, std::string& name) {
  name = GetTblName(owner);
  int64_t r = RunJoinedStatement("Questor::CTmpTablePrcDAO::CreateTmpTable__ExecSql", {{"strTableName", name}});
  if (r != 0) Plinth::Trace("CTmpTablePrc::CreateTmpTable KLDExecWriteSQL failed %d", static_cast<int>(r));
  RunJoinedStatement("Questor::CTmpTablePrcDAO::CreateTmpTable__ExecSql_2", {{"strTableName", name}});
}

void CTmpTablePrc::DropTmpTable(const KLDQueryClientHandle& owner) {
  RunJoinedStatement("Questor::CTmpTablePrcDAO::DropTmpTable__ExecSql", {{"strTableName", GetTblName(owner)}});
}

// ---- change notices -------------------------------------------------------------------

namespace {

// The delete and update notices: the rows whose number column holds 0 or more.
int32_t NumberedNotice(const CUniqNotify& self, const Plinth::CKLDTableObject& change,
                       const KLDQueryClientHandle& handle, const char* column, const char* table, const char* missing,
                       const char* countText, bool withValues, const char* func) {
  int col = change.FindCol(column);
  if (col < 0) {
    LogProcess::Warn(missing, Here(func));
    return 0;
  }
  Plinth::AsnCommonResponse rsp;
  rsp.retCode.Set(0);
  AppendQueryCommon(rsp, handle);
  std::string rows = "Rows = ";
  NumberedTable(rsp, table, change, col, withValues, rows);
  LogProcess::Info(std::string(countText) + std::to_string(change.GetRowCount()) + "." + rows, Here(func));
  return Send(self, rsp, handle);
}

}  // namespace

int32_t CUniqNotify::NotifyDelete(const Plinth::CKLDTableObject& change, const KLDQueryClientHandle& handle) const {
  return NumberedNotice(*this, change, handle, "UQ_DELETE_RESULT", "delete", "Delete Col couldn't be found.",
                        "Delete Row count = ", false, "NotifyDelete");
}

int32_t CUniqNotify::NotifyUpdate(const Plinth::CKLDTableObject& change, const KLDQueryClientHandle& handle) const {
  return NumberedNotice(*this, change, handle, "UQ_UPDATE_RESULT", "update", "update Col couldn't be found.",
                        "update Row count = ", true, "NotifyUpdate");
}

int32_t CUniqNotify::NotifyAddTail(const std::vector<int>&, const Plinth::CKLDTableObject& change,
                                   const KLDQueryClientHandle& handle) const {
  if (change.FindCol("iResult") < 0) {
    LogProcess::Warn("Add Col couldn't be found.", Here("NotifyAddTail"));
    return 0;
  }
  Plinth::AsnCommonResponse rsp;
  rsp.retCode.Set(0);
  AppendQueryCommon(rsp, handle);
  AppendCommonTable(rsp, "add", change);
  LogProcess::Info("Add Row count = " + std::to_string(change.GetRowCount()), Here("NotifyAddTail"));
  return Send(*this, rsp, handle);
}

}  // namespace Questor
