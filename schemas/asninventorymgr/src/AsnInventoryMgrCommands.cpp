#include "AsnInventoryMgrCommands.h"

#include <algorithm>

#include "asninventorymgr.h"

namespace asninventorymgr {

namespace {

const AsnInventoryMgrCommand kCommands[] = {
    {11534643, &AsnInventorySiteNewReq::Create, &AsnInventorySiteNewRsp::Create, 1},              // 0xb00133
    {11534644, &AsnInventorySiteDelReq::Create, &AsnInventorySiteDelRsp::Create, 1},              // 0xb00134
    {11534645, &AsnInventorySiteModifyReq::Create, &AsnInventorySiteModifyRsp::Create, 1},        // 0xb00135
    {11534646, &AsnInventorySiteQueryReq::Create, &AsnInventorySiteQueryRsp::Create, 1},          // 0xb00136
    {11534647, &AsnInventoryAddRackReq::Create, &AsnInventoryAddRackRsp::Create, 1},              // 0xb00137
    {11534648, &AsnInventoryDelRackReq::Create, &AsnInventoryDelRackRsp::Create, 1},              // 0xb00138
    {11534649, &AsnInventoryQueryRackListReq::Create, &AsnInventoryQueryRackListRsp::Create, 1},  // 0xb00139
    {11534650, &AsnQueryRackListNotInSiteReq::Create, &AsnQueryRackListNotInSiteRsp::Create, 1},  // 0xb0013a
    {11534651, &AsnInventorySiteModifyReq::Create, &AsnInventorySiteModifyRsp::Create, 1},        // 0xb0013b
    {11534652, &AsnInventoryRackNewReq::Create, &AsnInventoryRackNewRsp::Create, 1},              // 0xb0013c
    {11534653, &AsnInventoryRackDelReq::Create, &AsnInventoryRackDelRsp::Create, 1},              // 0xb0013d
    {11534654, &AsnInventoryRackModifyReq::Create, &AsnInventoryRackModifyRsp::Create, 1},        // 0xb0013e
    {11534657, &AsnQueryRackTypeReq::Create, &AsnQueryRackTypeRsp::Create, 1},                    // 0xb00141
    {11534658, &AsnInventoryAddShelfReq::Create, &AsnInventoryAddShelfRsp::Create, 1},            // 0xb00142
    {11534659, &AsnInventoryDelShelfReq::Create, &AsnInventoryDelShelfRsp::Create, 1},            // 0xb00143
    {11534660, &AsnInvQueryShelfPosReq::Create, &AsnInvQueryShelfPosRsp::Create, 1},              // 0xb00144
    {11534661, &AsnQueryUninstallShelfReq::Create, &AsnQueryUninstallShelfRsp::Create, 1},        // 0xb00145
    {11534662, &AsnInventoryRackModifyReq::Create, &AsnInventoryRackModifyRsp::Create, 1},        // 0xb00146
    {11534685, &AsnGetSiteInfoReq::Create, &AsnGetSiteInfoRsp::Create, 1},                        // 0xb0015d
    {11534703, &AsnModifyRackPosDesReq::Create, &AsnModifyRackPosDesRsp::Create, 1},              // 0xb0016f
};
const size_t kCommandCount = sizeof(kCommands) / sizeof(kCommands[0]);

}  // namespace

const AsnInventoryMgrCommand* AsnInventoryMgrCommands(size_t* count) {
  if (count) *count = kCommandCount;
  return kCommands;
}

const AsnInventoryMgrCommand* FindAsnInventoryMgrCommand(unsigned long code) {
  const AsnInventoryMgrCommand* end = kCommands + kCommandCount;
  const AsnInventoryMgrCommand* it = std::lower_bound(
      kCommands, end, code, [](const AsnInventoryMgrCommand& c, unsigned long k) { return c.code < k; });
  return it != end && it->code == code ? it : nullptr;
}

}  // namespace asninventorymgr
