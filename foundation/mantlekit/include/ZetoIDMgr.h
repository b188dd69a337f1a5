#pragma once
// Hands out 16-bit sequence numbers 1..65535 that are not in use; 0 when all
// are taken.

#include <cstdint>
#include <mutex>
#include <set>

class ZetoIDMgr {
 public:
  ZetoIDMgr() = default;
  virtual ~ZetoIDMgr() = default;
  uint16_t Allocate();
  void Release(uint16_t id);

 private:
  uint16_t m_usNext = 1;
  std::set<uint16_t> m_used;
  std::mutex m_mutex;
};
