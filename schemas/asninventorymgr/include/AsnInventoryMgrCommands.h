#pragma once
// The commands whose messages this schema carries: for each code the task
// manager that serves it and the factories of its request and response, each
// returning a new default message that the caller owns.

#include <cstddef>

class AsnType;

namespace asninventorymgr {

typedef AsnType* (*AsnInventoryMgrFactory)();

struct AsnInventoryMgrCommand {
  unsigned long code;
  AsnInventoryMgrFactory createRequest;
  AsnInventoryMgrFactory createResponse;
  int taskManager;
};

// All commands, ascending by code; *count receives their number.
const AsnInventoryMgrCommand* AsnInventoryMgrCommands(size_t* count);
// The command of code, or null.
const AsnInventoryMgrCommand* FindAsnInventoryMgrCommand(unsigned long code);

}  // namespace asninventorymgr
