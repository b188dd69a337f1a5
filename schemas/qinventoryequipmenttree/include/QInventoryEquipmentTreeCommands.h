#pragma once
// The commands whose messages this schema carries: for each code the task
// manager that serves it and the factories of its request and response, each
// returning a new default message that the caller owns.

#include <cstddef>

class AsnType;

namespace qinventoryequipmenttree {

typedef AsnType* (*QInventoryEquipmentTreeFactory)();

struct QInventoryEquipmentTreeCommand {
  unsigned long code;
  QInventoryEquipmentTreeFactory createRequest;
  QInventoryEquipmentTreeFactory createResponse;
  int taskManager;
};

// All commands, ascending by code; *count receives their number.
const QInventoryEquipmentTreeCommand* QInventoryEquipmentTreeCommands(size_t* count);
// The command of code, or null.
const QInventoryEquipmentTreeCommand* FindQInventoryEquipmentTreeCommand(unsigned long code);

}  // namespace qinventoryequipmenttree
