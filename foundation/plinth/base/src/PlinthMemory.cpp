#include "PlinthMemory.h"

#include <boost/pool/pool.hpp>
#include <cstdlib>
#include <mutex>

namespace Plinth {
namespace {

constexpr int kClasses = 32;
constexpr unsigned long kMaxPooled = 128;

// Counts chunks as the pool takes and gives them back.
struct CountingAllocator {
  typedef std::size_t size_type;
  typedef std::ptrdiff_t difference_type;
  static thread_local size_t* s_counter;
  static char* malloc BOOST_PREVENT_MACRO_SUBSTITUTION(const size_type bytes) {
    char* p = new (std::nothrow) char[bytes];
    if (p != nullptr && s_counter != nullptr) ++*s_counter;
    return p;
  }
  static void free BOOST_PREVENT_MACRO_SUBSTITUTION(char* const block) {
    if (block != nullptr && s_counter != nullptr) --*s_counter;
    delete[] block;
  }
};
thread_local size_t* CountingAllocator::s_counter = nullptr;

size_t NextSize(unsigned long s) { return 32 * (128 / s); }

struct SmallBlockPool {
  explicit SmallBlockPool(unsigned long s) : size(s), pool(s, NextSize(s), 0) {}
  unsigned long size;
  boost::pool<CountingAllocator> pool;
  std::mutex lock;
  int inUse = 0;
  size_t chunks = 0;
};

// Chunk counting runs only under the class's lock.
struct CountScope {
  explicit CountScope(size_t* c) { CountingAllocator::s_counter = c; }
  ~CountScope() { CountingAllocator::s_counter = nullptr; }
};

SmallBlockPool** Table() {
  static SmallBlockPool* table[kClasses] = {nullptr};
  static std::once_flag once;
  std::call_once(once, [] {
    for (int i = 0; i < kClasses; ++i) table[i] = new SmallBlockPool(4ul * (i + 1));
  });
  return table;
}

int ClassOf(unsigned long n) { return n == 0 ? 0 : static_cast<int>((n + 3) / 4 - 1); }

// Built at library load, before any module code runs.
const bool g_tableReady = (Table(), true);

}  // namespace

void* Malloc(unsigned long size) {
  if (size > kMaxPooled) return std::malloc(size);
  SmallBlockPool* p = Table()[ClassOf(size)];
  std::lock_guard<std::mutex> guard(p->lock);
  CountScope count(&p->chunks);
  void* block = p->pool.malloc();
  if (block != nullptr) ++p->inUse;
  return block;
}

void Free(void* block, unsigned long size) {
  if (size > kMaxPooled) {
    std::free(block);
    return;
  }
  if (block == nullptr) return;
  SmallBlockPool* p = Table()[ClassOf(size)];
  std::lock_guard<std::mutex> guard(p->lock);
  CountScope count(&p->chunks);
  --p->inUse;
  if (p->inUse > 0) {
    p->pool.free(block);
  } else {
    p->inUse = 0;
    p->pool.purge_memory();
  }
}

PoolStats GetPoolStats(unsigned long size) {
  PoolStats st;
  if (size > kMaxPooled) return st;
  SmallBlockPool* p = Table()[ClassOf(size)];
  std::lock_guard<std::mutex> guard(p->lock);
  st.classIndex = ClassOf(size);
  st.blockSize = p->size;
  st.inUse = p->inUse;
  st.nextSize = p->pool.get_next_size();
  st.chunks = p->chunks;
  return st;
}

}  // namespace Plinth
