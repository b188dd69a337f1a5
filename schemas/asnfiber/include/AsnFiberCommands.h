#pragma once
// The commands and notifications whose messages this schema carries: for each
// code the factories of its request and response (or notification body),
// each returning a new default message that the caller owns.

#include <cstddef>

class AsnType;

namespace asnfiber {

typedef AsnType* (*AsnFiberFactory)();

struct AsnFiberCommand {
  unsigned long code;
  AsnFiberFactory createRequest;
  AsnFiberFactory createResponse;  // null: the command has no response
};

struct AsnFiberNotification {
  unsigned long code;
  AsnFiberFactory createBody;
};

// All commands, ascending by code; *count receives their number.
const AsnFiberCommand* AsnFiberCommands(size_t* count);
// The command of code, or null.
const AsnFiberCommand* FindAsnFiberCommand(unsigned long code);

// The notifications the fibre module sends to its clients, ascending by code.
const AsnFiberNotification* AsnFiberNotifications(size_t* count);
const AsnFiberNotification* FindAsnFiberNotification(unsigned long code);

}  // namespace asnfiber
