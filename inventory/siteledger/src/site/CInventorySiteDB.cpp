// The site store, rooms of network managers, site-rack relations and the
// rack lookups. Every method opens its own session; values are bound by the
// data-access layer, and the SQL text each statement stands for is traced.
#include "DaoHelpers.h"
#include "DaoTrace.h"
#include "DaoTransaction.h"
#include "PlinthDb.h"
#include "SatchelUtil.h"
#include "SiteCommands.h"
#include "Siteledger.h"
#include "quillet.h"
#include "udao.h"

namespace {

// Module name passed to each method's trace guard, and part of the statement id that QuerySiteData
// assembles.
const char* const kSrc = "siteledger_unity";

// The two overloads cover the value types bound in this code, text and 32-bit integers. Flags have
// to be turned into 0 or 1 first, as ModifySiteData does. Both return the same type, so one
// conditional expression can choose between a text and a number.
dao::CParamValue V(const std::string& s) { return dao::CParamValue(dao::ToDbValue(s)); }
dao::CParamValue V(int32_t i) { return dao::CParamValue(dao::ToDbValue(i)); }

// Turns an execution status into the module's error code, where 0 means success. The callers
// compare with 0 and mostly pass the code on unchanged. The context is a method name, a short
// label or the SQL text itself.
uint32_t Code(const dao::CExecStatus& st, const char* context) {
  return static_cast<uint32_t>(Plinth::GetDBErrCode(st, context));
}

// Used here only for SQL text that is traced or logged. The statements that run get the raw value
// as a bound parameter, so an escaped value must not be bound: the escape characters would become
// part of the data.
std::string Esc(const std::string& s) { return ns_satchel::EscapeSqlChar(s); }

// Whether the texts of a new site row fit the table's columns. A back end
// that keeps no column length would store longer texts; the insert is
// refused here as every other back end refuses it.
bool FitsColumns(const CInventorySiteInfo& s) {
  // size() counts bytes, so text with multi-byte characters reaches the limit with fewer
  // characters. A text of 255 bytes passes and one of 256 is refused. The user marker is not in
  // the list because it is kept in the marker table, not in the site row.
  for (const std::string* t :
       {&s.strSiteName, &s.strParentSiteNm, &s.strCountry, &s.strProvince, &s.strCity, &s.strLocation, &s.strRoomId})
    if (t->size() > 255) return false;
  // The memo has its own, larger limit: 1024 bytes pass, 1025 do not.
  return s.strMemo.size() <= 1024;
}

}  // namespace

// Computes the next id as the highest stored value plus one and hands it back through id, which is
// written only on success. The column and table names are bound as parameters of a generic
// statement, while the concatenated text serves the trace and the error log.
uint32_t GetAssignedId(const std::string& column, const std::string& table, int32_t& id) {
  siteledger::WriteLock lock(siteledger::ModuleLocks().id);
  if (!lock.Held()) return INV_ERR_LOCK;
  OrigFuncTraceGuard guard(kSrc, "GetAssignedId");
  const std::string sql = "select max(" + column + ") from " + table;
  guard.TraceSql(sql);
  // With statements switched off no id can be read. CreateSiteData has no check of its own and
  // relies on this code coming back to stop it.
  if (!IsEnableXDAOCode()) return INV_ERR_STATEMENTS_OFF;
  dao::CSqlSession s;
  dao::CParamSet p;
  p.Set("strIDNm", V(column));
  p.Set("strTableNm", V(table));
  dao::CExecResult r;
  uint32_t rc = Code(s.ExecAnySql("INV_COMMON::GlobalDAO::GetAssignedId__ExecSql", p, r), "GetAssignedId");
  // The call and its result carry separate statuses. The second is looked at only when the first
  // is 0, so the earlier failure is the one reported.
  if (rc == 0) rc = Code(r.GetExecStatus(), "GetAssignedId");
  if (rc != 0) {
    SiteLog(1, "Query DB failed!strExecSQL[%s].", sql.c_str());
    return rc;
  }
  // An empty table still yields one row for max(), holding null. The start value -1 then stays in
  // place and leads to id 1.
  int32_t value = -1;
  if (r.FetchNextRow() && !r.IsNull(0)) r >> value;
  // Ids start at 1. A highest value of 41 gives 42; -1, from an empty table, gives 0, which is not
  // above 0 and becomes 1; a stored -5 gives -4 and also becomes 1.
  id = value + 1 > 0 ? value + 1 : 1;
  return 0;
}

// Inserts a site under a new id unless its name is already stored. For a stored name the two kinds
// of caller part: a script gets the existing row updated, a client gets INV_ERR_SITE_EXISTS.
// Failures of the id and name queries come back as they are, failures of the insert as one fixed
// code.
uint32_t CInventorySiteDB::CreateSiteData(CInventorySiteInfo& site, bool script) {
  OrigFuncTraceGuard guard(kSrc, "CInventorySiteDB::CreateSiteData");
  int32_t id = 0;
  uint32_t rc = GetAssignedId("iSiteId", "tbl_inventory_site", id);
  if (rc != 0) {
    SiteLog(2, "Call Function[GetAssignedId] failed, strCollumNm[%s], errCode[%d]", "iSiteId", static_cast<int>(rc));
    return rc;
  }
  // The caller's record is changed in place. ItemLoop copies the item after this call, so the list
  // of created sites, and through it the reply, carries the new id.
  site.iSiteId = id;
  dao::CSqlSession s;
  dao::CParamSet byName;
  // The statement takes the name as its single unnamed value, so the name alone decides whether a
  // site counts as present; parent, city and the other fields play no part.
  byName.SetUnnamed(V(site.strSiteName));
  dao::CExecResult r;
  rc = Code(s.Select("CInventorySiteDBDAO::CreateSiteData__WrapSql", byName, r), "Create SiteData");
  if (rc != 0) {
    SiteLog(1, "DB OPER FAILED!");
    return rc;
  }
  // No row means the name is free, and only then is the insert tried.
  if (!r.FetchNextRow()) {
    dao::CParamSet p;
    // Parameter names are plain strings that the compiler cannot check against the statement.
    // Spellings such as iCableArrage and iFoorHeight have to stay as they are unless the statement
    // changes with them.
    p.Set("iSiteId", V(id));
    p.Set("in_oSitInfo_iCableArrage", V(site.iCableArrage));
    p.Set("in_oSitInfo_iFoorHeight", V(site.iFoorHeight));
    p.Set("in_oSitInfo_iHaveFloor", V(site.iHaveFloor));
    p.Set("in_oSitInfo_strCity", V(site.strCity));
    p.Set("in_oSitInfo_strCountry", V(site.strCountry));
    p.Set("in_oSitInfo_strLocation", V(site.strLocation));
    p.Set("in_oSitInfo_strMemo", V(site.strMemo));
    p.Set("in_oSitInfo_strParentSiteNm", V(site.strParentSiteNm));
    p.Set("in_oSitInfo_strProvince", V(site.strProvince));
    p.Set("in_oSitInfo_strRoomId", V(site.strRoomId));
    p.Set("in_oSitInfo_strSiteName_2", V(site.strSiteName));
    // The length check stands first, so a row that is too long does not reach the database. Both a
    // too long text and a database error end in INV_ERR_SITE_INSERT, and the caller cannot tell
    // them apart by the code.
    if (!FitsColumns(site) ||
        Code(s.Insert("CInventorySiteDBDAO::CreateSiteData__WrapSql_2", p), "Create SiteData") != 0)
      return INV_ERR_SITE_INSERT;
    return 0;
  }
  if (script) {
    // The empty column set is only a placeholder, since with script true ModifySiteData picks its
    // own set. The update finds the row by site name, so the id assigned above does not matter for
    // it.
    rc = ModifySiteData(SiteColumns(), site, true);
    if (rc != 0) SiteLog(2, "Call Function[ModifySiteData] Failed! errCode[%d]", static_cast<int>(rc));
    return rc;
  }
  SiteLog(1, "The Site has exists in database, errCode[%d]", static_cast<int>(INV_ERR_SITE_EXISTS));
  return INV_ERR_SITE_EXISTS;
}

// Runs three deletes for one site id in a single transaction. The first failure ends the work and
// its code is returned, so a site is not left with only part of its rows removed.
uint32_t CInventorySiteDB::DelSiteData(int32_t siteId) {
  OrigFuncTraceGuard guard(kSrc, "CInventorySiteDB::DelSiteData");
  if (!IsEnableXDAOCode()) return INV_ERR_STATEMENTS_OFF;
  dao::CSqlSession s;
  const char* const ctx = "CInventorySiteDB::DelSiteData";
  dao::CParamSet p;
  // One unnamed value, the site id, serves all three statements, so each of them has to take
  // exactly that.
  p.SetUnnamed(V(siteId));
  return static_cast<uint32_t>(dao::RunInTransaction(
      s,
      [&] {
        const char* const stmts[] = {"CInventorySiteDBDAO::DelSiteData__WrapSql",
                                     "CInventorySiteDBDAO::DelSiteData__WrapSql_2",
                                     "CInventorySiteDBDAO::DelSiteData__WrapSql_3"};
        // The statements run in the order of the array. The index also selects the message below:
        // only the third, at index 2, concerns the user markers, so reordering the array means
        // changing that test too.
        for (int i = 0; i < 3; ++i) {
          const uint32_t rc = Code(s.Delete(stmts[i], p), ctx);
          if (rc != 0) {
            if (i == 2) SiteLog(1, "Drop Usermarker failed!");
            // Rolled back here, so that a refused rollback is logged.
            if (Code(s.Rollback(), ctx) != 0) SiteLog(1, "RollbackTransaction failed!");
            return static_cast<int>(rc);
          }
        }
        // Returning 0 tells RunInTransaction that the work is done and may be committed.
        return 0;
      },
      [&](dao::TransactionStep step, const dao::CExecStatus& st) {
        // Called when a step of the transaction itself fails, not one of the deletes. Whatever is
        // not the begin step is logged as a failed commit.
        const uint32_t rc = Code(st, ctx);
        SiteLog(1, step == dao::TransactionStep::kBegin ? "BeginTransaction failed!" : "CommitTransaction failed!");
        return static_cast<int>(rc);
      }));
}

// Updates the chosen columns of one site. Which columns count is passed as flags beside the
// values, so one statement serves every choice of columns. The site name has no flag and is not
// changed here.
uint32_t CInventorySiteDB::ModifySiteData(const SiteColumns& c, const CInventorySiteInfo& site, bool script) {
  OrigFuncTraceGuard guard(kSrc, "CInventorySiteDB::ModifySiteData");
  // A script sends no template, so its set is the fixed one from Texts() and the argument c is
  // ignored.
  const SiteColumns cols = script ? SiteColumns::Texts() : c;
  // Nothing chosen is a success, not an error. This stands before the switch check, so an empty
  // template returns 0 even with statements turned off.
  if (!cols.Any()) return 0;
  if (!IsEnableXDAOCode()) return INV_ERR_STATEMENTS_OFF;
  dao::CParamSet p;
  // Binds a column's choice as the integer 1 or 0. With only city and memo chosen, mCity and mMemo
  // are 1 and the other eight flags are 0.
  auto flag = [&](const char* name, bool on) { p.Set(name, V(on ? 1 : 0)); };
  flag("mParent", cols.parent);
  flag("mCountry", cols.country);
  flag("mProvince", cols.province);
  flag("mCity", cols.city);
  flag("mLocation", cols.location);
  flag("mRoom", cols.room);
  flag("mCable", cols.cable);
  flag("mHaveFloor", cols.haveFloor);
  flag("mFloorHeight", cols.floorHeight);
  flag("mMemo", cols.memo);
  // The values are bound for all ten columns, chosen or not, so that the parameter set has the
  // same shape on each call.
  p.Set("strParentSiteNm", V(site.strParentSiteNm));
  p.Set("strCountry", V(site.strCountry));
  p.Set("strProvince", V(site.strProvince));
  p.Set("strCity", V(site.strCity));
  p.Set("strLocation", V(site.strLocation));
  p.Set("strRoomId", V(site.strRoomId));
  p.Set("iCableArrage", V(site.iCableArrage));
  p.Set("iHaveFloor", V(site.iHaveFloor));
  p.Set("iFoorHeight", V(site.iFoorHeight));
  p.Set("strMemo", V(site.strMemo));
  // A script names the stored site by its name; a client by its checked id.
  p.Set(script ? "strSiteName" : "iSiteId", script ? V(site.strSiteName) : V(site.iSiteId));
  dao::CSqlSession s;
  // The branch has to agree with the key bound just before: branch_1 goes with strSiteName,
  // branch_0 with iSiteId.
  uint32_t rc = Code(s.Update(script ? "CInventorySiteDBDAO::ModifySiteData__WrapSql__branch_1"
                                     : "CInventorySiteDBDAO::ModifySiteData__WrapSql__branch_0",
                              p),
                     "CInventorySiteDB::ModifySiteData");
  if (rc != 0) SiteLog(1, "DB Oper failed! errCode[%d]", static_cast<int>(rc));
  return rc;
}

// Stores one user's marker for one site. A select finds out whether the pair of user and site has
// a row, then the row is updated or a new one inserted. Other fields of the site record are bound
// along with it but do not change the site itself.
uint32_t CInventorySiteDB::SetSiteData(int32_t userId, const CInventorySiteInfo& site) {
  OrigFuncTraceGuard guard(kSrc, "CInventorySiteDB::SetSiteData");
  const std::string uid = std::to_string(userId), sid = std::to_string(site.iSiteId);
  guard.TraceSql("select iUserId from tbl_inventory_siteUserMarker where iUserId = " + uid + " and iSiteId = " + sid);
  if (!IsEnableXDAOCode()) return INV_ERR_STATEMENTS_OFF;
  dao::CSqlSession s;
  // "iUserId" and the site record as "oSiteInfo" (its fields "oSiteInfo.<name>").
  dao::CParamSet p;
  // The same parameter set is used for the select and for the write that follows, so it holds what
  // either of them needs.
  p.Set("iUserId", V(userId));
  const auto& layout = dao::CRecordTraits<CInventorySiteInfo>::Layout();
  const std::vector<std::string> fields = layout.FieldNames();
  // EachValue hands over an index that is used to look up the field name, so names and values must
  // come in the same order. Field strUserMarker, for example, is bound as oSiteInfo.strUserMarker.
  layout.EachValue(site,
                   [&](size_t i, dao::CDbValue v) { p.Set("oSiteInfo." + fields[i], dao::CParamValue(std::move(v))); });
  dao::CExecResult r;
  uint32_t rc = Code(s.Select("CInventorySiteDBDAO::SetSiteData__ExecSql", p, r), "CInventorySiteDB::SetSiteData");
  if (rc != 0) {
    SiteLog(1, "DB OPER FAILED!");
    return rc;
  }
  const std::string marker = Esc(site.strUserMarker);
  // A row found means the user already has a marker here. The suffix follows this answer: branch_1
  // updates, branch_0 inserts.
  if (r.FetchNextRow()) {
    guard.TraceSql("update tbl_inventory_siteUserMarker set strUserMarker  = '" + marker + "' where  iUserId = " + uid +
                   " and iSiteId = " + sid);
    rc = Code(s.Update("CInventorySiteDBDAO::SetSiteData__ExecSql_2__branch_1", p), "CInventorySiteDB::SetSiteData");
  } else {
    guard.TraceSql("insert into tbl_inventory_siteUserMarker values( " + uid + "," + sid + ", '" + marker + "')");
    rc = Code(s.Insert("CInventorySiteDBDAO::SetSiteData__ExecSql_2__branch_0", p), "CInventorySiteDB::SetSiteData");
  }
  if (rc != 0) SiteLog(1, "DB OPER FAILED!");
  return rc;
}

// Reads the sites that match the filter, each with the marker of the given user. The text is built
// in steps whose order matters: base query, filter conditions, sort order. Rows are appended to
// sites, which is not cleared first, and nothing is appended when the query fails.
uint32_t CInventorySiteDB::QuerySiteData(const asninv_slidewindow::AsnDmfCommonFilterConditionList* conditions,
                                         int32_t userId, std::list<CInventorySiteInfo>& sites) {
  OrigFuncTraceGuard guard(kSrc, "CInventorySiteDB::QuerySiteData");
  // The user id is tested in the join condition and not in a where clause. A site without a marker
  // of this user therefore stays in the result, with a null marker. The outer select gives each
  // column one plain name, while iSiteId occurs in both joined tables.
  std::string sql =
      "select iSiteId,strSiteName,strParentSiteNm,strCountry,strProvince,strCity,strLocation,strRoomID,iCableArrage,"
      "iHaveFloor,iFoorHeight,strMemo,strUserMarker from (select "
      "t1.iSiteId,strSiteName,strParentSiteNm,strCountry,strProvince,strCity,strLocation,strRoomID,iCableArrage,"
      "iHaveFloor,iFoorHeight,strMemo,strUserMarker from tbl_inventory_site  t1 left outer join "
      "tbl_inventory_siteUserMarker  t2 on t1.iSiteId = t2.iSiteId and t2.iUserId = " +
      std::to_string(userId) + ")   t3";
  // When statements are enabled the joined text replaces the literal above; otherwise the literal
  // is used. Both must deliver the same 13 columns in the same order, because the rows are read by
  // position.
  if (IsEnableXDAOCode()) {
    dao::CSqlSession js;
    dao::CParamSet p;
    p.Set("iUserId", V(userId));
    std::string joined;
    uint32_t jc = Code(js.JoinAnySql("CInventorySiteDBDAO::QuerySiteData__JoinSql", p, joined),
                       "CInventorySiteDB::QuerySiteData");
    if (jc != 0) return jc;
    while (!joined.empty() && (joined.back() == '\n' || joined.back() == ' ')) joined.pop_back();
    // Trailing blanks and line ends are already cut off, so the conditions follow directly on the
    // query text.
    sql = joined;
  }
  // The filter is worked into sql here. It must come before the sort order, since a condition
  // after order by is not valid SQL.
  int rc = InvGenerateQuerySQL(conditions, sql);
  if (rc != 0) {
    SiteLog(2, "Call Function[InvGenerateQuerySQL] failed! errCode[%d]", rc);
    return static_cast<uint32_t>(rc);
  }
  // Sites in the order of their ids, as a server with the site id as its
  // clustered key gives them; PostgreSQL gives no order of its own.
  sql += " order by iSiteId";
  guard.TraceSql(sql);
  dao::CSqlSession s;
  dao::CExecResult r;
  uint32_t code = Code(s.ExecSql_OnlyForFrame(dao::AutoAssembleSqlID(kSrc, "QuerySiteData", 616), dao::SQL_TYPE_ANY,
                                              sql, dao::no_param, r),
                       sql.c_str());
  if (code == 0) code = Code(r.GetExecStatus(), sql.c_str());
  if (code != 0) {
    SiteLog(1, "DB Oper Failed! errorCode[%d]", static_cast<int>(code));
    return code;
  }
  while (r.FetchNextRow()) {
    CInventorySiteInfo i;
    // Columns are read by position, so this chain must keep the order of the select list. Adding a
    // column means changing both texts, this chain and the index tested below.
    r >> i.iSiteId >> i.strSiteName >> i.strParentSiteNm >> i.strCountry >> i.strProvince >> i.strCity >>
        i.strLocation >> i.strRoomId >> i.iCableArrage >> i.iHaveFloor >> i.iFoorHeight >> i.strMemo;
    // Index 12 is the thirteenth and last column, counted from 0. It is null for a site the user
    // has not marked, and the record then keeps its default marker.
    if (!r.IsNull(12)) r >> i.strUserMarker;
    sites.push_back(i);
  }
  return 0;
}

// Tells whether a site with this id and name is stored. False also stands for a failed query or
// disabled statements, so a false answer is no proof that the site is absent.
bool CInventorySiteDB::IsSiteExsit(int32_t siteId, const std::string& name) {
  OrigFuncTraceGuard guard(kSrc, "CInventorySiteDB::IsSiteExsit");
  if (!IsEnableXDAOCode()) return false;
  dao::CSqlSession s;
  dao::CParamSet p;
  p.Set("iSiteId", V(siteId));
  p.Set("strSiteNm", V(name));
  dao::CExecResult r;
  uint32_t rc = Code(s.Select("CInventorySiteDBDAO::IsSiteExsit__WrapSql", p, r), "CInventorySiteDB::IsSiteExsit");
  if (rc != 0) {
    SiteLog(1, "DB OPER FAILED! errCode is %d", static_cast<int>(rc));
    return false;
  }
  return r.FetchNextRow();
}

// Finds the room a network manager is assigned to, by its id, name and resource type 2 in the
// relation table. The outputs are written only when a row is found.
uint32_t CInventorySiteDB::GetRoomNmOfNMData(const stNMInfo& nm, int32_t& roomId, std::string& roomName) {
  OrigFuncTraceGuard guard(kSrc, "CInventorySiteDB::GetRoomNmOfNMData");
  const std::string sql =
      "select iSiteId, strSiteName from tbl_relation_siterack where iRackId = " + std::to_string(nm.iNMId) +
      " and strRackName = '" + Esc(nm.strNMNm) + "'" + " and iResType= 2";
  guard.TraceSql(sql);
  if (!IsEnableXDAOCode()) return INV_ERR_STATEMENTS_OFF;
  dao::CSqlSession s;
  dao::CExecResult r;
  // The NM record itself: its fields iNMId and strNMNm.
  uint32_t rc =
      Code(s.Select("CInventorySiteDBDAO::GetRoomNmOfNMData__ExecSql", nm, r), "CInventorySiteDB::GetRoomNmOfNMData");
  if (rc != 0) {
    SiteLog(1, "DB OPER FAILED! the sql is %s", sql.c_str());
    return rc;
  }
  while (r.FetchNextRow()) r >> roomId >> roomName;
  // No room is no error: the result is 0 and the caller's values stay untouched, so they have to
  // be initialised beforehand. With several rows the last one read remains.
  return 0;
}

// Assigns a network manager to an existing room. The room is looked up by name first and is not
// created when missing; then the manager's old relation is deleted and the new one inserted in one
// transaction.
uint32_t CInventorySiteDB::ImpotRoomAndNMData(const stNMInfo& nm, const std::string& roomName) {
  OrigFuncTraceGuard guard(kSrc, "CInventorySiteDB::ImpotRoomAndNMData");
  const char* const ctx = "CInventorySiteDB::ImpotRoomAndNMData";
  const std::string q = "select iSiteId from tbl_inventory_site where strSiteName = '" + Esc(roomName) + "'";
  guard.TraceSql(q);
  if (!IsEnableXDAOCode()) return INV_ERR_STATEMENTS_OFF;
  dao::CSqlSession s;
  // The look-up takes the room name alone, as one value.
  dao::CParamSet room;
  room.SetUnnamed(V(roomName));
  dao::CExecResult r;
  uint32_t rc = Code(s.Select("CInventorySiteDBDAO::ImpotRoomAndNMData__ExecSql", room, r), ctx);
  if (rc != 0) {
    SiteLog(1, "DB OPER FAILED! the sql is %s", q.c_str());
    return rc;
  }
  // A separate flag records the hit, so that the start value 0 of roomId is not taken for a found
  // room.
  bool found = false;
  int32_t roomId = 0;
  while (r.FetchNextRow()) {
    r >> roomId;
    found = true;
  }
  if (!found) {
    SiteLog(1, "The ROOM NOT EXIST!%s", roomName.c_str());
    return INV_ERR_NO_ROOM;
  }
  // One set serves both statements of the transaction. The manager's id and name are bound twice
  // because the delete and the insert use different prefixes.
  dao::CParamSet p;
  p.Set("iRoomId", V(roomId));
  p.Set("strRoomNm", V(roomName));
  // The NM record: "stNMInfo" for the delete, "stMyNMInfo" for the insert.
  p.Set("stNMInfo.iNMId", V(nm.iNMId));
  p.Set("stNMInfo.strNMNm", V(nm.strNMNm));
  p.Set("stMyNMInfo.iNMId", V(nm.iNMId));
  p.Set("stMyNMInfo.strNMNm", V(nm.strNMNm));
  // The condition names the manager and type 2 but no room, so the old relation goes whichever
  // room it pointed to. Moving manager 7 from room 3 to room 5 deletes its row for 3 and inserts
  // one for 5.
  const std::string del = "delete from tbl_relation_siterack where iRackId = " + std::to_string(nm.iNMId) +
                          " and strRackName = '" + Esc(nm.strNMNm) + "' and iResType = 2";
  const std::string ins =
      "insert into tbl_relation_siterack (iSiteId,strSiteName,iRackId,strRackName,iResType)values(" +
      std::to_string(roomId) + ",'" + Esc(roomName) + "'," + std::to_string(nm.iNMId) + ",'" + Esc(nm.strNMNm) + "'," +
      "2" + ")";
  // The old room and the new one are replaced together or not at all.
  return static_cast<uint32_t>(dao::RunInTransaction(
      s,
      [&] {
        guard.TraceSql(del);
        uint32_t rc = Code(s.Delete("CInventorySiteDBDAO::ImpotRoomAndNMData__ExecSql_2", p), ctx);
        if (rc != 0) {
          SiteLog(1, "DB OPER FAILED! the sql is %s", del.c_str());
          return static_cast<int>(rc);
        }
        // Traced only after the delete succeeded, so the trace shows the statements that were
        // really attempted.
        guard.TraceSql(ins);
        rc = Code(s.Insert("CInventorySiteDBDAO::ImpotRoomAndNMData__ExecSql_3", p), ctx);
        if (rc != 0) SiteLog(1, "DB OPER FAILED! the sql is %s", ins.c_str());
        return static_cast<int>(rc);
      },
      [&](dao::TransactionStep, const dao::CExecStatus& st) { return static_cast<int>(Code(st, ctx)); }));
}

// Tells whether a network manager with this id and name is stored. As in IsSiteExsit, an error or
// disabled statements also give false.
bool CInventorySiteDB::IsNMExist(int32_t nmId, const std::string& nmName) {
  OrigFuncTraceGuard guard(kSrc, "CInventorySiteDB::IsNMExist");
  // The two spellings differ in how the table is qualified, one dot or two, depending on the
  // database type. This text goes to the trace and the log; the query itself runs by its statement
  // name.
  const std::string sql = std::string(Plinth::GetDbType() == 2 ? "select iNMID from MCDB.tbl_Verdan"
                                                               : "select iNMID from MCDB..tbl_Verdan") +
                          " where strNMName = '" + Esc(nmName) + "' and " + "iNMID =" + std::to_string(nmId);
  guard.TraceSql(sql);
  if (!IsEnableXDAOCode()) return false;
  dao::CSqlSession s;
  dao::CParamSet p;
  p.Set("iNMId", V(nmId));
  p.Set("strNMNm", V(nmName));
  dao::CExecResult r;
  uint32_t rc = Code(s.Select("CInventorySiteDBDAO::IsNMExist__ExecSql", p, r), "CInventorySiteDB::IsNMExist");
  if (rc != 0) {
    SiteLog(1, "DB OPER FAILED! the sql is %s", sql.c_str());
    return false;
  }
  return r.FetchNextRow();
}

// Lists the racks related to a site, or across sites when siteId is 0. Three statements cover the
// cases: site 5 with kind 3 takes branch_2 and binds only 5, site 0 with kind 3 takes branch_1 and
// binds only 3, and site 5 with kind 1 takes branch_0 and binds both.
uint32_t CInventorySiteDB::QueryRackData(int32_t siteId, std::list<stRackIDAndName>& racks, int32_t kind) {
  OrigFuncTraceGuard guard(kSrc, "CInventorySiteDB::QueryRackData");
  if (!IsEnableXDAOCode()) return INV_ERR_STATEMENTS_OFF;
  dao::CParamSet p;
  std::string stmt;
  // Branches 2 and 1 take one integer: the site id, or the kind.
  if (kind == 3 && siteId != 0) {
    stmt = "CInventorySiteDBDAO::QueryRackData__WrapSql__branch_2";
    p.SetUnnamed(V(siteId));
  } else if (siteId == 0) {
    stmt = "CInventorySiteDBDAO::QueryRackData__WrapSql__branch_1";
    p.SetUnnamed(V(kind));
  } else {
    stmt = "CInventorySiteDBDAO::QueryRackData__WrapSql__branch_0";
    // This branch takes two values, so they are named instead of passed as a single unnamed one.
    p.Set("iResType", V(kind));
    p.Set("iSiteId", V(siteId));
  }
  dao::CSqlSession s;
  dao::CExecResult r;
  uint32_t rc = Code(s.Select(stmt, p, r), "Query RackData");
  if (rc != 0) {
    SiteLog(1, "CInventorySiteDB::QueryRackData, DB Oper failed!");
    return rc;
  }
  while (r.FetchNextRow()) {
    stRackIDAndName e;
    // The three statements share this reader and so must return id, name and type in this order.
    r >> e.iRackId >> e.strRackName >> e.iResType;
    racks.push_back(e);
  }
  return 0;
}

// Lists the racks that have no relation of type 1 to a site. The subquery compares both id and
// name, so a rack whose relation was stored under another name is listed as well.
uint32_t CInventorySiteDB::QueryNotAddRackData(std::list<stRackIDAndName>& racks) {
  OrigFuncTraceGuard guard(kSrc, "CInventorySiteDB::QueryNotAddRackData");
  const std::string sql =
      "select iRackId, strRackName from tbl_inventory_rack A where iRackId not in (select iRackId from "
      "tbl_relation_siterack B where B.iResType = 1  and B.iRackId = A.iRackId and B.strRackName = A.strRackName)";
  guard.TraceSql(sql);
  if (!IsEnableXDAOCode()) return INV_ERR_STATEMENTS_OFF;
  dao::CSqlSession s;
  dao::CExecResult r;
  uint32_t rc = Code(s.Select("CInventorySiteDBDAO::QueryNotAddRackData__ExecSql", dao::no_param, r), sql.c_str());
  if (rc != 0) {
    SiteLog(1, "CInventorySiteDB::QueryNotAddRackData , DB Oper failed!");
    return rc;
  }
  while (r.FetchNextRow()) {
    stRackIDAndName e;
    r >> e.iRackId >> e.strRackName;
    // The query does not select a type. The rows come from the rack table, so type 1, the one the
    // subquery tests, is filled in here.
    e.iResType = 1;
    racks.push_back(e);
  }
  return 0;
}

uint32_t CInventoryRackDB::QueryRakTypeData(std::list<std::string>& types) {
  OrigFuncTraceGuard guard(kSrc, "CInventoryRackDB::QueryRakTypeData");
  const std::string sql = std::string("select distinct(strType) from  ") + "tbl_inventory_rack";
  SiteLog(1, "CInventoryRackDB::QueryRakTypeData sql:%s", sql.c_str());
  guard.TraceSql(sql);
  if (!IsEnableXDAOCode()) return INV_ERR_STATEMENTS_OFF;
  dao::CSqlSession s;
  dao::CExecResult r;
  uint32_t rc = Code(s.Select("CInventoryRackDBDAO::QueryRakTypeData__ExecSql", dao::no_param, r), sql.c_str());
  if (rc != 0) {
    SiteLog(1, "CInventoryRackDB::QueryRakTypeData sql:%sCInventoryRackDB::QueryRakTypeData failed! errcode:%d",
            sql.c_str(), static_cast<int>(rc));
    // The database code is only logged; the caller gets this one code for any failed query.
    // Disabled statements are still reported separately by the check above.
    return INV_ERR_RACK_TYPES;
  }
  while (r.FetchNextRow()) {
    std::string t;
    r >> t;
    types.push_back(t);
  }
  return 0;
}

// Tells whether a rack with this id and name is stored. A missing rack is logged with
// INV_ERR_NO_RESOURCE, while a failed query returns false without that message.
bool CInventorySiteDB::IsRackExist(int32_t rackId, const std::string& rackName) {
  OrigFuncTraceGuard guard(kSrc, "CInventorySiteDB::IsRackExist");
  if (!IsEnableXDAOCode()) return false;
  dao::CSqlSession s;
  dao::CParamSet p;
  p.Set("iRackId", V(rackId));
  p.Set("strRackName", V(rackName));
  dao::CExecResult r;
  if (Code(s.Select("CInventorySiteDBDAO::IsRackExist__WrapSql", p, r), "CInventorySiteDB::IsRackExist") != 0)
    return false;
  if (!r.FetchNextRow()) {
    SiteLog(1, "The Rack is deleted from tbl_inventory_rack! errCode[%d], strRackName[%s]",
            static_cast<int>(INV_ERR_NO_RESOURCE), rackName.c_str());
    return false;
  }
  return true;
}

// Places a rack or network manager in a site. The resource must exist and its name must not yet
// occur in a relation; then the row is inserted. In this method r is the rack record and res the
// query result.
uint32_t CInventorySiteDB::AddRackData(const stRackPosInfo& r) {
  OrigFuncTraceGuard guard(kSrc, "CInventorySiteDB::AddRackData");
  // Type 2 is looked up among the network managers, any other type among the racks.
  const bool exists = r.iResType == 2 ? IsNMExist(r.iRackId, r.strRackNm) : IsRackExist(r.iRackId, r.strRackNm);
  // Both lookups answer false when statements are off, so the switch is asked again to return the
  // code that fits.
  if (!exists) return IsEnableXDAOCode() ? INV_ERR_NO_RESOURCE : INV_ERR_STATEMENTS_OFF;
  dao::CSqlSession s;
  dao::CParamSet byName;
  // Only the name is bound for the duplicate check. A second resource of the same name is refused
  // with INV_ERR_IN_SITE even if its id or site differs.
  byName.Set("strRackNm", V(r.strRackNm));
  dao::CExecResult res;
  uint32_t rc = Code(s.Select("CInventorySiteDBDAO::AddRackData__WrapSql", byName, res), "Add RackData");
  if (rc != 0) {
    SiteLog(1, "CInventorySiteDB::AddRackData, DB Oper failed!");
    return rc;
  }
  if (res.FetchNextRow()) {
    SiteLog(1, "The Rack has exisited in Site! errCode[%d]", static_cast<int>(INV_ERR_IN_SITE));
    return INV_ERR_IN_SITE;
  }
  dao::CParamSet p;
  p.Set("in_oStRackPosInfo_iRackId", V(r.iRackId));
  p.Set("in_oStRackPosInfo_iResType", V(r.iResType));
  p.Set("in_oStRackPosInfo_iSiteId", V(r.iSiteId));
  p.Set("in_oStRackPosInfo_strRackNm_2", V(r.strRackNm));
  p.Set("in_oStRackPosInfo_strSiteNm", V(r.strSiteNm));
  rc = Code(s.Insert("CInventorySiteDBDAO::AddRackData__WrapSql_2", p), "CInventorySiteDB::AddRackData");
  if (rc != 0) SiteLog(1, "CInventorySiteDB::AddRackData, DB Oper failed!");
  return rc;
}

// Removes a relation by rack id and kind. The kind is part of the key because a rack and a network
// manager may share the same number.
uint32_t CInventorySiteDB::DelRackData(int32_t, const stRackIDAndName& e, int32_t kind) {
  OrigFuncTraceGuard guard(kSrc, "CInventorySiteDB::DelRackData");
  if (!IsEnableXDAOCode()) return INV_ERR_STATEMENTS_OFF;
  dao::CSqlSession s;
  dao::CParamSet p;
  p.Set("iRackId", V(e.iRackId));
  p.Set("iResType", V(kind));
  uint32_t rc = Code(s.Delete("CInventorySiteDBDAO::DelRackData__WrapSql", p), "CInventorySiteDB::DelRackData");
  if (rc != 0) SiteLog(1, "DelRackData, DB OPER_FAILED!");
  return rc;
}

// Replaces the relation between one site and one rack. The delete matches site id, site name, rack
// id and rack name, so repeating the call with the same record leaves one such row. Unlike
// AddRackData it does not check whether the rack exists or is placed already.
uint32_t CInventoryRackDB::InsertRelationRackAndSite(const stRackPosInfo& r) {
  OrigFuncTraceGuard guard(kSrc, "CInventoryRackDB::InsertRelationRackAndSite");
  const std::string del = std::string("delete  from tbl_relation_siterack where ") +
                          " iSiteId= " + std::to_string(r.iSiteId) + " and strSiteName= " + "'" + Esc(r.strSiteNm) +
                          "'" + " and iRackId = " + std::to_string(r.iRackId) + " and strRackName= " + "'" +
                          Esc(r.strRackNm) + "'";
  guard.TraceSql(del);
  if (!IsEnableXDAOCode()) return INV_ERR_STATEMENTS_OFF;
  dao::CSqlSession s;
  dao::CParamSet p;
  p.Set("iSiteId", V(r.iSiteId));
  p.Set("strSiteNm", V(r.strSiteNm));
  p.Set("iRackId", V(r.iRackId));
  p.Set("strRackNm", V(r.strRackNm));
  // Bound for the insert; the delete text above does not test the type.
  p.Set("iResType", V(r.iResType));
  const char* const ctx = "CInventoryRackDB::InsertRelationRackAndSite";
  // The old row and the new one are replaced together or not at all.
  return static_cast<uint32_t>(dao::RunInTransaction(
      s,
      [&] {
        uint32_t rc = Code(s.Delete("CInventoryRackDBDAO::InsertRelationRackAndSite__ExecSql", p), ctx);
        if (rc != 0) {
          SiteLog(1, "Delete relation failed! oStringStreamDel[%s]", del.c_str());
          return static_cast<int>(rc);
        }
        const std::string ins = std::string("insert into tbl_relation_siterack") +
                                "(iSiteId,strSiteName,iRackId,strRackName,iResType) values (" +
                                std::to_string(r.iSiteId) + "," + "'" + Esc(r.strSiteNm) + "'" + "," +
                                std::to_string(r.iRackId) + "," + "'" + Esc(r.strRackNm) + "'" + "," + "1" + ")";
        guard.TraceSql(ins);
        rc = Code(s.Insert("CInventoryRackDBDAO::InsertRelationRackAndSite__ExecSql_2", p), ctx);
        if (rc != 0) SiteLog(1, "%s", ins.c_str());
        return static_cast<int>(rc);
      },
      [&](dao::TransactionStep, const dao::CExecStatus& st) { return static_cast<int>(Code(st, ctx)); }));
}
