#pragma once
// The configuration of the IP ranges: the pool list of the IP pool service
// ("/rest/ippoolservice/v1/ipv4pools", read page by page) and the wrappers of
// the range table that the other parts use. No state; a process-wide
// singleton.

#include <cstdint>
#include <string>
#include <vector>

#include "IpAllocRecords.h"

namespace Json {
class Value;
}

class CIPRangeCfg {
 public:
  static CIPRangeCfg* Instance();

  // Every pool of the IP pool service, in service order. On a failed page
  // the output keeps the pools of the pages before it and the page's code
  // is returned.
  unsigned long GetIPRanges(std::vector<CIPRangeDtlInfo>& out);
  // The range-table rows of a kind.
  unsigned long GetIPRanges(std::vector<CIPRangeDtlInfo>& out, unsigned kind);
  unsigned long GetMaxRangeIdx(unsigned& maxId);
  unsigned long Store2DB(const CIPRangeDtlInfo& range);
  unsigned long GetIndex(const CIPRangeDtlInfo& range, unsigned& rangeId);
  unsigned long DelIPRange(unsigned rangeId);
  unsigned long DelIPRange(const CIPRangeDtlInfo& range);

  // The steps of the pool list.
  unsigned long FillGetIPRangesMsg(unsigned pageNo, Json::Value& query);
  unsigned long PrcoCurrentRsp(const Json::Value& rsp, std::vector<CIPRangeDtlInfo>& out, bool& empty);
  unsigned long GetIpv4PoolsFromRsp(const Json::Value& rsp, Json::Value& pools);
  void ParseIPPools(const Json::Value& pools, std::vector<CIPRangeDtlInfo>& out);
  bool ParseIPPool(const Json::Value& pool, CIPRangeDtlInfo& out);

  // The list operations of the range commands: each range's code goes into
  // its m_lResult. New and changed ranges are checked against the pools of
  // the IP pool service by address (its pools carry no range id): a new
  // range against every pool, a change against all pools but the one that
  // holds the range's present addresses (from the range table), which it may
  // only grow. Progress: 5 at the start, then per range.
  unsigned long AddIPRanges(std::vector<CIPRangeDtlInfo>& ranges);
  unsigned long AddIPRange(CIPRangeDtlInfo& range, uint16_t share, float& progress);
  unsigned long UpdateIPRanges(std::vector<CIPRangeDtlInfo>& ranges);
  unsigned long UpdateIPRange(CIPRangeDtlInfo& range, uint16_t share, float& progress);
  // 0 when the change is allowed, 1 when not; `own` is the pool that holds
  // the range's present addresses, or null.
  int CheckIPRangeChange(const CIPRangeDtlInfo* own, const CIPRangeDtlInfo& range);
  unsigned long DelIPRanges(std::vector<CIPRangeDtlInfo>& ranges);
  // 0x4200503D when used addresses belong to the range.
  unsigned long DelAffirmIPRange(const CIPRangeDtlInfo& range);

  // Deletes the pre-allocated addresses (ipConf 1) whose update time lies
  // more than 604800 s (seven days) before now (seconds since the epoch;
  // the present time without it).
  unsigned long DelPreAllocExpiredIP();
  unsigned long DelPreAllocExpiredIP(int64_t now);
  static constexpr int64_t kPreAllocKeepSeconds = 604800;

  static constexpr unsigned kPageSize = 100;

 private:
  CIPRangeCfg() = default;
};
