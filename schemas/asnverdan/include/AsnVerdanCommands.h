#pragma once
// The twelve commands of the local NM module: for each code the task manager
// that serves it and the factories of its request and response, each
// returning a new default message that the caller owns (mandatory nested
// messages allocated, OPTIONAL members absent, lists empty). The two alarm
// synchronisation codes share one pair of factories.

#include <cstddef>

class AsnType;

namespace asnverdan {

typedef AsnType* (*AsnVerdanFactory)();

struct AsnVerdanCommand {
  unsigned long code;
  AsnVerdanFactory createRequest;
  AsnVerdanFactory createResponse;
  int taskManager;
};

// All commands, ascending by code; *count receives their number.
const AsnVerdanCommand* AsnVerdanCommands(size_t* count);
// The command of code, or null.
const AsnVerdanCommand* FindAsnVerdanCommand(unsigned long code);

}  // namespace asnverdan
