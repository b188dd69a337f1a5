#pragma once
// The process-wide objects of the library: made on first use and dropped
// again, both under ACE's static-object lock (null when the lock cannot be
// taken).
#include <ace/Guard_T.h>
#include <ace/Object_Manager.h>
#include <ace/Recursive_Thread_Mutex.h>

namespace scrivel_detail {

// The object in `slot`, made by `make` (returning a new T*) when there is none.
template <class T, class Make>
T* LockedInstance(T*& slot, Make make) {
  if (slot != nullptr) return slot;
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  if (lock == nullptr) return nullptr;
  ACE_Guard<ACE_Recursive_Thread_Mutex> guard(*lock);
  if (!guard.locked()) return nullptr;
  if (slot == nullptr) slot = make();
  return slot;
}

// Deletes the object in `slot`, if any, and empties the slot.
template <class T>
void LockedDestroy(T*& slot) {
  if (slot == nullptr) return;
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  if (lock == nullptr) return;
  ACE_Guard<ACE_Recursive_Thread_Mutex> guard(*lock);
  if (!guard.locked()) return;
  delete slot;
  slot = nullptr;
}

}  // namespace scrivel_detail
