#pragma once
// Processor time of one thread, for tests that show a wait does not spin.

#include <pthread.h>

namespace tolva_test {

// The processor time, in ms, that `thread` uses during the next `intervalMs`
// of steady time (the caller is blocked meanwhile); -1 when unknown. A thread
// that waits for an event held back meanwhile uses next to none.
double ThreadCpuMsOver(pthread_t thread, int intervalMs);

}  // namespace tolva_test
