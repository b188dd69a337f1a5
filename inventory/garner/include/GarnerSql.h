#pragma once
// Statement texts of the inventory engines, built per database kind (the
// codes of Plinth::GetDbType), and the module's diagnostics: its debug
// channel "te_invda" and an observer of every statement it hands to the
// database (id and text), for tools and tests.

#include <cstdint>
#include <functional>
#include <string>

#include "DaoSession.h"
#include "InventoryDbEngine.h"
#include "VUDOTrace.h"

namespace VUDO_invda {

// The "te_invda" channel, looked up once and kept (null while the host has none).
VUDO_util::TEDebugInterface* GetInvDADebugInterface();

// Called with the statement id (empty for code-built texts without one) and
// the text, for each statement the module traces. Null removes it.
using SqlObserver = std::function<void(const std::string& id, const std::string& text)>;
void SetSqlObserver(SqlObserver observer);

// Creates the tables the engines own (view registry, custom field names,
// marker tables, shelf serial numbers) when missing; 0 or the database code.
uint64_t EnsureGarnerTables();
// Drops the engines' temporary tables ("InvTmp_...") an earlier run left in
// the inventory database; the module's start runs it.
uint64_t DropExistAllTempTable();

// "db..obj" on kinds 0, 1 and 5, "db.obj" on 2, 3 and 4, "obj" without db.
std::string CombineDbNameObject(int dbKind, const std::string& db, const std::string& obj);

// "InvTmp_<kind>_<view>_<client>" in lower-case hex; on kind 1 the client part
// is a hash and the name is in tempdb.
std::string MakeTempTableName(int32_t kind, int32_t viewNumber, int32_t clientFirst, int dbKind);
// The 31-bit string hash of the kind-1 names.
uint32_t TempNameHash(const std::string& text);

// Pieces of one view copy (everything but the database kind).
struct CopyPieces {
  int32_t kind = 0;
  RegViewInfo view;
  std::string tempTable;    // T
  std::string fields;       // F
  std::string markerTable;  // M
  std::string markerJoin;   // U
  std::string condition;    // K, already normalised
  std::string mngTable;     // D (empty: no manager join)
  std::string filterTable;  // filter table name (empty: no filter)
};
// The insert-select of one non-port view.
std::string BuildWriteOneText(const CopyPieces& p, int dbKind);
// The insert-select of one port view.
std::string BuildWritePortText(const CopyPieces& p, int dbKind);

// The copy statements of one view (NE, shelf, NE equipment, the other kinds):
// with the statement switch on, the named statement of the case, joined with
// the pieces as named parameters, runs; off, `text` runs. The status lands in
// `result`; the data-access code.
uint64_t WriteOneDBToTempTable__ExecSql(dao::CSqlSession* session, dao::CExecResult& result, const CopyPieces& p,
                                        const std::string& text);
uint64_t WriteOneDBToTempTable__ExecSql_2(dao::CSqlSession* session, dao::CExecResult& result, const CopyPieces& p,
                                          const std::string& text);
// `upperDbName`: the view's database name in upper case.
uint64_t WriteOneDBToTempTable__ExecSql_4(dao::CSqlSession* session, dao::CExecResult& result, const CopyPieces& p,
                                          const std::string& text, const std::string& upperDbName);
uint64_t WriteOneDBToTempTable__ExecSql_5(dao::CSqlSession* session, dao::CExecResult& result, const CopyPieces& p,
                                          const std::string& text);
// The port-marker update (the MERGE form on kind 2).
std::string BuildPortMarkerUpdateText(const std::string& tempTable, uint64_t userId, int dbKind);

}  // namespace VUDO_invda
