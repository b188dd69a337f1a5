// The host module "te_nmscript": loaded by name at process start; it offers no
// interface, so initialising it is all there is to do.
#include "HostModule.h"

namespace {
ns_hostinv::HostModuleObject g_module("te_nmscript", 4113, false);
}
