#pragma once
// The client of the resource-pool service, which owns the address pools:
// link IPs (both ends of a link), LSR IDs, pre-allocations for a subnet,
// occupation (normal or forced), release and the use check. ASN.1 requests
// become JSON bodies posted in batches; answers fill the ASN.1 responses.
// Callers hold the pool lock (CIPOperLockMgr) for the whole call; each POST
// waits at most kServiceSeconds of its own.
//
// Results: 0; the code of the REST request (UMINV_util::HttpMsgHandler)
// when it could not be sent or answered; 3 (IPALLOC_JSON_MEMBER) when the
// answer lacks a member or holds one of the wrong type. A list operation
// with a batch that could not be sent or read never answers its request as
// done: a response result of 0 then becomes that batch's code.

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
  // time-out of kServiceSeconds of its own. A link batch that failed goes
  // out again with the next links; the other batches are emptied once sent.
  // The code returned is that of what was left after the last item (for
  // occupation that of the last full batch, or of what was left when that
  // is not 0).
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
