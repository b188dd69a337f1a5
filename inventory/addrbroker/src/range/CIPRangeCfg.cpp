// The pool list of the IP pool service and the range-table wrappers.
#include "CIPRangeCfg.h"

#include <ace/Guard_T.h>
#include <ace/Object_Manager.h>
#include <ace/Recursive_Thread_Mutex.h>
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <ctime>

#include "CIpAllocDBAccessMgr.h"
#include "DaoSession.h"
#include "DaoTransaction.h"
#include "HttpMsgHandler.h"
#include "InvGetJsonValue.h"
#include "IpAllocErrors.h"
#include "IpAllocRestAgent.h"
#include "IpAllocUtil.h"
#include "PlinthPaging.h"
#include "VUDOText.h"
#include "ZetoRes.h"

namespace {
const char* const kPoolPath = "/rest/ippoolservice/v1/ipv4pools";
}

// Made on the first call under ACE's static-object lock (tested again once
// held) and kept until the process ends; null when the lock is not taken.
CIPRangeCfg* CIPRangeCfg::Instance() {
  static std::atomic<CIPRangeCfg*> slot{nullptr};
  // The acquire load pairs with the release store below: a caller that sees the pointer also sees
  // the finished object, and takes no lock.
  if (CIPRangeCfg* p = slot.load(std::memory_order_acquire)) return p;
  ACE_GUARD_RETURN(ACE_Recursive_Thread_Mutex, guard, *ACE_Static_Object_Lock::instance(), nullptr);
  CIPRangeCfg* p = slot.load(std::memory_order_relaxed);
  if (p == nullptr) {
    p = new CIPRangeCfg();
    slot.store(p, std::memory_order_release);
  }
  return p;
}

unsigned long CIPRangeCfg::FillGetIPRangesMsg(unsigned pageNo, Json::Value& query) {
  query = Json::Value(Json::objectValue);
  query["pageSize"] = kPageSize;
  query["pageNo"] = pageNo;
  return 0;
}

unsigned long CIPRangeCfg::GetIpv4PoolsFromRsp(const Json::Value& rsp, Json::Value& pools) {
  const unsigned long rc = InvGetJsonValue(rsp, "ipv4Pools", pools);
  if (rc != 0) return rc;
  IpAllocLogLevel(3, "ipRanges size:%u", pools.size());
  return 0;
}

// The flag tells whether the page itself held pools, not whether one was usable. A page whose
// pools are all rejected by ParseIPPool thus does not end the listing.
unsigned long CIPRangeCfg::PrcoCurrentRsp(const Json::Value& rsp, std::vector<CIPRangeDtlInfo>& out, bool& empty) {
  Json::Value pools;
  const unsigned long rc = GetIpv4PoolsFromRsp(rsp, pools);
  if (rc != 0) {
    IpAllocLog("GetCurrentIPRanges failed, %lu", rc);
    return rc;
  }
  empty = pools.empty();
  if (!empty) ParseIPPools(pools, out);
  return 0;
}

void CIPRangeCfg::ParseIPPools(const Json::Value& pools, std::vector<CIPRangeDtlInfo>& out) {
  for (const Json::Value& pool : pools) {
    CIPRangeDtlInfo r;
    if (ParseIPPool(pool, r)) out.push_back(r);
  }
}

// Fills a local range and copies it to out at the very end, so a pool that lacks a value or has an
// unreadable subnet leaves out as it was. ParseIPPools then skips that pool and goes on with the
// next.
bool CIPRangeCfg::ParseIPPool(const Json::Value& pool, CIPRangeDtlInfo& out) {
  std::string name, start, end;
  int32_t kind = 0;
  Json::Value info, subnets;
  if (InvGetJsonValue(pool, "rangeName", name) != 0 || InvGetJsonValue(pool, "isAutoAlloc", kind) != 0 ||
      InvGetJsonValue(pool, "poolInfo", info) != 0 || InvGetJsonValue(info, "startIP", start) != 0 ||
      InvGetJsonValue(info, "endIP", end) != 0 || InvGetJsonValue(pool, "subnets", subnets) != 0)
    return false;
  const char* root = ZetoGetResString("ROOT_SUBNET");
  if (root == nullptr) {
    IpAllocLog("[ZetoGetResString] Get ROOT_SUBNET failed.");
    return false;
  }
  CIPRangeDtlInfo r;
  std::string text;
  // Every element of "subnets" (a value that is neither array nor object
  // has none).
  for (const Json::Value& s : subnets) {
    std::string path;
    if (InvGetJsonValue(s, "fullPathName", path) != 0) return false;
    // An empty path stands for the root and becomes "/" plus its label. ResolveRangeSubnets turns
    // such a path of one level into the root's ID.
    if (path.empty()) path = std::string("/") + root;
    r.m_setSubnet.insert(path);
    // The set drops repeated paths and sorts them; this text keeps the order of the answer. The
    // paths "R/B" and "R/A" end as "R/B;R/A" once the last separator is removed.
    text += path + ";";
  }
  if (!text.empty() && text.back() == ';') text.pop_back();
  r.m_subnet = text;
  r.m_strName = name;
  r.m_isAutoAlloc = kind;
  uint32_t a = 0, b = 0;
  VUDO_util::TEStr2Ip(start, a);
  VUDO_util::TEStr2Ip(end, b);
  r.m_dwInitIP = a;
  r.m_dwEndIP = b;
  out = r;
  return true;
}

// A page without pools marks the end of the list, so two filled pages take three requests. Ranges
// are added to out page by page; after an error it still holds those read so far.
unsigned long CIPRangeCfg::GetIPRanges(std::vector<CIPRangeDtlInfo>& out) {
  // A service whose pages never run out is given up at the page cap.
  const unsigned maxPages = static_cast<unsigned>(std::max(1, Plinth::MaxListingPages()));
  // One request handler for every page; each send waits its own 60 s.
  UMINV_util::HttpMsgHandler handler(UMINV_util::HttpMsgHandler::HTTP_REQ_GET, kPoolPath,
                                     IpAllocRestAgent::kServiceSeconds, IpAllocHttpAnswerTrace);
  for (unsigned page = 1;; ++page) {
    // Tested before the send, so no more than maxPages requests go out. The empty last page counts
    // too: with a cap of 10, a list of at most nine filled pages can end with success.
    if (page > maxPages) {
      IpAllocLog("GetIPRanges: the pool list did not end within %u pages: %lu", maxPages, IPALLOC_REST_FAILED);
      return IPALLOC_REST_FAILED;
    }
    Json::Value query;
    if (FillGetIPRangesMsg(page, query) != 0) {
      IpAllocLog("FillGetIPRangesMsg failed: %lu", IPALLOC_REST_FAILED);
      return IPALLOC_REST_FAILED;
    }
    Json::Value rsp;
    const unsigned long rc = handler.Send(query, rsp);
    if (rc != 0) {
      IpAllocLog("Send httpMsg failed: %lu", rc);
      return rc;
    }
    bool empty = false;
    const unsigned long prc = PrcoCurrentRsp(rsp, out, empty);
    if (prc != 0) {
      IpAllocLog("PrcoCurrentRsp failed: %lu", prc);
      return prc;
    }
    if (empty) return 0;
  }
}

// Reads the stored ranges of one allocation type from the database, whereas the overload above
// asks the service.
unsigned long CIPRangeCfg::GetIPRanges(std::vector<CIPRangeDtlInfo>& out, unsigned kind) {
  // The access manager is given a pointer to the session, so the session is declared first and
  // destroyed last.
  dao::CSqlSession session("MCDB");
  CIpAllocDBAccessMgr db(&session);
  const uint32_t rc = db.GetIPRangesByAllocType(out, kind);
  if (rc != 0) IpAllocErr("[GetIPRanges]GetIPRangesByAllocType failed", rc);
  return rc;
}

unsigned long CIPRangeCfg::GetMaxRangeIdx(unsigned& maxId) {
  dao::CSqlSession session("MCDB");
  CIpAllocDBAccessMgr db(&session);
  const uint32_t rc = db.GetMaxRangeIdx(maxId);
  if (rc != 0) IpAllocErr("[GetMaxRangeIdx]GetMaxRangeIdx failed", rc);
  return rc;
}

unsigned long CIPRangeCfg::Store2DB(const CIPRangeDtlInfo& range) {
  dao::CSqlSession session("MCDB");
  CIpAllocDBAccessMgr db(&session);
  const uint32_t rc = db.InsertIPRange2DB(range);
  if (rc != 0) IpAllocErr("[Store2DB]InsertIPRange2DB failed", rc);
  return rc;
}

unsigned long CIPRangeCfg::GetIndex(const CIPRangeDtlInfo& range, unsigned& rangeId) {
  dao::CSqlSession session("MCDB");
  CIpAllocDBAccessMgr db(&session);
  const uint32_t rc = db.GetIDByIPRange(range, rangeId);
  if (rc != 0) IpAllocErr("[GetIndex]GetIDByIPRange failed", rc);
  return rc;
}

// The range row and its cursor row go together: a cursor left behind would
// be taken over by the next range given the same id.
unsigned long CIPRangeCfg::DelIPRange(unsigned rangeId) {
  dao::CSqlSession session("MCDB");
  CIpAllocDBAccessMgr db(&session);
  // A non-zero return of the first function reports a failed delete, and the cursor row is not
  // tried if the range row could not be deleted. The second function supplies the result when the
  // transaction cannot begin or commit.
  const int rc = dao::RunInTransaction(
      session,
      [&]() -> int {
        uint32_t r = db.DeleteIPRangeByID(rangeId);
        if (r != 0) {
          IpAllocErr("[DelIPRange]DeleteIPRangeByID failed", r);
          return static_cast<int>(r);
        }
        r = db.DeleteMaxIpByID(rangeId);
        if (r != 0) IpAllocErr("[DelIPRange]DeleteMaxIpByID failed", r);
        return static_cast<int>(r);
      },
      [](dao::TransactionStep step, const dao::CExecStatus&) -> int {
        IpAllocErr(step == dao::TransactionStep::kBegin ? "[DelIPRange]BeginTransaction failed"
                                                        : "[DelIPRange]Commit failed",
                   IPALLOC_ERR_DB);
        return static_cast<int>(IPALLOC_ERR_DB);
      });
  // Cast to 32 bits first: an error with the top bit set, such as 0xFFFFFFFF held as the int -1,
  // would otherwise be sign-extended where unsigned long has 64 bits.
  return static_cast<uint32_t>(rc);
}

// The ID is looked up in a session of its own, before the transaction of the delete; a failed
// look-up returns with nothing deleted.
unsigned long CIPRangeCfg::DelIPRange(const CIPRangeDtlInfo& range) {
  unsigned id = 0;
  const unsigned long rc = GetIndex(range, id);
  if (rc != 0) return rc;
  return DelIPRange(id);
}

unsigned long CIPRangeCfg::DelPreAllocExpiredIP() { return DelPreAllocExpiredIP(static_cast<int64_t>(time(nullptr))); }

unsigned long CIPRangeCfg::DelPreAllocExpiredIP(int64_t now) {
  dao::CSqlSession session("MCDB");
  CIpAllocDBAccessMgr db(&session);
  // The comparison is strict: with now at 10000 and a keep time of, say, 600, a row stamped 9399
  // matches and one stamped 9400 does not. The argument 1 differs from the 3 that the sync stores
  // in m_iIPConf, so addresses read from the resource service are not the ones asked for here.
  const uint32_t rc = db.DeleteIPByIpConf(1, " updatetime < " + std::to_string(now - kPreAllocKeepSeconds));
  if (rc != 0) IpAllocErr("[DelPreAllocExpiredIP]DeleteIPByIpConf failed.", rc);
  return rc;
}
