// The rack store: create, change, delete and mark racks. Values are bound;
// the SQL text each statement stands for is traced.
#include "DaoTransaction.h"
#include "RackManager.h"
#include "SiteCommands.h"
#include "StoreUtil.h"
#include "asninventorymgr.h"
#include "quillet.h"

using namespace siteledger;

// Puts a rack record back to its defaults, which are not plain zeros: the inner equipment fields
// and iAccumulator become -1, iVoltage -65535 and iShelfNumber 3. Code that fills just some fields
// after a Reset passes these values on for the rest, because RackParams binds the fields without
// testing them.
void CInventoryRackInfo::Reset() {
  iInnerAccumulator = iInnerMDF = iInnerTransport = iAccumulator = iInnerPower = -1;
  iDepth = iWidth = iHeight = iRackId = iSiteId = 0;
  iShelfNumber = 3;
  iVoltage = -65535;
  strParentSubMap.clear();
  strSiteName.clear();
  strMemo.clear();
  strName.clear();
  strUserMarker.clear();
  strPowerType.clear();
  strType.clear();
  m_lstRackAndShelfRelation.clear();
  iErrCode = 0;
}

namespace {

// Binds the rack fields that the inserts and the full update share, under names made of prefix and
// field name. The names have to match the placeholders of the statement, including the letter
// case, so "in_oRackinfo_" for the insert and "in_oRackInfo_" for the update are two different
// prefixes. The rack id is left out, and the inserts set it themselves.
void RackParams(dao::CParamSet& p, const std::string& prefix, const CInventoryRackInfo& r, const char* nameSuffix) {
  p.Set(prefix + "iAccumulator", V(r.iAccumulator));
  p.Set(prefix + "iDepth", V(r.iDepth));
  p.Set(prefix + "iHeight", V(r.iHeight));
  p.Set(prefix + "iInnerAccumulator", V(r.iInnerAccumulator));
  p.Set(prefix + "iInnerMDF", V(r.iInnerMDF));
  p.Set(prefix + "iInnerPower", V(r.iInnerPower));
  p.Set(prefix + "iInnerTransport", V(r.iInnerTransport));
  p.Set(prefix + "iShelfNumber", V(r.iShelfNumber));
  p.Set(prefix + "iVoltage", V(r.iVoltage));
  p.Set(prefix + "iWidth", V(r.iWidth));
  p.Set(prefix + "strMemo", V(r.strMemo));
  // The suffix goes on the name field alone: prefix "in_itList_" with suffix "_2" gives
  // "in_itList_strName_2", while the full update passes an empty suffix and gets
  // "in_oRackInfo_strName".
  p.Set(prefix + "strName" + nameSuffix, V(r.strName));
  p.Set(prefix + "strParentSubMap", V(r.strParentSubMap));
  p.Set(prefix + "strPowerType", V(r.strPowerType));
  p.Set(prefix + "strType", V(r.strType));
}

// Texts longer than the rack table holds are refused before anything is stored.
bool FitsRackColumns(const CInventoryRackInfo& r) {
  // size() counts bytes, not characters, so a name of 100 characters at three bytes each counts as
  // 300 and is refused. Exactly 255 still passes. The user marker is not tested here; SetRackData
  // has its own limit for it.
  return r.strName.size() <= 255 && r.strType.size() <= 255 && r.strPowerType.size() <= 255 &&
         r.strParentSubMap.size() <= 255 && r.strMemo.size() <= 1024;
}

}  // namespace

// Stores the racks one by one, so that a failure costs just the rack it hits: it is listed in
// errors, marked in iErrCode, and the loop goes on. With three racks of which the second has a
// name already stored, the return value is 0, errors has one entry and created has two. The caller
// owns the objects put into created.
uint32_t CInventoryRackDB::CreateRackData(std::list<CInventoryRackInfo>& racks, std::list<CInventoryRackIro*>& created,
                                          std::list<stErrInfo>& errors) {
  OrigFuncTraceGuard guard(kSrc, "CInventoryRackDB::CreateRackData");
  errors.clear();
  // This code stands until a first rack is stored, so an empty list returns it too.
  uint32_t result = INV_ERR_RACK_CREATE_NONE;
  const size_t n = racks.size();
  size_t k = 0;
  // Reads k by reference, so the progress it reports is that of the current rack. It must
  // therefore be called after k has been counted up.
  auto fail = [&](CInventoryRackInfo& r, uint32_t code) {
    errors.push_back(stErrInfo{r.strName, code});
    r.iErrCode = code;
    ItemProgress(k, n);
  };
  dao::CSqlSession s;
  for (CInventoryRackInfo& r : racks) {
    // Racks stored before this point stay stored, and the result tells whether there was one. The
    // remaining racks get no entry in errors.
    if (!TaskGoesOn()) return result;
    ++k;
    if (!IsEnableXDAOCode()) {
      fail(r, INV_ERR_STATEMENTS_OFF);
      continue;
    }
    dao::CParamSet byName;
    byName.SetUnnamed(V(r.strName));
    dao::CExecResult found;
    if (Code(s.Select("CInventoryRackDBDAO::CreateRackData_2__WrapSql", byName, found), found,
             "CInventoryRackDB::CreateRackData") != 0) {
      SiteLog(1, "Call select.reader failed!");
      fail(r, INV_ERR_READ);
      continue;
    }
    // A name already stored is an error here, whereas the overload for a single rack updates the
    // stored one. A name that occurs twice in the same list is caught as well, because the first
    // rack is inserted before the second is looked up.
    if (found.FetchNextRow()) {
      SiteLog(1, "Record has exsited!");
      fail(r, INV_ERR_RACK_EXISTS);
      continue;
    }
    // Tested before an id is requested and before the insert, so a rack with an overlong text gets
    // neither.
    if (!FitsRackColumns(r)) {
      fail(r, INV_ERR_RACK_INSERT);
      continue;
    }
    int32_t id = 0;
    if (GetAssignedId("iRackId", "tbl_inventory_rack", id) != 0) {
      fail(r, INV_ERR_RACK_CREATE_NONE);
      continue;
    }
    dao::CParamSet p;
    p.Set("iRackId", V(id));
    RackParams(p, "in_itList_", r, "_2");
    if (Code(s.Insert("CInventoryRackDBDAO::CreateRackData_2__WrapSql_2", p), "CInventoryRackDB::CreateRackData") !=
        0) {
      fail(r, INV_ERR_RACK_INSERT);
      continue;
    }
    // Written after the insert has succeeded, so a rack that failed keeps the id it came with.
    r.iRackId = id;
    r.iErrCode = 0;
    // Made for stored racks alone, since these objects become the rows of the client's window.
    created.push_back(new CInventoryRackIro(id, r.strName));
    ItemProgress(k, n);
    // Nothing sets the result back to an error, so one stored rack is enough for 0. Which racks
    // failed has to be read from errors or iErrCode.
    result = 0;
  }
  return result;
}

// Stores one rack or, if its name is already there, updates the stored one. The id comes back
// through rackId in both cases, and rack.iRackId is left as it was, so callers have to use rackId.
uint32_t CInventoryRackDB::CreateRackData(CInventoryRackInfo& rack, int32_t& rackId) {
  OrigFuncTraceGuard guard(kSrc, "CInventoryRackDB::CreateRackData");
  if (!IsEnableXDAOCode()) return INV_ERR_STATEMENTS_OFF;
  // Covers both branches below: the full update called for an existing name does no length check
  // of its own.
  if (!FitsRackColumns(rack)) return INV_ERR_RACK_INSERT;
  dao::CSqlSession s;
  dao::CParamSet byName;
  byName.SetUnnamed(V(rack.strName));
  dao::CExecResult found;
  if (Code(s.Select("CInventoryRackDBDAO::CreateRackData__WrapSql", byName, found), found,
           "CInventoryRackDB::CreateRackData") != 0)
    return INV_ERR_READ;
  if (found.FetchNextRow()) {
    // Takes the id from the row just fetched, so it must follow FetchNextRow. It is set before the
    // update, which means that rackId can hold a valid id even when the return code is an error.
    found >> rackId;
    uint32_t rc = ModifyRackData(rack);
    if (rc != 0) SiteLog(2, "Call Function[ModifyRackData] Failed! errCode[%d]", static_cast<int>(rc));
    return rc;
  }
  if (GetAssignedId("iRackId", "tbl_inventory_rack", rackId) != 0) return INV_ERR_RACK_CREATE_NONE;
  dao::CParamSet p;
  p.Set("iRackId", V(rackId));
  RackParams(p, "in_oRackinfo_", rack, "_2");
  uint32_t rc = Code(s.Insert("CInventoryRackDBDAO::CreateRackData__WrapSql_2", p), "CInventoryRackDB::CreateRackData");
  // The database code goes to the log only; the caller sees the one insert error.
  if (rc != 0) {
    SiteLog(1, "CInventoryRackDB::CreateRackData insert failed! errCode[%d]", static_cast<int>(rc));
    return INV_ERR_RACK_INSERT;
  }
  return 0;
}

// Binds the whole field set from the record, including fields the caller left at their defaults.
// The overload with templates, in contrast, writes just the columns a request names. Text lengths
// have to be checked before the call.
uint32_t CInventoryRackDB::ModifyRackData(const CInventoryRackInfo& rack) {
  OrigFuncTraceGuard guard(kSrc, "CInventoryRackDB::ModifyRackData");
  if (!IsEnableXDAOCode()) return INV_ERR_STATEMENTS_OFF;
  dao::CSqlSession s;
  dao::CParamSet p;
  RackParams(p, "in_oRackInfo_", rack, "");
  if (Code(s.Update("CInventoryRackDBDAO::ModifyRackData_2__WrapSql", p), "CInventoryRackDB::ModifyRackData") != 0) {
    SiteLog(1, "CInventoryRackDB::ModifyRackData, DB Oper Failed! errCode[%d]", static_cast<int>(INV_ERR_RACK_UPDATE));
    return INV_ERR_RACK_UPDATE;
  }
  return 0;
}

// Makes the update text from a run of assignments that each start with a blank and end with a
// comma. " iWidth = {iWidth}, iDepth = {iDepth}," loses its last comma and becomes "update
// tbl_inventory_rack set iWidth = {iWidth}, iDepth = {iDepth} where iRackId = {iRackId}". The
// leading blank is what separates the first column from "set".
std::string CInventoryRackDB::ModifyTemplateText(const std::string& assignments) {
  std::string a = assignments;
  if (!a.empty()) a.pop_back();
  return "update tbl_inventory_rack set" + a + " where iRackId = {iRackId}";
}

// Changes racks column by column. Template and rack are paired by position: the template tells
// which columns the request names, the rack holds the values. The shorter list sets the end, so
// with three racks and two templates the third rack is not looked up and gets no error entry.
uint32_t CInventoryRackDB::ModifyRackData(const asninventorymgr::AsnInventoryRackTemplateList& templates,
                                          std::list<CInventoryRackInfo>& racks, std::list<stErrInfo>& errors) {
  OrigFuncTraceGuard guard(kSrc, "CInventoryRackDB::ModifyRackData");
  uint32_t result = INV_ERR_RACK_MODIFY_NONE;
  if (templates.Count() == 0) return result;
  const size_t n = racks.size();
  size_t m = 0;
  unsigned long i = 0;
  for (auto it = racks.begin(); it != racks.end() && i < templates.Count(); ++it, ++i) {
    if (!TaskGoesOn()) return result;
    const asninventorymgr::AsnInventoryRackTemplate* t = templates.At(i);
    if (t == nullptr) break;
    CInventoryRackInfo& r = *it;
    // The rack is found by its name, and the row written is the one found
    // (never another rack whose id the request carries).
    int32_t storedId = 0;
    // An unknown name ends the whole batch, unlike a failed update further down, which moves on to
    // the next rack. The return value is still 0 if an earlier rack went through.
    if (GetRackIDByName(r.strName, storedId) != 0 || storedId == 0) {
      const uint32_t code = INV_ERR_NO_RACK;
      SiteLog(1, "CInventoryRackDB::ModifyRackData, DB Oper Failed! errCode[%d]", static_cast<int>(code));
      ItemProgress(++m, n);
      errors.push_back(stErrInfo{r.strName, code});
      r.iErrCode = code;
      return result;
    }
    std::string set;
    dao::CParamSet p;
    // Keeps text and values in step: a column that is present gets its assignment and its bound
    // value together. For iWidth it appends " iWidth = {iWidth}," to the text. The column names
    // come from the literals below, and request values reach the statement as parameters.
    auto add = [&](bool present, const char* column, dao::CParamValue v) {
      if (!present) return;
      set += std::string(" ") + column + " = {" + column + "},";
      p.Set(column, std::move(v));
    };
    add(!t->strRackName.IsNull(), "strRackName", V(r.strName));
    add(!t->strType.IsNull(), "strType", V(r.strType));
    add(!t->iHeight.IsNull(), "iHeight", V(r.iHeight));
    add(!t->iWidth.IsNull(), "iWidth", V(r.iWidth));
    add(!t->iDepth.IsNull(), "iDepth", V(r.iDepth));
    add(!t->strPowerType.IsNull(), "strPowerType", V(r.strPowerType));
    add(!t->iVoltage.IsNull(), "iVoltage", V(r.iVoltage));
    // Request, column and record do not share one name for some fields: here the column is
    // iAccumulatorCount and the field iAccumulator. Further down iInnerTrans goes to
    // iInnerTransport and strParentId to strParentSubMap.
    add(!t->iAccumulatorCount.IsNull(), "iAccumulatorCount", V(r.iAccumulator));
    add(!t->iInnerAccumulator.IsNull(), "iInnerAccumulator", V(r.iInnerAccumulator));
    add(!t->iInnerPower.IsNull(), "iInnerPower", V(r.iInnerPower));
    add(!t->iInnerMDF.IsNull(), "iInnerMDF", V(r.iInnerMDF));
    add(!t->iInnerTrans.IsNull(), "iInnerTransport", V(r.iInnerTransport));
    add(!t->iShelfNumber.IsNull(), "iShelfNumber", V(r.iShelfNumber));
    add(!t->strParentId.IsNull(), "strParentSubMap", V(r.strParentSubMap));
    add(!t->strMemo.IsNull(), "strMemo", V(r.strMemo));
    // A template that names no column counts as success without a statement. It also keeps an
    // empty text from ModifyTemplateText, which would otherwise build an update with no
    // assignment.
    if (set.empty()) {
      r.iErrCode = 0;
      result = 0;
      continue;
    }
    const std::string sql = ModifyTemplateText(set);
    guard.TraceSql(sql);
    p.Set("iRackId", V(storedId));
    // Looks at the whole record, so an overlong memo refuses the rack even if the template names
    // just the width.
    uint32_t rc = FitsRackColumns(r) ? 0 : static_cast<uint32_t>(INV_ERR_RACK_UPDATE);
    if (rc == 0) {
      dao::CSqlSession s;
      dao::CExecResult none;
      // The text differs from rack to rack, so it is passed in directly instead of being run under
      // a fixed statement name like the others.
      rc = Code(s.ExecSql_OnlyForFrame(dao::AutoAssembleSqlID("siteledger_unity", "ModifyRackData", 854),
                                       dao::SQL_TYPE_ANY, sql, p, none),
                "CInventoryRackDB::ModifyRackData");
    }
    if (rc != 0) {
      SiteLog(1, "CInventoryRackDB::ModifyRackData, DB Oper Failed! errCode[%d]",
              static_cast<int>(INV_ERR_RACK_UPDATE));
      ItemProgress(++m, n);
      errors.push_back(stErrInfo{r.strName, INV_ERR_RACK_UPDATE});
      r.iErrCode = INV_ERR_RACK_UPDATE;
      continue;
    }
    r.iRackId = storedId;
    r.iErrCode = 0;
    ItemProgress(++m, n);
    result = 0;
  }
  return result;
}

// Deletes each rack with its dependent records in a transaction of its own, so one rack's failure
// leaves earlier deletions standing. rowNumbers receives the window rows of the racks that are
// really gone, for the caller to take out of the client's window.
uint32_t CInventoryRackDB::DelRackData(std::list<stRackIDAndName>& racks, std::list<int32_t>& rowNumbers) {
  OrigFuncTraceGuard guard(kSrc, "CInventoryRackDB::DelRackData");
  const char* const ctx = "CInventoryRackDB::DelRackData";
  uint32_t result = INV_ERR_RACK_DEL_NONE;
  if (!IsEnableXDAOCode()) return INV_ERR_STATEMENTS_OFF;
  dao::CSqlSession s;
  const size_t n = racks.size();
  size_t k = 0;
  for (stRackIDAndName& e : racks) {
    if (!TaskGoesOn()) return result;
    ++k;
    // The rack id for the three deletes that take one value; the relation
    // delete takes its two named values.
    dao::CParamSet p;
    p.SetUnnamed(V(e.iRackId));
    p.Set("in_itList_iRackId_3", V(e.iRackId));
    p.Set("in_itList_strRackNm", V(e.strRackName));
    // A failed begin, or a failed delete of the rack's user marker, ends the
    // whole deletion; any other failure only this rack's.
    bool beginFailed = false, stop = false;
    // The first function does the deletes and returns 0 when the four of them succeeded. The
    // second turns a failed begin or commit into a code. Both report through the flags above what
    // the code alone cannot tell.
    const uint32_t rc = static_cast<uint32_t>(dao::RunInTransaction(
        s,
        [&]() -> int {
          // Each delete runs only if the one before it succeeded. A failure of this first one is
          // reported as INV_ERR_RACK_DEL_NONE, while the later ones pass on their own code.
          uint32_t rc = Code(s.Delete("CInventoryRackDBDAO::DelRackData__WrapSql", p), ctx);
          if (rc != 0) {
            SiteLog(1, "Delete table tbl_inventory_Rack failed!errCode[%d]", static_cast<int>(INV_ERR_RACK_DEL_NONE));
            return static_cast<int>(INV_ERR_RACK_DEL_NONE);
          }
          if ((rc = Code(s.Delete("CInventoryRackDBDAO::DelRackData__WrapSql_2", p), ctx)) != 0) {
            SiteLog(1, "Delete table tbl_inventory_PositionofShelf failed!errCode[%d]", static_cast<int>(rc));
            return static_cast<int>(rc);
          }
          if ((rc = Code(s.Delete("CInventoryRackDBDAO::DelRackData__WrapSql_3", p), ctx)) != 0)
            return static_cast<int>(rc);
          if ((rc = Code(s.Delete("CInventoryRackDBDAO::DelRackData__WrapSql_4", p), ctx)) != 0) {
            SiteLog(1, "Delete rack user marker failed! errCode[%d]", static_cast<int>(rc));
            stop = true;
          }
          return static_cast<int>(rc);
        },
        [&](dao::TransactionStep step, const dao::CExecStatus& st) -> int {
          const uint32_t failed = Code(st, ctx);
          if (step == dao::TransactionStep::kBegin) {
            SiteLog(2, "Call Funciton[myDBConnection.beginTransaction()] failed!");
            beginFailed = true;
            return static_cast<int>(INV_ERR_BAD_INPUT);
          }
          SiteLog(2, "CommitTransaction failed!");
          return static_cast<int>(failed);
        }));
    // Racks deleted in earlier rounds remain in rowNumbers, so the caller can still remove their
    // rows despite this error.
    if (beginFailed) return INV_ERR_BAD_INPUT;
    if (rc != 0) {
      e.iErrCode = rc;
      // Returns the code of this failure even when earlier racks were deleted, where the normal
      // end would return 0.
      if (stop) return rc;
      ItemProgress(k, n);
      continue;
    }
    rowNumbers.push_back(e.iRowNum);
    e.iErrCode = 0;
    result = 0;
    ItemProgress(k, n);
  }
  return result;
}

// Keeps one marker text per user and rack: the first call for user 7 and rack 12 inserts a row, a
// later one for the same pair updates it.
uint32_t CInventoryRackDB::SetRackData(int32_t userId, const CInventoryRackInfo& rack) {
  OrigFuncTraceGuard guard(kSrc, "CInventoryRackDB::SetRackData");
  const char* const ctx = "CInventoryRackDB::SetRackData";
  const std::string uid = std::to_string(userId), rid = std::to_string(rack.iRackId);
  guard.TraceSql("select iUserId  from tbl_inventory_rackUserMarker where iUserId = " + uid + " and iRackId = " + rid);
  if (!IsEnableXDAOCode()) return INV_ERR_STATEMENTS_OFF;
  if (rack.strUserMarker.size() > 1024) return INV_ERR_RACK_UPDATE;
  dao::CSqlSession s;
  // "iUserId" and the rack record as "oRackInfo" (its fields "oRackInfo.<name>").
  dao::CParamSet p;
  p.Set("iUserId", V(userId));
  const auto& layout = dao::CRecordTraits<CInventoryRackInfo>::Layout();
  const std::vector<std::string> fields = layout.FieldNames();
  // The index ties a value to its name, so FieldNames and EachValue have to run in the same order.
  // The filled set then serves the select and whichever write follows.
  layout.EachValue(rack,
                   [&](size_t i, dao::CDbValue v) { p.Set("oRackInfo." + fields[i], dao::CParamValue(std::move(v))); });
  dao::CExecResult r;
  uint32_t rc = Code(s.Select("CInventoryRackDBDAO::SetRackData__ExecSql", p, r), r, ctx);
  if (rc != 0) {
    SiteLog(1, "DB OPER FAILED!");
    return rc;
  }
  // Escaped for the traced text alone; the statements get the marker as a bound value, without
  // this escaping.
  const std::string marker = Esc(rack.strUserMarker);
  if (r.FetchNextRow()) {
    guard.TraceSql("update tbl_inventory_rackUserMarker set strUserMarker  = '" + marker + "' where  iUserId = " + uid +
                   " and iRackId = " + rid);
    rc = Code(s.Update("CInventoryRackDBDAO::SetRackData__ExecSql_2__branch_1", p), ctx);
  } else {
    guard.TraceSql("insert into tbl_inventory_rackUserMarker values( " + uid + "," + rid + "," + "'" + marker + "')");
    rc = Code(s.Insert("CInventoryRackDBDAO::SetRackData__ExecSql_2__branch_0", p), ctx);
  }
  if (rc != 0) SiteLog(1, "DB OPER FAILED!");
  return rc;
}

// True means a row with this name was read. False also covers switched-off statements and a failed
// read, so it does not prove that the name is free.
bool CInventoryRackDB::IsRackExist(const std::string& name) {
  OrigFuncTraceGuard guard(kSrc, "CInventoryRackDB::IsRackExist");
  if (!IsEnableXDAOCode()) return false;
  dao::CSqlSession s;
  dao::CParamSet p;
  p.SetUnnamed(V(name));
  dao::CExecResult r;
  if (Code(s.Select("CInventoryRackDBDAO::IsRackExist__WrapSql", p, r), r, "CInventoryRackDB::IsRackExist") != 0) {
    SiteLog(1, "Call select.reader failed!");
    return false;
  }
  return r.FetchNextRow();
}
