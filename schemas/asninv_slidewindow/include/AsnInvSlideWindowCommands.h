#pragma once
// The commands whose messages this schema carries: for each code the task
// manager that serves it and the factories of its request and response, each
// returning a new default message that the caller owns.

#include <cstddef>

class AsnType;

namespace asninv_slidewindow {

typedef AsnType* (*AsnInvSlideWindowFactory)();

struct AsnInvSlideWindowCommand {
  unsigned long code;
  AsnInvSlideWindowFactory createRequest;
  AsnInvSlideWindowFactory createResponse;
  int taskManager;
};

// All commands, ascending by code; *count receives their number.
const AsnInvSlideWindowCommand* AsnInvSlideWindowCommands(size_t* count);
// The command of code, or null.
const AsnInvSlideWindowCommand* FindAsnInvSlideWindowCommand(unsigned long code);

}  // namespace asninv_slidewindow
