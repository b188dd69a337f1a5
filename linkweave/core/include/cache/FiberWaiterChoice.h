#pragma once
// The choice of the waiter to wake among the waiters of a lock, taken in
// order from the first: a waiter without marker replaces a choice that has
// one; otherwise a waiter replaces the choice when its priority (a signed
// byte) is lower. Ties keep the earlier waiter.

#include <cstdint>
#include <list>

struct LockWakeCandidate {
  uint64_t m_tid = 0;
  uint32_t m_marker = 0;  // non-zero: the waiter gives way to one without
  int8_t m_priority = 0;  // lower first
};

// The chosen waiter of a non-empty list; end() for an empty one.
std::list<LockWakeCandidate>::const_iterator SelectWaiterToWake(const std::list<LockWakeCandidate>& waiters);
