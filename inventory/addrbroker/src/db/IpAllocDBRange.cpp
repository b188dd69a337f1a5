// Range, cursor and registry statements of CIpAllocDBAccessMgr.
#include "CIpAllocDBAccessMgr.h"
#include "IpAllocDbCommon.h"
#include "IpAllocErrors.h"
#include "IpAllocUtil.h"
#include "PlinthDb.h"

using namespace ipalloc_db;

namespace {
// Used by the writes that run by statement id alone and have no SQL text to pass along. With the
// switch off they log this line with their name and return IPALLOC_ERR_STATEMENTS_OFF.
const char* const kOff = "[CIpAllocDBAccessMgr] the statement switch is off; nothing is written: %s";

// Splits a list such as "a;;b" into a set. The parts are [0,1) = "a", [2,2), which is empty and
// skipped, and [3,4) = "b". A trailing semicolon adds nothing, and duplicates merge because the
// target is a set. Entries already in the set stay.
void SplitSubnets(const std::string& text, std::set<std::string>& out) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.insert(text.substr(start, end - start));
    start = end + 1;
  }
}

// Reads the columns by position: id, name, start, end, automatic flag, subnet text, cross-subnet
// flag. Every statement whose rows come here has to select them in this order.
void ReadRange(dao::CExecResult& r, CIPRangeDtlInfo& out, bool withSet) {
  out.m_iRangeID = static_cast<int32_t>(r.GetValue(0).AsUInt64());
  out.m_strName = r.GetValue(1).AsText();
  out.m_dwInitIP = Addr(r.GetValue(2));
  out.m_dwEndIP = Addr(r.GetValue(3));
  out.m_isAutoAlloc = static_cast<int32_t>(r.GetValue(4).AsUInt64());
  out.m_subnet = r.GetValue(5).AsText();
  // The subnet set is built only on request and only from a non-empty text; otherwise m_setSubnet
  // stays as constructed.
  if (withSet && !out.m_subnet.empty()) SplitSubnets(out.m_subnet, out.m_setSubnet);
  out.m_isOnlyCrossSubnet = static_cast<int32_t>(r.GetValue(6).AsUInt64());
}
}  // namespace

// The SQL texts below take their table names from these methods, so a text never spells out a
// table name itself.
std::string CIpAllocDBAccessMgr::RangeTable() { return Plinth::CombineDbNameObject("MCDB", "nw_IPRangeInfo"); }
std::string CIpAllocDBAccessMgr::UsedTable() { return Plinth::CombineDbNameObject("MCDB", "nw_usedIPInfo"); }
std::string CIpAllocDBAccessMgr::MaxTable() { return Plinth::CombineDbNameObject("MCDB", "nw_MaxAllocIP"); }
std::string CIpAllocDBAccessMgr::RegViewTable() {
  return Plinth::CombineDbNameObject("InventoryDB", "tbl_RegInventoryView");
}

// Builds the insert with its values written into the text. Database type 0 gets national literals,
// so a range "core" from 100 to 200 with subnets "3;8;" ends in (N'core',100,200,1, N'3;8;',0),
// and other types get plain quotes. The rangeID is not among the columns, so the insert does not
// tell the caller the new id; GetIDByIPRange finds it by the bounds.
std::string CIpAllocDBAccessMgr::InsertRangeText(const CIPRangeDtlInfo& range) {
  const bool national = Plinth::GetDbType() == 0;
  const std::string open = national ? "N'" : "'";
  return "insert into " + RangeTable() +
         " (ipRangeName,startIP,endIP,IsAutoAlloc,strSubNet, isOnlyCrossSubnet) values(" + open + Esc(range.m_strName) +
         "'," + std::to_string(range.m_dwInitIP) + "," + std::to_string(range.m_dwEndIP) + "," +
         std::to_string(static_cast<uint32_t>(range.m_isAutoAlloc)) + "," + (national ? " N'" : "'") +
         Esc(range.m_subnet) + "'," + std::to_string(static_cast<uint32_t>(range.m_isOnlyCrossSubnet)) + ")";
}

// Hands the values over twice, in the SQL text and as named parameters. A new column has to be
// added in both places, or the two forms would store different rows.
uint32_t CIpAllocDBAccessMgr::InsertIPRange2DB(const CIPRangeDtlInfo& range) {
  if (m_pSqlSession == nullptr) {
    IpAllocErr("[InsertIPRange2DB]m_pSqlSession is null", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  const std::string text = InsertRangeText(range);
  IpAllocLog("[CIpAllocDBAccessMgr::InsertIPRange2DB]strSqlCmd:%s", text.c_str());
  dao::CParamSet p;
  Put(p, "m_strName", range.m_strName);
  Put(p, "m_dwInitIP", static_cast<int64_t>(range.m_dwInitIP));
  Put(p, "m_dwEndIP", static_cast<int64_t>(range.m_dwEndIP));
  Put(p, "m_isAutoAlloc", static_cast<uint32_t>(range.m_isAutoAlloc));
  Put(p, "m_isOnlyCrossSubnet", static_cast<uint32_t>(range.m_isOnlyCrossSubnet));
  Put(p, "m_subnet", range.m_subnet);
  if (StatementsOn())
    IpAllocLog("startIP=%ld, endIP=%ld", static_cast<long>(range.m_dwInitIP), static_cast<long>(range.m_dwEndIP));
  if (RunTextBacked("InsertIPRange2DB__ExecSql__branch_0", text, p, nullptr) != 0) {
    IpAllocDbgPrint("[InsertIPRange2DB]ExecSql error, sql=%s", text.c_str());
    return IPALLOC_ERR_DB;
  }
  return 0;
}

uint32_t CIpAllocDBAccessMgr::GetMaxRangeIdx(unsigned& maxId) {
  if (m_pSqlSession == nullptr) {
    IpAllocErr("[CIpAllocDBAccessMgr::GetMaxRangeIdx]m_pSqlSession is null", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  const std::string text = "select max(rangeID) from " + RangeTable();
  dao::CExecResult r;
  if (RunTextBacked("GetMaxRangeIdx__ExecSql", text, dao::CParamSet(), &r) != 0) {
    IpAllocDbgPrint("[GetMaxRangeIdx]ExecSql error, sql=%s ", text.c_str());
    return IPALLOC_ERR_DB;
  }
  while (r.FetchNextRow()) {
    const int32_t v = static_cast<int32_t>(r.GetValue(0).AsInt64());
    // max() yields one row even for an empty table. A value below 1 leaves maxId as the caller set
    // it, so the caller should initialise it; the return value is 0 in both cases.
    if (v >= 1) maxId = static_cast<unsigned>(v);
  }
  return 0;
}

// Looks for a range with exactly these two bounds; one that merely overlaps is not found. Without
// a match the method still returns 0 and leaves rangeId untouched, so the caller has to preset it.
// With several matches the last row read wins.
uint32_t CIpAllocDBAccessMgr::GetIDByIPRange(const CIPRangeDtlInfo& range, unsigned& rangeId) {
  if (m_pSqlSession == nullptr) {
    IpAllocErr("[CIpAllocDBAccessMgr::GetIDByIPRange]m_pSqlSession is null", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  const std::string text = "select rangeID from " + RangeTable() +
                           " where startIP = " + std::to_string(range.m_dwInitIP) +
                           " and endIP = " + std::to_string(range.m_dwEndIP);
  dao::CParamSet p;
  Put(p, "m_dwInitIP", static_cast<int64_t>(range.m_dwInitIP));
  Put(p, "m_dwEndIP", static_cast<int64_t>(range.m_dwEndIP));
  dao::CExecResult r;
  if (RunTextBacked("GetIDByIPRange__ExecSql", text, p, &r) != 0) {
    IpAllocDbgPrint("[GetIDByIPRange]ExecSql error, sql=%s ", text.c_str());
    return IPALLOC_ERR_DB;
  }
  while (r.FetchNextRow()) rangeId = static_cast<unsigned>(r.GetValue(0).AsUInt64());
  return 0;
}

uint32_t CIpAllocDBAccessMgr::GetIPRangeByID(unsigned rangeId, unsigned& startIp, unsigned& endIp) {
  if (m_pSqlSession == nullptr) {
    IpAllocErr("[CIpAllocDBAccessMgr::GetIPRangeByID] the m_pSqlSession is null", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  const std::string text =
      "select startIP, endIP from " + RangeTable() + " where rangeID = " + std::to_string(static_cast<int>(rangeId));
  dao::CExecResult r;
  if (RunTextBacked("GetIPRangeByID__ExecSql", text, One(static_cast<int32_t>(rangeId)), &r) != 0) {
    IpAllocDbgPrint("[GetIPRangeByID]ExecSql error, sql=%s ", text.c_str());
    return IPALLOC_ERR_DB;
  }
  // An unknown id gives no row: startIp and endIp keep the caller's values and the return value is
  // still 0.
  while (r.FetchNextRow()) {
    startIp = Addr(r.GetValue(0));
    endIp = Addr(r.GetValue(1));
  }
  return 0;
}

uint32_t CIpAllocDBAccessMgr::GetIPRangesbyCondition(const std::string& condition,
                                                     std::vector<CIPRangeDtlInfo>& ranges) {
  // Cleared before the session is checked, so the caller finds an empty list after a failure and
  // never ranges from an earlier call.
  ranges.clear();
  if (m_pSqlSession == nullptr) {
    IpAllocErr("[CIpAllocDBAccessMgr::GetIPRangesbyCondition]m_pSqlSession is null", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  dao::CParamSet p;
  // The condition is passed as a complete clause including its own "where", as
  // GetIPRangesByAllocType does.
  Put(p, "condition", condition);
  dao::CExecResult r;
  const int64_t rc = RunJoined(*m_pSqlSession, Id("GetIPRangesbyCondition__ExecSql"), p, &r);
  if (rc != 0) {
    IpAllocDbgPrint("[CIpAllocDBAccessMgr::GetIPRangesbyCondition]ExecSql error=%lu", static_cast<unsigned long>(rc));
    return IPALLOC_ERR_DB;
  }
  while (r.FetchNextRow()) {
    CIPRangeDtlInfo range;
    // Fills the subnet set as well, which GetAllIPRanges does not.
    ReadRange(r, range, true);
    ranges.push_back(range);
  }
  return 0;
}

uint32_t CIpAllocDBAccessMgr::GetIPRangesByAllocType(std::vector<CIPRangeDtlInfo>& ranges, unsigned kind) {
  // For kind 1 the clause reads " where IsAutoAlloc = 1". The called method clears the list, so
  // ranges from an earlier call do not remain.
  const uint32_t rc = GetIPRangesbyCondition(" where IsAutoAlloc = " + std::to_string(kind), ranges);
  if (rc != 0) IpAllocErr("[CIpAllocDBAccessMgr::GetIPRangesByAllocType]GetIPRangesbyCondition failed.", rc);
  return rc;
}

uint32_t CIpAllocDBAccessMgr::GetAllIPRanges(std::vector<CIPRangeDtlInfo>& ranges) {
  ranges.clear();
  if (m_pSqlSession == nullptr) {
    IpAllocErr("[CIpAllocDBAccessMgr::GetAllIPRanges]m_pSqlSession is null", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  // The ranges come sorted by their end address. The column order is the one ReadRange expects.
  const std::string text = "select rangeID,ipRangeName,startIP,endIP,IsAutoAlloc,strSubNet,isOnlyCrossSubnet from " +
                           RangeTable() + " order by endIP";
  dao::CExecResult r;
  if (RunTextBacked("GetAllIPRanges__ExecSql", text, dao::CParamSet(), &r) != 0) {
    IpAllocDbgPrint("[GetAllIPRanges]ExecSql error, sql=%s", text.c_str());
    return IPALLOC_ERR_DB;
  }
  while (r.FetchNextRow()) {
    CIPRangeDtlInfo range;
    // Without the subnet set: callers of this method get the subnets only as the text in m_subnet.
    ReadRange(r, range, false);
    ranges.push_back(range);
  }
  return 0;
}

// Passes the new bounds and the subnet text for the row with this id. The name and the two flags
// of the record are not handed to the statement.
uint32_t CIpAllocDBAccessMgr::UpdateIPRangeByRangeID(const CIPRangeDtlInfo& range) {
  if (m_pSqlSession == nullptr) {
    IpAllocErr("[CIpAllocDBAccessMgr::UpdateIPRangeByRangeID]m_pSqlSession is null", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  // The statement exists only under its id here, with no SQL text to use instead, so a
  // switched-off state has to end the call before anything runs.
  if (!StatementsOn()) {
    IpAllocLog(kOff, "UpdateIPRangeByRangeID");
    return IPALLOC_ERR_STATEMENTS_OFF;
  }
  dao::CParamSet p;
  Put(p, "rangeID", static_cast<uint32_t>(range.m_iRangeID));
  Put(p, "startIp", static_cast<int64_t>(range.m_dwInitIP));
  Put(p, "endIp", static_cast<int64_t>(range.m_dwEndIP));
  Put(p, "strSubnet", range.m_subnet);
  // The update runs on a session of its own; m_pSqlSession is tested above but does not carry this
  // statement.
  dao::CSqlSession own("MCDB");
  const int64_t rc = RunNamed(own, Id("UpdateIPRangeByRangeID__ExecSql"), p, nullptr);
  if (rc != 0) {
    IpAllocDbgPrint("[CIpAllocDBAccessMgr::UpdateIPRangeByRangeID] ExecSql error, error code:%d", static_cast<int>(rc));
    return IPALLOC_ERR_DB;
  }
  return 0;
}

// Removes the range row only. The cursor of the range is in another table and is removed by
// DeleteMaxIpByID. An id without a row is no error for an SQL delete.
uint32_t CIpAllocDBAccessMgr::DeleteIPRangeByID(unsigned rangeId) {
  if (m_pSqlSession == nullptr) {
    IpAllocErr("[CIpAllocDBAccessMgr::DeleteIPRangeByID]m_pSqlSession is null", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  const std::string text = "delete from " + RangeTable() + " where rangeID = " + std::to_string(rangeId);
  if (RunTextBacked("DeleteIPRangeByID__ExecSql", text, One(rangeId), nullptr) != 0) {
    IpAllocDbgPrint("[CIpAllocDBAccessMgr::DeleteIPRangeByID] ExecSql error, sql=%s", text.c_str());
    return IPALLOC_ERR_DB;
  }
  return 0;
}

namespace {
// Reads rows of range id and last allocated address into the map. Rows with id 0 are skipped, and
// a later row with the same id replaces the earlier one. Entries already in the map are kept, so
// clearing is up to the callers.
void ReadCursors(dao::CExecResult& r, std::map<unsigned, unsigned>& cursors) {
  while (r.FetchNextRow()) {
    const unsigned id = static_cast<unsigned>(r.GetValue(0).AsUInt64());
    if (id != 0) cursors[id] = Addr(r.GetValue(1));
  }
}
}  // namespace

// Adds to the caller's map without clearing it, unlike GetMaxAllocIpByCondition. A caller that
// wants just the stored state has to pass an empty map.
uint32_t CIpAllocDBAccessMgr::GetMaxAllocIp(std::map<unsigned, unsigned>& cursors) {
  if (m_pSqlSession == nullptr) {
    IpAllocErr("[GetMaxAllocIp]m_pSqlSession is null", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  const std::string text = "select rangeID, maxAllocIP from " + MaxTable();
  dao::CExecResult r;
  if (RunTextBacked("GetMaxAllocIp__ExecSql", text, dao::CParamSet(), &r) != 0) {
    IpAllocDbgPrint("[GetMaxAllocIp]ExecSql error, sql=%s", text.c_str());
    return IPALLOC_ERR_DB;
  }
  ReadCursors(r, cursors);
  return 0;
}

uint32_t CIpAllocDBAccessMgr::GetMaxAllocIpByCondition(const std::string& condition,
                                                       std::map<unsigned, unsigned>& cursors) {
  // Cleared first, so a failure leaves no old cursors behind.
  cursors.clear();
  if (m_pSqlSession == nullptr) return IPALLOC_ERR_DB;
  dao::CParamSet p;
  Put(p, "condition", condition);
  dao::CExecResult r;
  const int64_t rc = RunJoined(*m_pSqlSession, Id("GetMaxAllocIpByCondition__ExecSql"), p, &r);
  if (rc != 0) {
    IpAllocDbgPrint("[GetMaxAllocIpByCondition]ExecSql error=%lu", static_cast<unsigned long>(rc));
    return IPALLOC_ERR_DB;
  }
  ReadCursors(r, cursors);
  return 0;
}

// A range without a stored cursor gives 0 and an empty map, so the caller has to look into the map
// and not only at the code.
uint32_t CIpAllocDBAccessMgr::GetMaxAllocIpByRangeID(unsigned rangeId, std::map<unsigned, unsigned>& cursors) {
  const uint32_t rc = GetMaxAllocIpByCondition(" where rangeID = " + std::to_string(rangeId), cursors);
  if (rc != 0) IpAllocErr("[CIpAllocDBAccessMgr::GetMaxAllocIpByRangeID]GetMaxAllocIpByCondition failed.", rc);
  return rc;
}

// Stores the value as given; it is not compared with the bounds of the range here. As with the
// range update, the statement runs by its id on a separate session and needs the switch to be on.
uint32_t CIpAllocDBAccessMgr::UpdateMaxAllocIpByRangeID(unsigned rangeId, unsigned maxAllocIp) {
  if (m_pSqlSession == nullptr) {
    IpAllocErr("[CIpAllocDBAccessMgr::UpdateMaxAllocIpByRangeID]m_pSqlSession is null", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  if (!StatementsOn()) {
    IpAllocLog(kOff, "UpdateMaxAllocIpByRangeID");
    return IPALLOC_ERR_STATEMENTS_OFF;
  }
  dao::CParamSet p;
  Put(p, "rangeID", rangeId);
  Put(p, "maxAllocIP", maxAllocIp);
  dao::CSqlSession own("MCDB");
  const int64_t rc = RunNamed(own, Id("UpdateMaxAllocIp__ExecSql"), p, nullptr);
  if (rc != 0) {
    IpAllocDbgPrint("[CIpAllocDBAccessMgr::UpdateMaxAllocIpByRangeID] ExecSql error, error code:%d",
                    static_cast<int>(rc));
    return IPALLOC_ERR_DB;
  }
  return 0;
}

// Writes all cursors with one batch statement instead of one insert per range, and on
// m_pSqlSession, unlike the single update above.
int64_t CIpAllocDBAccessMgr::InsertMaxAllocIp(const std::map<unsigned, unsigned>& cursors) {
  if (m_pSqlSession == nullptr) {
    IpAllocErr("[InsertMaxAllocIp]m_pSqlSession is null", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  // Tested before the switch, so having nothing to write counts as success even when the
  // statements are off.
  if (cursors.empty()) return 0;
  if (!StatementsOn()) {
    IpAllocLog(kOff, "InsertMaxAllocIp");
    return IPALLOC_ERR_STATEMENTS_OFF;
  }
  std::vector<int32_t> ids;
  std::vector<double> values;
  for (const auto& kv : cursors) {
    ids.push_back(static_cast<int32_t>(kv.first));
    values.push_back(static_cast<double>(kv.second));
  }
  dao::CParamSet p;
  Put(p, "varvecrangeid", ids);
  Put(p, "varvecmaxalloctip", values);
  dao::CExecResult r;
  const dao::CExecStatus st =
      impl_dao::CSqlSession_Impl::RunNamed(*m_pSqlSession, impl_dao::OP_ANY, Id("InsertMaxAllocIp__WrapSql"), p, &r);
  int64_t code = Plinth::GetDBErrCode(st, "Execute Batch insert max ip for MCDB..nw_MaxAllocIP table");
  // Makes sure that a failed status never leaves as 0 when no error code could be derived from it.
  if (code == 0 && !st.IsOK()) code = IPALLOC_ERR_DB;
  IpAllocLog("Insert max allocted ip to MCDB..nw_MaxAllocIP");
  return code;
}

// Empties the whole cursor table, for all ranges; DeleteMaxIpByID removes the cursor of a single
// one.
uint32_t CIpAllocDBAccessMgr::ClearMaxAllocIp() {
  if (m_pSqlSession == nullptr) {
    IpAllocErr("[ClearMaxAllocIp]m_pSqlSession is null", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  const std::string text = "delete from " + MaxTable();
  if (RunTextBacked("ClearMaxAllocIp__ExecSql", text, dao::CParamSet(), nullptr) != 0) {
    IpAllocDbgPrint("[ClearMaxAllocIp]ExecSql error, sql=%s", text.c_str());
    return IPALLOC_ERR_DB;
  }
  return 0;
}

uint32_t CIpAllocDBAccessMgr::DeleteMaxIpByID(unsigned rangeId) {
  if (m_pSqlSession == nullptr) {
    IpAllocErr("[CIpAllocDBAccessMgr::DeleteMaxIpByID]m_pSqlSession is null", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  const std::string text = "delete from " + MaxTable() + " where rangeID = " + std::to_string(rangeId);
  if (RunTextBacked("DeleteMaxIpByID__ExecSql", text, One(rangeId), nullptr) != 0) {
    IpAllocDbgPrint("[CIpAllocDBAccessMgr::DeleteMaxIpByID] ExecSql error, sql=%s", text.c_str());
    return IPALLOC_ERR_DB;
  }
  return 0;
}

// Groups the registered views by the process that owns them. The names are appended to what the
// map already holds, so calling this twice with the same map would list each view twice.
uint32_t CIpAllocDBAccessMgr::GetRegNeMgrInfo(std::map<CProcID, std::vector<std::string>>& views) {
  if (m_pSqlSession == nullptr) {
    IpAllocErr("CIpAllocDBAccessMgr::GetRegNeMgrInfo the m_pSqlSession is null", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  const std::string text = "select NeMgrSvrProcType, NeMgrSvrProcHandle, DbName, ViewName from " + RegViewTable() +
                           " where ResourceType in (3000,3001,3002) order by NeMgrSvrProcType, NeMgrSvrProcHandle";
  dao::CExecResult r;
  if (RunTextBacked("GetRegNeMgrInfo__ExecSql", text, dao::CParamSet(), &r) != 0) {
    IpAllocDbgPrint("CIpAllocDBAccessMgr::GetRegNeMgrInfo executeSql error, sql=%s", text.c_str());
    return IPALLOC_ERR_DB;
  }
  while (r.FetchNextRow()) {
    const int32_t type = static_cast<int32_t>(r.GetValue(0).AsInt64());
    const int32_t handle = static_cast<int32_t>(r.GetValue(1).AsInt64());
    const std::string name = Plinth::CombineDbNameObject(r.GetValue(2).AsText(), r.GetValue(3).AsText());
    // Type and handle are cut to 16 bits for the key, so values above 65535 would wrap: 65537
    // becomes 1.
    views[CProcID(static_cast<uint16_t>(type), static_cast<uint16_t>(handle))].push_back(name);
  }
  return 0;
}

// Runs the same statement once per view and merges the rows by network element, so an element
// found in several views gets all its addresses in one list. An address present in two views is
// listed twice. An empty list of views gives an empty map and 0.
uint32_t CIpAllocDBAccessMgr::GetUsedIPFromNeMgrView(unsigned startIp, unsigned endIp,
                                                     const std::vector<std::string>& viewNames,
                                                     std::map<int, std::vector<CAllocIPInfo>>& usedByNe) {
  if (m_pSqlSession == nullptr) {
    IpAllocErr("[CIpAllocDBAccessMgr::GetUsedIPFromNeMgrView] the m_pSqlSession is null", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  usedByNe.clear();
  for (const std::string& view : viewNames) {
    dao::CParamSet p;
    Put(p, "startIP", startIp);
    Put(p, "endIP", endIp);
    Put(p, "in__itViewName", view);
    // New vectors for each view, so no rows of the previous view are read again. Both are filled
    // by column, and index i in each belongs to the same row.
    std::vector<double> ips, nes;
    dao::CColumnTable table;
    table << ips << nes;
    const dao::CExecStatus st =
        impl_dao::CSqlSession_Impl::RunNamedColumns(*m_pSqlSession, Id("GetUsedIPFromNeMgrView__JoinSql"), p, table);
    if (!st.IsOK()) {
      IpAllocDbgPrint("[GetUsedIPFromNeMgrView]ExecSql error, err:%d", static_cast<int>(st.GetErrCode()));
      // The first failing view ends the call. The map may then hold rows of the views before it,
      // so the caller must not use it after an error.
      return IPALLOC_ERR_DB;
    }
    for (size_t i = 0; i < table.GetRowNum(); ++i) {
      CAllocIPInfo rec;
      rec.m_dwIP = Addr(dao::CDbValue::Real(ips[i]));
      rec.m_dwNetmask = 0xFFFFFFFC;
      // The conversion goes through a 64-bit integer, because turning a double directly into an
      // int that cannot hold it is undefined behaviour.
      const int ne = static_cast<int>(static_cast<int64_t>(nes[i]));
      rec.m_dwDevID = static_cast<uint32_t>(ne);
      usedByNe[ne].push_back(rec);
    }
  }
  return 0;
}
