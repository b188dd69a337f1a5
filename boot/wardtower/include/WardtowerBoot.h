#pragma once
// The start-up choice of the service-monitor process (3006) that tests check
// on their own.

namespace wardtower {

// Workers of frame task manager 1 for a network of `scale` equivalent NEs:
// 100 above 299999, 70 above 149999, 60 above 80000, else 50.
int FrameThreads(unsigned int scale);

}  // namespace wardtower
