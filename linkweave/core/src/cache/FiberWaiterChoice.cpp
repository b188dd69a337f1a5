/*
 * Picks the waiter to wake in one pass; an unmarked entry displaces a marked choice, otherwise
 * strictly lower m_priority wins, ties keeping the earlier.
 */
#include "FiberWaiterChoice.h"

#include <iterator>

std::list<LockWakeCandidate>::const_iterator SelectWaiterToWake(const std::list<LockWakeCandidate>& waiters) {
  auto choice = waiters.begin();
  if (choice == waiters.end()) return choice;
  for (auto it = std::next(choice); it != waiters.end(); ++it) {
    if (choice->m_marker != 0 && it->m_marker == 0)
      choice = it;
    else if (it->m_priority < choice->m_priority)
      choice = it;
  }
  return choice;
}
