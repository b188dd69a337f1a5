/*
 * Defines process-wide atomic switches; the two log switches start on.
 */
#include "VUDODebugSwitch.h"

namespace VUDO_util {

std::atomic<bool> g_bEnableInt3{false};
std::atomic<bool> g_bEnableLog{true};
std::atomic<bool> g_bEnableAsnLog{true};

}  // namespace VUDO_util
