#pragma once
// A string whose storage comes from the toolkit's small-block pools
// (Plinth::Malloc / Plinth::Free). Blocks are requested in whole multiples of
// 4 bytes (length plus terminator rounded up), so short strings share the
// pools' size classes.

#include <cstddef>
#include <new>
#include <string>

#include "PlinthMemory.h"

template <class T>
class smallobj_allocator {
 public:
  using value_type = T;
  smallobj_allocator() noexcept = default;
  template <class U>
  smallobj_allocator(const smallobj_allocator<U>&) noexcept {}  // NOLINT

  T* allocate(std::size_t n) {
    void* p = Plinth::Malloc(Bytes(n));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept { Plinth::Free(p, Bytes(n)); }

  template <class U>
  bool operator==(const smallobj_allocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const smallobj_allocator<U>&) const noexcept {
    return false;
  }

 private:
  static unsigned long Bytes(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    return static_cast<unsigned long>((bytes + 3) & ~static_cast<std::size_t>(3));
  }
};

template <class C, class Tr = std::char_traits<C>, class A = smallobj_allocator<C> >
using light_basic_string = std::basic_string<C, Tr, A>;

using light_string = light_basic_string<char>;
