#pragma once
// The object locks of command 2621802 (OnLockObj): how many the command
// holds at once in the process's mutex-operation manager.

#include <cstddef>

// A client holds a lock for each object it is editing, a handful per user;
// beyond this many objects held through the command a new object is refused
// as held (0x42000054) until an unlock frees a place.
constexpr size_t kLockObjMaxHeld = 10000;

// The objects the command holds now.
size_t LockObjHeldCount();
