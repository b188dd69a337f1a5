#pragma once
// Pushes a notification event to the processes subscribed to its type.

#include "EventBase.h"

namespace ZETOem {

// Sets the event time and sends the event under its domain (empty: "default")
// and type. 0 once sent; a code of EventConsumerResult otherwise.
int PushEvent(EventBase& event);

}  // namespace ZETOem
