#include "ZetoSmallBlock.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ZETO_SMALLBLOCK_DIRECT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZETO_SMALLBLOCK_DIRECT 1
#endif
#endif

namespace zeto {
namespace {

const size_t kGranule = 16;
const size_t kClasses = kSmallBlockMax / kGranule;

struct FreeBlock {
  FreeBlock* next;
};

// Trivially destructible, so it stays usable while other thread-local objects
// are destroyed at thread end; the guard below empties it first.
struct ThreadCache {
  FreeBlock* heads[kClasses];
  size_t bytes;
  bool armed;
  bool closed;
};
// Initial-exec: the cache is reached without a call into the dynamic loader.
// It is small enough for the static TLS room the loader keeps for libraries
// loaded later.
thread_local ThreadCache t_cache __attribute__((tls_model("initial-exec")));

struct ThreadCacheGuard {
  bool armed = false;
  ~ThreadCacheGuard() {
    t_cache.closed = true;
    for (size_t c = 0; c < kClasses; ++c) {
      while (FreeBlock* b = t_cache.heads[c]) {
        t_cache.heads[c] = b->next;
        ::operator delete(b);
      }
    }
    t_cache.bytes = 0;
  }
};
thread_local ThreadCacheGuard t_guard;

inline size_t ClassOf(size_t n) { return (n + kGranule - 1) / kGranule - 1; }

}  // namespace

void* SmallBlockAlloc(size_t n) {
  if (n == 0) n = 1;
#ifndef ZETO_SMALLBLOCK_DIRECT
  if (n <= kSmallBlockMax) {
    const size_t c = ClassOf(n);
    ThreadCache& cache = t_cache;
    if (FreeBlock* b = cache.heads[c]) {
      cache.heads[c] = b->next;
      cache.bytes -= (c + 1) * kGranule;
      return b;
    }
    return ::operator new((c + 1) * kGranule);
  }
#endif
  return ::operator new(n);
}

void SmallBlockFree(void* p, size_t n) noexcept {
  if (p == nullptr) return;
  if (n == 0) n = 1;
#ifndef ZETO_SMALLBLOCK_DIRECT
  if (n <= kSmallBlockMax) {
    const size_t c = ClassOf(n);
    const size_t size = (c + 1) * kGranule;
    ThreadCache& cache = t_cache;
    if (!cache.closed && cache.bytes + size <= kSmallBlockCacheBytes) {
      if (!cache.armed) {
        // Arms the guard, so that this thread's cache is emptied when it ends.
        cache.armed = true;
        t_guard.armed = true;
      }
      FreeBlock* b = static_cast<FreeBlock*>(p);
      b->next = cache.heads[c];
      cache.heads[c] = b;
      cache.bytes += size;
      return;
    }
  }
#endif
  ::operator delete(p);
}

}  // namespace zeto
