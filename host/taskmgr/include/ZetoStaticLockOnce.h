#pragma once
// Process-wide instances made and deleted under ACE's static-object lock
// (the lock ACE's own singletons take). The slot is a plain pointer that
// other code may read; the check before the lock reads it atomically and the
// check under the lock decides, so concurrent first calls make one object.
#include <ace/Guard_T.h>
#include <ace/Object_Manager.h>
#include <ace/Recursive_Thread_Mutex.h>
#include <ace/Static_Object_Lock.h>

#include "ZetoSingleton.h"

// The instance in `slot`, made by `make` (returning a new T*) on first use
// under the static-object lock; null when that lock cannot be taken.
template <class T, class Make>
T* ZetoMakeUnderStaticLock(T*& slot, Make&& make) {
  if (T* p = __atomic_load_n(&slot, __ATOMIC_ACQUIRE)) return p;
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  if (lock == nullptr) return nullptr;
  ACE_Guard<ACE_Recursive_Thread_Mutex> guard(*lock);
  if (!guard.locked()) return nullptr;
  return ZetoMakeInLockedSlot(slot, make);
}

// Under the same lock: deletes the instance in `slot`, if any, with `del`
// (a class with a private destructor passes one of its own), then clears the
// slot. Nothing is done when the lock cannot be taken.
template <class T, class Delete>
void ZetoDestroyUnderStaticLock(T*& slot, Delete&& del) {
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  if (lock == nullptr) return;
  ACE_Guard<ACE_Recursive_Thread_Mutex> guard(*lock);
  if (!guard.locked()) return;
  if (T* p = __atomic_load_n(&slot, __ATOMIC_RELAXED)) del(p);
  __atomic_store_n(&slot, static_cast<T*>(nullptr), __ATOMIC_RELEASE);
}

// The same with plain delete.
template <class T>
void ZetoDestroyUnderStaticLock(T*& slot) {
  ZetoDestroyUnderStaticLock(slot, [](T* p) { delete p; });
}
