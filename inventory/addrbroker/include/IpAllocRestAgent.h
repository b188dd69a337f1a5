#pragma once
// The client of the resource-pool service, which owns the address pools:
// link IPs (both ends of a link), LSR IDs, pre-allocations for a subnet,
// occupation (normal or forced), release and the use check. ASN.1 requests
// become JSON bodies posted in batches; answers fill the ASN.1 responses.
// Callers hold the pool lock (CIPOperLockMgr) for the whole call; each POST
// waits at most kServiceSeconds of its own. A request of more than
// kMaxRequestItems items is refused before anything is sent
// (IPALLOC_ERR_TOO_MANY as the result).
//
// Results: 0; the code of the REST request (UMINV_util::HttpMsgHandler)
// when it could not be sent or answered; 3 (IPALLOC_JSON_MEMBER) when the
// answer lacks a member or holds one of the wrong type. For LSR IDs,
// occupation and release, the items of a batch that could not be sent or
// read are answered one by one with that code (the last such code is the
// operation's result), and the response's result is 0 when every item was
// done, IPALLOC_ERR_ALL_FAILED when none was, IPALLOC_ERR_PART_FAILED
// otherwise.

#include <json/json.h>

#include <cstdint>
#include <string>

namespace qcommon {
class QAsnErrInfoReturn;
}
namespace qconcordmgripalloc {
class QAsnGetPortIpReq;
class QAsnGetPortIpRsp;
class QAsnGetPortIpInfoReq;
class QAsnGetPortIpInfoRsp;
class QAsnOccupyIPReq;
class QAsnOccupyIPRsp;
class QAsnReleasePortIpReq;
class QAsnPortIpInfo;
}  // namespace qconcordmgripalloc

class IpAllocRestAgent {
 public:
  static IpAllocRestAgent* Instance();

  // The list operations send their items in batches, each request with a
  // time-out of kServiceSeconds of its own; LSR IDs, occupation and release
  // go on with the next batch after one that failed. Their result is the
  // service's "retCode" of the last answer read (a failed batch's code when
  // that is 0); the code returned is that of the last batch that failed.
  int AllocatePortIP(const qconcordmgripalloc::QAsnGetPortIpReq& req, qconcordmgripalloc::QAsnGetPortIpRsp& rsp);
  int AllocLSRID(const qconcordmgripalloc::QAsnGetPortIpInfoReq& req, qconcordmgripalloc::QAsnGetPortIpInfoRsp& rsp);
  int OccupyIPAddr(const qconcordmgripalloc::QAsnOccupyIPReq& req, qconcordmgripalloc::QAsnOccupyIPRsp& rsp,
                   bool isForce);
  int ReleasePortIP(const qconcordmgripalloc::QAsnReleasePortIpReq& req, qcommon::QAsnErrInfoReturn& rsp);
  int CheckIPUseStatus(const qconcordmgripalloc::QAsnOccupyIPReq& req, qconcordmgripalloc::QAsnOccupyIPRsp& rsp);
  // The service's "retCode" when its answer was read (out: "ipInfos" and
  // "retCode" 0), else the code of the request.
  int PreallocateIP(const std::string& type, const std::string& poolId, const std::string& subnetId, unsigned count,
                    Json::Value& out);

  // Service code → module code; -1 for a code the module does not know.
  static int64_t GetErrorCode(int serviceCode);
  // Type number → name (1 "LINKIP", 2 "NEMGMTIP", 3 "LSRID"): 0, or -1 with
  // the name untouched.
  static int GetReleasePortIPPara(int64_t type, std::string& name);
  // Name → number; 0 for an unknown name.
  static int GetAllocateTypeNum(const std::string& name);
  // "LINKIP" for a port FDN (it holds "LP" or "PP"), else "LSRID".
  static std::string GetAllocateTypeByFdn(const qconcordmgripalloc::QAsnPortIpInfo& item);

  // Batch sizes.
  static constexpr size_t kLinkBatch = 10;
  static constexpr size_t kLsrBatch = 10;
  static constexpr size_t kOccupyBatch = 10;
  static constexpr size_t kReleaseBatch = 100;
  // The items one request may name (links, NEs, addresses).
  static constexpr size_t kMaxRequestItems = 5000;
  // The time-out of each request to a service.
  static constexpr long kServiceSeconds = 60;

  // Service paths below the IR base URL.
  static const char* const kAllocatePath;
  static const char* const kReleasePath;
  static const char* const kOccupyPath;
  static const char* const kPreallocatePath;
  static const char* const kUsagePath;

 private:
  IpAllocRestAgent() = default;
};
