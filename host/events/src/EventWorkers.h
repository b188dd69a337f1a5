#pragma once
// Runs a delivery job through the installed executor, else on the library's
// own pool: a few threads with a bounded queue.

#include <functional>

namespace VUDO_util {

// False when the job was not accepted (it will not run).
bool RunEventJob(unsigned int taskMgrId, std::function<void()> job);

}  // namespace VUDO_util
