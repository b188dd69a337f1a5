#pragma once
// The module "toolwell" (id 1355): registered with the module manager when
// the library loads. Its initialisation joins the reliable-event service of
// the management-centre database; its finalisation releases the
// configuration item manager.

namespace VUDO_util {
class ReliableEventProxy;
}

namespace ns_utility {

// Where the module finds the reliable-event service; the default is the
// host's VUDO_util::ReliableEventProxy::Instance. A provider returning null
// stands for a process in which the service cannot be had.
typedef VUDO_util::ReliableEventProxy* (*ReliableEventProvider)();
void SetReliableEventProvider(ReliableEventProvider provider);

}  // namespace ns_utility
