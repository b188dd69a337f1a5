#pragma once
// Wipe tests: the test binary's operator new and delete, which look into
// every block given back while a scan runs. This header defines them:
// include it in one source file of a test binary only.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>

namespace tolva_test {
namespace released_scan {

inline std::atomic<const std::string*> g_text{nullptr};
inline std::atomic<int> g_found{0};

inline void Scan(void* p) {
  const std::string* text = g_text.load();
  if (p == nullptr || text == nullptr) return;
  if (memmem(p, malloc_usable_size(p), text->data(), text->size()) != nullptr) ++g_found;
}

}  // namespace released_scan

// Runs `drop` and returns how many blocks released meanwhile still held
// `text`.
inline int ReleasedBlocksHolding(const std::string& text, const std::function<void()>& drop) {
  released_scan::g_found = 0;
  released_scan::g_text = &text;
  drop();
  released_scan::g_text = nullptr;
  return released_scan::g_found.load();
}

}  // namespace tolva_test

void* operator new(size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void operator delete(void* p) noexcept {
  tolva_test::released_scan::Scan(p);
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  tolva_test::released_scan::Scan(p);
  std::free(p);
}
