/*
 * Binds each numeric command code to its request and response factories and a task manager number
 * in one constant table. The listing function hands out the table with its length, and the lookup
 * searches the same table, so both return pointers into static storage that callers must not free.
 */
#include "QInventoryEquipmentTreeCommands.h"

#include <algorithm>

#include "qinventoryequipmenttree.h"

namespace qinventoryequipmenttree {

namespace {

// Rows must stay ascending by code, because the lookup below searches by halving; a row out of
// order could make codes that are present impossible to find.
const QInventoryEquipmentTreeCommand kCommands[] = {
    {2621541, &QAsnGetPhysicalLocationInfoReq::Create, &QAsnGetPhysicalLocationInfoRsp::Create, 243},  // 0x280065
    {11534695, &QAsnGetRoomNameReq::Create, &QAsnGetRoomNameRsp::Create, 1},                           // 0xb00167
    {11534696, &QAsnImportRoomNameReq::Create, &QAsnImportRoomNameRsp::Create, 1},                     // 0xb00168
    {11535623, &QAsnCreateEqRoomReq::Create, &QAsnCreateEqRoomRsp::Create, 243},                       // 0xb00507
    {11535624, &QAsnGetAllEquipmentRoomReq::Create, &QAsnGetAllEquipmentRoomRsp::Create, 1},           // 0xb00508
    {11535625, &QAsnGetSubshelfInfoReq::Create, &QAsnGetSubshelfInfoRsp::Create, 1},                   // 0xb00509
    {11535626, &QAsnSetSubshelfInfoReq::Create, &QAsnSetSubshelfInfoRsp::Create, 1},                   // 0xb0050a
    {11535627, &QAsnCreateCabinetReq::Create, &QAsnCreateCabinetRsp::Create, 243},                     // 0xb0050b
    {11535628, &QAsnGetAllCabinetReq::Create, &QAsnGetAllCabinetRsp::Create, 1},                       // 0xb0050c
};
const size_t kCommandCount = sizeof(kCommands) / sizeof(kCommands[0]);

}  // namespace

const QInventoryEquipmentTreeCommand* QInventoryEquipmentTreeCommands(size_t* count) {
  if (count) *count = kCommandCount;
  return kCommands;
}

const QInventoryEquipmentTreeCommand* FindQInventoryEquipmentTreeCommand(unsigned long code) {
  const QInventoryEquipmentTreeCommand* end = kCommands + kCommandCount;
  // Stops at the first row whose code is not below the wanted one: 11534697 lands on 11535623,
  // which the equality test turns into null. A code above the last row gives end, which must be
  // ruled out before it is read.
  const QInventoryEquipmentTreeCommand* it = std::lower_bound(
      kCommands, end, code, [](const QInventoryEquipmentTreeCommand& c, unsigned long k) { return c.code < k; });
  return it != end && it->code == code ? it : nullptr;
}

}  // namespace qinventoryequipmenttree
