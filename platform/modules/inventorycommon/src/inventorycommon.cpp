// The host module "inventorycommon": loaded by name at process start; it offers no
// interface, so initialising it is all there is to do.
#include "HostModule.h"

namespace {
ns_hostinv::HostModuleObject g_module("inventorycommon", 4111, false);
}
