#pragma once
// Where reliable-event handlers run. The task framework installs an executor
// that runs a job on a worker thread of the named task manager; until then
// (and after Reset) the event library runs jobs on its own bounded pool.

#include <functional>

namespace VUDO_util {

// Runs `job` on a worker of task manager `taskMgrId`, or returns false (the
// job is then not run, and the event is delivered again later). The job must
// run exactly once when true is returned.
using ReliableEventExecutor = std::function<bool(unsigned int taskMgrId, std::function<void()> job)>;

// Installs the executor; an empty one restores the built-in pool. Jobs
// already handed out are not affected.
void SetReliableEventExecutor(ReliableEventExecutor executor);

// Runs `job` on the built-in pool (for an executor that has no task manager
// of the id asked for). False when the pool's queue is full.
bool RunOnReliableEventPool(std::function<void()> job);

}  // namespace VUDO_util
