#pragma once
// The object locks of command 2621802 (HandleLockObjReq): how many the command
// holds at once in the process's mutex-operation manager.

#include <cstddef>

#include "VUDOMutexOperMgr.h"

// Beyond this many objects held through the command a new object is refused
// as held (0x42000054) until an unlock frees a place: the manager's bound of
// one operation.
constexpr size_t kLockObjMaxHeld = VUDO_util::TEMutexOperMgr::kMaxHeldPerOp;

// The objects the command holds now.
size_t LockObjHeldCount();
