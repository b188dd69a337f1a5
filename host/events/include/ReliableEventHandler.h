#pragma once
// Base of the handlers of reliable events. The proxy delivers each event to
// ReceiveEvent with a ReliableEventParam; the base hands it to ProcessEvent.
// A result of 0 acknowledges the event; any other result (or a handler that
// throws) makes the event come again later.

#include "TEEventHandler.h"

namespace VUDO_util {

class ReliableEventParam;

class ReliableEventHandler : public TEEventHandler {
 public:
  ReliableEventHandler();
  // Removes the handler from every reliable event it is still subscribed to,
  // waiting for a delivery to it that is running on another thread.
  ~ReliableEventHandler() override;

  // `param` is a ReliableEventParam; anything else (or null) yields -1.
  int ReceiveEvent(unsigned long eventId, unsigned long subId, TEEventParam* param) override;

  // The event processing of the handler. `subId` is the event's serial.
  virtual int ProcessEvent(unsigned long eventId, unsigned long subId, ReliableEventParam* param) = 0;
};

}  // namespace VUDO_util
