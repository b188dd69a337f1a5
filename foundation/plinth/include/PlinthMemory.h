#pragma once
// Small-block pools: 32 size classes of 4 to 128 bytes (one Boost pool and
// one mutex per class); larger blocks come from the process heap. A block is
// returned with Free and the same size it was taken with. A class gives all
// its memory back to the heap when its last block comes back.

#include <cstddef>

namespace Plinth {

void* Malloc(unsigned long size);
void Free(void* block, unsigned long size);

// Pool facts for one request size (0..128), for diagnostics and tests.
struct PoolStats {
  int classIndex = -1;        // -1 for sizes served by the heap
  unsigned long blockSize = 0;  // requested size of the class
  int inUse = 0;              // blocks handed out and not returned
  size_t nextSize = 0;        // blocks of the next chunk the pool will take
  size_t chunks = 0;          // chunks the pool holds
};
PoolStats GetPoolStats(unsigned long size);

}  // namespace Plinth
