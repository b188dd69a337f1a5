// The pool manager: singleton, maximum-address cache, record completion and
// the small operations over the used-address table.
#include "CIpPoolMgr.h"

#include <json/json.h>

#include <ctime>
#include <map>

#include "CIPRangeCfg.h"
#include "CIpAllocDBAccessMgr.h"
#include "DaoSession.h"
#include "IpAllocErrors.h"
#include "IpAllocUtil.h"
#include "StrUID.h"
#include "VUDOProgress.h"
#include "VUDOTaskContext.h"
#include "ZetoSingleton.h"

namespace {
ZetoSingleton<CIpPoolMgr> g_instance;
}  // namespace

// The object is made by the factory passed to Get, so nothing is constructed until the first call.
CIpPoolMgr* CIpPoolMgr::Instance() {
  return g_instance.Get([] { return new CIpPoolMgr(); });
}

void CIpPoolMgr::DestroyInstance() { g_instance.Destroy(); }

// Writes the cached highest addresses back to the database, replacing the stored set. Entries
// whose range is no longer in ranges are dropped from the cache first: with ranges 1 and 3 and
// cached ids 1, 2 and 3, entry 2 goes.
uint32_t CIpPoolMgr::SaveMaxAllocIp(const std::vector<CIPRangeDtlInfo>& ranges) {
  // The copy lets the database work run after the cache mutex is released, so allocation threads
  // don't wait for it.
  std::map<unsigned, unsigned> copy;
  {
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    for (auto it = m_mapMaxIP.begin(); it != m_mapMaxIP.end();) {
      bool known = false;
      for (const CIPRangeDtlInfo& r : ranges) known = known || static_cast<uint32_t>(r.m_iRangeID) == it->first;
      // erase returns the next valid iterator; advancing the erased one would be undefined.
      it = known ? std::next(it) : m_mapMaxIP.erase(it);
    }
    // With nothing cached the stored table is left as it is.
    if (m_mapMaxIP.empty()) return 0;
    copy.insert(m_mapMaxIP.begin(), m_mapMaxIP.end());
  }
  dao::CSqlSession session("MCDB");
  CIpAllocDBAccessMgr db(&session);
  // The clear comes first so that rows of dropped ranges do not survive the insert.
  uint32_t rc = db.ClearMaxAllocIp();
  if (rc != 0) {
    IpAllocErr("[ClearMaxAllocIp]ClearMaxAllocIp failed.", rc);
    return rc;
  }
  const int64_t code = db.InsertMaxAllocIp(copy);
  if (code != 0) IpAllocErr("[InsertMaxAllocIp]InsertMaxAllocIp failed.", code);
  return static_cast<uint32_t>(code);
}

// Raises the highest address of a range in the cache and then in the database. The value never
// goes down here: with 100 cached, 90 returns at once and 110 is stored. Database errors are
// logged and not reported, and the cache keeps the new value.
void CIpPoolMgr::SetMaxIP(uint32_t ip, uint32_t rangeId) {
  {
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    // A range seen for the first time starts at 0, so any nonzero address is higher and gets
    // written.
    uint32_t& cached = m_mapMaxIP[rangeId];
    if (cached >= ip) return;
    cached = ip;
  }
  dao::CSqlSession session("MCDB");
  CIpAllocDBAccessMgr db(&session);
  std::map<unsigned, unsigned> stored;
  uint32_t rc = db.GetMaxAllocIpByRangeID(rangeId, stored);
  if (rc != 0) {
    IpAllocLog("[CIpPoolMgr::SetMaxIP]GetMaxAllocIpByRangeID failed %lu (%u, %u)", static_cast<unsigned long>(rc), ip,
               rangeId);
    return;
  }
  // An existing row is updated and a missing one inserted, which keeps this path from adding a
  // second row for the range.
  if (!stored.empty()) {
    rc = db.UpdateMaxAllocIpByRangeID(rangeId, ip);
    if (rc != 0)
      IpAllocLog("[CIpPoolMgr::SetMaxIP]UpdateMaxAllocIpByRangeID failed %lu (%u, %u)", static_cast<unsigned long>(rc),
                 ip, rangeId);
    return;
  }
  const int64_t code = db.InsertMaxAllocIp({{rangeId, ip}});
  if (code != 0)
    IpAllocLog("[CIpPoolMgr::SetMaxIP]InsertMaxAllocIp failed  %lu (%u, %u)", static_cast<unsigned long>(code), ip,
               rangeId);
}

// Prepares the pool data at start: ranges, synchronisation with RSS, loop-back clean-up, then the
// cache of highest addresses. A failed range load or an RSS that does not answer is not fatal. The
// result is that of LoadMaxAllocIp, or IPALLOC_ERR_CANCELED.
uint32_t CIpPoolMgr::InitIpData(bool progress) {
  IpAllocErr("InitIpData Start", IPALLOC_INFO_LINE);
  std::vector<CIPRangeDtlInfo> ranges;
  const unsigned long rrc = CIPRangeCfg::Instance()->GetIPRanges(ranges);
  if (rrc != 0) {
    // Drops a partly filled list, so the synchronisation below is skipped instead of running on
    // incomplete ranges.
    ranges.clear();
    IpAllocErr("CIpPoolMgr::InitIpData GetIPRanges failed", static_cast<long long>(rrc));
  }
  if (progress) {
    VUDO_util::SendProgress(10);
    VUDO_util::TETaskContext* ctx = VUDO_util::GetTaskContext();
    // A missing task context is handled like a cancel. Callers without one must pass progress as
    // false.
    if (ctx == nullptr || ctx->IsCanceled()) {
      IpAllocLog("[CIpPoolMgr::InitIpData]It is canceled by user.");
      return IPALLOC_ERR_CANCELED;
    }
  }
  if (!ranges.empty()) {
    // The wait is bounded: a service that never answers leaves the stored
    // addresses as they are and the load goes on.
    if (WaitForRSS() == 0) {
      IpAllocLog("RSS is running");
      SyncUsedIPFromRSS(ranges);
    }
  }
  deleteLoopBack();
  const uint32_t rc = LoadMaxAllocIp();
  IpAllocErr("InitIpData End", IPALLOC_INFO_LINE);
  return rc;
}

void CIpPoolMgr::deleteLoopBack() {
  dao::CSqlSession session("MCDB");
  CIpAllocDBAccessMgr db(&session);
  // Fixed text: port type 65562 is the loop-back interface.
  const uint32_t rc = db.DeleteIPByCondition("portfdn like '%|65562|%'");
  if (rc != 0) IpAllocErr("[CIpPoolMgr::deleteLoopBack] deleteLoopBack fail", rc);
}

// Fills the cache from the database. Stored values overwrite cached ones for the same range, and
// cached ranges without a stored row stay.
uint32_t CIpPoolMgr::LoadMaxAllocIp() {
  std::map<unsigned, unsigned> cursors;
  uint32_t rc = 0;
  {
    dao::CSqlSession session("MCDB");
    CIpAllocDBAccessMgr db(&session);
    // The inner block closes the session before the cache mutex is taken, so the two are not held
    // together.
    rc = db.GetMaxAllocIp(cursors);
  }
  if (rc != 0) {
    IpAllocErr("[LoadMaxAllocIp]GetMaxAllocIp failed.", rc);
    return rc;
  }
  std::lock_guard<std::mutex> lock(m_cacheMutex);
  for (const auto& kv : cursors)
    if (kv.first != 0) m_mapMaxIP[kv.first] = kv.second;
  return 0;
}

// Returns false and leaves ip untouched when the range has no cached value.
bool CIpPoolMgr::GetCachedMaxIP(uint32_t rangeId, uint32_t& ip) const {
  std::lock_guard<std::mutex> lock(m_cacheMutex);
  auto at = m_mapMaxIP.find(rangeId);
  if (at == m_mapMaxIP.end()) return false;
  ip = at->second;
  return true;
}

// Both ends of a range belong to it, and the first match in list order wins, so with overlapping
// ranges the order of the list decides. On false, out is unchanged.
bool CIpPoolMgr::FindRangeByIP(const std::vector<CIPRangeDtlInfo>& ranges, uint32_t ip, CIPRangeDtlInfo& out) {
  for (const CIPRangeDtlInfo& r : ranges) {
    if (r.m_dwInitIP <= ip && ip <= r.m_dwEndIP) {
      out = r;
      return true;
    }
  }
  return false;
}

bool CIpPoolMgr::GetRangeIDByIP(const std::vector<CIPRangeDtlInfo>& ranges, uint32_t ip, int32_t& rangeId) {
  CIPRangeDtlInfo r;
  if (!FindRangeByIP(ranges, ip, r)) return false;
  rangeId = r.m_iRangeID;
  return true;
}

// Completes records from the range that holds them and drops those outside every range. Only
// fields that are still 0 are filled, apart from the range ID, which is always set. The caller's
// list is replaced even when the result is false, and is then empty.
bool CIpPoolMgr::VerifyAndFillByRange(const std::vector<CIPRangeDtlInfo>& ranges, std::vector<CAllocIPInfo>& records) {
  std::vector<CAllocIPInfo> kept, extra;
  // Taken by value, because the record is completed before it is kept.
  for (CAllocIPInfo rec : records) {
    CIPRangeDtlInfo range;
    if (!FindRangeByIP(ranges, rec.m_dwIP, range)) {
      IpAllocLog("[VerifyAndFillByRange]IP is not in range.IP is: %d,fdn is: %s", static_cast<int>(rec.m_dwIP),
                 rec.m_strResFDN.c_str());
      continue;
    }
    rec.m_iRangeID = range.m_iRangeID;
    if (rec.m_dwNetmask == 0) rec.m_dwNetmask = range.m_dwNetmask;
    if (rec.m_iIPConf == 0) rec.m_iIPConf = 2;
    if (rec.m_lUpdateTime == 0) rec.m_lUpdateTime = static_cast<int64_t>(std::time(nullptr));
    if (rec.m_iUsage == 0) {
      // A range with m_isAutoAlloc 4 serves two usages, so one record without a usage becomes two
      // with conflict word 3: one with usage 2 and a copy with usage 3. A record that brings its
      // own usage is not split.
      if (range.m_isAutoAlloc == 4) {
        rec.m_iUsage = 2;
        rec.m_iIPConf = 3;
        CAllocIPInfo copy = rec;
        copy.m_iUsage = 3;
        extra.push_back(copy);
      } else {
        rec.m_iUsage = range.m_isAutoAlloc;
      }
    }
    kept.push_back(rec);
  }
  // The copies go behind the kept records, so the list can come out longer than it went in.
  kept.insert(kept.end(), extra.begin(), extra.end());
  records.swap(kept);
  return !records.empty();
}

// Translates the request's type into the stored usage, where 2 and 3 change places: type 2 gives
// usage 3, type 3 gives usage 2. Type 0 keeps the caller's value silently, and an unknown type
// keeps it and is logged.
void CIpPoolMgr::GetUsageByType(int type, unsigned& usage) {
  static const std::map<int, unsigned> table = {{1, 1}, {2, 3}, {3, 2}};
  auto at = table.find(type);
  if (at != table.end()) {
    usage = at->second;
    return;
  }
  if (type != 0) IpAllocErrFmt(type, "[GetUsageByType]the type is out of range. type:%d", type);
}

// Computes which blocks of four addresses can serve a link. Block n covers 4n to 4n+3, and a block
// counts when the range includes both middle addresses, 4n+1 and 4n+2.
void CIpPoolMgr::GetLinkBlockWindow(const CIPRangeDtlInfo& range, CIPBlockRange& out) {
  const uint32_t start = range.m_dwInitIP, end = range.m_dwEndIP;
  // Start 5 keeps block 1, whose middle addresses are 5 and 6. Start 6 has lost address 5 and
  // moves on to block 2.
  out.m_dwFirst = start / 4 + (start > 4 * (start / 4) + 1 ? 1 : 0);
  // End 10 keeps block 2, as 9 and 10 are both inside. End 9 falls back to block 1. An end of 0 or
  // 1 wraps to the largest unsigned value, which AnalysisUserIP handles.
  out.m_dwLast = end / 4 - (end < 4 * (end / 4) + 2 ? 1 : 0);
}

// Checks that a range holds at least one whole link block. Range 6 to 9 gives first block 2 and
// last block 1 and is refused; range 5 to 6 gives block 1 for both and passes.
uint32_t CIpPoolMgr::AnalysisUserIP(const CIPRangeDtlInfo& range) {
  CIPBlockRange w;
  GetLinkBlockWindow(range, w);
  // A window whose last block lies before its first counts as empty (the
  // unsigned count would otherwise wrap to a huge number).
  if (w.m_dwLast + 1 <= w.m_dwFirst || w.Count() < 1) {
    IpAllocErr("link IP:AnalysisUserIP dwCount < 1", IPALLOC_ERR_LINK_COUNT);
    return IPALLOC_ERR_NO_LINK_BLOCK;
  }
  return 0;
}

// There are two kinds of failure: an FDN that can't be parsed leaves neId as the caller set it,
// while one that parses without an NE part sets 0xFFFFFFFF.
void CIpPoolMgr::GetDevIDFromFDN(const std::string& fdn, uint32_t& neId) {
  Plinth::StrUIDParser p;
  if (!p.Parse(fdn.c_str())) return;
  long v = 0;
  neId = p.GetValue(v, "NE", 0) ? static_cast<uint32_t>(v) : 0xFFFFFFFF;
}

// Adds one NE address record with usage 3 if the object has a non-empty text in ipAddress that
// converts to a nonzero address. Anything else is skipped without an error. Mask, range and time
// are not set here.
void CIpPoolMgr::AddNeIPFromJson(const Json::Value& obj, const std::string& fdn, std::vector<CAllocIPInfo>& out) {
  // The type tests come first because the Json access below expects an object and a string.
  if (!obj.isObject() || !obj.isMember("ipAddress") || !obj["ipAddress"].isString()) return;
  const std::string text = obj["ipAddress"].asString();
  if (text.empty()) return;
  const uint32_t ip = converIPToUINT(text);
  if (ip == 0) return;
  CAllocIPInfo rec;
  GetDevIDFromFDN(fdn, rec.m_dwDevID);
  rec.m_dwIP = ip;
  rec.m_strResFDN = fdn;
  rec.m_iIPConf = 3;
  rec.m_iUsage = 3;
  out.push_back(rec);
}

// Appends to ips and does not clear it, so several calls can collect into one list. Reading into a
// local list first keeps ips unchanged on failure.
uint32_t CIpPoolMgr::LoadAllUsedIPbyRange(int rangeId, uint32_t low, uint32_t high, std::list<unsigned>& ips) {
  dao::CSqlSession session("MCDB");
  CIpAllocDBAccessMgr db(&session);
  std::list<unsigned> found;
  const uint32_t rc = db.GetUsedIPByRangeID(rangeId, low, high, found);
  if (rc != 0) {
    IpAllocErr("[LoadAllUsedIPbyRange]GetUsedIPByRangeID failed.", rc);
    return rc;
  }
  ips.insert(ips.end(), found.begin(), found.end());
  return 0;
}

// Works on the caller's session, so the read can be part of a transaction that the caller has
// open. GetIPInfobyRangeID below opens its own.
uint32_t CIpPoolMgr::GetIPInfo(dao::CSqlSession* session, uint32_t ip, std::vector<CAllocIPInfo>& rows) {
  CIpAllocDBAccessMgr db(session);
  const uint32_t rc = db.GetIPInfobyIP(ip, rows);
  if (rc != 0) IpAllocErr("[CIpPoolMgr::GetIPInfo] GetIPInfo fail", rc);
  return rc;
}

uint32_t CIpPoolMgr::GetRangeOccupyIPNum(std::map<int, int>& counts) {
  dao::CSqlSession session("MCDB");
  CIpAllocDBAccessMgr db(&session);
  const uint32_t rc = db.GetRangeOccupyIPNum(counts);
  if (rc != 0) IpAllocErr("[CIpPoolMgr::GetRangeOccupyIPNum]GetRangeOccupyIPNum fail", rc);
  return rc;
}

uint32_t CIpPoolMgr::GetIPInfobyRangeID(int rangeId, std::vector<CAllocIPInfo>& rows) {
  dao::CSqlSession session("MCDB");
  CIpAllocDBAccessMgr db(&session);
  const uint32_t rc = db.GetIPInfobyRangeID(rangeId, rows);
  if (rc != 0) IpAllocErr("[CIpPoolMgr::GetIPInfobyRangeID]GetIPInfobyRangeID fail", rc);
  return rc;
}

// Inserts the rows as they are, with no check for existing ones. Callers that want to avoid
// doubles run GetIPNotInDB first.
uint32_t CIpPoolMgr::StoreIP2DB(dao::CSqlSession* session, const std::vector<CAllocIPInfo>& rows) {
  CIpAllocDBAccessMgr db(session);
  const uint32_t rc = db.InsertIPInfo2DB(rows);
  if (rc != 0) IpAllocErr("[CIpPoolMgr::StoreIP2DB] InsertIPInfo2DB fail", rc);
  return rc;
}

// Deletes within the caller's session and leaves begin, commit and rollback to the caller.
uint32_t CIpPoolMgr::DelIPByDevID(dao::CSqlSession* session, int neId, int rangeId) {
  CIpAllocDBAccessMgr db(session);
  const uint32_t rc = db.DeleteIPByDevID(neId, rangeId);
  if (rc != 0) IpAllocErr("[CIpPoolMgr::DelIPByDevID] DeleteIPByDevID fail", rc);
  return rc;
}

uint32_t CIpPoolMgr::UpdateUsedIPOwner(const CIPRangeDtlInfo& range) {
  dao::CSqlSession session("MCDB");
  CIpAllocDBAccessMgr db(&session);
  return db.UpdateUsedIPOwner(range);
}
