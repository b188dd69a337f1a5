// Used-address statements of CIpAllocDBAccessMgr.
#include <algorithm>

#include "CIpAllocDBAccessMgr.h"
#include "DaoTrace.h"
#include "IpAllocDbCommon.h"
#include "IpAllocErrors.h"
#include "IpAllocUtil.h"
#include "PlinthDb.h"
#include "TESqlManager.h"

using namespace ipalloc_db;

namespace {
// The %s takes the name of the method that refused to write.
const char* const kOff = "[CIpAllocDBAccessMgr] the statement switch is off; nothing is written: %s";

std::string U(uint32_t v) { return std::to_string(v); }
std::string S(int32_t v) { return std::to_string(v); }

// Columns are taken by position, so the statement behind GetIPInfobyCondition must select range,
// link, address, mask, port FDN, NE, ipConf, usage and update time in exactly this order.
void ReadUsed(dao::CExecResult& r, CAllocIPInfo& out) {
  out.m_iRangeID = static_cast<int32_t>(r.GetValue(0).AsInt64());
  // The signed step makes both stored forms of an id read back alike: -1 and 4294967295 each end
  // as 4294967295. InsertIPInfo2DB writes link ids unsigned and device ids signed, so both forms
  // occur.
  out.m_dwLinkID = static_cast<uint32_t>(SignedOf(r.GetValue(1)));
  out.m_dwIP = Addr(r.GetValue(2));
  out.m_dwNetmask = Addr(r.GetValue(3));
  out.m_strResFDN = r.GetValue(4).AsText();
  out.m_dwDevID = static_cast<uint32_t>(SignedOf(r.GetValue(5)));
  out.m_iIPConf = static_cast<int32_t>(r.GetValue(6).AsInt64());
  out.m_iUsage = static_cast<int32_t>(r.GetValue(7).AsInt64());
  out.m_lUpdateTime = r.GetValue(8).AsInt64();
}
}  // namespace

// The condition is joined into the statement as SQL, so it must bring its own leading "where",
// unlike the bare predicate DelIPInfobyCondition takes, and text values in it must already have
// gone through Esc. Rows are appended: records is not cleared, so a caller that reuses a vector
// keeps the earlier rows. A statement error is logged with its code but returned as plain
// IPALLOC_ERR_DB.
uint32_t CIpAllocDBAccessMgr::GetIPInfobyCondition(const std::string& condition, std::vector<CAllocIPInfo>& records) {
  if (m_pSqlSession == nullptr) {
    IpAllocErr("[CIpAllocDBAccessMgr::GetIPInfobyCondition] the m_pSqlSession is null", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  dao::CParamSet p;
  Put(p, "condition", condition);
  dao::CExecResult r;
  const int64_t rc = RunJoined(*m_pSqlSession, Id("GetIPInfobyCondition__JoinSql"), p, &r);
  if (rc != 0) {
    IpAllocDbgPrint("[GetIPInfobyCondition] ExecSql error, ERROR:%d", static_cast<int>(rc));
    return IPALLOC_ERR_DB;
  }
  while (r.FetchNextRow()) {
    CAllocIPInfo rec;
    ReadUsed(r, rec);
    records.push_back(rec);
  }
  return 0;
}

// Finds the rows of one address in whatever range they lie; finding none still returns 0 and
// leaves records as it was.
uint32_t CIpAllocDBAccessMgr::GetIPInfobyIP(unsigned ip, std::vector<CAllocIPInfo>& records) {
  const uint32_t rc = GetIPInfobyCondition(" where ip = " + U(ip), records);
  if (rc != 0) IpAllocErr("[CIpAllocDBAccessMgr::GetIPInfobyIP]GetIPInfobyCondition failed.", rc);
  return rc;
}

// Both fields must match. Only m_strResFDN and m_iUsage of record are used, so the caller may
// leave its other fields unset.
uint32_t CIpAllocDBAccessMgr::GetIPInfobyFdnAndUsage(const CAllocIPInfo& record, std::vector<CAllocIPInfo>& records) {
  return GetIPInfobyCondition(" where portfdn = '" + Esc(record.m_strResFDN) + "' and usage = " + S(record.m_iUsage),
                              records);
}

uint32_t CIpAllocDBAccessMgr::GetIPInfobyRangeID(int rangeId, std::vector<CAllocIPInfo>& records) {
  const uint32_t rc = GetIPInfobyCondition(" where rangeID = " + S(rangeId), records);
  if (rc != 0) IpAllocErr("[CIpAllocDBAccessMgr::GetIPInfobyRangeID]GetIPInfobyCondition failed.", rc);
  return rc;
}

// The subselect limits the rows to ranges whose IsAutoAlloc is 2. The id is compared in signed
// form because InsertIPInfo2DB stores it that way: 4294967295 is looked up as -1.
uint32_t CIpAllocDBAccessMgr::GetUsedLSRIDByNeID(const unsigned& neId, std::vector<CAllocIPInfo>& records) {
  const uint32_t rc =
      GetIPInfobyCondition(" where neID = " + S(static_cast<int32_t>(neId)) + " and rangeID in (select rangeID from " +
                               RangeTable() + " where IsAutoAlloc = 2)",
                           records);
  if (rc != 0) IpAllocErr("[CIpAllocDBAccessMgr::GetUsedLSRIDByNeID]GetIPInfobyCondition failed.", rc);
  return rc;
}

// Same pattern as GetUsedLSRIDByNeID, but for ranges whose IsAutoAlloc is 1. The rows come highest
// address first, so a caller that takes the first one gets the largest.
uint32_t CIpAllocDBAccessMgr::GetUsedLinkIPByPortFDN(const std::string& portFdn, std::vector<CAllocIPInfo>& records) {
  const uint32_t rc =
      GetIPInfobyCondition(" where portfdn = '" + Esc(portFdn) + "' and rangeID in (select rangeID from " +
                               RangeTable() + " where IsAutoAlloc = 1) order by ip desc",
                           records);
  if (rc != 0) IpAllocErr("[CIpAllocDBAccessMgr::GetUsedLinkIPByPortFDN]GetIPInfobyCondition failed.", rc);
  return rc;
}

// Returns each row whose address also appears in a row with a different portfdn. Address 10 held
// by 'A' and by 'B' gives both rows; held twice by 'A' it gives none. The condition names the
// outer table as a, so the joined statement must give the used table that alias.
uint32_t CIpAllocDBAccessMgr::GetConflictIPInfo(std::vector<CAllocIPInfo>& records) {
  if (m_pSqlSession == nullptr) {
    IpAllocErr("[GetConflictIPInfo] the m_pSqlSession is null", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  // Cleared here because GetIPInfobyCondition only appends.
  records.clear();
  const uint32_t rc = GetIPInfobyCondition(
      " where exists (select 1  from " + UsedTable() +
          " b where a.ip=b.ip and coalesce(a.portfdn, '') != coalesce(b.portfdn, '') group by ip having "
          "count(ip) >= 1) order by ip",
      records);
  if (rc != 0) IpAllocErr("[CIpAllocDBAccessMgr::GetConflictIPInfo]GetIPInfobyCondition failed.", rc);
  return rc;
}

// Gives the distinct addresses used in the range between startIp and endIp, both bounds included.
// The list is emptied first, so after a statement error it is empty rather than stale.
uint32_t CIpAllocDBAccessMgr::GetUsedIPByRangeID(int rangeId, unsigned startIp, unsigned endIp,
                                                 std::list<unsigned>& ips) {
  if (m_pSqlSession == nullptr) {
    IpAllocErr("[GetUsedIPByRangeID]m_pSqlSession is null", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  ips.clear();
  // This text is only logged. What runs is the named statement, which gets the same three values
  // as parameters, so a change to the query has to be made in both places.
  const std::string text = "select distinct ip from " + UsedTable() + " where rangeID = " + S(rangeId) +
                           " and (ip >= " + U(startIp) + ") and (ip <= " + U(endIp) + ")";
  IpAllocLog("[CIpAllocDBAccessMgr::GetUsedIPByRangeID]strSqlCmd:%s", text.c_str());
  IpAllocLog("startIP=%ld, endIP=%ld", static_cast<long>(startIp), static_cast<long>(endIp));
  dao::CParamSet p;
  // Widened to 64 bits so that addresses above 2147483647 stay positive.
  Put(p, "endIP", static_cast<int64_t>(endIp));
  Put(p, "startIP", static_cast<int64_t>(startIp));
  Put(p, "rangeID", static_cast<int32_t>(rangeId));
  // The table fills this vector, which is read by row index after the run, so it must outlive the
  // table's use. A double holds every 32-bit address exactly.
  std::vector<double> column;
  dao::CColumnTable table;
  table << column;
  const dao::CExecStatus st =
      impl_dao::CSqlSession_Impl::RunNamedColumns(*m_pSqlSession, Id("GetUsedIPByRangeID__JoinSql"), p, table);
  if (!st.IsOK()) {
    IpAllocDbgPrint("[GetUsedIPByRangeID]ExecSql error, Error:%d", static_cast<int>(st.GetErrCode()));
    return IPALLOC_ERR_DB;
  }
  for (size_t i = 0; i < table.GetRowNum(); ++i) ips.push_back(Addr(dao::CDbValue::Real(column[i])));
  return 0;
}

// Counts different addresses per range: rows with addresses 10, 10 and 11 in range 7 give
// counts[7] = 2. The map is not cleared, and a range without used addresses gets no entry, so a
// caller should read a missing key as zero.
uint32_t CIpAllocDBAccessMgr::GetRangeOccupyIPNum(std::map<int, int>& counts) {
  if (m_pSqlSession == nullptr) {
    IpAllocErr("[GetRangeOccupyIPNum] the m_pSqlSession is null", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  // The built-in text is the fallback. With the switch on, the joined named statement replaces it,
  // but a failed join is not an error: the built-in text then runs instead.
  std::string text = "select rangeID, count(rangeID) from (select distinct ip, rangeID from " + UsedTable() +
                     ") occupyip group by rangeID";
  if (StatementsOn()) {
    std::string joined;
    if (impl_dao::CSqlSession_Impl::JoinNamed(*m_pSqlSession, Id("GetRangeOccupyIPNum__JoinSql"), dao::CParamSet(),
                                              joined)
            .IsOK())
      text = joined;
  }
  Plinth::TESqlManager mgr(m_pSqlSession);
  dao::CExecResult r;
  if (mgr.ExecSql(text, r) != 0) {
    IpAllocDbgPrint("[GetRangeOccupyIPNum]ExecSql error, sql=%s", text.c_str());
    return IPALLOC_ERR_DB;
  }
  while (r.FetchNextRow())
    counts[static_cast<int>(r.GetValue(0).AsInt64())] = static_cast<int>(r.GetValue(1).AsInt64());
  return 0;
}

// The answer in exists counts only when the return value is 0.
uint32_t CIpAllocDBAccessMgr::CheckIPExistByRangeID(unsigned rangeId, bool& exists) {
  if (m_pSqlSession == nullptr) {
    IpAllocErr("[CheckIPExistByRangeID]m_pSqlSession is null", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  const std::string text =
      "select distinct rangeID from " + UsedTable() + " where rangeID = " + S(static_cast<int32_t>(rangeId));
  dao::CExecResult r;
  // Reset before the query, so a failed statement cannot leave an old true behind.
  exists = false;
  if (RunTextBacked("CheckIPExistByRangeID__ExecSql", text, One(static_cast<int32_t>(rangeId)), &r) != 0) {
    IpAllocDbgPrint("[CheckIPExistByRangeID]ExecSql error, sql=%s", text.c_str());
    return IPALLOC_ERR_DB;
  }
  // The distinct select yields at most one row here. A returned id of 0 does not count as
  // existing.
  while (r.FetchNextRow()) {
    if (static_cast<unsigned>(r.GetValue(0).AsUInt64()) != 0) {
      exists = true;
      break;
    }
  }
  return 0;
}

// Groups the returned ids by range. The map is rebuilt on each call, and repeated ids are kept in
// the order in which the rows came.
uint32_t CIpAllocDBAccessMgr::GetNullFDNDevID(std::map<int, std::vector<int>>& neIdsByRange) {
  if (m_pSqlSession == nullptr) {
    IpAllocErr("[GetNullFDNDevID] the m_pSqlSession is null", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  neIdsByRange.clear();
  std::vector<int32_t> ranges;
  std::vector<double> nes;
  dao::CColumnTable table;
  // The order of binding must follow the select list: first the range, then the id. Both vectors
  // are then parallel, with ranges[i] and nes[i] from the same row.
  table << ranges << nes;
  const dao::CExecStatus st = impl_dao::CSqlSession_Impl::RunNamedColumns(
      *m_pSqlSession, Id("GetNullFDNDevID__JoinSql"), dao::CParamSet(), table);
  if (!st.IsOK()) {
    IpAllocDbgPrint("[GetNullFDNDevID] ExecSql error, Error:%d", static_cast<int>(st.GetErrCode()));
    return IPALLOC_ERR_DB;
  }
  for (size_t i = 0; i < table.GetRowNum(); ++i)
    neIdsByRange[ranges[i]].push_back(static_cast<int>(static_cast<int64_t>(nes[i])));
  return 0;
}

// Returns 0 when the count is zero and IPALLOC_ERR_IP_USED when it is one or more, so callers must
// tell that code from IPALLOC_ERR_DB, which means that the check itself failed.
uint32_t CIpAllocDBAccessMgr::CheckIpUseStatus(const std::string& portFdn, unsigned ip) {
  if (m_pSqlSession == nullptr) {
    IpAllocErr("[CheckIpUseStatus]db Conne is null", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  // Serves the error log only; the statement that runs is SelectPortIPCount. The FDN is escaped
  // here because it becomes part of a text, while the parameter below takes it as it is.
  const std::string text = "select count(*) from " + UsedTable() + " where ip = " + U(ip) +
                           " and coalesce(portfdn, '') <> '" + Esc(portFdn) + "'";
  dao::CParamSet p;
  Put(p, "resTable", UsedTable());
  Put(p, "ipAddress", static_cast<uint32_t>(ip));
  Put(p, "strPortFdn", portFdn);
  dao::CExecResult r;
  if (RunNamed(*m_pSqlSession, Id("SelectPortIPCount"), p, &r) != 0) {
    IpAllocDbgPrint("[CheckIpUseStatus]ExecSql error, sql=%s", text.c_str());
    return IPALLOC_ERR_DB;
  }
  int32_t count = 0;
  while (r.FetchNextRow()) count = static_cast<int32_t>(r.GetValue(0).AsInt64());
  return count < 1 ? 0u : static_cast<uint32_t>(IPALLOC_ERR_IP_USED);
}

// Chooses between a single-row statement and a batched one. One record runs without a transaction
// opened here; two or more are written inside one, batch by batch.
uint32_t CIpAllocDBAccessMgr::InsertIPInfo2DB(const std::vector<CAllocIPInfo>& records) {
  if (m_pSqlSession == nullptr) {
    IpAllocErr("[CIpAllocDBAccessMgr::InsertIPInfo2DB] the m_pSqlSession is null", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  const std::string table = UsedTable();
  // Tested before the switch, so an empty list succeeds even while the switch is off.
  if (records.empty()) return 0;
  // Inserts have no plain-text form to fall back on, so with the switch off they are refused with
  // a code of their own.
  if (!StatementsOn()) {
    IpAllocLog(kOff, "InsertIPInfo2DB");
    return IPALLOC_ERR_STATEMENTS_OFF;
  }
  if (records.size() == 1) {
    const CAllocIPInfo& r = records.front();
    dao::CParamSet p;
    // The device id goes in signed, 4294967295 as -1.0, to agree with the neID conditions
    // elsewhere, which print it signed. The address, link and mask stay unsigned.
    Put(p, "dwDevID", static_cast<double>(static_cast<int32_t>(r.m_dwDevID)));
    Put(p, "dwIP", static_cast<double>(r.m_dwIP));
    Put(p, "dwLinkID", static_cast<double>(r.m_dwLinkID));
    Put(p, "dwNetmask", static_cast<double>(r.m_dwNetmask));
    Put(p, "in_oIPInfo_m_iRangeID", r.m_iRangeID);
    Put(p, "in_oIPInfo_m_strResFDN", r.m_strResFDN);
    Put(p, "iIPConf", r.m_iIPConf);
    Put(p, "iUsage", r.m_iUsage);
    Put(p, "lUpdateTime", r.m_lUpdateTime);
    Put(p, "strTableName", table);
    if (RunNamed(*m_pSqlSession, Id("InsertIPInfo2DB__WrapSql"), p, nullptr) != 0) {
      IpAllocErr("[CIpAllocDBAccessMgr::InsertIPInfo2DB] single insert failed", IPALLOC_ERR_DB);
      return IPALLOC_ERR_DB;
    }
    return 0;
  }
  // The batches stand or fall together: a refused batch rolls back those
  // before it.
  if (!m_pSqlSession->BeginTransaction().IsOK()) {
    IpAllocErr("[CIpAllocDBAccessMgr::InsertIPInfo2DB] BeginTransaction failed", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  // Each pass takes up to kInsertBatch records. If the batch size were 100, 250 records would go
  // as 0 to 99, 100 to 199 and 200 to 249, the last one cut short by std::min.
  for (size_t first = 0; first < records.size(); first += kInsertBatch) {
    const size_t last = std::min(records.size(), first + kInsertBatch);
    // Declared inside the loop so that each batch starts empty. The vectors are parallel: entry i
    // of each one describes the same record, so a new column needs a push for every record.
    std::vector<int32_t> rangeIds, confs, usages;
    std::vector<double> links, ips, masks, devs;
    std::vector<int64_t> times;
    std::vector<std::string> fdns;
    for (size_t i = first; i < last; ++i) {
      const CAllocIPInfo& r = records[i];
      rangeIds.push_back(r.m_iRangeID);
      confs.push_back(r.m_iIPConf);
      usages.push_back(r.m_iUsage);
      links.push_back(static_cast<double>(r.m_dwLinkID));
      ips.push_back(static_cast<double>(r.m_dwIP));
      masks.push_back(static_cast<double>(r.m_dwNetmask));
      devs.push_back(static_cast<double>(static_cast<int32_t>(r.m_dwDevID)));
      times.push_back(r.m_lUpdateTime);
      fdns.push_back(r.m_strResFDN);
    }
    dao::CParamSet p;
    Put(p, "varvecRangeID", rangeIds);
    Put(p, "varvecIPConf", confs);
    Put(p, "varvecUsage", usages);
    Put(p, "varvecLinkID", links);
    Put(p, "varvecIP", ips);
    Put(p, "varvecMask", masks);
    Put(p, "varvecDevID", devs);
    Put(p, "varvecUpdatetime", times);
    Put(p, "varvecFdn", fdns);
    Put(p, "strTableName", table);
    if (RunNamed(*m_pSqlSession, Id("InsertIPInfo2DB__WrapSql_2"), p, nullptr) != 0) {
      IpAllocErr("[CIpAllocDBAccessMgr::InsertIPInfo2DB] bulkinsert failed", IPALLOC_ERR_DB);
      // Has to come before the return, or the transaction would stay open with the earlier batches
      // in it.
      m_pSqlSession->Rollback();
      return IPALLOC_ERR_DB;
    }
  }
  if (!m_pSqlSession->Commit().IsOK()) {
    IpAllocErr("[CIpAllocDBAccessMgr::InsertIPInfo2DB] commit failed", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  return 0;
}

// Returns the data-access code itself, not IPALLOC_ERR_DB, when the statement fails. The member
// session is only tested for null; the statement runs on the session opened below.
int64_t CIpAllocDBAccessMgr::UpdateIPByIPAndUsage(const CAllocIPInfo& record) {
  if (m_pSqlSession == nullptr) return IPALLOC_ERR_DB;
  dao::CParamSet p;
  Put(p, "ip", record.m_dwIP);
  Put(p, "portfdn", record.m_strResFDN);
  Put(p, "neID", static_cast<int32_t>(record.m_dwDevID));
  Put(p, "usage", record.m_iUsage);
  Put(p, "ipConf", record.m_iIPConf);
  Put(p, "updatetime", record.m_lUpdateTime);
  // A session of its own shares the thread's connection, so the update runs
  // inside a transaction the caller's session holds.
  dao::CSqlSession own("MCDB");
  return RunNamed(own, Id("UpdateIPByIPAndUsage_WrapSql"), p, nullptr);
}

// Stops at the first record that fails and returns its code. Updates already made are not undone
// here, so a caller that needs all or nothing must hold a transaction around the call. An empty
// list returns 0.
int64_t CIpAllocDBAccessMgr::UpdateIPByIPAndState(const std::vector<CAllocIPInfo>& records) {
  for (const CAllocIPInfo& r : records) {
    const int64_t rc = UpdateIPByIPAndUsage(r);
    if (rc != 0) {
      IpAllocErr("[CIpAllocDBAccessMgr::UpdateIPByIPAndState]update error", IPALLOC_ERR_DB);
      return rc;
    }
  }
  return 0;
}

// Differs from UpdateIPByIPAndUsage in handing over the range id instead of the device id; the
// other five values are the same.
int64_t CIpAllocDBAccessMgr::UpdateIPByFdnAndType(const CAllocIPInfo& record) {
  if (m_pSqlSession == nullptr) {
    IpAllocErr("[CIpAllocDBAccessMgr::UpdateIPByFdnAndType]m_pSqlSession is null", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  dao::CParamSet p;
  Put(p, "ip", record.m_dwIP);
  Put(p, "portfdn", record.m_strResFDN);
  Put(p, "rangeID", record.m_iRangeID);
  Put(p, "usage", record.m_iUsage);
  Put(p, "ipConf", record.m_iIPConf);
  Put(p, "updatetime", record.m_lUpdateTime);
  // On the thread's connection, inside the caller's transaction (see above).
  dao::CSqlSession own("MCDB");
  return RunNamed(own, Id("UpdateIPByFdnAndType_WrapSql"), p, nullptr);
}

// Works through UpdateIPByFdnAndType with the same rule as UpdateIPByIPAndState: the first failure
// ends the loop, and earlier updates stay unless the caller rolls back.
int64_t CIpAllocDBAccessMgr::UpdateIPByFdnAndUsage(const std::vector<CAllocIPInfo>& records) {
  for (const CAllocIPInfo& r : records) {
    const int64_t rc = UpdateIPByFdnAndType(r);
    if (rc != 0) {
      IpAllocErr("[CIpAllocDBAccessMgr::UpdateIPByFdnAndUsage]update error", IPALLOC_ERR_DB);
      return rc;
    }
  }
  return 0;
}

// Only the id and the two bounds of range are used. It runs on the member session, and statement
// errors are logged and reduced to IPALLOC_ERR_DB.
uint32_t CIpAllocDBAccessMgr::UpdateUsedIPOwner(const CIPRangeDtlInfo& range) {
  if (m_pSqlSession == nullptr) return IPALLOC_ERR_DB;
  dao::CParamSet p;
  Put(p, "rangeID", static_cast<uint32_t>(range.m_iRangeID));
  Put(p, "startIP", range.m_dwInitIP);
  Put(p, "endIP", range.m_dwEndIP);
  const int64_t rc = RunNamed(*m_pSqlSession, Id("UpdateUsedIPOwner_WrapSql"), p, nullptr);
  if (rc != 0) {
    IpAllocDbgPrint("[CIpAllocDBAccessMgr::UpdateUsedIPOwner] ExecSql error: %d", static_cast<int>(rc));
    return IPALLOC_ERR_DB;
  }
  return 0;
}

// All the deletes by condition end here. The condition is a bare predicate without "where", and an
// empty one deletes every row of the used table, so a caller that builds it from optional parts
// must make sure that something is left.
uint32_t CIpAllocDBAccessMgr::DelIPInfobyCondition(const std::string& condition) {
  if (m_pSqlSession == nullptr) {
    IpAllocErr("[CIpAllocDBAccessMgr::DelIPInfobyCondition] the m_pSqlSession is null", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  std::string text = "delete from " + UsedTable();
  if (!condition.empty()) text += " where " + condition;
  IpAllocDbgPrint("[CIpAllocDBAccessMgr::DelIPInfobyCondition] sql=%s", text.c_str());
  int64_t rc = 0;
  // With the switch off the composed text itself runs, and the word passed along serves only the
  // trace. With it on, the empty and the filled condition each have their own named statement.
  if (!StatementsOn()) {
    rc = RunTextBacked("DelIPInfobyCondition__ExecSql__branch_0", text, dao::CParamSet(), nullptr);
  } else if (condition.empty()) {
    rc = RunTextBacked("DelIPInfobyCondition__ExecSql__branch_1", text, dao::CParamSet(), nullptr);
  } else {
    // The condition is text the module composed: joined into the named
    // statement, then run.
    CDAFuncTraceGuard guard("ippooldbaccess", __LINE__, "DelIPInfobyCondition__ExecSql__branch_0");
    guard.TraceSql(text);
    dao::CSqlSession own("MCDB");
    dao::CParamSet p;
    Put(p, "condition", condition);
    rc = RunJoined(own, Id("DelIPInfobyCondition__ExecSql__branch_0"), p, nullptr);
  }
  if (rc != 0) {
    IpAllocDbgPrint("[CIpAllocDBAccessMgr::DelIPInfobyCondition] ExecSql error, sql=%s", text.c_str());
    return IPALLOC_ERR_DB;
  }
  return 0;
}

uint32_t CIpAllocDBAccessMgr::DeleteIP(const CAllocIPInfo& record) {
  std::string cond = " ip = " + U(record.m_dwIP) + " and ";
  if (record.IsFDNEmpty())
    cond += "(portfdn = '" + Esc(record.m_strResFDN) + "' or portfdn = '' or portfdn is null)";
  else
    cond += "portfdn = '" + Esc(record.m_strResFDN) + "'";
  cond += " and neID = " + S(static_cast<int32_t>(record.m_dwDevID));
  const uint32_t rc = DelIPInfobyCondition(cond);
  if (rc != 0) IpAllocErr("[CIpAllocDBAccessMgr::DeleteIP]DelIPInfobyCondition failed.", rc);
  return rc;
}

uint32_t CIpAllocDBAccessMgr::DeleteIPByDevID(int neId, int rangeId) {
  std::string cond = " neID = " + S(neId);
  // A rangeId of -1 stands for all ranges: neId 5 with -1 deletes every row of device 5, with 7
  // only those in range 7.
  if (rangeId != -1) cond += " and rangeID = " + S(rangeId);
  const uint32_t rc = DelIPInfobyCondition(cond);
  if (rc != 0) IpAllocErr("[CIpAllocDBAccessMgr::DeleteIPByDevID]DelIPInfobyCondition failed.", rc);
  return rc;
}

uint32_t CIpAllocDBAccessMgr::DeleteIPByRangeID(int rangeId) {
  const uint32_t rc = DelIPInfobyCondition(" rangeID = " + S(rangeId));
  if (rc != 0) IpAllocErr("[DeleteIPByRangeID]DelIPInfobyCondition failed.", rc);
  return rc;
}

// extra is raw SQL appended after "and". If it contains an "or" at its top level it must bring its
// own parentheses, or rows with another ipConf would match.
uint32_t CIpAllocDBAccessMgr::DeleteIPByIpConf(int ipConf, const std::string& extra) {
  std::string cond = " ipConf = " + S(ipConf);
  if (!extra.empty()) cond += " and " + extra;
  const uint32_t rc = DelIPInfobyCondition(cond);
  if (rc != 0) IpAllocErr("[DeleteIPByIpConf]DelIPInfobyCondition failed.", rc);
  return rc;
}

uint32_t CIpAllocDBAccessMgr::DeleteIPByIpFDN(const std::string& portFdn) {
  return DelIPInfobyCondition(" portfdn = '" + Esc(portFdn) + "'");
}

// Passes the condition on unchanged, so the rule for an empty one in DelIPInfobyCondition applies
// here as well.
uint32_t CIpAllocDBAccessMgr::DeleteIPByCondition(const std::string& condition) {
  return DelIPInfobyCondition(condition);
}

// Sends ids and FDNs as two parallel lists in one statement, entry i of both from the same record.
// An empty list returns 0 without touching the database; a failure returns the data-access code.
int64_t CIpAllocDBAccessMgr::DeleteUsedNEIP(const std::vector<CAllocIPInfo>& records) {
  if (m_pSqlSession == nullptr) return IPALLOC_ERR_DB;
  if (records.empty()) return 0;
  std::vector<int32_t> ids;
  std::vector<std::string> fdns;
  for (const CAllocIPInfo& r : records) {
    ids.push_back(static_cast<int32_t>(r.m_dwDevID));
    fdns.push_back(r.m_strResFDN);
  }
  dao::CParamSet p;
  Put(p, "vecNEID", ids);
  Put(p, "vecNEFDN", fdns);
  return RunNamed(*m_pSqlSession, Id("DeleteUsedNEIP_WrapSql"), p, nullptr);
}

// Like DeleteUsedNEIP, but only the FDNs are sent, as the single unnamed parameter.
int64_t CIpAllocDBAccessMgr::DeleteUsedLtpIP(const std::vector<CAllocIPInfo>& records) {
  if (m_pSqlSession == nullptr) return IPALLOC_ERR_DB;
  if (records.empty()) return 0;
  std::vector<std::string> fdns;
  for (const CAllocIPInfo& r : records) fdns.push_back(r.m_strResFDN);
  return RunNamed(*m_pSqlSession, Id("DeleteUsedLtpIP_WrapSql"), One(fdns), nullptr);
}
