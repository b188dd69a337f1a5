#pragma once
// Between the in-process event manager and the reliable-event bridge.

#include <utility>
#include <vector>

class TEEventHandler;

namespace te_bridge {

// Called by the manager, without its lock held: a subscription was added /
// these (event id, module) subscriptions of the handler were removed. The
// latter returns once no delivery to the handler runs on another thread.
void Subscribed(unsigned long eventId, unsigned int module);
void Unsubscribed(TEEventHandler* handler, const std::vector<std::pair<unsigned long, unsigned int>>& gone);

// Offered by the manager: the subscribers of the id with that module (each
// with a reference to release), and whether one still is.
std::vector<TEEventHandler*> SubscribersOf(unsigned long eventId, unsigned int module);
bool IsSubscribed(TEEventHandler* handler, unsigned long eventId, unsigned int module);

// A delivery to a subscriber, of an in-process or a reliable event: Enter is
// false when the handler has left the subscription (it may be gone: the
// delivery does not touch it); else the delivery runs until Leave, and an
// unsubscription on another thread waits for it.
bool EnterDelivery(TEEventHandler* handler, unsigned long eventId, unsigned int module);
void LeaveDelivery(TEEventHandler* handler);

}  // namespace te_bridge
