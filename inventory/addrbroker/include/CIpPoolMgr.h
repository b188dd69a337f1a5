#pragma once
// The pool manager: the process-wide owner of the highest-allocated-address
// cache of each range and the pool operations built on the used-address
// table: completion of records from the ranges, occupation, pushed
// addresses, release, conflicts, the used-address fan-out to the NE managers
// and the synchronisation with the resource service.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CEmfCommDBEngine.h"
#include "CProcID.h"
#include "IpAllocRecords.h"

namespace dao {
class CSqlSession;
}
namespace Json {
class Value;
}
namespace NETP {
struct SendHttpMsgRspStruct;
}
namespace qconcordmgripalloc {
class QAsnOccupyIPReq;
class QAsnOccupyIPRsp;
class QAsnPortIpInfo;
class QAsnPushUsedIPReq;
class QAsnSynUsedIPReq;
class QAsnSynUsedIPRsp;
}  // namespace qconcordmgripalloc
class CAsnPhyCmdBlockRef;

class CIpPoolMgr {
 public:
  static CIpPoolMgr* Instance();
  static void DestroyInstance();

  // The value of a dotted text; 0 (and a log line) unless it has four pieces.
  static uint32_t converIPToUINT(const std::string& text);

  // --- cache, records, small operations ---
  uint32_t SaveMaxAllocIp(const std::vector<CIPRangeDtlInfo>& ranges);
  void SetMaxIP(uint32_t ip, uint32_t rangeId);
  bool GetCachedMaxIP(uint32_t rangeId, uint32_t& ip) const;
  bool VerifyAndFillByRange(const std::vector<CIPRangeDtlInfo>& ranges, std::vector<CAllocIPInfo>& records);
  void GetUsageByType(int type, unsigned& usage);
  bool FindRangeByIP(const std::vector<CIPRangeDtlInfo>& ranges, uint32_t ip, CIPRangeDtlInfo& out);
  bool GetRangeIDByIP(const std::vector<CIPRangeDtlInfo>& ranges, uint32_t ip, int32_t& rangeId);
  uint32_t AnalysisUserIP(const CIPRangeDtlInfo& range);
  void GetLinkBlockWindow(const CIPRangeDtlInfo& range, CIPBlockRange& out);
  static bool IsLinkHostAddress(uint32_t ip) { return (ip & 3) == 1 || (ip & 3) == 2; }
  static void GetDevIDFromFDN(const std::string& fdn, uint32_t& neId);
  void AddNeIPFromJson(const Json::Value& obj, const std::string& fdn, std::vector<CAllocIPInfo>& out);
  uint32_t LoadAllUsedIPbyRange(int rangeId, uint32_t low, uint32_t high, std::list<unsigned>& ips);
  uint32_t GetIPInfo(dao::CSqlSession* session, uint32_t ip, std::vector<CAllocIPInfo>& rows);
  uint32_t GetRangeOccupyIPNum(std::map<int, int>& counts);
  uint32_t GetIPInfobyRangeID(int rangeId, std::vector<CAllocIPInfo>& rows);
  uint32_t StoreIP2DB(dao::CSqlSession* session, const std::vector<CAllocIPInfo>& rows);
  uint32_t DelIPByDevID(dao::CSqlSession* session, int neId, int rangeId);
  uint32_t UpdateUsedIPOwner(const CIPRangeDtlInfo& range);

  // --- occupation, release, conflicts ---
  uint32_t OccupyIPAddr(const qconcordmgripalloc::QAsnOccupyIPReq& req, qconcordmgripalloc::QAsnOccupyIPRsp& rsp,
                        bool forced);
  void InitOccupyResponse(const qconcordmgripalloc::QAsnOccupyIPReq& req, qconcordmgripalloc::QAsnOccupyIPRsp& rsp);
  void SetOccupyResult(qconcordmgripalloc::QAsnOccupyIPRsp& rsp, int64_t itemStatus, int64_t result);
  void FillOccupyRecord(const qconcordmgripalloc::QAsnPortIpInfo& item, CAllocIPInfo& rec, bool trace, bool forced);
  uint32_t CompareWithDB(const CAllocIPInfo& rec, std::vector<CAllocIPInfo>& update, std::vector<CAllocIPInfo>& insert,
                         std::vector<CAllocIPInfo>& replace, bool forced);
  // The writes of one occupied address, in one transaction: 0, or the code
  // of the first failed write with none of them kept.
  uint32_t HandleDBOper(const std::vector<CAllocIPInfo>& insert, const std::vector<CAllocIPInfo>& replace,
                        const std::vector<CAllocIPInfo>& update);
  uint32_t ReplaceOccupyIPByFDNAndType(std::vector<CAllocIPInfo>& records);
  uint32_t StorePushIP2DB(const qconcordmgripalloc::QAsnPushUsedIPReq& req, bool keepStored);
  uint32_t GetIPNotInDB(dao::CSqlSession* session, std::vector<CAllocIPInfo>& records);
  static bool HasSamePortIP(const std::vector<CAllocIPInfo>& rows, const CAllocIPInfo& rec);
  uint32_t InsertUsedNEIPToDB(std::vector<CAllocIPInfo>& records);
  uint32_t InsertUsedLtpIPToDB(std::vector<CAllocIPInfo>& records);
  uint32_t CheckIPUseStatus(const qconcordmgripalloc::QAsnOccupyIPReq& req, qconcordmgripalloc::QAsnOccupyIPRsp& rsp);
  // Removes one occurrence of the address's row (its copies are deleted and
  // written back in the same transaction).
  uint32_t ReleaseOneUsedIP(dao::CSqlSession* session, const CAllocIPInfo& rec);
  uint32_t LoopDeleteRedundantIP(dao::CSqlSession* session, const std::vector<CAllocIPInfo>& records);
  uint32_t GetConflictIPInfo(std::vector<CAllocIPInfo>& records);

  // --- used addresses from the NE managers (command 11537906) ---
  // Relay mode sends the frames to the client of the current command
  // (SendAsnRsp) numbered 1..N; otherwise they are merged into `agg`.
  uint32_t GetUsedIPFromNemgr(const qconcordmgripalloc::QAsnSynUsedIPReq& req,
                              qconcordmgripalloc::QAsnSynUsedIPRsp& agg, bool relay, bool checkCancel);
  // The retries of the targets that failed: up to three passes, 20 s apart;
  // `err` becomes 0x410128dc when one was cancelled.
  void GetUsedIPFromNemgrAgain(const qconcordmgripalloc::QAsnSynUsedIPReq& req,
                               qconcordmgripalloc::QAsnSynUsedIPRsp& agg, std::vector<CProcID>& failed,
                               std::vector<std::unique_ptr<qconcordmgripalloc::QAsnSynUsedIPRsp>>& kept, bool relay,
                               bool checkCancel, uint32_t& err, int timeout);
  uint32_t GetUsedIPFromNemgrByDevID(const qconcordmgripalloc::QAsnSynUsedIPReq& req,
                                     qconcordmgripalloc::QAsnSynUsedIPRsp& agg, bool relay);
  void FillInQAsnSynUsedIPRsp(const qconcordmgripalloc::QAsnSynUsedIPRsp& frame,
                              qconcordmgripalloc::QAsnSynUsedIPRsp& agg);
  void FillInQAsnSynUsedIPRsp2(const std::map<int, std::vector<CAllocIPInfo>>& byNe,
                               qconcordmgripalloc::QAsnSynUsedIPRsp& out);
  uint32_t SynAllUsedIPbyRange(const CIPRangeDtlInfo& range, bool checkCancel);
  void GetUsedIPFromQASN(int rangeId, uint32_t start, uint32_t end, const qconcordmgripalloc::QAsnSynUsedIPRsp& rsp,
                         std::map<int, std::vector<CAllocIPInfo>>& out);
  static void GroupIPByDevID(const std::vector<CAllocIPInfo>& records, std::map<int, std::vector<CAllocIPInfo>>& out);
  uint32_t AggIP2IPPoolDB(dao::CSqlSession* session, const std::map<int, std::vector<CAllocIPInfo>>& stored,
                          std::map<int, std::vector<CAllocIPInfo>>& reported, const std::vector<int>& failedNes);
  uint32_t ProcNullFDNIPInfo();

  // --- the resource service ---
  // The listings stop at Plinth::MaxListingPages() pages or on a marker
  // handed out before. Each page try waits at most 60 s of its own.
  uint32_t SyncUsedIPFromRSS(const std::vector<CIPRangeDtlInfo>& ranges);
  uint32_t SyncNeIp(const std::vector<CIPRangeDtlInfo>& ranges);
  uint32_t SyncAllLtpIp(const std::vector<CIPRangeDtlInfo>& ranges);
  uint32_t SyncLtpIp(const CIPRangeDtlInfo& range);
  int GetNEIPFromRSS(std::string& marker, bool& truncated, std::vector<CAllocIPInfo>& out);
  int GetLtpIPFromRSS(const CIPRangeDtlInfo& range, std::string& marker, bool& truncated,
                      std::vector<CAllocIPInfo>& out);
  int ParseNEInfo(const NETP::SendHttpMsgRspStruct& rsp, std::string& marker, bool& truncated,
                  std::vector<CAllocIPInfo>& out);
  int ParseRangeLtpInfo(const CIPRangeDtlInfo& range, const NETP::SendHttpMsgRspStruct& rsp, std::string& marker,
                        bool& truncated, std::vector<CAllocIPInfo>& out);
  int SendQueryReq(const std::string& path, const std::string& query, NETP::SendHttpMsgRspStruct& rsp,
                   long seconds = 60);
  // 0 once the service answered; IPALLOC_ERR_RSS_UNREACHABLE when the
  // process began to end or an hour of tries (720) was used up.
  uint32_t WaitForRSS();
  void VerifyAndClearIpInfo(const std::string& portFdn);
  int GetLtpIPByNativeId(const std::string& portFdn, std::string& ip);
  int ParseLtpInfo(const NETP::SendHttpMsgRspStruct& rsp, std::string& ip);
  void BuildQueryLtpCondition(const std::string& portFdn, std::string& query);
  static std::string BuildQueryNECondition(const std::string& marker);
  static std::string BuildQueryLtpRangeCondition(const CIPRangeDtlInfo& range, const std::string& marker);

  // The local allocation from the range table (never called by a command;
  // its callers hold the pool lock): one /30 block of a link range (kind 1)
  // per port pair, one address of an LSR-ID range (kind 2) per NE, never .0
  // or .255; an NE keeps its LSR ID. The search starts at the range's
  // cached cursor, wraps around once, then tries the next candidate range.
  // Per-item results go into the items; the code is the range fetch's, or
  // 0x42005043 without a range.
  // A link block found: range ids of both ends, link id of the second end
  // (0), the two host addresses, the netmask, a word that is always 0.
  struct CLinkIPResult {
    uint32_t m_dwSrcRangeID = 0;
    uint32_t m_dwDstRangeID = 0;
    uint32_t m_dwDstLinkID = 0;
    uint32_t m_dwLowIP = 0;
    uint32_t m_dwHighIP = 0;
    uint32_t m_dwNetmask = 0xFFFFFFFC;
    uint32_t m_dwReserved = 0;
  };
  // An LSR ID found: range id, 0, address, the range's netmask, 0.
  struct CLsrIDResult {
    uint32_t m_dwRangeID = 0;
    uint32_t m_dwZero = 0;
    uint32_t m_dwIP = 0;
    uint32_t m_dwNetmask = 0;
    uint32_t m_dwReserved = 0;
  };
  // The addresses searched in one range.
  struct CAllocWindow {
    uint32_t m_dwRangeID = 0;
    uint32_t m_dwLow = 0;
    uint32_t m_dwHigh = 0;
  };
  uint32_t AllocLinkIP(std::vector<CLinkAllocIPInfo>& pairs);
  void AllocLinkIPForPair(const std::vector<CIPRangeDtlInfo>& ranges, CLinkAllocIPInfo& pair);
  void GetLinkRangesForPair(const std::vector<CIPRangeDtlInfo>& ranges, CLinkAllocIPInfo& pair,
                            std::vector<CIPRangeDtlInfo>& candidates);
  uint32_t AllocLinkIPFromRanges(const std::vector<CIPRangeDtlInfo>& candidates, std::vector<CLinkIPResult>& results,
                                 uint32_t wanted);
  uint32_t AllocLinkIPbyRange(const CIPRangeDtlInfo& range, std::vector<CLinkIPResult>& results, uint32_t wanted);
  static void GetFreeIPList(const CAllocWindow& window, const std::vector<unsigned>& used, std::vector<unsigned>& free);
  uint32_t SearchLinkIPPairs(const CAllocWindow& window, const std::vector<unsigned>& free, uint32_t wanted,
                             std::vector<CLinkIPResult>& results);
  static void BuildLinkIPRecords(const CLinkIPResult& result, CLinkAllocIPInfo& pair, std::vector<CAllocIPInfo>& rows);
  uint32_t AllocLSRID(std::vector<CPortIPInfo>& requests);
  void AllocLsrIDForNE(const std::vector<CIPRangeDtlInfo>& ranges, CPortIPInfo& req);
  static void isAllocate(const CPortIPInfo& req, std::vector<CAllocIPInfo>& rows);
  uint32_t AllocLsrIDFromRanges(const std::vector<CIPRangeDtlInfo>& candidates, std::vector<CLsrIDResult>& results);
  uint32_t AllocLsrIDbyRange(const CIPRangeDtlInfo& range, std::vector<CLsrIDResult>& results);
  static void BuildLsrIDRecord(const CLsrIDResult& result, CPortIPInfo& req, std::vector<CAllocIPInfo>& rows);
  // True (both ends filled from their rows) when the two ports already hold
  // the two host addresses of one block of one link range.
  static bool GetExistLinkIP(CLinkAllocIPInfo& pair);
  static void SetPairResult(CLinkAllocIPInfo& pair, int32_t code);
  static void SetLsrIDResult(CPortIPInfo& req, int32_t code);

  // --- start-up load of the cursor cache (never called by the module's
  // start-up: the commands allocate through the resource-pool service) ---
  // The ranges of the IP pool service (a failed list counts as none); with
  // `progress`, progress 10 and IPALLOC_ERR_CANCELED when the caller's task
  // has no context or was cancelled (nothing is read or written then); with
  // ranges, once the resource service answers, the used addresses of all
  // ranges from it; the loop-back rows removed; the cursors read. The code
  // of the cursor read.
  uint32_t InitIpData(bool progress);
  // Deletes the used-address rows of loop-back ports (port FDNs holding
  // "|65562|"); a failure is only logged.
  void deleteLoopBack();
  // The cursors of nw_MaxAllocIP into the cache (range id 0 skipped, present
  // entries overwritten); 0 or the read's code.
  uint32_t LoadMaxAllocIp();

  // --- choice of candidate ranges by subnet ("S102" is the root subnet) ---
  // A range with its subnet ids and the NE ids under each.
  struct RangeSubnets {
    CIPRangeDtlInfo range;
    std::map<std::string, std::vector<uint32_t>> neBySubnet;
  };
  // The ranges whose subnet set holds an id of the list, each once, in
  // input order, then ordered by SortRangesBySubnet.
  static void GetRangesBySubnets(std::vector<CIPRangeDtlInfo>& out, const std::vector<CIPRangeDtlInfo>& ranges,
                                 const std::list<std::string>& subnets);
  // The ranges holding a subnet of the source and one of the destination
  // (one id in both counts for both).
  static void GetLinkRangesBySubnets(std::vector<CIPRangeDtlInfo>& out, const std::vector<CIPRangeDtlInfo>& ranges,
                                     const std::list<std::string>& src, const std::list<std::string>& dst);
  // A range with the child subnets of its subnets.
  struct RangeChildSubnets {
    CIPRangeDtlInfo range;
    std::vector<std::string> children;
  };
  // The subnet index of the ranges: the subnet ids of all ranges (m_setSubnet,
  // else the texts of m_subnet) are looked up once (GetSubnetContents); each
  // range with at least one subnet found gets its subnets with their NEs in
  // `index`, and each range whose subnets have child subnets gets those
  // (neighbouring repeats removed) in `children`; both ordered by range id
  // (ranges of one id in input order). 0, or 0x4200509B when no range got
  // a subnet.
  static uint32_t BuildRangeSubnetIndex(const std::vector<CIPRangeDtlInfo>& ranges, std::vector<RangeSubnets>& index,
                                        std::vector<RangeChildSubnets>& children);
  // LSR-ID ranges (kind 2) under the root or with the request's NE in one
  // of their subnets, each once, in index order. With `oneId`, the NE the
  // NE belongs to (ReplaceByOneID) stands in for it.
  static void GetLsrRangesByIndex(std::vector<CIPRangeDtlInfo>& out, const CPortIPInfo& req,
                                  const std::vector<RangeSubnets>& index, bool oneId);
  // Link ranges (kind 1) under the root, or with both NEs in their subnets;
  // an only-cross-subnet range is refused when one subnet holds both. With
  // `oneId`, as above for both NEs.
  static void GetLinkRangesByIndex(std::vector<CIPRangeDtlInfo>& out, const CLinkAllocIPInfo& link,
                                   const std::vector<RangeSubnets>& index, bool oneId);
  // Ranges sharing subnets next to each other; ranges of the root subnet
  // last, by last address.
  static void SortRangesBySubnet(std::vector<CIPRangeDtlInfo>& ranges);

  // --- topology: subnets of NEs, contents of subnets, ids and paths ---
  // The topology comes from the host's topology engine (CEmfCommDBEngine:
  // nodes, subnets below a subnet) and the topology service (subnet records
  // with their ancestors); nothing is kept between calls.
  // The ancestors of the subnets of the NE's origin (with oneId, the NE the
  // NE belongs to stands in for it); 0 or -1.
  static int GetParentSubnetsByNE(uint32_t neId, std::list<std::string>& subnets, bool oneId);
  // The subnets where the NE has its origin (appended); 0 or -1.
  static int GetSubmapIDByDevID(uint32_t neId, std::list<std::string>& subnets);
  // Replaces the subnets by the ancestors their view-101 records list, in
  // the records' key order; 0 or -1 (the list unchanged).
  static int GetParentSubnetsByNet(std::list<std::string>& subnets);
  // The NE managers' facts of the NEs (all NEs of the NE proxy for an empty
  // list); 0 or the code of the last failed answer.
  static int GetNeInfo(const std::list<uint32_t>& neIds, std::list<CIpNeInfo>& out);
  // The NE id that lookups use for the NE: its one-id when it has one.
  static uint32_t ReplaceByOneID(uint32_t neId);
  // Per subnet id: the NEs shown at any depth below it (sorted, each once;
  // "S102" gets an empty list) and the subnets below it.
  static int GetSubnetContents(const std::list<std::string>& subnets, std::map<std::string, std::vector<uint32_t>>& nes,
                               std::map<std::string, std::vector<std::string>>& children);
  // The LSR-ID candidates for the request's NE; without subnets the request
  // gets 0x4200509C.
  static void GetLsrRangesForNE(const std::vector<CIPRangeDtlInfo>& ranges, CPortIPInfo& req,
                                std::vector<CIPRangeDtlInfo>& out);
  // The parent subnets of both NEs (sorted); 0, or all bits set when a
  // lookup failed.
  static uint32_t GetCommonSubnets(uint32_t srcNe, uint32_t dstNe, std::list<std::string>& src,
                                   std::list<std::string>& dst, bool oneId);
  // "path;path" (subnet labels joined by "/", the root first) into
  // "id;id;"; the root path alone gives "S102;" and ends the list.
  static std::string GetSubnetIDsByPaths(const std::string& paths);
  // The id of one path among the records below the root (appended).
  static void GetSubnetIDByPath(const std::string& path, std::list<std::string>& out,
                                const std::list<SubmapStruct>& records);
  // The path of a subnet id ("" when the topology does not lead it to the
  // root).
  static std::string GetSubnetPathByID(const std::string& id);
  // The subnet texts of the ranges as topology subnet ids: paths are
  // resolved, ids are kept, texts that name no subnet are dropped (m_setSubnet).
  static void ResolveRangeSubnets(std::vector<CIPRangeDtlInfo>& ranges);

 private:
  CIpPoolMgr() = default;
  // The wrap-around: the range's cursor back to 1 in memory (inserted when
  // absent), so that its next search starts at the range start.
  void ResetMaxIP(uint32_t rangeId);
  void Pause(int seconds);

  mutable std::mutex m_cacheMutex;
  std::map<uint32_t, uint32_t> m_mapMaxIP;
};
