// Adding, changing and deleting ranges, checked against the pools of the IP
// pool service.
#include <cmath>

#include "CIPRangeCfg.h"
#include "CIpAllocDBAccessMgr.h"
#include "CIpPoolMgr.h"
#include "DaoSession.h"
#include "IpAllocErrors.h"
#include "IpAllocRestAgent.h"
#include "IpAllocUtil.h"
#include "VUDOProgress.h"
#include "VUDOText.h"
#include "VUDOTrace.h"
#include "ZetoProcess.h"

namespace {

constexpr unsigned long kRefused = 0x4200503E;
constexpr unsigned long kOverlap = 0x42005028;
constexpr unsigned long kSameName = 0x420050BB;
constexpr unsigned long kInUse = 0x4200503D;

bool Overlaps(const CIPRangeDtlInfo& a, const CIPRangeDtlInfo& b) {
  return a.m_dwInitIP <= b.m_dwEndIP && a.m_dwEndIP >= b.m_dwInitIP;
}

void Report(float progress) { VUDO_util::SendProgress(static_cast<int>(progress)); }

// The pool of the range: the one inside the range's present addresses (from
// the range table; a range grown by command holds its pool of the service).
const CIPRangeDtlInfo* OwnPool(const std::vector<CIPRangeDtlInfo>& pools, const CIPRangeDtlInfo& range) {
  if (range.m_iRangeID <= 0) return nullptr;
  dao::CSqlSession session("MCDB");
  CIpAllocDBAccessMgr db(&session);
  unsigned start = 0, end = 0;
  if (db.GetIPRangeByID(static_cast<unsigned>(range.m_iRangeID), start, end) != 0 || (start == 0 && end == 0))
    return nullptr;
  for (const CIPRangeDtlInfo& p : pools)
    if (p.m_dwInitIP >= start && p.m_dwEndIP <= end) return &p;
  return nullptr;
}

// The ranges of the range table, those added by command included: a new or
// changed range may overlap none of them either.
uint32_t StoredRanges(std::vector<CIPRangeDtlInfo>& stored) {
  dao::CSqlSession session("MCDB");
  CIpAllocDBAccessMgr db(&session);
  const uint32_t rc = db.GetAllIPRanges(stored);
  if (rc != 0) IpAllocErr("[CIPRangeCfg]GetAllIPRanges failed", rc);
  return rc;
}

bool OverlapsStored(const std::vector<CIPRangeDtlInfo>& stored, const CIPRangeDtlInfo& r, int32_t ownId) {
  for (const CIPRangeDtlInfo& s : stored)
    if ((ownId <= 0 || s.m_iRangeID != ownId) && Overlaps(r, s)) return true;
  return false;
}

// What a batch of ranges is checked against and how far it has come: the
// pools of the service, the stored ranges, each range's progress share.
struct RangeBatch {
  std::vector<CIPRangeDtlInfo> pools, stored;
  uint16_t share = 0;
  float progress = 5.0f;
};

// Starts a batch of ranges: reports its first progress and reads what the
// ranges are checked against (the pool list): 0, or the
// error code of the reading, then every range's result.
unsigned long StartBatch(CIPRangeCfg& cfg, std::vector<CIPRangeDtlInfo>& ranges, RangeBatch& b) {
  Report(b.progress);
  unsigned long rc = cfg.GetIPRanges(b.pools);
  if (rc == 0) rc = StoredRanges(b.stored);
  for (CIPRangeDtlInfo& r : ranges) r.m_lResult = static_cast<int64_t>(rc);
  // The progress share of each range of the batch.
  const uint16_t n = static_cast<uint16_t>(ranges.size() % 65536);
  b.share = n == 0 ? 0 : static_cast<uint16_t>(100 / n);
  return rc;
}

}  // namespace

unsigned long CIPRangeCfg::AddIPRanges(std::vector<CIPRangeDtlInfo>& ranges) {
  if (ranges.empty()) return 0;
  RangeBatch b;
  if (const unsigned long rc = StartBatch(*this, ranges, b); rc != 0) return rc;
  unsigned long result = 0;
  for (CIPRangeDtlInfo& r : ranges) {
    if (ZetoIsExit()) {
      r.m_lResult = IPALLOC_ERR_EXITING;
      if (result == 0) result = IPALLOC_ERR_EXITING;
      continue;
    }
    if (r.m_dwInitIP >= r.m_dwEndIP) {
      r.m_lResult = static_cast<int64_t>(result = kRefused);
      continue;
    }
    bool overlap = false, sameName = false;
    for (const CIPRangeDtlInfo& p : b.pools) {
      overlap = overlap || Overlaps(r, p);
      sameName = sameName || p.m_strName == r.m_strName;
    }
    overlap = overlap || OverlapsStored(b.stored, r, 0);
    if (overlap) {
      r.m_lResult = static_cast<int64_t>(result = kOverlap);
      continue;
    }
    if (sameName) {
      r.m_lResult = static_cast<int64_t>(result = kSameName);
      continue;
    }
    const unsigned long one = AddIPRange(r, b.share, b.progress);
    r.m_lResult = static_cast<int64_t>(one);
    if (one == 0) {  // the service holds it now: a later range of the same request is checked against it
      b.stored.push_back(r);
      b.pools.push_back(r);
    }
    if (result == 0) result = one;
  }
  return result;
}

unsigned long CIPRangeCfg::AddIPRange(CIPRangeDtlInfo& range, uint16_t share, float& progress) {
  VUDO_util::TESimpleTimeGuard guard("IPPOOL_TM:AddIPRange():");
  progress += static_cast<float>(share) * 0.1f;
  Report(progress);
  if (VUDO_util::IsTaskCanceled()) {
    IpAllocLog("the task of add iprange is canlced!!");
    return 0;
  }
  unsigned long rc = Store2DB(range);
  if (rc != 0) return rc;
  progress += static_cast<float>(share) * 0.1f;
  Report(progress);
  unsigned id = 0;
  rc = GetMaxRangeIdx(id);
  if (rc != 0) return rc;
  if (range.m_isAutoAlloc == 1 && CIpPoolMgr::Instance()->AnalysisUserIP(range) != 0) {
    rc = kRefused;
    DelIPRange(id);
  } else {
    range.m_iRangeID = static_cast<int32_t>(id);
    range.m_dwReserved = id;
    rc = CIpPoolMgr::Instance()->UpdateUsedIPOwner(range);
    if (rc == 0) rc = CIpPoolMgr::Instance()->SyncUsedIPFromRSS({range});
    if (rc != 0) {
      DelIPRange(id);
      IpAllocErr("CIPRangeCfg::AddIPRange SynAllUsedIPbyRange failed", static_cast<long long>(rc));
    } else if ((rc = AddPoolOfRange(range)) != 0) {
      // The pool service is where ranges are listed and checked: a range it
      // did not take is not kept.
      DelIPRange(id);
      IpAllocErr("CIPRangeCfg::AddIPRange the IP pool service did not take the range " + range.m_strName,
                 static_cast<long long>(rc));
    } else {
      range.m_iRangeID = static_cast<int32_t>(id);
    }
  }
  progress += static_cast<float>(share) * 0.7f;
  Report(progress);
  return rc;
}

int CIPRangeCfg::CheckIPRangeChange(const CIPRangeDtlInfo* own, const CIPRangeDtlInfo& range) {
  if (range.m_dwInitIP >= range.m_dwEndIP) return 1;
  if (own == nullptr) return 0;
  if (own->m_dwInitIP < range.m_dwInitIP || own->m_dwEndIP > range.m_dwEndIP) {
    IpAllocErr("Can't change the ip pool. The origin start ip is: " + VUDO_util::TEIP2Str(own->m_dwInitIP) +
                   ", the origin end ip is is: " + VUDO_util::TEIP2Str(own->m_dwEndIP) +
                   "; The change start ip is :" + VUDO_util::TEIP2Str(range.m_dwInitIP) +
                   ", the change end ip is: " + VUDO_util::TEIP2Str(range.m_dwEndIP),
               kRefused);
    return 1;
  }
  return 0;
}

unsigned long CIPRangeCfg::UpdateIPRanges(std::vector<CIPRangeDtlInfo>& ranges) {
  RangeBatch b;
  if (const unsigned long rc = StartBatch(*this, ranges, b); rc != 0) return rc;
  unsigned long result = 0;
  for (CIPRangeDtlInfo& r : ranges) {
    const CIPRangeDtlInfo* own = OwnPool(b.pools, r);
    if (CheckIPRangeChange(own, r) != 0) {
      r.m_lResult = static_cast<int64_t>(result = kRefused);
      continue;
    }
    bool overlap = false;
    for (const CIPRangeDtlInfo& p : b.pools) overlap = overlap || (&p != own && Overlaps(r, p));
    overlap = overlap || OverlapsStored(b.stored, r, r.m_iRangeID);
    if (overlap) {
      r.m_lResult = static_cast<int64_t>(result = kOverlap);
      continue;
    }
    const CIPRangeDtlInfo* present = nullptr;
    for (const CIPRangeDtlInfo& s : b.stored)
      if (r.m_iRangeID > 0 && s.m_iRangeID == r.m_iRangeID) present = &s;
    const unsigned long one = UpdateIPRange(r, b.share, b.progress, present);
    r.m_lResult = static_cast<int64_t>(one);
    if (result == 0) result = one;
  }
  return result;
}

unsigned long CIPRangeCfg::UpdateIPRange(CIPRangeDtlInfo& range, uint16_t share, float& progress,
                                         const CIPRangeDtlInfo* present) {
  uint32_t rc = 0;
  {
    dao::CSqlSession session("MCDB");
    CIpAllocDBAccessMgr db(&session);
    rc = db.UpdateIPRangeByRangeID(range);
  }
  if (rc != 0) {
    IpAllocErr("[UpdateIPRange]UpdateIPRangeByRangeID failed", rc);
    return rc;
  }
  if (present != nullptr) {
    // The pool service follows the row (which keeps its name and kind); a
    // change it does not take puts the row back as it was.
    CIPRangeDtlInfo changed = range;
    changed.m_strName = present->m_strName;
    changed.m_isAutoAlloc = present->m_isAutoAlloc;
    const unsigned long told = ChangePoolOfRange(*present, changed);
    if (told != 0) {
      IpAllocErr("[UpdateIPRange]the IP pool service did not take the change of range " + present->m_strName,
                 static_cast<long long>(told));
      dao::CSqlSession session("MCDB");
      CIpAllocDBAccessMgr db(&session);
      if (const uint32_t back = db.UpdateIPRangeByRangeID(*present); back != 0)
        IpAllocErr("[UpdateIPRange]UpdateIPRangeByRangeID failed", back);
      return told;
    }
  }
  progress = std::min(100.0f, progress + static_cast<float>(share) * 0.5f);
  Report(progress);
  rc = CIpPoolMgr::Instance()->UpdateUsedIPOwner(range);
  if (rc != 0) {
    IpAllocErr("CIPRangeCfg::Expand IPRange UpdateRelationBetweenUsedIPAndRange failed", rc);
    return rc;
  }
  rc = CIpPoolMgr::Instance()->SyncUsedIPFromRSS({range});
  if (rc != 0) IpAllocErr("CIPRangeCfg::Expand IPRange SynAllUsedIPbyRange failed", rc);
  progress = std::min(100.0f, progress + static_cast<float>(share) * 0.5f);
  Report(progress);
  return rc;
}

unsigned long CIPRangeCfg::DelIPRanges(std::vector<CIPRangeDtlInfo>& ranges) {
  unsigned long first = 0;
  for (CIPRangeDtlInfo& r : ranges) {
    // The pool goes first: a range the service still lists stays in the
    // table too. A row whose deletion then fails is deleted by a retry (the
    // service takes the deletion of a pool it no longer has).
    unsigned long rc = DeletePoolOfRange(r);
    if (rc == 0) {
      rc = DelIPRange(r);
      if (rc != 0)
        IpAllocErr("[DelIPRanges]the pool of range " + r.m_strName + " is deleted, its row is not",
                   static_cast<long long>(rc));
    }
    r.m_lResult = static_cast<int64_t>(rc);
    if (first == 0) first = rc;
  }
  return first;
}

unsigned long CIPRangeCfg::DelAffirmIPRange(const CIPRangeDtlInfo& range) {
  unsigned id = 0;
  if (GetIndex(range, id) != 0) IpAllocErr("DelAffirmIPRange call GetIndex failed!", -1);
  dao::CSqlSession session("MCDB");
  CIpAllocDBAccessMgr db(&session);
  bool exists = false;
  const uint32_t rc = db.CheckIPExistByRangeID(id, exists);
  if (rc != 0) {
    IpAllocErr("[DelAffirmIPRange]CheckIPExistByRangeID failed", rc);
    return rc;
  }
  return exists ? kInUse : 0;
}
