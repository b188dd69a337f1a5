// The local allocation of link /30 blocks and LSR IDs from the range table.
//
// Several processes may allocate from one range at the same time, and the
// pool lock is process-wide only: so each address is chosen and stored in
// one transaction that first takes the range's cursor row (an update of the
// row: a row lock on PostgreSQL, the write lock on SQLite). Another
// allocator's address is committed before the lock is granted, so the
// search, which reads the used-address table afresh, moves past it.
#include <ctime>

#include "../db/IpAllocDbCommon.h"
#include "CIPRangeCfg.h"
#include "CIpAllocDBAccessMgr.h"
#include "CIpPoolMgr.h"
#include "DaoSession.h"
#include "IpAllocErrors.h"
#include "IpAllocUtil.h"

using namespace ipalloc_db;

namespace {

constexpr uint32_t kNoRange = 0x42005043;
constexpr uint32_t kNoSuitableRange = 0x4200509c;
constexpr uint32_t kNotEnough = 0x4200502a;
constexpr uint32_t kLinkMask = 0xFFFFFFFC;

bool IsNetOrBroadcastOctet(uint32_t ip) { return (ip & 0xFF) == 0 || (ip & 0xFF) == 0xFF; }

int64_t ReadOne(dao::CExecResult& r, int64_t fallback) {
  int64_t v = fallback;
  if (r.FetchNextRow() && !r.IsNull(0)) v = r.GetValue(0).AsInt64();
  while (r.FetchNextRow()) {
  }
  return v;
}

dao::CParamSet Window(int32_t rangeId, uint64_t low, uint64_t high) {
  dao::CParamSet p;
  Put(p, "rangeID", rangeId);
  Put(p, "low", static_cast<int64_t>(low));
  Put(p, "high", static_cast<int64_t>(high));
  return p;
}

// One allocation transaction over a range.
class RangeTxn {
 public:
  explicit RangeTxn(const CIPRangeDtlInfo& range) : m_range(range), m_session("MCDB") {}
  ~RangeTxn() {
    if (m_open) m_session.Rollback();
  }

  // Takes the cursor row; false on a database failure (code in m_rc).
  bool Begin() {
    dao::CParamSet id;
    Put(id, "rangeID", m_range.m_iRangeID);
    {
      // The row exists before any transaction waits on it; a second
      // process inserting it at the same moment fails harmlessly.
      dao::CSqlSession own("MCDB");
      RunNamed(own, Id("LocalAllocEnsureCursor__ExecSql"), id, nullptr);
    }
    if (!m_session.BeginTransaction().IsOK()) return Fail(IPALLOC_ERR_DB);
    m_open = true;
    if (RunNamed(m_session, Id("LocalAllocLockCursor__ExecSql"), id, nullptr) != 0) return Fail(IPALLOC_ERR_DB);
    dao::CExecResult r;
    if (RunNamed(m_session, Id("LocalAllocGetCursor__ExecSql"), id, &r) != 0) return Fail(IPALLOC_ERR_DB);
    m_cursor = static_cast<uint64_t>(ReadOne(r, 1));
    return true;
  }
  uint64_t Cursor() const { return m_cursor; }

  // The number of distinct addresses of the range in [low, high]; false on a
  // database failure (code in m_rc).
  bool CountUsed(uint64_t low, uint64_t high, int64_t& count) {
    dao::CExecResult used;
    if (RunNamed(m_session, Id("LocalAllocCountUsed__ExecSql"), Window(m_range.m_iRangeID, low, high), &used) != 0)
      return Fail(IPALLOC_ERR_DB);
    count = ReadOne(used, 0);
    return true;
  }

  // The first address in [from, end] that no row of the range holds; false
  // when there is none.
  bool FirstFree(uint64_t from, uint64_t end, uint64_t& out) {
    while (from <= end) {
      dao::CExecResult used;
      if (RunNamed(m_session, Id("LocalAllocCountUsed__ExecSql"), Window(m_range.m_iRangeID, from, from), &used) != 0)
        return Fail(IPALLOC_ERR_DB);
      if (ReadOne(used, 0) == 0) {
        out = from;
        return true;
      }
      dao::CExecResult run;
      if (RunNamed(m_session, Id("LocalAllocRunEnd__ExecSql"), Window(m_range.m_iRangeID, from, end), &run) != 0)
        return Fail(IPALLOC_ERR_DB);
      const int64_t last = ReadOne(run, -1);
      if (last < 0) return false;
      from = static_cast<uint64_t>(last) + 1;
    }
    return false;
  }

  // The first block b with 4b+1 >= from and 4b+2 <= end whose two host
  // addresses are free; false when there is none.
  bool FirstFreeBlock(uint64_t from, uint64_t end, uint64_t& block) {
    uint64_t b = from == 0 ? 0 : (from - 1 + 3) / 4;  // 4b+1 >= from
    while (4 * b + 2 <= end) {
      dao::CExecResult used;
      if (RunNamed(m_session, Id("LocalAllocCountUsed__ExecSql"), Window(m_range.m_iRangeID, 4 * b + 1, 4 * b + 2),
                   &used) != 0)
        return Fail(IPALLOC_ERR_DB);
      if (ReadOne(used, 0) == 0) {
        block = b;
        return true;
      }
      dao::CExecResult run;
      if (RunNamed(m_session, Id("LocalAllocBlockRunEnd__ExecSql"), Window(m_range.m_iRangeID, 4 * b, end), &run) != 0)
        return Fail(IPALLOC_ERR_DB);
      const int64_t last = ReadOne(run, -1);
      if (last < 0) return false;
      b = static_cast<uint64_t>(last) / 4 + 1;
    }
    return false;
  }

  bool Store(const CAllocIPInfo& row) {
    dao::CParamSet p;
    Put(p, "rangeID", row.m_iRangeID);
    Put(p, "linkID", static_cast<int64_t>(row.m_dwLinkID));
    Put(p, "ip", static_cast<int64_t>(row.m_dwIP));
    Put(p, "netmask", static_cast<int64_t>(row.m_dwNetmask));
    Put(p, "portfdn", row.m_strResFDN);
    Put(p, "neID", static_cast<int64_t>(row.m_dwDevID));
    Put(p, "usage", row.m_iUsage);
    Put(p, "updatetime", row.m_lUpdateTime);
    if (RunNamed(m_session, Id("LocalAllocInsert__ExecSql"), p, nullptr) != 0) return Fail(IPALLOC_ERR_DB);
    return true;
  }

  bool Commit(uint64_t cursor) {
    dao::CParamSet p;
    Put(p, "rangeID", m_range.m_iRangeID);
    Put(p, "maxAllocIP", static_cast<int64_t>(cursor));
    if (RunNamed(m_session, Id("LocalAllocSetCursor__ExecSql"), p, nullptr) != 0) return Fail(IPALLOC_ERR_DB);
    if (!m_session.Commit().IsOK()) return Fail(IPALLOC_ERR_DB);
    m_open = false;
    return true;
  }

  uint32_t m_rc = 0;

 private:
  bool Fail(uint32_t rc) {
    m_rc = rc;
    return false;
  }
  const CIPRangeDtlInfo& m_range;
  dao::CSqlSession m_session;
  bool m_open = false;
  uint64_t m_cursor = 1;
};

CAllocIPInfo Row(const CIPRangeDtlInfo& range, uint32_t linkId, uint32_t ip, uint32_t mask, uint32_t ne,
                 const std::string& fdn, int usage, int64_t now) {
  CAllocIPInfo r;
  r.m_iRangeID = range.m_iRangeID;
  r.m_dwLinkID = linkId;
  r.m_dwIP = ip;
  r.m_dwNetmask = mask;
  r.m_dwDevID = ne;
  r.m_strResFDN = fdn;
  r.m_iIPConf = 2;
  r.m_iUsage = usage;
  r.m_lUpdateTime = now;
  return r;
}

void SetPairResult(CLinkAllocIPInfo& pair, int32_t code) {
  pair.m_oSrcPort.m_iAllocErrCode = code;
  pair.m_oDstPort.m_iAllocErrCode = code;
  if (code != 0) {
    pair.m_oSrcPort.m_dwIP = 0;
    pair.m_oDstPort.m_dwIP = 0;
  }
}

void SetLsrIDResult(CPortIPInfo& req, int32_t code) {
  req.m_iAllocErrCode = code;
  if (code != 0) req.m_dwIP = 0;
}

}  // namespace

void CIpPoolMgr::NoteMaxIP(uint32_t ip, uint32_t rangeId) {
  std::lock_guard<std::mutex> lock(m_cacheMutex);
  uint32_t& cached = m_mapMaxIP[rangeId];
  if (cached < ip) cached = ip;
}

// One block for the pair: from the range's cursor to its end, then once more
// from its start; then the next range.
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
  ResolveRangeSubnets(ranges);
  // One search of a range's window [from, end of the range] for a free block.
  auto searchRange = [this](RangeTxn& txn, const CIPRangeDtlInfo& range, uint64_t from, uint64_t& block) {
    int64_t used = 0;
    if (!txn.CountUsed(from, range.m_dwEndIP, used)) {
      IpAllocErr("CIpPoolMgr::AllocLinkIPbyRange LoadAllUseAndLockIPbyRange fail", txn.m_rc);
      return false;
    }
    IpAllocLog("used ip size:%d", static_cast<int>(used));
    if (used >= static_cast<int64_t>(range.m_dwEndIP - from + 1)) return false;
    CIPRangeDtlInfo window = range;
    window.m_dwInitIP = static_cast<uint32_t>(from);
    CIPBlockRange blocks;
    GetLinkBlockWindow(window, blocks);
    IpAllocLog("link IP:AnalysisUserIP dwMin = %d, dwMax = %d", static_cast<int>(blocks.m_dwFirst),
               static_cast<int>(blocks.m_dwLast));
    if (range.m_dwEndIP < 2 || blocks.m_dwFirst > blocks.m_dwLast) {
      IpAllocErr("link IP:AnalysisUserIP dwMin >= dwMax", IPALLOC_ERR_LINK_COUNT);
      return false;
    }
    return txn.FirstFreeBlock(from, range.m_dwEndIP, block);
  };
  for (CLinkAllocIPInfo& pair : pairs) {
    // The candidates: the ranges whose subnets cover both NEs.
    std::list<std::string> srcNets, dstNets;
    std::vector<CIPRangeDtlInfo> candidates;
    if (GetCommonSubnets(pair.m_oSrcPort.m_dwNeID, pair.m_oDstPort.m_dwNeID, srcNets, dstNets, true) == 0 &&
        !srcNets.empty() && !dstNets.empty()) {
      GetLinkRangesBySubnets(candidates, ranges, srcNets, dstNets);
      IpAllocLog("src ne id:%d, dst ne id:%d, available ip range size:%d", static_cast<int>(pair.m_oSrcPort.m_dwNeID),
                 static_cast<int>(pair.m_oDstPort.m_dwNeID), static_cast<int>(candidates.size()));
    } else {
      IpAllocLog("do not find the available IP range!!");
    }
    if (candidates.empty()) {
      SetPairResult(pair, static_cast<int32_t>(kNoSuitableRange));
      continue;
    }
    bool done = false;
    uint32_t lastRc = 0;
    for (const CIPRangeDtlInfo& range : candidates) {
      if (range.m_isAutoAlloc != 1 || range.m_dwEndIP < range.m_dwInitIP) continue;
      RangeTxn txn(range);
      if (!txn.Begin()) {
        lastRc = txn.m_rc;
        continue;
      }
      uint64_t block = 0;
      bool found = false;
      const uint64_t from = std::max<uint64_t>(range.m_dwInitIP, txn.Cursor());
      if (range.m_dwEndIP > from) found = searchRange(txn, range, from, block);
      if (!found && txn.m_rc == 0) {
        // Once more from the start of the range.
        found = searchRange(txn, range, range.m_dwInitIP, block);
        if (!found && txn.m_rc != 0) IpAllocErr("Get IP from nw_linkIPInfo Error again", txn.m_rc);
      }
      if (!found) {
        if (txn.m_rc != 0) IpAllocErr("Get IP from nw_linkIPInfo Error:", txn.m_rc);
        lastRc = txn.m_rc;
        continue;
      }
      const uint32_t low = static_cast<uint32_t>(4 * block + 1), high = low + 1;
      const int64_t now = static_cast<int64_t>(time(nullptr));
      if (!txn.Store(Row(range, pair.m_dwLinkID, low, kLinkMask, pair.m_oSrcPort.m_dwNeID, pair.m_oSrcPort.m_strFDN, 1,
                         now)) ||
          !txn.Store(Row(range, 0, high, kLinkMask, pair.m_oDstPort.m_dwNeID, pair.m_oDstPort.m_strFDN, 1, now)) ||
          !txn.Commit(high)) {
        IpAllocErr("[QCMD_GETPORTIP]StoreIP2DB failed", txn.m_rc);
        SetPairResult(pair, static_cast<int32_t>(txn.m_rc));
        done = true;
        break;
      }
      NoteMaxIP(high, static_cast<uint32_t>(range.m_iRangeID));
      pair.SetResult(low, high, kLinkMask);
      pair.ResetErrors();
      done = true;
      break;
    }
    if (!done) {
      IpAllocLog("there is not enough IP!!");
      SetPairResult(pair, static_cast<int32_t>(lastRc != 0 ? lastRc : kNotEnough));
    }
  }
  return 0;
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
  ResolveRangeSubnets(ranges);
  for (CPortIPInfo& req : requests) {
    {
      dao::CSqlSession session("MCDB");
      CIpAllocDBAccessMgr db(&session);
      std::vector<CAllocIPInfo> held;
      const uint32_t hrc = db.GetUsedLSRIDByNeID(req.m_dwNeID, held);
      if (hrc != 0) IpAllocErr("[isAllocate]GetUsedIPByNeID failed.", hrc);
      if (hrc == 0 && !held.empty()) {
        req.m_dwIP = held.front().m_dwIP;
        req.m_dwNetmask = held.front().m_dwNetmask;
        req.m_iAllocErrCode = 0;
        IpAllocLog("The ne has been allocated ip!!%s", req.m_strFDN.c_str());
        continue;
      }
    }
    req.m_iAllocErrCode = 0;
    std::vector<CIPRangeDtlInfo> candidates;
    GetLsrRangesForNE(ranges, req, candidates);
    if (req.m_iAllocErrCode != 0) {
      req.m_dwIP = 0;
      continue;
    }
    if (candidates.empty()) {
      IpAllocLog("do not find the available IP range!!%s", req.m_strFDN.c_str());
      SetLsrIDResult(req, static_cast<int32_t>(kNoSuitableRange));
      continue;
    }
    IpAllocLog(" ne id:%d(%s) available ip range size:%d", static_cast<int>(req.m_dwNeID), req.m_strFDN.c_str(),
               static_cast<int>(candidates.size()));
    bool done = false;
    uint32_t lastRc = 0;
    for (const CIPRangeDtlInfo& range : candidates) {
      if (range.m_isAutoAlloc < 2 || range.m_isAutoAlloc > 4) {
        IpAllocLog("[CIpPoolMgr::AllocLsrIDbyRange] range.m_isAutoAlloc(%u) error", range.m_isAutoAlloc);
        continue;
      }
      if (range.m_dwEndIP < range.m_dwInitIP) continue;
      RangeTxn txn(range);
      if (!txn.Begin()) {
        lastRc = txn.m_rc;
        continue;
      }
      // The first free address from a position that is no network or
      // broadcast address.
      auto search = [&](uint64_t from, uint64_t& out) {
        while (txn.FirstFree(from, range.m_dwEndIP, out)) {
          if (!IsNetOrBroadcastOctet(static_cast<uint32_t>(out))) return true;
          from = out + 1;
        }
        return false;
      };
      uint64_t ip = 0;
      bool found = search(std::max<uint64_t>(range.m_dwInitIP, txn.Cursor()), ip);
      if (!found && txn.m_rc == 0) found = search(range.m_dwInitIP, ip);
      if (!found) {
        lastRc = txn.m_rc;
        continue;
      }
      const int64_t now = static_cast<int64_t>(time(nullptr));
      if (!txn.Store(Row(range, 0, static_cast<uint32_t>(ip), range.m_dwNetmask, req.m_dwNeID, req.m_strFDN, 2, now)) ||
          !txn.Commit(ip + 1)) {
        IpAllocLog("[QCMD_ALLOC_LSRID]StoreIP2DB failed %d %s", static_cast<int>(txn.m_rc), req.m_strFDN.c_str());
        SetLsrIDResult(req, static_cast<int32_t>(txn.m_rc));
        done = true;
        break;
      }
      NoteMaxIP(static_cast<uint32_t>(ip + 1), static_cast<uint32_t>(range.m_iRangeID));
      req.m_dwIP = static_cast<uint32_t>(ip);
      req.m_dwNetmask = range.m_dwNetmask;
      req.m_iAllocErrCode = 0;
      done = true;
      break;
    }
    if (!done) {
      if (lastRc != 0)
        IpAllocLog("Get IP from nw_linkIPInfo Error:%ld, %s", static_cast<long>(lastRc), req.m_strFDN.c_str());
      IpAllocLog("there is not enough IP!!%s", req.m_strFDN.c_str());
      SetLsrIDResult(req, static_cast<int32_t>(lastRc != 0 ? lastRc : kNotEnough));
    }
  }
  return 0;
}
