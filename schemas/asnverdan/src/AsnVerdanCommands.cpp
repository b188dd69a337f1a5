#include "AsnVerdanCommands.h"

#include <algorithm>

#include "asncorvel.h"
#include "asnemsif.h"
#include "asnglobal.h"
#include "asnkolnadalarm.h"
#include "asntopo.h"
#include "asnverdan.h"
#include "qcommon.h"
#include "qinventorynm.h"

namespace asnverdan {

namespace {

AsnType* NewAlarmSyncRequest() { return new ::asnkolnadalarm::AsnSynNEAlmReq(); }
AsnType* NewAlarmSyncResponse() { return new ::asnkolnadalarm::AsnSynNEAlmRetList(); }
AsnType* NewSingleReturn() { return new ::qcommon::QAsnSingleReturn(); }

const AsnVerdanCommand kCommands[] = {
    {103, &::AsnDelDevReq::Create, &::AsnTopoRespMsg::Create, 1},
    {2621488, &::qinventorynm::QAsnGetOSInfoReq::Create, &::qinventorynm::QAsnGetOSInfoRsp::Create, 1},  // 0x280030
    {2621489, &::qinventorynm::QAsnSetOSInfoReq::Create, &NewSingleReturn, 1},                           // 0x280031
    {11534865, &NewAlarmSyncRequest, &NewAlarmSyncResponse, 1},                                          // 0xb00211
    {11534893, &::AsnGetNMAttribReq::Create, &AsnGetNMAttributeRsp::Create, 1},                          // 0xb0022d
    {11534894, &::AsnNullReq::Create, &AsnLoadNMAttribRsp::Create, 1},                                   // 0xb0022e
    {11534895, &AsnSetNMAttribReq::Create, &AsnSetNMAttribRsp::Create, 1},                               // 0xb0022f
    {11534896, &AsnCreateNMReq::Create, &AsnCreateNMRsp::Create, 1},                                     // 0xb00230
    {11535442, &::asncorvel::AsnGetResultFileListReq::Create, &::asncorvel::AsnGetResultFileListRsp::Create,
     1},                                                                                                // 0xb00452
    {11535620, &::qinventorynm::QAsnCreateNMReq::Create, &::qinventorynm::QAsnCreateNMRsp::Create, 1},  // 0xb00504
    {11535621, &::qinventorynm::QGetAsnNMInfoListReq::Create, &::qinventorynm::QGetAsnNMInfoListRsp::Create,
     1},                                                         // 0xb00505
    {11538098, &NewAlarmSyncRequest, &NewAlarmSyncResponse, 1},  // 0xb00eb2
};
const size_t kCommandCount = sizeof(kCommands) / sizeof(kCommands[0]);

}  // namespace

const AsnVerdanCommand* AsnVerdanCommands(size_t* count) {
  if (count) *count = kCommandCount;
  return kCommands;
}

const AsnVerdanCommand* FindAsnVerdanCommand(unsigned long code) {
  const AsnVerdanCommand* end = kCommands + kCommandCount;
  const AsnVerdanCommand* it =
      std::lower_bound(kCommands, end, code, [](const AsnVerdanCommand& c, unsigned long k) { return c.code < k; });
  return it != end && it->code == code ? it : nullptr;
}

}  // namespace asnverdan
