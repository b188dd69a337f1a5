/*
 * Reports progress for the current task, and on cancellation sends 100 and returns
 * FIBER_ERR_TASK_CANCELED so the caller can stop.
 */
#include "FiberProgress.h"

#include "FiberErrors.h"
#include "FiberProgressIF.h"

uint32_t SendFiberProgress(int base, int count) {
  VUDO_util::fibre::TNProgressIF* progress = VUDO_util::fibre::TNProgressIF::Instance();
  if (progress == nullptr) return static_cast<uint32_t>(-1);
  if (base > 99) progress->SendProgress(100, nullptr);
  if (progress->IsAbort()) {
    progress->SendProgress(100, nullptr);
    return FIBER_ERR_TASK_CANCELED;
  }
  // Base 10 with count 4 reports 10 + 80 / 4 = 30; count 0 reports the base itself and avoids
  // dividing by zero.
  progress->SendProgress(base + (count != 0 ? 80 / count : 0), nullptr);
  return 0;
}

uint32_t SendFiberProgressIf(bool send, int base, int count) { return send ? SendFiberProgress(base, count) : 0; }
