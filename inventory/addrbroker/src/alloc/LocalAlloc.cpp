// The local allocation of link /30 blocks and LSR IDs from the range table:
// each range is searched from its cached cursor, once more from its start,
// then the next candidate range is tried; the allocated addresses are
// stored as used-address rows with conflict word 2.
#include <algorithm>
#include <ctime>

#include "CIPRangeCfg.h"
#include "CIpAllocDBAccessMgr.h"
#include "CIpPoolMgr.h"
#include "DaoSession.h"
#include "IpAllocErrors.h"
#include "IpAllocUtil.h"

namespace {

constexpr uint32_t kNoRange = 0x42005043;
constexpr uint32_t kNoSuitableRange = 0x4200509c;
constexpr uint32_t kNotEnough = 0x4200502a;
constexpr uint32_t kLinkMask = 0xFFFFFFFC;

bool IsNetOrBroadcastOctet(uint32_t ip) { return (ip & 0xFF) == 0 || (ip & 0xFF) == 0xFF; }

// Same range, both addresses on .1 or .2 of a block, one apart.
bool IsLinkPeerAddress(const CAllocIPInfo& a, const CAllocIPInfo& b) {
  if (a.m_iRangeID != b.m_iRangeID) return false;
  if (!CIpPoolMgr::IsLinkHostAddress(a.m_dwIP) || !CIpPoolMgr::IsLinkHostAddress(b.m_dwIP)) return false;
  return a.m_dwIP + 1 == b.m_dwIP || b.m_dwIP + 1 == a.m_dwIP;
}

}  // namespace

void CIpPoolMgr::ResetMaxIP(uint32_t rangeId) {
  std::lock_guard<std::mutex> lock(m_cacheMutex);
  m_mapMaxIP[rangeId] = 1;
}

void CIpPoolMgr::SetPairResult(CLinkAllocIPInfo& pair, int32_t code) {
  pair.m_oSrcPort.m_iAllocErrCode = code;
  pair.m_oDstPort.m_iAllocErrCode = code;
  if (code != 0) {
    pair.m_oSrcPort.m_dwIP = 0;
    pair.m_oDstPort.m_dwIP = 0;
  }
}

void CIpPoolMgr::SetLsrIDResult(CPortIPInfo& req, int32_t code) {
  req.m_iAllocErrCode = code;
  if (code != 0) req.m_dwIP = 0;
}

uint32_t CIpPoolMgr::AllocLinkIP(std::vector<CLinkAllocIPInfo>& pairs) {
  std::vector<CIPRangeDtlInfo> ranges;
  const unsigned long rc = CIPRangeCfg::Instance()->GetIPRanges(ranges, 1);
  if (rc != 0) {
    IpAllocErr("[CIpPoolMgr::AllocLinkIP]GetAllocIPRanges failed:", static_cast<long long>(rc));
    return static_cast<uint32_t>(rc);
  }
  if (ranges.empty()) {
    IpAllocErr("[CIpPoolMgr::AllocLinkIP]IP Range is null.", kNoRange);
    return kNoRange;
  }
  // The ranges' subnet texts as topology subnet ids, for the filters.
  ResolveRangeSubnets(ranges);
  for (CLinkAllocIPInfo& pair : pairs) AllocLinkIPForPair(ranges, pair);
  return 0;
}

void CIpPoolMgr::GetLinkRangesForPair(const std::vector<CIPRangeDtlInfo>& ranges, CLinkAllocIPInfo& pair,
                                      std::vector<CIPRangeDtlInfo>& candidates) {
  std::list<std::string> srcNets, dstNets;
  GetCommonSubnets(pair.m_oSrcPort.m_dwNeID, pair.m_oDstPort.m_dwNeID, srcNets, dstNets, true);
  if (!srcNets.empty() && !dstNets.empty()) {
    GetLinkRangesBySubnets(candidates, ranges, srcNets, dstNets);
    IpAllocLog("src ne id:%d, dst ne id:%d, available ip range size:%d", static_cast<int>(pair.m_oSrcPort.m_dwNeID),
               static_cast<int>(pair.m_oDstPort.m_dwNeID), static_cast<int>(candidates.size()));
    return;
  }
  SetPairResult(pair, static_cast<int32_t>(kNoSuitableRange));
  IpAllocLog("do not find the available IP range!!");
}

void CIpPoolMgr::AllocLinkIPForPair(const std::vector<CIPRangeDtlInfo>& ranges, CLinkAllocIPInfo& pair) {
  std::vector<CIPRangeDtlInfo> candidates;
  GetLinkRangesForPair(ranges, pair, candidates);
  if (candidates.empty()) {
    SetPairResult(pair, static_cast<int32_t>(kNoSuitableRange));
    return;
  }
  std::vector<CLinkIPResult> results;
  const uint32_t rc = AllocLinkIPFromRanges(candidates, results, 1);
  if (rc != 0) IpAllocErr("Get IP from nw_linkIPInfo Error:", rc);
  if (results.empty()) {
    SetPairResult(pair, static_cast<int32_t>(kNotEnough));
    IpAllocLog("there is not enough IP!!");
    return;
  }
  std::vector<CAllocIPInfo> rows;
  BuildLinkIPRecords(results.front(), pair, rows);
  dao::CSqlSession session("MCDB");
  const uint32_t src = StoreIP2DB(&session, rows);
  if (src != 0) {
    SetPairResult(pair, static_cast<int32_t>(src));
    IpAllocErr("[QCMD_GETPORTIP]StoreIP2DB failed", src);
  }
}

void CIpPoolMgr::BuildLinkIPRecords(const CLinkIPResult& result, CLinkAllocIPInfo& pair,
                                    std::vector<CAllocIPInfo>& rows) {
  pair.ResetErrors();
  pair.SetResult(result.m_dwLowIP, result.m_dwHighIP, kLinkMask);
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  auto row = [&](uint32_t rangeId, uint32_t linkId, uint32_t ip, const CPortIPInfo& end) {
    CAllocIPInfo r;
    r.m_iRangeID = static_cast<int32_t>(rangeId);
    r.m_dwLinkID = linkId;
    r.m_dwIP = ip;
    r.m_dwNetmask = kLinkMask;
    r.m_dwDevID = end.m_dwNeID;
    r.m_strResFDN = end.m_strFDN;
    r.m_iIPConf = 2;
    r.m_iUsage = 1;
    r.m_lUpdateTime = now;
    return r;
  };
  rows.push_back(row(result.m_dwSrcRangeID, pair.m_dwLinkID, result.m_dwLowIP, pair.m_oSrcPort));
  rows.push_back(row(result.m_dwDstRangeID, 0, result.m_dwHighIP, pair.m_oDstPort));
}

uint32_t CIpPoolMgr::AllocLinkIPFromRanges(const std::vector<CIPRangeDtlInfo>& candidates,
                                           std::vector<CLinkIPResult>& results, uint32_t wanted) {
  uint32_t rc = 0;
  for (const CIPRangeDtlInfo& range : candidates) {
    rc = AllocLinkIPbyRange(range, results, wanted);
    if (results.size() >= wanted) return rc;
    // Once more from the start of the range.
    ResetMaxIP(static_cast<uint32_t>(range.m_iRangeID));
    results.clear();
    rc = AllocLinkIPbyRange(range, results, wanted);
    if (rc != 0) IpAllocErr("Get IP from nw_linkIPInfo Error again", rc);
    if (results.size() >= wanted) return rc;
    results.clear();
  }
  return rc;
}

uint32_t CIpPoolMgr::AllocLinkIPbyRange(const CIPRangeDtlInfo& range, std::vector<CLinkIPResult>& results,
                                        uint32_t wanted) {
  if (range.m_isAutoAlloc != 1) return 0;
  uint32_t from = 1;
  if (!GetCachedMaxIP(static_cast<uint32_t>(range.m_iRangeID), from)) from = 1;
  if (range.m_dwEndIP <= from) return 0;
  CAllocWindow window;
  window.m_dwRangeID = static_cast<uint32_t>(range.m_iRangeID);
  window.m_dwLow = std::max(range.m_dwInitIP, from);
  window.m_dwHigh = range.m_dwEndIP;
  std::list<unsigned> usedList;
  const uint32_t rc = LoadAllUsedIPbyRange(range.m_iRangeID, window.m_dwLow, window.m_dwHigh, usedList);
  if (rc != 0) {
    IpAllocErr("CIpPoolMgr::AllocLinkIPbyRange LoadAllUseAndLockIPbyRange fail", rc);
    return rc;
  }
  IpAllocLog("used ip size:%d", static_cast<int>(usedList.size()));
  if (static_cast<uint64_t>(usedList.size()) >= static_cast<uint64_t>(window.m_dwHigh) - window.m_dwLow + 1) return 0;
  std::vector<unsigned> used(usedList.begin(), usedList.end());
  std::sort(used.begin(), used.end());
  std::vector<unsigned> free;
  GetFreeIPList(window, used, free);
  std::vector<CLinkIPResult> found;
  if (SearchLinkIPPairs(window, free, wanted, found) < wanted) return 0;
  results.insert(results.end(), found.begin(), found.end());
  return 0;
}

void CIpPoolMgr::GetFreeIPList(const CAllocWindow& window, const std::vector<unsigned>& used,
                               std::vector<unsigned>& free) {
  auto next = used.begin();
  for (uint64_t ip = window.m_dwLow; ip <= window.m_dwHigh; ++ip) {
    while (next != used.end() && *next < ip) ++next;
    if (next != used.end() && *next == ip) continue;
    free.push_back(static_cast<unsigned>(ip));
  }
}

uint32_t CIpPoolMgr::SearchLinkIPPairs(const CAllocWindow& window, const std::vector<unsigned>& free, uint32_t wanted,
                                       std::vector<CLinkIPResult>& results) {
  if (wanted == 0) return 0;
  CIPRangeDtlInfo bounds;
  bounds.m_dwInitIP = window.m_dwLow;
  bounds.m_dwEndIP = window.m_dwHigh;
  CIPBlockRange blocks;
  GetLinkBlockWindow(bounds, blocks);
  IpAllocLog("link IP:AnalysisUserIP dwMin = %d, dwMax = %d", static_cast<int>(blocks.m_dwFirst),
             static_cast<int>(blocks.m_dwLast));
  // A window below the second block has a last block index that wraps
  // below 0: no block lies inside it.
  if (blocks.m_dwFirst > blocks.m_dwLast || window.m_dwHigh < 2) {
    IpAllocErr("link IP:AnalysisUserIP dwMin >= dwMax", IPALLOC_ERR_LINK_COUNT);
    return 0;
  }
  uint32_t count = 0;
  for (uint64_t b = blocks.m_dwFirst; b <= blocks.m_dwLast && count < wanted; ++b) {
    const uint32_t low = static_cast<uint32_t>(4 * b + 1), high = low + 1;
    if (!std::binary_search(free.begin(), free.end(), low) || !std::binary_search(free.begin(), free.end(), high))
      continue;
    CLinkIPResult r;
    r.m_dwSrcRangeID = window.m_dwRangeID;
    r.m_dwDstRangeID = window.m_dwRangeID;
    r.m_dwLowIP = low;
    r.m_dwHighIP = high;
    results.push_back(r);
    ++count;
  }
  if (count > 0) SetMaxIP(results.back().m_dwHighIP, window.m_dwRangeID);
  return count;
}

uint32_t CIpPoolMgr::AllocLSRID(std::vector<CPortIPInfo>& requests) {
  std::vector<CIPRangeDtlInfo> ranges;
  const unsigned long rc = CIPRangeCfg::Instance()->GetIPRanges(ranges, 2);
  if (rc != 0) {
    IpAllocErr("[CIpPoolMgr::AllocLSRID]GetIPRanges failed:", static_cast<long long>(rc));
    return static_cast<uint32_t>(rc);
  }
  if (ranges.empty()) {
    IpAllocErr("[CIpPoolMgr::AllocLSRID]IP Range is null.", kNoRange);
    return kNoRange;
  }
  // The ranges' subnet texts as topology subnet ids, for the filters.
  ResolveRangeSubnets(ranges);
  for (CPortIPInfo& req : requests) AllocLsrIDForNE(ranges, req);
  return 0;
}

void CIpPoolMgr::isAllocate(const CPortIPInfo& req, std::vector<CAllocIPInfo>& rows) {
  dao::CSqlSession session("MCDB");
  CIpAllocDBAccessMgr db(&session);
  const uint32_t rc = db.GetUsedLSRIDByNeID(req.m_dwNeID, rows);
  if (rc != 0) {
    IpAllocErr("[isAllocate]GetUsedIPByNeID failed.", rc);
    rows.clear();
  }
}

void CIpPoolMgr::AllocLsrIDForNE(const std::vector<CIPRangeDtlInfo>& ranges, CPortIPInfo& req) {
  std::vector<CAllocIPInfo> held;
  isAllocate(req, held);
  if (!held.empty()) {
    req.m_iAllocErrCode = 0;
    req.m_dwIP = held.front().m_dwIP;
    req.m_dwNetmask = held.front().m_dwNetmask;
    IpAllocLog("The ne has been allocated ip!!%s", req.m_strFDN.c_str());
    return;
  }
  std::vector<CIPRangeDtlInfo> candidates;
  GetLsrRangesForNE(ranges, req, candidates);
  if (candidates.empty()) {
    SetLsrIDResult(req, static_cast<int32_t>(kNoSuitableRange));
    IpAllocLog("do not find the available IP range!!%s", req.m_strFDN.c_str());
    return;
  }
  IpAllocLog(" ne id:%d(%s) available ip range size:%d", static_cast<int>(req.m_dwNeID), req.m_strFDN.c_str(),
             static_cast<int>(candidates.size()));
  std::vector<CLsrIDResult> results;
  const uint32_t rc = AllocLsrIDFromRanges(candidates, results);
  if (rc != 0) IpAllocLog("Get IP from nw_linkIPInfo Error:%ld, %s", static_cast<long>(rc), req.m_strFDN.c_str());
  if (results.empty()) {
    SetLsrIDResult(req, static_cast<int32_t>(kNotEnough));
    IpAllocLog("there is not enough IP!!%s", req.m_strFDN.c_str());
    return;
  }
  std::vector<CAllocIPInfo> rows;
  BuildLsrIDRecord(results.front(), req, rows);
  dao::CSqlSession session("MCDB");
  const uint32_t src = StoreIP2DB(&session, rows);
  if (src != 0) {
    SetLsrIDResult(req, static_cast<int32_t>(src));
    IpAllocLog("[QCMD_ALLOC_LSRID]StoreIP2DB failed %d %s", static_cast<int>(src), req.m_strFDN.c_str());
  }
}

void CIpPoolMgr::BuildLsrIDRecord(const CLsrIDResult& result, CPortIPInfo& req, std::vector<CAllocIPInfo>& rows) {
  req.m_dwIP = result.m_dwIP;
  req.m_dwNetmask = result.m_dwNetmask;
  req.m_iAllocErrCode = 0;
  CAllocIPInfo r;
  r.m_iRangeID = static_cast<int32_t>(result.m_dwRangeID);
  r.m_dwLinkID = 0;
  r.m_dwIP = result.m_dwIP;
  r.m_dwNetmask = result.m_dwNetmask;
  r.m_dwDevID = req.m_dwNeID;
  r.m_strResFDN = req.m_strFDN;
  r.m_iIPConf = 2;
  r.m_iUsage = 2;
  r.m_lUpdateTime = static_cast<int64_t>(std::time(nullptr));
  rows.push_back(r);
}

uint32_t CIpPoolMgr::AllocLsrIDFromRanges(const std::vector<CIPRangeDtlInfo>& candidates,
                                          std::vector<CLsrIDResult>& results) {
  uint32_t rc = 0;
  for (const CIPRangeDtlInfo& range : candidates) {
    rc = AllocLsrIDbyRange(range, results);
    if (!results.empty()) break;
    // Once more from the start of the range.
    ResetMaxIP(static_cast<uint32_t>(range.m_iRangeID));
    rc = AllocLsrIDbyRange(range, results);
    if (!results.empty()) break;
  }
  return rc;
}

uint32_t CIpPoolMgr::AllocLsrIDbyRange(const CIPRangeDtlInfo& range, std::vector<CLsrIDResult>& results) {
  if (range.m_isAutoAlloc < 2 || range.m_isAutoAlloc > 4) {
    IpAllocLog("[CIpPoolMgr::AllocLsrIDbyRange] range.m_isAutoAlloc(%u) error",
               static_cast<unsigned>(range.m_isAutoAlloc));
    return 0;
  }
  uint32_t cached = 0;
  const uint32_t first = GetCachedMaxIP(static_cast<uint32_t>(range.m_iRangeID), cached)
                             ? std::max(range.m_dwInitIP, cached)
                             : range.m_dwInitIP;
  if (range.m_dwEndIP < first) return 0;
  std::list<unsigned> usedList;
  const uint32_t rc = LoadAllUsedIPbyRange(range.m_iRangeID, range.m_dwInitIP, range.m_dwEndIP, usedList);
  if (rc != 0) return rc;
  std::vector<unsigned> used(usedList.begin(), usedList.end());
  std::sort(used.begin(), used.end());
  uint64_t next = static_cast<uint64_t>(range.m_dwEndIP) + 1;
  for (uint64_t ip = first; ip <= range.m_dwEndIP; ++ip) {
    const uint32_t a = static_cast<uint32_t>(ip);
    if (std::binary_search(used.begin(), used.end(), a) || IsNetOrBroadcastOctet(a)) continue;
    CLsrIDResult r;
    r.m_dwRangeID = static_cast<uint32_t>(range.m_iRangeID);
    r.m_dwIP = a;
    r.m_dwNetmask = range.m_dwNetmask;
    results.push_back(r);
    next = ip + 1;
    break;
  }
  SetMaxIP(static_cast<uint32_t>(next), static_cast<uint32_t>(range.m_iRangeID));
  return 0;
}

bool CIpPoolMgr::GetExistLinkIP(CLinkAllocIPInfo& pair) {
  dao::CSqlSession session("MCDB");
  CIpAllocDBAccessMgr db(&session);
  std::vector<CAllocIPInfo> src, dst;
  db.GetUsedLinkIPByPortFDN(pair.m_oSrcPort.m_strFDN, src);
  db.GetUsedLinkIPByPortFDN(pair.m_oDstPort.m_strFDN, dst);
  for (const CAllocIPInfo& s : src) {
    for (const CAllocIPInfo& d : dst) {
      if (!IsLinkPeerAddress(s, d)) continue;
      pair.m_oSrcPort.From(s);
      pair.m_oDstPort.From(d);
      return true;
    }
  }
  return false;
}
