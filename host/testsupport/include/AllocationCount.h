#pragma once
// Allocation tests: the test binary's operator new, counting the blocks the
// calling thread takes. This header defines the operators: include it in one
// source file of a test binary only.
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <new>

namespace tolva_test {
namespace allocation_count {

inline thread_local unsigned long t_count = 0;

inline void* Allocate(std::size_t n) {
  ++t_count;
  return std::malloc(n == 0 ? 1 : n);
}

}  // namespace allocation_count

// How many blocks `run` allocated on the calling thread.
inline unsigned long AllocationsOf(const std::function<void()>& run) {
  const unsigned long before = allocation_count::t_count;
  run();
  return allocation_count::t_count - before;
}

}  // namespace tolva_test

void* operator new(std::size_t n) {
  if (void* p = tolva_test::allocation_count::Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = tolva_test::allocation_count::Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return tolva_test::allocation_count::Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return tolva_test::allocation_count::Allocate(n);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
