#pragma once
// Template ids: one counter per process, seeded with the largest stored id,
// handed out under a lock and never given back.

#include <cstdint>
#include <mutex>

namespace stencilry {

class TemplateIdGenerator {
 public:
  // The process's generator, made on first use (counter 0).
  static TemplateIdGenerator& Instance();
  explicit TemplateIdGenerator(uint32_t start = 0) : m_counter(start) {}
  // Sets the counter (module start: the largest stored template id).
  void Seed(uint32_t value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_counter = value;
  }
  // The counter plus one, kept as the new counter.
  uint32_t NextID() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return ++m_counter;
  }

 private:
  std::mutex m_mutex;
  uint32_t m_counter;
};

}  // namespace stencilry
