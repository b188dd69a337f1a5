#pragma once
// A per-thread cache of small heap blocks for the objects the message model
// makes and drops by the thousand (ASN.1 values, list nodes, byte blocks).
// Blocks are ordinary heap blocks rounded up to 16 bytes; a freed block is
// kept on the freeing thread's list for reuse, up to kSmallBlockCacheBytes a
// thread, and handed back to the heap beyond that and when the thread ends.
// Builds with AddressSanitizer use the heap directly, so that every misuse
// is still caught.

#include <cstddef>

namespace zeto {

const size_t kSmallBlockMax = 512;
const size_t kSmallBlockCacheBytes = 1 << 20;

// A block of at least n bytes; larger requests go to the heap.
void* SmallBlockAlloc(size_t n);
// Frees a block from SmallBlockAlloc; n is the size it was asked for.
void SmallBlockFree(void* p, size_t n) noexcept;

}  // namespace zeto
