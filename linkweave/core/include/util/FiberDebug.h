#pragma once
// The fibre module's debug channel ("linkweave").

namespace VUDO_util {
class TEDebugInterface;
}

// The module's channel, asked from the host on first use and kept; null (with
// a line on the default channel) while the host has none, and asked again on
// the next call.
VUDO_util::TEDebugInterface* GetFiberDebugInterface();

// Formatted trace on the module's channel at a level; dropped without one.
void FiberTrace(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// "FIBER_TRACE: '<step>', errCode(<code>). " at level 1: a failed step.
void FiberTraceStep(const char* step, long code);
