#pragma once
// The holder of a process-wide instance: made on first use under the
// holder's lock, read without a lock afterwards, deleted by Destroy (the next
// use makes a new one). A holder at namespace scope is constant-initialised,
// so it may be used from other static initialisers. It never deletes the
// instance by itself: what is not destroyed lives until the process ends.
#include <atomic>
#include <mutex>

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
