// Occupation, pushed addresses, release and conflicts of the pool manager.
#include <ctime>

#include "CIPRangeCfg.h"
#include "CIpAllocDBAccessMgr.h"
#include "CIpPoolMgr.h"
#include "DaoSession.h"
#include "IpAllocErrors.h"
#include "IpAllocNumbers.h"
#include "IpAllocUtil.h"
#include "TNCfgMgr.h"
#include "VUDOTrace.h"
#include "qcommon.h"
#include "qconcordmgripalloc.h"

using qconcordmgripalloc::Ipv4Of;

namespace {
std::string Fdn(const qcommon::QAsnUniResID& id) { return AsnOcts2String(id.strFDN); }
bool SameFdn(const std::string& a, const std::string& b) { return a == b; }
}  // namespace

// Makes the response a copy of the request's items with status 0. OccupyIPAddr and
// CheckIPUseStatus then walk the response list, reading each item's address and writing its status
// in the same place.
void CIpPoolMgr::InitOccupyResponse(const qconcordmgripalloc::QAsnOccupyIPReq& req,
                                    qconcordmgripalloc::QAsnOccupyIPRsp& rsp) {
  // Without the clear, a response object used twice would keep the items of the earlier request.
  rsp.olstOccuIPSta.Clear();
  for (AsnListNode* n = req.olstOccuIP.FirstNode(); n != nullptr; n = n->next) {
    qconcordmgripalloc::QAsnPortIpInfo* item = rsp.olstOccuIPSta.Append();
    *item = *static_cast<const qconcordmgripalloc::QAsnPortIpInfo*>(n->data);
    item->allocErrCode.Set(0);
  }
  rsp.result.Set(0);
}

// Puts one status on every item and sets the overall result, for failures that hit the request as
// a whole.
void CIpPoolMgr::SetOccupyResult(qconcordmgripalloc::QAsnOccupyIPRsp& rsp, int64_t itemStatus, int64_t result) {
  for (AsnListNode* n = rsp.olstOccuIPSta.FirstNode(); n != nullptr; n = n->next)
    static_cast<qconcordmgripalloc::QAsnPortIpInfo*>(n->data)->allocErrCode.Set(static_cast<int>(itemStatus));
  rsp.result.Set(static_cast<int>(result));
}

// Takes address, mask, NE and FDN from a request item. The usage must already hold the value from
// the request's type, because it is overwritten here just for port FDNs.
void CIpPoolMgr::FillOccupyRecord(const qconcordmgripalloc::QAsnPortIpInfo& item, CAllocIPInfo& rec, bool trace,
                                  bool forced) {
  rec.m_dwIP = Ipv4Of(item.portIp);
  rec.m_dwNetmask = Ipv4Of(item.ipMask);
  rec.m_dwDevID = static_cast<uint32_t>(item.portIndex->neID.Value());
  rec.m_strResFDN = Fdn(*item.portIndex);
  rec.m_iIPConf = 3;
  // The match is on text anywhere in the FDN. A hit sets usage 1 whatever type the request named.
  if (rec.m_strResFDN.find("LP") != std::string::npos || rec.m_strResFDN.find("PP") != std::string::npos)
    rec.m_iUsage = 1;
  if (trace) VUDO_util::AsnTrace(&item, GetIpAllocDbgLog(), 1);
  IpAllocErr(std::string(forced ? "[OccupyIPAddr]Occupy IP force, " : "[OccupyIPAddr]Occupy IP, ") + "FDN:" +
                 rec.m_strResFDN + ",IP:" + std::to_string(rec.m_dwIP) + ",DevID:" + std::to_string(rec.m_dwDevID),
             IPALLOC_INFO_LINE);
}

// Decides for one record whether it takes over a row, is inserted, replaces a row or needs
// nothing, and adds it to at most one of the lists. Nothing is written here; HandleDBOper does
// that. A nonzero result means a failed read or, without forced, an address already in use.
uint32_t CIpPoolMgr::CompareWithDB(const CAllocIPInfo& rec, std::vector<CAllocIPInfo>& update,
                                   std::vector<CAllocIPInfo>& insert, std::vector<CAllocIPInfo>& replace, bool forced) {
  dao::CSqlSession session("MCDB");
  CIpAllocDBAccessMgr db(&session);
  std::vector<CAllocIPInfo> rows;
  uint32_t rc = db.GetIPInfobyIP(rec.m_dwIP, rows);
  if (rc != 0) return rc;
  for (const CAllocIPInfo& s : rows) {
    // A row with conflict word 1 and the same usage may be taken over. This test stands before the
    // FDN check, so such a row does not refuse the address even when it has another FDN.
    if (s.m_iIPConf == 1 && s.m_iUsage == rec.m_iUsage) {
      update.push_back(rec);
      return 0;
    }
    // Usage is part of the test: an address stored with usage 2 does not block a request for the
    // same address with usage 3. In forced mode the row is passed over and the search goes on.
    if (!forced && !SameFdn(s.m_strResFDN, rec.m_strResFDN) && s.m_iUsage == rec.m_iUsage) {
      IpAllocErr("[OccupyIPAddr]DB Exist IP,fdn:" + s.m_strResFDN + "IP:" + std::to_string(rec.m_dwIP),
                 IPALLOC_INFO_LINE);
      return IPALLOC_ERR_IP_USED;
    }
    // The same address, NE, FDN and usage are already stored, so there is nothing to write.
    if (s.m_dwIP == rec.m_dwIP && s.m_dwDevID == rec.m_dwDevID && s.m_strResFDN == rec.m_strResFDN &&
        s.m_iUsage == rec.m_iUsage)
      return 0;
  }
  // No row of this address settled the case, so the next question is whether this FDN already has
  // an address of this usage.
  std::vector<CAllocIPInfo> same;
  rc = db.GetIPInfobyFdnAndUsage(rec, same);
  if (rc != 0) return rc;
  bool allTaken = true;
  for (const CAllocIPInfo& s : same) allTaken = allTaken && s.m_iIPConf == 1;
  (same.empty() || allTaken ? insert : replace).push_back(rec);
  return 0;
}

// The inserts, replacements and take-overs of one occupation stand or fall
// together: one transaction, rolled back at the first failed statement.
uint32_t CIpPoolMgr::HandleDBOper(const std::vector<CAllocIPInfo>& insert, const std::vector<CAllocIPInfo>& replace,
                                  const std::vector<CAllocIPInfo>& update) {
  // Spares a transaction when the comparison found everything stored already.
  if (insert.empty() && replace.empty() && update.empty()) return 0;
  dao::CSqlSession session("MCDB");
  CIpAllocDBAccessMgr db(&session);
  if (!session.BeginTransaction().IsOK()) {
    IpAllocErr("[HandleDBOper]BeginTransaction failed", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  uint32_t rc = 0;
  if (!insert.empty()) rc = db.InsertIPInfo2DB(insert);
  // Each step runs only if the one before succeeded, so rc keeps the first failure and decides on
  // the rollback below.
  if (rc == 0 && !replace.empty()) rc = static_cast<uint32_t>(db.UpdateIPByFdnAndUsage(replace));
  if (rc == 0 && !update.empty() && db.UpdateIPByIPAndState(update) != 0) {
    IpAllocErr("[HandleDBOper]UpdateIPByIPAndState failed", IPALLOC_ERR_DB);
    rc = IPALLOC_ERR_DB;
  }
  if (rc != 0) {
    session.Rollback();
    return rc;
  }
  if (!session.Commit().IsOK()) {
    IpAllocErr("[HandleDBOper]Commit failed", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  return 0;
}

// Occupies the requested addresses one by one and reports through rsp. The return value is nonzero
// only when the ranges can't be loaded; failures of single items show in their allocErrCode and in
// rsp.result, which callers therefore have to read.
uint32_t CIpPoolMgr::OccupyIPAddr(const qconcordmgripalloc::QAsnOccupyIPReq& req,
                                  qconcordmgripalloc::QAsnOccupyIPRsp& rsp, bool forced) {
  InitOccupyResponse(req, rsp);
  std::vector<CIPRangeDtlInfo> ranges;
  const unsigned long grc = CIPRangeCfg::Instance()->GetIPRanges(ranges);
  if (grc != 0) {
    SetOccupyResult(rsp, static_cast<int64_t>(grc), static_cast<int64_t>(grc));
    IpAllocErr("[OccupyIPAddr]GetIPRanges failed", static_cast<long long>(grc));
    return static_cast<uint32_t>(grc);
  }
  ns_utility::TNCfgMgr* cfg = ns_utility::TNCfgMgr::Instance();
  // Read once before the loop. Without a configuration manager the item trace is off.
  const bool trace = cfg != nullptr && cfg->IsCfgParamEnable("bTraceQAsnPortIpInfo");
  IpAllocLog("OnAsnCmd QCMD_OCCUPY_IP_APPLY olstOccuIPSta size %d", static_cast<int>(rsp.olstOccuIPSta.Count()));
  bool handled = false;
  for (AsnListNode* n = rsp.olstOccuIPSta.FirstNode(); n != nullptr; n = n->next) {
    auto* item = static_cast<qconcordmgripalloc::QAsnPortIpInfo*>(n->data);
    CAllocIPInfo rec;
    // The type is optional. GetUsageByType leaves usage alone for type 0 or an unknown type, so
    // the record's initial value is passed in and written back.
    if (req.poIPType.get() != nullptr) {
      unsigned usage = static_cast<unsigned>(rec.m_iUsage);
      GetUsageByType(static_cast<int>(req.poIPType.get()->Value()), usage);
      rec.m_iUsage = static_cast<int32_t>(usage);
    }
    FillOccupyRecord(*item, rec, trace, forced);
    std::vector<CAllocIPInfo> recs{rec};
    // An address outside the ranges is not an error: the item keeps status 0 and counts as
    // handled.
    if (!VerifyAndFillByRange(ranges, recs)) {
      IpAllocErr("[OccupyIPAddr]IP is not in range", IPALLOC_INFO_LINE);
      handled = true;
      continue;
    }
    std::vector<CAllocIPInfo> update, insert, replace;
    uint32_t rc = 0;
    // There can be two records for one item, when an automatic range serves both usages. If either
    // is refused, neither is written.
    for (const CAllocIPInfo& r : recs) {
      rc = CompareWithDB(r, update, insert, replace, forced);
      if (rc != 0) break;
    }
    if (rc != 0) {
      item->allocErrCode.Set(static_cast<int>(rc));
      rsp.result.Set(static_cast<int>(IPALLOC_ERR_PART_FAILED));
      IpAllocErr("[OccupyIPAddr]GetIPInfo failed", rc);
      continue;
    }
    // Each item has its own lists and transaction, so a failed item does not undo those stored
    // before it.
    rc = HandleDBOper(insert, replace, update);
    if (rc != 0) {
      item->allocErrCode.Set(static_cast<int>(rc));
      rsp.result.Set(static_cast<int>(IPALLOC_ERR_PART_FAILED));
      IpAllocErr("[OccupyIPAddr]HandleDBOper failed", rc);
      continue;
    }
    handled = true;
  }
  // With three items and one failure the result stays IPALLOC_ERR_PART_FAILED. If all three fail,
  // handled is still false and it becomes IPALLOC_ERR_ALL_FAILED.
  if (!handled && static_cast<uint32_t>(rsp.result.Value()) == IPALLOC_ERR_PART_FAILED)
    rsp.result.Set(static_cast<int>(IPALLOC_ERR_ALL_FAILED));
  return 0;
}

// Stores the records found by the event handlers. They are compared in forced mode, so another
// FDN's row does not refuse them. The list is completed and filtered in place, and an empty list,
// or one with no address in a range, returns 0.
uint32_t CIpPoolMgr::ReplaceOccupyIPByFDNAndType(std::vector<CAllocIPInfo>& records) {
  if (records.empty()) return 0;
  std::vector<CIPRangeDtlInfo> ranges;
  const unsigned long grc = CIPRangeCfg::Instance()->GetIPRanges(ranges);
  if (grc != 0) {
    IpAllocErr("[ReplaceOccupyIPByFDNAndType]GetIPRanges failed", static_cast<long long>(grc));
    return static_cast<uint32_t>(grc);
  }
  if (!VerifyAndFillByRange(ranges, records)) return 0;
  std::vector<CAllocIPInfo> update, insert, replace;
  for (const CAllocIPInfo& r : records) {
    const uint32_t rc = CompareWithDB(r, update, insert, replace, true);
    if (rc != 0) {
      IpAllocErr("[ReplaceOccupyIPByFDNAndUsage]Compare with db error", rc);
      // Returns before HandleDBOper, so one failed comparison leaves the whole batch unwritten.
      return rc;
    }
  }
  // All records of the batch share this one transaction.
  return HandleDBOper(insert, replace, update);
}

bool CIpPoolMgr::HasSamePortIP(const std::vector<CAllocIPInfo>& rows, const CAllocIPInfo& rec) {
  for (const CAllocIPInfo& s : rows)
    if (s.IsSameUse(rec)) return true;
  return false;
}

// Removes the records that already have a row of the same use, with one read for each record.
// Those that remain keep their order.
uint32_t CIpPoolMgr::GetIPNotInDB(dao::CSqlSession* session, std::vector<CAllocIPInfo>& records) {
  std::vector<CAllocIPInfo> kept;
  for (size_t i = 0; i < records.size(); ++i) {
    std::vector<CAllocIPInfo> rows;
    const uint32_t rc = GetIPInfo(session, records[i].m_dwIP, rows);
    if (rc != 0) {
      IpAllocErr("[GetIPNotInDB]GetIPInfo failed", rc);
      // After a failed read the list holds the records found to be new plus the unchecked ones,
      // starting with the one that failed. With four records and a failure at the third, the third
      // and fourth stay in.
      kept.insert(kept.end(), records.begin() + static_cast<long>(i), records.end());
      records.swap(kept);
      return rc;
    }
    if (!HasSamePortIP(rows, records[i])) kept.push_back(records[i]);
  }
  records.swap(kept);
  return 0;
}

// Stores the addresses pushed for a list of NEs, one NE at a time. With keepStored false, records
// that already have a row are filtered out first; with true, each record inside a range is
// inserted. The first error ends the loop and is returned.
uint32_t CIpPoolMgr::StorePushIP2DB(const qconcordmgripalloc::QAsnPushUsedIPReq& req, bool keepStored) {
  dao::CSqlSession session("MCDB");
  std::vector<CIPRangeDtlInfo> ranges;
  const unsigned long grc = CIPRangeCfg::Instance()->GetIPRanges(ranges);
  if (grc != 0) {
    IpAllocErr("[StorePushIP2DB]GetIPRanges failed", static_cast<long long>(grc));
    return static_cast<uint32_t>(grc);
  }
  for (AsnListNode* n = req.olstUsedIp.FirstNode(); n != nullptr; n = n->next) {
    const auto* ne = static_cast<const qconcordmgripalloc::QAsnUsedIpInfo*>(n->data);
    std::vector<CAllocIPInfo> recs;
    for (AsnListNode* m = ne->olstUsedIp.FirstNode(); m != nullptr; m = m->next) {
      const auto* u = static_cast<const qconcordmgripalloc::QAsnNeUsedIpInfo*>(m->data);
      CAllocIPInfo rec;
      rec.m_dwIP = Ipv4Of(u->portIp);
      rec.m_dwNetmask = Ipv4Of(u->ipMask);
      rec.m_dwDevID = static_cast<uint32_t>(ne->neID.Value());
      rec.m_strResFDN = Fdn(*u->portIndex);
      // FDNs containing "PP" or "LP" get usage 1 and the rest usage 2. As the usage is never 0
      // here, VerifyAndFillByRange does not split these records in two.
      rec.m_iUsage =
          rec.m_strResFDN.find("PP") != std::string::npos || rec.m_strResFDN.find("LP") != std::string::npos ? 1 : 2;
      IpAllocErr("[StorePushIP2DB]Push IP,FDN:" + rec.m_strResFDN + ",IP:" + std::to_string(rec.m_dwIP) +
                     ",DevID:" + std::to_string(rec.m_dwDevID),
                 IPALLOC_INFO_LINE);
      recs.push_back(rec);
    }
    // The result is not needed: if no record lies in a range, recs is simply empty for the steps
    // below.
    VerifyAndFillByRange(ranges, recs);
    if (!keepStored) {
      const uint32_t rc = GetIPNotInDB(&session, recs);
      if (rc != 0) {
        IpAllocErr("[StorePushIP2DB]GetIPNotInDB failed", rc);
        return rc;
      }
    }
    const uint32_t rc = StoreIP2DB(&session, recs);
    if (rc != 0) {
      IpAllocErr("[StorePushIP2DB]StoreIP2DB failed", rc);
      return rc;
    }
  }
  return 0;
}

namespace {
// Shared body of the two inserts below, which differ only in their log text. The caller's list is
// filtered in place and afterwards holds the records handed to the insert.
uint32_t InsertNew(CIpPoolMgr& mgr, std::vector<CAllocIPInfo>& records, const char* failText) {
  if (records.empty()) return 0;
  dao::CSqlSession session("MCDB");
  mgr.GetIPNotInDB(&session, records);
  const uint32_t rc = mgr.StoreIP2DB(&session, records);
  if (rc != 0) IpAllocErr(failText, rc);
  return rc;
}
}  // namespace

uint32_t CIpPoolMgr::InsertUsedNEIPToDB(std::vector<CAllocIPInfo>& records) {
  return InsertNew(*this, records, "[InsertUsedNEIPToDB]StoreIP2DB failed.");
}
uint32_t CIpPoolMgr::InsertUsedLtpIPToDB(std::vector<CAllocIPInfo>& records) {
  return InsertNew(*this, records, "[InsertUsedLtpIPToDB]StoreIP2DB failed.");
}

// Checks each requested address against its port's FDN without occupying it. Each item carries its
// own status, and the overall result is IPALLOC_ERR_ALL_FAILED when the number of failures equals
// the number of items. A partly failed request has result 0, so callers must read the items.
uint32_t CIpPoolMgr::CheckIPUseStatus(const qconcordmgripalloc::QAsnOccupyIPReq& req,
                                      qconcordmgripalloc::QAsnOccupyIPRsp& rsp) {
  InitOccupyResponse(req, rsp);
  dao::CSqlSession session("MCDB");
  CIpAllocDBAccessMgr db(&session);
  unsigned long failed = 0;
  uint32_t last = 0;
  for (AsnListNode* n = rsp.olstOccuIPSta.FirstNode(); n != nullptr; n = n->next) {
    auto* item = static_cast<qconcordmgripalloc::QAsnPortIpInfo*>(n->data);
    last = db.CheckIpUseStatus(Fdn(*item->portIndex), Ipv4Of(item->portIp));
    item->allocErrCode.Set(static_cast<int>(last));
    if (last != 0) {
      ++failed;
      IpAllocErr("[CheckIPUseStatus] The ip address is used by another port or Database error!", last);
    }
  }
  rsp.result.Set(failed == rsp.olstOccuIPSta.Count() ? static_cast<int>(IPALLOC_ERR_ALL_FAILED) : 0);
  return last;
}

// Releases exactly one use of an address, even when identical rows are stored. It picks a row,
// deletes it with its copies and writes the surplus copies back. If no row fits, it returns 0
// without opening a transaction.
uint32_t CIpPoolMgr::ReleaseOneUsedIP(dao::CSqlSession* session, const CAllocIPInfo& rec) {
  std::vector<CAllocIPInfo> rows;
  CIpAllocDBAccessMgr db(session);
  uint32_t rc = db.GetIPInfobyIP(rec.m_dwIP, rows);
  if (rc != 0) {
    IpAllocErr("[CIpPoolMgr::ReleaseOneUsedIP] GetIPInfo fail", rc);
    return rc;
  }
  // Points into rows, which must not be changed while chosen is in use.
  const CAllocIPInfo* chosen = nullptr;
  bool exact = false;
  std::vector<CAllocIPInfo> copies;
  for (const CAllocIPInfo& s : rows) {
    // The first row for the same port and address is the best match and replaces an earlier
    // fallback. Copies collected for that fallback are dropped, since its rows won't be deleted.
    if (!exact && s.IsSamePortIP(rec)) {
      if (chosen != nullptr) copies.clear();
      chosen = &s;
      exact = true;
      continue;
    }
    // The fallback is a row stored without an FDN for the same NE and address. It is taken only
    // while nothing has been chosen.
    if (chosen == nullptr && s.IsFDNEmpty() && s.IsSameNeIP(rec)) {
      chosen = &s;
      continue;
    }
    // With three identical rows the first is chosen and two land in copies. The delete removes
    // three and the insert restores two, so one use is released.
    if (chosen != nullptr && s == *chosen) copies.push_back(s);
  }
  if (chosen == nullptr) return 0;
  // The delete takes every copy of the row; the copies beyond the one
  // released are written back in the same transaction, so a failure loses
  // none of them.
  if (session == nullptr || !session->BeginTransaction().IsOK()) {
    IpAllocErr("[CIpPoolMgr::ReleaseOneUsedIP] BeginTransaction fail", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  // This must come before the insert, as it would otherwise remove the restored copies too.
  rc = db.DeleteIP(*chosen);
  if (rc != 0) {
    IpAllocErr("[CIpPoolMgr::ReleaseOneUsedIP] DeleteIP fail", rc);
    session->Rollback();
    return rc;
  }
  rc = db.InsertIPInfo2DB(copies);
  if (rc != 0) {
    IpAllocErr("[CIpPoolMgr::ReleaseOneUsedIP] InsertIPInfo2DB fail", rc);
    session->Rollback();
    return rc;
  }
  if (!session->Commit().IsOK()) {
    IpAllocErr("[CIpPoolMgr::ReleaseOneUsedIP] Commit fail", IPALLOC_ERR_DB);
    return IPALLOC_ERR_DB;
  }
  return 0;
}

// Goes on after a failed delete so that one bad row does not keep the rest. The result is the code
// of the last failure, or 0 if there was none. Transactions are left to the caller.
uint32_t CIpPoolMgr::LoopDeleteRedundantIP(dao::CSqlSession* session, const std::vector<CAllocIPInfo>& records) {
  CIpAllocDBAccessMgr db(session);
  uint32_t last = 0;
  for (const CAllocIPInfo& r : records) {
    const uint32_t rc = db.DeleteIP(r);
    if (rc != 0) {
      IpAllocErr("[CIpPoolMgr::LoopDeleteRedundantIP] DeleteIP failed", rc);
      last = rc;
    }
  }
  return last;
}

// Reads the conflicting rows and keeps one for each port and address. The first one in database
// order stays, and the order of the kept rows does not change. On a failed read the error is
// returned before this step.
uint32_t CIpPoolMgr::GetConflictIPInfo(std::vector<CAllocIPInfo>& records) {
  dao::CSqlSession session("MCDB");
  CIpAllocDBAccessMgr db(&session);
  const uint32_t rc = db.GetConflictIPInfo(records);
  if (rc != 0) {
    IpAllocErr("[CIpPoolMgr::GetConflictIPInfo]GetConflictIPInfo fail", rc);
    return rc;
  }
  std::vector<CAllocIPInfo> kept;
  for (const CAllocIPInfo& r : records) {
    bool dup = false;
    // Compares with each row kept so far, so the cost grows with the square of the number of
    // conflicts.
    for (const CAllocIPInfo& k : kept) dup = dup || k.IsSamePortIP(r);
    if (!dup) kept.push_back(r);
  }
  records.swap(kept);
  return 0;
}
