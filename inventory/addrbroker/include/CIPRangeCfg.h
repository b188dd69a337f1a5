#pragma once
// The configuration of the IP ranges: the pool list of the IP pool service
// ("/rest/ippoolservice/v1/ipv4pools", read page by page) and the wrappers of
// the range table that the other parts use. No state; a process-wide
// singleton.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "IpAllocRecords.h"

namespace Json {
class Value;
}

// A subnet of a range as the resource service knows it.
struct CSubnetInfo {
  std::string m_strName;      // last path component, or the root subnet's name
  std::string m_strResId;     // "3" for the root subnet; empty until resolved
  std::string m_strNativeId;  // native id in the resource service
  int32_t m_iOwnerId = -1;    // -1 until resolved
  std::string m_strPath;      // "/root/a/b"
};
// Wanted subnets of one range by path text; found subnets by resource id.
// An insert of a present key keeps the first record.
using SubnetMap = std::unordered_map<std::string, CSubnetInfo>;

class CIPRangeCfg {
 public:
  static CIPRangeCfg* Instance();

  // Every pool of the IP pool service, in service order, at most
  // Plinth::MaxListingPages() pages (past them IPALLOC_REST_FAILED). On a
  // failed page the output keeps the pools of the pages before it and the
  // page's code is returned. Each page waits at most 60 s of its own.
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
  // only grow. Both are also checked against the rows of the range table
  // (ranges added by command, those added earlier in the same request
  // included; a change not against its own row). The IP pool service is told
  // of what is stored, so that its list (the range queries, the checks) shows
  // it: a range added is posted as a pool (one the service does not take is
  // not kept), a change of a stored range changes its pool (one it does not
  // take puts the row back), a deletion deletes the pool of the range's
  // bounds first (the row stays when that fails). Progress: 5 at the start,
  // then per range. Each service call waits at most 60 s of its own.
  unsigned long AddIPRanges(std::vector<CIPRangeDtlInfo>& ranges);
  unsigned long AddIPRange(CIPRangeDtlInfo& range, uint16_t share, float& progress);
  unsigned long UpdateIPRanges(std::vector<CIPRangeDtlInfo>& ranges);
  // `present`: the range's row before the change (its pool in the service is
  // changed too); null changes the row alone.
  unsigned long UpdateIPRange(CIPRangeDtlInfo& range, uint16_t share, float& progress,
                              const CIPRangeDtlInfo* present = nullptr);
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

  // Posting imported ranges to the IP pool service as new pools, 10 to a
  // request; each pool names its subnets by resource id, resolved through the
  // resource service (subnet instances by name, then their parent nodes for
  // the full path). Subnets the service does not know, or that a failed
  // query left unresolved, are posted with an empty resource id. The result
  // is 0, or the failure of the first batch refused or unsent
  // (IPALLOC_ERR_CANCELED when the task was cancelled before the first). Progress: 5, then share x 0.8 per batch
  // answered (share = 100 / number of ranges). Each request waits at most
  // IpAllocRestAgent::kServiceSeconds.
  unsigned long CreatIPPools(const std::vector<CIPRangeDtlInfo>& ranges);
  // One batch: 0, the send's failure, or the pool service's refusal code.
  unsigned long CreatIPPool(const std::vector<CIPRangeDtlInfo>& batch, uint16_t share, float& progress);
  // The requests that keep the IP pool service's pools those of the range
  // table: a pool added (POST "/rest/ippoolservice/v1/ipv4pools"), a pool
  // changed (PUT on the same path; the pool object's "originPoolInfo" names
  // the present bounds of the pool it replaces) and a pool deleted (POST
  // ".../ipv4pools/actions/delete"; pools named by "poolInfo" bounds). Each
  // carries {"ipv4Pools": [...]} and is answered {"result", "retCode"}: 0,
  // the send's failure, or the service's refusal code; *answered tells
  // whether the service answered at all.
  enum class PoolRequest { kAdd = 0, kChange = 1, kDelete = 2 };
  unsigned long SendIPPools(PoolRequest kind, const Json::Value& pools, bool* answered = nullptr);
  // The pool of one range added, changed (from the bounds of `present`, the
  // range as the table held it) or deleted (by its bounds).
  unsigned long AddPoolOfRange(const CIPRangeDtlInfo& range);
  unsigned long ChangePoolOfRange(const CIPRangeDtlInfo& present, const CIPRangeDtlInfo& changed);
  unsigned long DeletePoolOfRange(const CIPRangeDtlInfo& range);
  // 0, or the failure of the range's subnet resolution (the pool then holds
  // the subnets unresolved).
  unsigned long FillIPPoolJson(const CIPRangeDtlInfo& range, Json::Value& pool);
  unsigned long GetRangeSubnets(const CIPRangeDtlInfo& range, SubnetMap& wanted);
  void AddSubnetPath(const std::string& subnet, SubnetMap& wanted);
  static void ReplaceRootSubnet(const std::string& root, const std::string& productRoot, std::string& path);
  static void SplitString(const std::string& text, const std::string& delimiter, std::vector<std::string>& out);
  // 0, or the failure: the send's code, the reader's code of an unreadable
  // page, IPALLOC_REST_FAILED for a request that could not be made, a
  // listing given up (pages repeated or past the cap) or a failed parent
  // query.
  unsigned long ResolveSubnets(SubnetMap& wanted);
  unsigned long QuerySubnetsByName(const SubnetMap& wanted, SubnetMap& found);
  int FillGetSubnetReq(const SubnetMap& wanted, const std::string& marker, Json::Value& query);
  // 0, or the reader's code of a member missing from the page or an entry.
  unsigned long ParseSubnetRsp(const Json::Value& rsp, std::string& marker, bool& truncated, SubnetMap& found);
  int GetsubnetPathsOnTopo(SubnetMap& found);
  int FillGetParentNodeReq(const SubnetMap& found, Json::Value& query, Json::Value& body);
  unsigned long ParseParentNodeRsp(const Json::Value& rsp, SubnetMap& found);
  unsigned long ParseSubnetFromRsp(const Json::Value& element, SubnetMap& found);
  static unsigned long GenSubnetPath(const Json::Value& parents, CSubnetInfo& subnet);
  static void MergeSubnetInfo(const SubnetMap& found, SubnetMap& wanted);
  static unsigned long GetIPPoolRetCode(const Json::Value& rsp);
  static constexpr size_t kPoolBatch = 10;
  static constexpr int kSubnetPageLimit = 1000;

 private:
  CIPRangeCfg() = default;
};
