#pragma once
// Process-wide instances, one way: made on first use under a lock, read
// without a lock afterwards, deleted on request (the next use makes a new
// one). ZetoSingleton<T> holds the pointer itself; ZetoMakeOnce and
// ZetoDestroyOnce do the same for a class that keeps it in a member of its
// own; ZetoLeaked keeps one for the life of the process. A holder at
// namespace scope is constant-initialised, so it may be used from other
// static initialisers. Nothing is deleted unless asked: what is not
// destroyed lives until the process ends.
#include <atomic>
#include <mutex>

// The instance in `slot`, made by `make` (a callable returning a new T*, or
// null when it cannot be made: the next call tries again) on first use under
// `lock`. `make` must not use the same slot.
template <class T, class Make>
T* ZetoMakeOnce(T*& slot, std::mutex& lock, Make&& make);

// With the slot's lock held: the instance in `slot`, made by `make` when
// there is none yet (the check that decides, after the one before the lock).
template <class T, class Make>
T* ZetoMakeInLockedSlot(T*& slot, Make&& make) {
  T* p = __atomic_load_n(&slot, __ATOMIC_RELAXED);
  if (p == nullptr) {
    p = make();
    __atomic_store_n(&slot, p, __ATOMIC_RELEASE);
  }
  return p;
}

template <class T, class Make>
T* ZetoMakeOnce(T*& slot, std::mutex& lock, Make&& make) {
  if (T* p = __atomic_load_n(&slot, __ATOMIC_ACQUIRE)) return p;
  std::lock_guard<std::mutex> guard(lock);
  return ZetoMakeInLockedSlot(slot, make);
}

// Takes the instance out of `slot` (null when there is none); the caller
// deletes it (a class with a private destructor does so in its own Destroy).
template <class T>
T* ZetoTakeOnce(T*& slot, std::mutex& lock) {
  std::lock_guard<std::mutex> guard(lock);
  return __atomic_exchange_n(&slot, static_cast<T*>(nullptr), __ATOMIC_ACQ_REL);
}

// Deletes the instance in `slot`, if any; nobody may still use it.
template <class T>
void ZetoDestroyOnce(T*& slot, std::mutex& lock) {
  delete ZetoTakeOnce(slot, lock);
}

// One instance for the life of the process, made by `make` on first use and
// never destroyed, so that it outlives every static object that may still
// use it at exit. One instance per call site (each lambda has its type).
template <class T, class Make>
T* ZetoLeaked(Make make) {
  static T* const instance = make();
  return instance;
}

template <class T>
class ZetoSingleton {
 public:
  constexpr ZetoSingleton() = default;
  ZetoSingleton(const ZetoSingleton&) = delete;
  ZetoSingleton& operator=(const ZetoSingleton&) = delete;

  // The instance; the first call makes it with `make` (a callable returning
  // a new T*, or null when it cannot be made: the next call tries again).
  // `make` runs under the holder's lock and must not use this holder.
  template <class Make>
  T* Get(Make&& make) {
    if (T* p = m_p.load(std::memory_order_acquire)) return p;
    std::lock_guard<std::mutex> lock(m_lock);
    T* p = m_p.load(std::memory_order_relaxed);
    if (p == nullptr) {
      p = make();
      m_p.store(p, std::memory_order_release);
    }
    return p;
  }
  T* Get() {
    return Get([] { return new T(); });
  }

  // The instance when one is made, else null; never makes one.
  T* Peek() const { return m_p.load(std::memory_order_acquire); }

  // Deletes the instance, if any; nobody may still use it.
  void Destroy() {
    std::lock_guard<std::mutex> lock(m_lock);
    delete m_p.exchange(nullptr, std::memory_order_acq_rel);
  }

 private:
  std::atomic<T*> m_p{nullptr};
  std::mutex m_lock;
};
