// The host module "schedule_script": loaded by name at process start; it offers no
// interface, so initialising it is all there is to do.
#include "HostModule.h"

namespace {
ns_hostinv::HostModuleObject g_module("schedule_script", 4118, false);
}
