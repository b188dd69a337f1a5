#include "QConcordMgrIpAllocCommands.h"

#include <algorithm>

#include "asnkolnacommon.h"
#include "qcommon.h"
#include "qconcordmgripalloc.h"
#include "qinventoryne.h"
#include "qinvinterfaceop.h"
#include "qinvipcommonop.h"

namespace qconcordmgripalloc {

namespace {

namespace kc = ::asnkolnacommon;
namespace ne = ::qinventoryne;

AsnType* NewErrInfoReturn() { return new ::qcommon::QAsnErrInfoReturn(); }
AsnType* NewMplsInfoChangeRpt() { return new ::qinvipcommonop::QAsnMplsInfoChangeRpt(); }

const IpAllocCommand kCommands[] = {
    {11535062, &kc::AsnGetIPOccupyInfoReq::Create, &kc::AsnGetIPOccupyInfoRsp::Create, 16},      // 0xb002d6
    {11535411, &kc::AsnCfgIPRangeReq::Create, &kc::AsnCfgIPRangeRsp::Create, 16},                // 0xb00433
    {11535412, &kc::AsnGetIPRangeReq::Create, &kc::AsnGetIPRangeRsp::Create, 16},                // 0xb00434
    {11535432, &kc::AsnIPRangeDelAffirmReq::Create, &kc::AsnIPRangeDelAffirmRsp::Create, 16},    // 0xb00448
    {11535569, &kc::AsnIPRangeSynReq::Create, &kc::AsnIPRangeSynRsp::Create, 16},                // 0xb004d1
    {11535570, &kc::AsnGetIpConflictInfoReq::Create, &kc::AsnGetIpConflictInfoRsp::Create, 16},  // 0xb004d2
    {11536368, &QAsnGetPortIpReq::Create, &QAsnGetPortIpRsp::Create, 16},                        // 0xb007f0
    {11536371, &QAsnReleasePortIpReq::Create, &NewErrInfoReturn, 16},                            // 0xb007f3
    {11537212, &QAsnSynUsedIPReq::Create, nullptr, 16},                                          // 0xb00b3c
    {11537564, &QAsnOccupyIPReq::Create, &QAsnOccupyIPRsp::Create, 16},                          // 0xb00c9c
    {11537907, &QAsnPushUsedIPReq::Create, &QAsnPushUsedIPRsp::Create, 17},                      // 0xb00df3
    {11537933, &QAsnOccupyIPReq::Create, &QAsnOccupyIPRsp::Create, 17},                          // 0xb00e0d
    {11545840, &QAsnGetPortIpInfoReq::Create, &QAsnGetPortIpInfoRsp::Create, 16},                // 0xb02cf0
    {11545934, &QAsnOccupyIPReq::Create, &QAsnOccupyIPRsp::Create, 16},                          // 0xb02d4e
    {11545996, &QAsnCfgIPRangeReq::Create, &QAsnCfgIPRangeRsp::Create, 16},                      // 0xb02d8c
    {11545997, &QAsnGetIPRangeReq::Create, &QAsnCfgIPRangeRsp::Create, 16},                      // 0xb02d8d
};
const size_t kCommandCount = sizeof(kCommands) / sizeof(kCommands[0]);

namespace io = ::qinvinterfaceop;

const IpAllocMessage kMessages[] = {
    {65670, kIpAllocEvent, &io::QAsnPortDetailInfoChgRpt::Create, nullptr},                    // 0x10086
    {69771, kIpAllocEvent, &NewMplsInfoChangeRpt, nullptr},                                    // 0x1108b
    {2191369, kIpAllocEvent, &ne::QAsnCreateNERpt::Create, nullptr},                           // 0x217009
    {2191377, kIpAllocEvent, &ne::QAsnSetNEInfoReq::Create, nullptr},                          // 0x217011
    {2621458, kIpAllocNeQuery, &ne::QAsnGetNEInfoReq::Create, &ne::QAsnGetNEInfoRsp::Create},  // 0x280012
    {2622074, kIpAllocNeQuery, &ne::QAsnGetNeNameReq::Create, &ne::QAsnGetNeNameRsp::Create},  // 0x28027a
    {11535935, kIpAllocNeQuery, &io::QAsnGetPortDetailInfoReq::Create,
     &io::QAsnGetPortDetailInfoRsp::Create},  // 0xb0063f
};
const size_t kMessageCount = sizeof(kMessages) / sizeof(kMessages[0]);

template <class Row>
const Row* FindByCode(const Row* rows, size_t n, unsigned long code) {
  const Row* end = rows + n;
  const Row* it = std::lower_bound(rows, end, code, [](const Row& c, unsigned long k) { return c.code < k; });
  return it != end && it->code == code ? it : nullptr;
}

}  // namespace

const IpAllocCommand* IpAllocCommands(size_t* count) {
  if (count) *count = kCommandCount;
  return kCommands;
}

const IpAllocCommand* FindIpAllocCommand(unsigned long code) { return FindByCode(kCommands, kCommandCount, code); }

AsnType* CreateSynUsedIpFrame() { return new QAsnSynUsedIPRsp(); }

const IpAllocMessage* IpAllocMessages(size_t* count) {
  if (count) *count = kMessageCount;
  return kMessages;
}

const IpAllocMessage* FindIpAllocMessage(unsigned long code) { return FindByCode(kMessages, kMessageCount, code); }

}  // namespace qconcordmgripalloc
