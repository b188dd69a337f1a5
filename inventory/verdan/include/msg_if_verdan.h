#pragma once
// Message functions the NM commands share: a synchronous command to another
// process, an NM record as an NM-list entry with its topology placement, and
// the error list of a bulk NM creation.

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "TEVerdanRecord.h"

class AsnType;
class ZetoGnlTask;
namespace qinventorynm {
class QAsnNMInfo;
class QAsnCreateNMReq;
}  // namespace qinventorynm
namespace qcommon {
class QAsnErrInfoReturn;
}

namespace NSTN_verdan {

using NMCreateResultMap = std::map<std::pair<uint64_t, std::string>, uint64_t>;

constexpr uint32_t kBulkCreateFailed = 0xb000014;

// Sends the command to (process number at full width, handle) and waits for
// the answer into `rsp`; the transport's code (0 answered). Nothing is sent
// while this process is not on the message transport.
int SendTopoReq(ZetoGnlTask* task, uint64_t code, AsnType* req, AsnType* rsp, uint16_t proc, uint8_t handle,
                int timeoutSec);
// The record as an entry; position and submap from the topology service
// when it places the NM ("ZRMAP_PHY_SUBMAP" directly in the physical view).
uint64_t FillNMInfo(const TEVerdanRecord& record, qinventorynm::QAsnNMInfo& info);
// A non-zero code under (id, name); the first code of a key stays.
void AddErrInfo(NMCreateResultMap& map, uint64_t nmId, const std::string& name, uint64_t code);
void FillErrInfoReturn(const NMCreateResultMap& map, qcommon::QAsnErrInfoReturn& ret);
// Creates one NM of a bulk creation (`record` built from `info`); its outcome
// is the entry it leaves in the result map: a conflict's code under id 0, or
// the creation's code under the id it got. A created NM's room name goes to
// the inventory process, no answer awaited. `user` is the creator: the
// caller's user, the request's own only for a server process's request.
void CreateNMFromInfo(TEVerdanRecord& record, const qinventorynm::QAsnCreateNMReq& req,
                      const qinventorynm::QAsnNMInfo& info, ZetoGnlTask* task, NMCreateResultMap& results,
                      uint32_t user);

// The NM list (one NM, or all) with positions, submaps and rooms; the bulk
// creation (creator from the token; a conflicting NM listed with its code).
void OnQGetNMInfoList(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnQCreateNM(AsnType* req, AsnType* rsp, ZetoGnlTask* task);

}  // namespace NSTN_verdan
