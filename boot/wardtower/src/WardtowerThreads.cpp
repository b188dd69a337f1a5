/*
 * Turns a network scale into a thread count, highest limit first.
 */
#include "WardtowerBoot.h"

namespace wardtower {

int FrameThreads(unsigned int scale) {
  if (scale > 299999) return 100;
  if (scale > 149999) return 70;
  // Exactly 80000 falls through to 50.
  if (scale > 80000) return 60;
  return 50;
}

}  // namespace wardtower
