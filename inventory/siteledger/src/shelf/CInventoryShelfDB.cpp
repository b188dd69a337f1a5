// The shelf positions of racks, the name and relation lookups of the script
// commands, the shelves no rack holds and the rack of a listed shelf.
#include <set>

#include "InventoryEngines.h"
#include "ManagerDevTempTableGuard.h"
#include "RackManager.h"
#include "SiteCommands.h"
#include "StoreUtil.h"
#include "ZetoRes.h"
#include "asninventorymgr.h"
#include "qinventorysubrack.h"
#include "quillet.h"

using namespace siteledger;

namespace {

// Runs one named select of the shelf operations.
uint32_t Select(const char* stmt, const dao::CParamSet& p, dao::CExecResult& r, const std::string& sql,
                const char* context) {
  // The session runs the statement by its name with the values in p. The sql text is for the
  // trace, so a change to a query must be made in the named statement too, or the trace no longer
  // matches what ran.
  CDAFuncTraceGuard guard(kSrc, __LINE__, stmt, "", "");
  guard.TraceSql(sql);
  // Tested after the trace and before the session, so the text is traced even when statements are
  // switched off.
  if (!IsEnableXDAOCode()) return INV_ERR_STATEMENTS_OFF;
  dao::CSqlSession s;
  return Code(s.Select(std::string("CInventoryRackDBDAO::") + stmt, p, r), r, context != nullptr ? context : "");
}

// A template because the parameters come in two shapes: a CParamSet built by the caller, or a
// whole record such as stRackShelfPos passed as it is.
template <class P>
uint32_t Write(const char* stmt, const P& p, const std::string& sql, const char* context) {
  CDAFuncTraceGuard guard(kSrc, __LINE__, stmt, "", "");
  guard.TraceSql(sql);
  if (!IsEnableXDAOCode()) return INV_ERR_STATEMENTS_OFF;
  dao::CSqlSession s;
  return Code(s.ExecAnySql(std::string("CInventoryRackDBDAO::") + stmt, p), context != nullptr ? context : "");
}

std::string N(int32_t v) { return std::to_string(v); }

// The description a position gets when none is given: position + 1 (up,
// middle, down for 0, 1, 2), none for 3 and beyond.
dao::CParamValue DerivedDescription(int32_t pos) { return pos == 3 ? VNull() : V(pos + 1); }

}  // namespace

uint32_t CInventoryRackDB::QueryShelfPosData(int32_t rackId, asninventorymgr::AsnInvQueryShelfPosRsp& rsp) {
  OrigFuncTraceGuard guard(kSrc, "CInventoryRackDB::QueryShelfPosData");
  const std::string sql =
      "select iShelfPosNo, iDevId, strDevName, iShelfNo,iShelfPhyLocDes from "
      "tbl_inventory_PostionofShelf where iRackId = " +
      N(rackId) + " order by iShelfPosNo";
  guard.TraceSql(sql);
  SiteLog(1, "CInventoryRackDB::QueryShelfPosData sql:%s", sql.c_str());
  dao::CParamSet p;
  p.SetUnnamed(V(rackId));
  dao::CExecResult r;
  uint32_t rc = Select("QueryShelfPosData__ExecSql", p, r, sql, sql.c_str());
  if (rc != 0) {
    SiteLog(1, "CInventoryRackDB::QueryShelfPosData failed! errcode:%d", static_cast<int>(rc));
    // The caller gets INV_ERR_READ for whatever went wrong, switched-off statements included; the
    // code itself is only in the trace.
    return INV_ERR_READ;
  }
  // Rows of one position become one entry with a list of shelves. Rows at positions 0, 0 and 2
  // give two entries, the first with two names. This works only because the rows come ordered by
  // iShelfPosNo; unordered rows would open a second entry for the same position.
  int32_t previous = -1;
  asninventorymgr::AsnShelfPos* current = nullptr;
  while (r.FetchNextRow()) {
    int32_t pos = 0, dev = 0, shelf = 0, des = 0;
    std::string name;
    r >> pos >> dev >> name >> shelf >> des;
    if (pos != previous) {
      current = rsp.oAsnShelfPosList.Append();
      previous = pos;
    }
    if (current == nullptr) continue;  // rows of position -1 before any other
    current->iRackId = rackId;
    current->iShelfPosNo = pos;
    // Written again for each row, so when the rows of a position differ, the description of the
    // last one stays.
    current->iShelfPhyLocDes = des;
    asninventorymgr::AsnShelfName* n = current->oAsnShelfNameList.Append();
    n->iDevId = dev;
    n->strDevName = name;
    // The query selects no index, so the field is set to -1 and not left unset.
    n->iShelfIndex = -1;
    n->iShelfNo = shelf;
  }
  return 0;
}

// Adds device id and shelf number, in that order, to shelves without clearing it first; a caller
// that reuses the list must empty it.
uint32_t CInventoryRackDB::QueryShelfInRack(int32_t rackId, int32_t posNo,
                                            std::vector<std::pair<int32_t, int32_t>>& shelves) {
  OrigFuncTraceGuard guard(kSrc, "CInventoryRackDB::QueryShelfInRack");
  const std::string sql = "select iDevId, iShelfNo from tbl_inventory_PostionofShelf where iRackId = " + N(rackId) +
                          " and iShelfPosNo = " + N(posNo);
  guard.TraceSql(sql);
  SiteLog(1, "CInventoryRackDB::QueryShelfInRack sql:%s", sql.c_str());
  dao::CParamSet p;
  p.Set("iRackID", V(rackId));
  p.Set("iShelfPosNo", V(posNo));
  dao::CExecResult r;
  uint32_t rc = Select("QueryShelfInRack__ExecSql", p, r, sql, sql.c_str());
  if (rc != 0) {
    SiteLog(1, "CInventoryRackDB::QueryShelfInRack failed! errcode:%d", static_cast<int>(rc));
    return INV_ERR_READ;
  }
  while (r.FetchNextRow()) {
    std::pair<int32_t, int32_t> e;
    r >> e.first >> e.second;
    shelves.push_back(e);
  }
  return 0;
}

// False covers three cases: no such row, a failed select and switched-off statements. Only true is
// a definite answer.
bool CInventoryRackDB::IsShelfInRackExist(int32_t devId, int32_t shelfNo) {
  OrigFuncTraceGuard guard(kSrc, "CInventoryRackDB::IsShelfInRackExist");
  if (!IsEnableXDAOCode()) return false;
  dao::CParamSet p;
  p.Set("iDevId", V(devId));
  p.Set("iShelfNo", V(shelfNo));
  dao::CSqlSession s;
  dao::CExecResult r;
  if (Code(s.Select("CInventoryRackDBDAO::IsShelfInRackExist__WrapSql", p, r), r,
           "CInventoryRackDB::IsShelfInRackExist") != 0) {
    SiteLog(1, "Call select.reader failed!");
    return false;
  }
  return r.FetchNextRow();
}

uint32_t CInventoryRackDB::InstallShelfData(int32_t rackId, const std::string& rackName, int32_t posNo,
                                            const asninventorymgr::AsnShelfName& shelf) {
  OrigFuncTraceGuard guard(kSrc, "CInventoryRackDB::InstallShelfData");
  const int32_t dev = static_cast<int32_t>(shelf.iDevId.Value()), no = static_cast<int32_t>(shelf.iShelfNo.Value());
  const std::string sel = "select iShelfNo from tbl_inventory_PostionofShelf where iRackId = " + N(rackId) +
                          " and iDevId = " + N(dev) + " and iShelfNo = " + N(no);
  SiteLog(1, "InstallShelfData sql: %s", sel.c_str());
  guard.TraceSql(sel);
  // Tested here because both statements run on one local session and do not go through Select or
  // Write, which make this test themselves.
  if (!IsEnableXDAOCode()) return INV_ERR_STATEMENTS_OFF;
  dao::CSqlSession s;
  dao::CParamSet p;
  p.Set("iRackID", V(rackId));
  p.Set("in__int_pAsnSlfName_iDevId", V(dev));
  p.Set("in_int_pAsnSlfName_iShelfNo", V(no));
  dao::CExecResult r;
  uint32_t rc = 0;
  {
    // The inner block ends this statement's trace guard before the insert opens its own, so the
    // two are traced one after the other.
    CDAFuncTraceGuard statement(kSrc, __LINE__, "InstallShelfData__ExecSql", "", "");
    statement.TraceSql(sel);
    rc = Code(s.Select("CInventoryRackDBDAO::InstallShelfData__ExecSql", p, r), r, sel.c_str());
  }
  if (rc != 0) {
    SiteLog(1, "InstallShelfData failed! errcode: %d", static_cast<int>(rc));
    return INV_ERR_READ;
  }
  // The position is not part of the lookup, so a shelf already placed elsewhere in the same rack
  // is refused as well. The same shelf in another rack is not seen here.
  if (r.FetchNextRow()) {
    SiteLog(1, "InstallShelfData,data already exists!");
    return INV_ERR_RACK_EXISTS;
  }
  const std::string devName = shelf.strDevName.str();
  // Esc applies only to this text, which is traced and passed on as context. The statement gets
  // the raw names through strRackName and strTmp.
  const std::string ins = std::string("insert into ") + "tbl_inventory_PostionofShelf" +
                          "(iRackId, iShelfPosNo, iDevId, strDevName,iShelfNo,strRackName) values (" + N(rackId) + "," +
                          N(posNo) + "," + N(dev) + ",'" + Esc(devName) + "'," + N(no) + ",'" + Esc(rackName) + "')";
  SiteLog(1, "InstallShelfData insert sql: %s", ins.c_str());
  guard.TraceSql(ins);
  // The set used for the select is extended, not rebuilt, so iRackID carries over to the insert.
  // The names ending in _2 repeat device and shelf number for the second statement.
  p.Set("iShelfPosNo", V(posNo));
  p.Set("in__int_pAsnSlfName_iDevId_2", V(dev));
  p.Set("in_int_pAsnSlfName_iShelfNo_2", V(no));
  p.Set("strRackName", V(rackName));
  p.Set("strTmp", V(devName));
  // Names longer than their columns are refused on every back end; the line
  // then carries the refusal's own code.
  if (devName.size() > 255 || rackName.size() > 255) {
    // size() counts bytes, so a name in a multi-byte encoding reaches the limit with fewer than
    // 255 characters. No insert runs in this case.
    rc = INV_ERR_RACK_INSERT;
  } else {
    CDAFuncTraceGuard statement(kSrc, __LINE__, "InstallShelfData__ExecSql_2", "", "");
    statement.TraceSql(ins);
    rc = Code(s.Insert("CInventoryRackDBDAO::InstallShelfData__ExecSql_2", p), ins.c_str());
  }
  if (rc != 0) {
    SiteLog(1, "InstallShelfData failed! errcode: %d", static_cast<int>(rc));
    return INV_ERR_RACK_INSERT;
  }
  return 0;
}

uint32_t CInventoryRackDB::UnInstallShelfData(int32_t rackId, int32_t posNo, const INV_COMMON::stShelfPosInfo& shelf) {
  OrigFuncTraceGuard guard(kSrc, "CInventoryRackDB::UnInstallShelfData");
  const std::string sql = "delete from tbl_inventory_PostionofShelf where iRackId = " + N(rackId) +
                          " and iShelfPosNo = " + N(posNo) + " and iDevId = " + N(shelf.iDevId) +
                          " and iShelfNo = " + N(shelf.iShelfNo);
  guard.TraceSql(sql);
  SiteLog(1, "CInventoryRackDB::UnInstallShelfData sql:%s", sql.c_str());
  dao::CParamSet p;
  // Rack, position, device and shelf number must all match, so a shelf that has since moved to
  // another position is not removed.
  p.Set("iRackID", V(rackId));
  p.Set("iShelfPosNo", V(posNo));
  // The shelf record as "oUninstallShelf" (its fields "oUninstallShelf.<name>").
  p.Set("oUninstallShelf.iDevId", V(shelf.iDevId));
  p.Set("oUninstallShelf.iShelfNo", V(shelf.iShelfNo));
  uint32_t rc = Write("UnInstallShelfData__ExecSql", p, sql, sql.c_str());
  if (rc != 0) {
    SiteLog(1, "CInventoryRackDB::UnInstallShelfData failed! errcode:%d", static_cast<int>(rc));
    return INV_ERR_READ;
  }
  return 0;
}

uint32_t CInventoryRackDB::GetSubShelf(int32_t rackId, int32_t devId, int32_t shelfNo, INV_COMMON::stShelfInfo& out) {
  OrigFuncTraceGuard guard(kSrc, "CInventoryRackDB::GetSubShelf");
  const std::string sql =
      "select iRackId,iDevId,iShelfNo from tbl_inventory_PostionofShelf where iRackId = " + N(rackId) +
      " and iDevId=" + N(devId) + " and iShelfNo=" + N(shelfNo);
  guard.TraceSql(sql);
  dao::CParamSet p;
  p.Set("iDevId", V(devId));
  p.Set("iRackID", V(rackId));
  p.Set("iShelfNo", V(shelfNo));
  dao::CExecResult r;
  uint32_t rc = Select("GetSubShelf__ExecSql", p, r, sql, nullptr);
  if (rc != 0) {
    SiteLog(1, "GetSubShelf failed! oStringStream[%s]", sql.c_str());
    return rc;
  }
  // No match still returns 0, so a caller recognises a missing shelf by the three zeros and not by
  // the code. They are set only after the select succeeded; on an error out is unchanged.
  out.iRackId = out.iDevId = out.iShelfNo = 0;
  while (r.FetchNextRow()) r >> out.iRackId >> out.iDevId >> out.iShelfNo;
  return 0;
}

uint32_t CInventoryRackDB::InsertSubShelf(const INV_COMMON::stShelfInfo& sh) {
  OrigFuncTraceGuard guard(kSrc, "CInventoryRackDB::InsertSubShelf");
  // Position 3 has no description and stores NULL. Any other position stores its number plus one,
  // so 0 becomes 1 and 2 becomes 3.
  const bool none = sh.iShelfPosNo == 3;
  const std::string sql = std::string("insert into tbl_inventory_PostionofShelf") +
                          "(iRackId, iShelfPosNo, iDevId, strDevName,iShelfNo,strRackName,iShelfPhyLocDes) values (" +
                          N(sh.iRackId) + "," + N(sh.iShelfPosNo) + "," + N(sh.iDevId) + ",'" + Esc(sh.strDevName) +
                          "'," + N(sh.iShelfNo) + ",'" + Esc(sh.strRackName) +
                          (none ? std::string("',NULL)") : "'," + N(sh.iShelfPosNo + 1) + ")");
  guard.TraceSql(sql);
  // The description value and the record as "shelfInfo" (its fields "shelfInfo.<name>").
  dao::CParamSet p;
  // Each name repeats the field path of the record, so the same values can reach a statement
  // either from this set or from the record itself.
  p.Set("shelfInfo.iRackId", V(sh.iRackId));
  p.Set("shelfInfo.iShelfPosNo", V(sh.iShelfPosNo));
  p.Set("shelfInfo.iDevId", V(sh.iDevId));
  p.Set("shelfInfo.strDevName", V(sh.strDevName));
  p.Set("shelfInfo.iShelfNo", V(sh.iShelfNo));
  p.Set("shelfInfo.strRackName", V(sh.strRackName));
  if (!none) p.Set("in_shelfInfo_iShelfPosNo_1", V(sh.iShelfPosNo + 1));
  // Names longer than their columns are refused on every back end.
  uint32_t rc = INV_ERR_RACK_INSERT;
  // rc starts as INV_ERR_RACK_INSERT and keeps that value when a name is longer than 255 bytes; no
  // statement runs then, but the trace below is still written.
  if (sh.strDevName.size() <= 255 && sh.strRackName.size() <= 255) {
    // Without a description the record is the statement's one parameter.
    rc = none ? Write("InsertSubShelf__ExecSql__branch_1", sh, sql, "CInventoryRackDB::InsertSubShelf")
              : Write("InsertSubShelf__ExecSql__branch_0", p, sql, "CInventoryRackDB::InsertSubShelf");
  }
  if (rc != 0) SiteLog(1, "CInventoryRackDB::InsertSubShelf failed! sql[%s]", sql.c_str());
  return rc;
}

uint32_t CInventoryRackDB::UpdateSubShelf(const INV_COMMON::stShelfInfo& sh) {
  OrigFuncTraceGuard guard(kSrc, "CInventoryRackDB::UpdateSubShelf");
  // Without a description of its own the row takes the one of its new
  // position, as a new row does; the statement always carries a value.
  dao::CParamValue des = DerivedDescription(sh.iShelfPosNo);
  // desText follows des step by step so that the traced text shows the value bound: position 1
  // gives 2 in both, position 3 gives NULL in both.
  std::string desText = sh.iShelfPosNo == 3 ? "NULL" : N(sh.iShelfPosNo + 1);
  bool number = true;
  if (!sh.strPhyLocDes.empty()) {
    char* end = nullptr;
    const long v = std::strtol(sh.strPhyLocDes.c_str(), &end, 10);
    // The first half rejects text without a leading number, such as "abc", and the second rejects
    // leftovers, as in "2x". Only a text that is a number to its end, such as "5", replaces the
    // derived description.
    number = end != sh.strPhyLocDes.c_str() && *end == '\0';
    des = V(static_cast<int32_t>(v));
    // Text that is no number is shown quoted in the trace, so the refused input can still be read
    // there.
    desText = number ? N(static_cast<int32_t>(v)) : "'" + Esc(sh.strPhyLocDes) + "'";
  }
  const std::string sql = "update tbl_inventory_PostionofShelf set iShelfPosNo=" + N(sh.iShelfPosNo) +
                          ",iShelfPhyLocDes= " + desText + " where iRackId = " + N(sh.iRackId) +
                          " and iDevId= " + N(sh.iDevId) + " and iShelfNo= " + N(sh.iShelfNo);
  guard.TraceSql(sql);
  // Refused only after the trace and before parameters are built, so the value strtol made of such
  // text is never written.
  if (!number) {
    SiteLog(1, "CInventoryRackDB::UpdateSubShelf failed! sql[%s]", sql.c_str());
    return INV_ERR_BAD_INPUT;
  }
  dao::CParamSet p;
  p.Set("iShelfPosNo", V(sh.iShelfPosNo));
  p.Set("strPhyLocDes", des);
  // Rack, device and shelf number pick the row. The position is not among the keys because it is
  // the value being changed.
  p.Set("iRackId", V(sh.iRackId));
  p.Set("iDevId", V(sh.iDevId));
  p.Set("iShelfNo", V(sh.iShelfNo));
  uint32_t rc = Write("UpdateSubShelf__ExecSql", p, sql, "CInventoryRackDB::UpdateSubShelf");
  if (rc != 0) SiteLog(1, "CInventoryRackDB::UpdateSubShelf failed! sql[%s]", sql.c_str());
  return rc;
}

uint32_t CInventoryRackDB::ModifyShelfPosDesData(const INV_COMMON::stRackShelfPos& pos) {
  OrigFuncTraceGuard guard(kSrc, "CInventoryRackDB::ModifyShelfPosDesData");
  // The record's iShelfNo is compared with iShelfPosNo, so it must carry a position number here.
  // The new description goes to all shelves stored at that position of the rack.
  const std::string sql = "update  tbl_inventory_PostionofShelf set iShelfPhyLocDes = " + N(pos.iShelfPosDes) +
                          " where iRackId =" + N(pos.iRackId) + " and iShelfPosNo = " + N(pos.iShelfNo);
  guard.TraceSql(sql);
  uint32_t rc = Write("ModifyShelfPosDesData__ExecSql", pos, sql, "CInventoryRackDB::ModifyShelfPosDesData");
  if (rc != 0) SiteLog(1, "CInventoryRackDB::ModifyShelfPosDesData failed! sql[%s]", sql.c_str());
  return rc;
}

uint32_t CInventoryRackDB::GetRackIDByName(const std::string& name, int32_t& rackId) {
  OrigFuncTraceGuard guard(kSrc, "CInventoryRackDB::GetRackIDByName");
  const std::string sql = "select iRackId from tbl_inventory_rack where strRackName = '" + Esc(name) + "'";
  guard.TraceSql(sql);
  dao::CParamSet p;
  p.SetUnnamed(V(name));
  dao::CExecResult r;
  uint32_t rc = Select("GetRackIDByName__ExecSql", p, r, sql, "CInventoryRackDB::GetRackIDByName");
  if (rc != 0) {
    SiteLog(1, "CInventoryRackDB::GetRackIDByName failed! sql[%s]", sql.c_str());
    return rc;
  }
  // An unknown name returns 0 with rackId 0, so callers must test the id as well as the code. If
  // several racks share the name, the last row read wins.
  rackId = 0;
  while (r.FetchNextRow()) r >> rackId;
  return 0;
}

uint32_t CInventoryRackDB::GetSiteIDByName(const std::string& name, int32_t& siteId) {
  OrigFuncTraceGuard guard(kSrc, "CInventoryRackDB::GetSiteIDByName");
  const std::string sql = "select iSiteId from tbl_inventory_site where strSiteName = '" + Esc(name) + "'";
  guard.TraceSql(sql);
  dao::CParamSet p;
  p.SetUnnamed(V(name));
  dao::CExecResult r;
  uint32_t rc = Select("GetSiteIDByName__ExecSql", p, r, sql, "CInventoryRackDB::GetSiteIDByName");
  if (rc != 0) {
    SiteLog(1, "CInventoryRackDB::GetSiteIDByName failed! sql[%s]", sql.c_str());
    return rc;
  }
  // Same rule as in GetRackIDByName: a siteId of 0 together with result 0 means that no site has
  // this name.
  siteId = 0;
  while (r.FetchNextRow()) r >> siteId;
  return 0;
}

uint32_t CInventoryRackDB::GetRelationRackAndSite(int32_t rackId, int32_t siteId) {
  OrigFuncTraceGuard guard(kSrc, "CInventoryRackDB::GetRelationRackAndSite");
  const std::string sql =
      "select iSiteId,strSiteName,iRackId,strRackName,iResType from tbl_relation_siterack where "
      "iRackId = " +
      N(rackId) + " and iSiteId= " + N(siteId) + " and iResType = 1";
  guard.TraceSql(sql);
  dao::CParamSet p;
  p.Set("iRackId", V(rackId));
  p.Set("iSiteId", V(siteId));
  dao::CExecResult r;
  uint32_t rc = Select("GetRelationRackAndSite__ExecSql", p, r, sql, "CInventoryRackDB::GetRelationRackAndSite");
  if (rc != 0) {
    SiteLog(1, "CInventoryRackDB::GetRelationRackAndSite failed! sql[%s]", sql.c_str());
    return rc;
  }
  while (r.FetchNextRow()) {
  }
  return 0;
}

uint32_t CInventoryRackDB::QueryUnInstallShelfData(int32_t userId, std::list<INV_COMMON::stShelfPosInfo>& shelves) {
  OrigFuncTraceGuard guard(kSrc, "CInventoryRackDB::QueryUnInstallShelfData");
  dao::CSqlSession s;
  // Declared before the engine and kept until the rows are read, because its table name goes into
  // the engine's query. The guard and the engine share the session s.
  VUDO_invda::CManagerDevTempTableGuard devices(static_cast<unsigned long>(userId), s, std::set<int>());
  if (devices.Result() != 0) {
    SiteLog(1, "QueryUnInstallShelfData: Call Function[CManagerDevTempTableGuard()] failed!");
    return static_cast<uint32_t>(devices.Result());
  }
  VUDO_invda::CInventoryShelfDBEngine engine(static_cast<uint64_t>(userId), s, INV::SlideViewID());
  std::string condition;
  // Runs no query of its own on the shelves: it only fills condition, which GetData then combines
  // with the column list and the device table.
  uint32_t rc = Code(s.JoinAnySql("CInventoryRackDBDAO::QueryUnInstallShelfData__JoinSql", dao::no_param, condition),
                     "CInventoryRackDB::QueryUnInstallShelfData");
  if (rc != 0) return rc;
  dao::CExecResult r;
  rc = static_cast<uint32_t>(
      engine.GetData(r, "iDevId,strDevName,iShelfNo,iShelfType", condition, devices.GetTableName()));
  if (rc != 0) {
    SiteLog(1, "Call Function[CInventoryShelfDBEngine::GetData] failed!");
    return rc;
  }
  // GetData returning 0 does not settle the state of the cursor, so the result is asked separately
  // before rows are fetched.
  if (!r.IsOK()) {
    SiteLog(1, "QueryUnInstallShelfData: cursor failed, errCode[%d]", static_cast<int>(r.GetErrCode()));
    return INV_ERR_READ;
  }
  // The rows may be spread over several result sets. The first is read before NextResultSet()
  // moves on, hence the test at the end of the loop.
  do {
    while (r.FetchNextRow()) {
      INV_COMMON::stShelfPosInfo e;
      // The order must match the column list given to GetData: iDevId, strDevName, iShelfNo,
      // iShelfType.
      r >> e.iDevId >> e.strDevName >> e.iShelfNo >> e.iShelfType;
      shelves.push_back(e);
    }
  } while (r.NextResultSet());
  return 0;
}

int CInventoryRackDB::GetRackInfo(int32_t devId, int32_t shelfNo, qinventorysubrack::AsnSubRackInfo* rack) {
  if (rack == nullptr) return -1;
  OrigFuncTraceGuard guard(kSrc, "CInventoryRackDB::GetRackInfo");
  if (!IsEnableXDAOCode()) return static_cast<int>(INV_ERR_STATEMENTS_OFF);
  const size_t kRows = 300;
  std::vector<int32_t> id, height, width, depth, voltage, shelves, dev, no, pos, des;
  std::vector<std::string> name, type, power, devName;
  dao::CColumnTable t;
  // Columns are bound in sequence, so the order of these calls has to follow the select list of
  // GetRackInfo__JoinSql. Afterwards index i in each vector belongs to row i.
  t.BindColumn(id, kRows);
  t.BindColumn(name, kRows);
  t.BindColumn(type, kRows);
  t.BindColumn(height, kRows);
  t.BindColumn(width, kRows);
  t.BindColumn(depth, kRows);
  t.BindColumn(power, kRows);
  t.BindColumn(voltage, kRows);
  t.BindColumn(shelves, kRows);
  t.BindColumn(dev, kRows);
  t.BindColumn(devName, kRows);
  t.BindColumn(no, kRows);
  t.BindColumn(pos, kRows);
  t.BindColumn(des, kRows);
  dao::CParamSet p;
  p.Set("iDevId", V(devId));
  p.Set("iShelfNo", V(shelfNo));
  dao::CSqlSession s;
  dao::CExecStatus st = s.Select("CInventoryRackDBDAO::GetRackInfo__JoinSql", p, t);
  int rc = static_cast<int>(Plinth::GetDBErrCode(st, nullptr));
  // The table keeps a status of its own. It is consulted only when the call reported no error, so
  // the first failure is the one returned.
  if (rc == 0) rc = static_cast<int>(Plinth::GetDBErrCode(t.GetExecStatus(), nullptr));
  if (rc != 0) {
    SiteLog(1, "GetRackInfo failed!Error code:%d", rc);
    return rc;
  }
  // A shelf without a rack returns 0 and leaves rack untouched; the caller must recognise that.
  // The test also protects the reads of element 0 below.
  if (t.GetRowNum() == 0) return 0;
  // The join repeats the rack's columns on each row, so the first row is enough for the rack,
  // while the loop below takes one shelf from each row.
  rack->rackID = id[0];
  rack->rackName = name[0];
  rack->type = type[0];
  rack->height = height[0];
  rack->width = width[0];
  rack->depth = depth[0];
  rack->powertype = power[0];
  rack->voltage = voltage[0];
  rack->shelfNumber = shelves[0];
  for (size_t i = 0; i < t.GetRowNum(); ++i) {
    qinventorysubrack::AsnShelfInfo* e = rack->shelfList.Append();
    e->devID = dev[i];
    e->devName = devName[i];
    e->shelfNo = no[i];
    e->shelfPosNo = pos[i];
    e->shelfPhylocDes = des[i];
  }
  return 0;
}

void ShelfRelationsToText(const std::list<CRackAndShelfRelation>& relations, std::list<std::string>& texts) {
  const char* res = ZetoGetResString("INVSHELFDES");
  // A missing resource gives an empty word, since building a std::string from a null pointer is
  // undefined. With the word "Shelf", device "A" and number 2 the text is "A/Shelf2"; with number
  // -1 it is "A/Shelf--".
  const std::string word = res != nullptr ? res : "";
  for (const CRackAndShelfRelation& r : relations)
    texts.push_back(r.m_strDevName + "/" + word + (r.m_iShelfNo == -1 ? std::string("--") : N(r.m_iShelfNo)));
}
