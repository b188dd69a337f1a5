#pragma once
// The centre's process-wide objects: made on first use under the ACE
// static-object lock and never destroyed.

#include <ace/Guard_T.h>
#include <ace/Object_Manager.h>
#include <ace/Static_Object_Lock.h>

#include <atomic>

namespace Hubkeep {

template <class T, class F>
T* StaticInstance(std::atomic<T*>& slot, F make) {
  if (T* p = slot.load(std::memory_order_acquire)) return p;
  ACE_GUARD_RETURN(ACE_Recursive_Thread_Mutex, guard, *ACE_Static_Object_Lock::instance(), nullptr);
  T* p = slot.load(std::memory_order_relaxed);
  if (p == nullptr) {
    p = make();
    slot.store(p, std::memory_order_release);
  }
  return p;
}

}  // namespace Hubkeep
