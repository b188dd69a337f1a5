#pragma once
// The commands whose messages this schema carries: for each code the task
// manager that serves it and the factories of its request and response, each
// returning a new default message that the caller owns.

#include <cstddef>

class AsnType;

namespace qinventorysubrack {

typedef AsnType* (*QInventorySubrackFactory)();

struct QInventorySubrackCommand {
  unsigned long code;
  QInventorySubrackFactory createRequest;
  QInventorySubrackFactory createResponse;
  int taskManager;
};

// All commands, ascending by code; *count receives their number.
const QInventorySubrackCommand* QInventorySubrackCommands(size_t* count);
// The command of code, or null.
const QInventorySubrackCommand* FindQInventorySubrackCommand(unsigned long code);

}  // namespace qinventorysubrack
