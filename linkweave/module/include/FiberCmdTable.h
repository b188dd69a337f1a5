#pragma once
// The registration data of the fibre module's commands (FiberCmdTable.cpp).

#include <cstddef>

#include "ZetoTaskCreator.h"

// The rows handed to the task creator at load, ended by an all-zero row.
extern const CmdTableEntry* const FiberCmdTable;

// The task factory of the commands registered one by one: a ZetoGnlTask named
// "ZetoGnlTask" on the given task manager.
ZetoGnlTask* CreateFiberCmdTask(ZetoTaskMgr* mgr);

// One served command as registered: code, task manager, registered by object
// (receipt wrapper) or by table row, with or without a response, its marker
// export (null: none) and its handler's name.
struct FiberCmdInfo {
  unsigned long code;
  unsigned char taskMgr;
  bool byObject;
  bool hasResponse;
  const char* marker;
  const char* handler;
};
// Every served command, in registration order; *count receives their number.
const FiberCmdInfo* GetFiberCmdInfo(size_t* count);
