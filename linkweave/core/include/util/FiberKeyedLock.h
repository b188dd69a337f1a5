#pragma once
// One mutex per key (a user's rename file, a pipe), made while someone holds
// or waits for it and dropped after: work on one object waits only for work
// on the same object, never for another object's database round trips.

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <utility>

template <class Key>
class FiberKeyedLock {
 public:
  // Holds the keys of a set from construction to destruction; the keys are
  // taken in their order, so that two holders of overlapping sets never wait
  // for each other in a circle.
  class Guard {
   public:
    Guard(FiberKeyedLock& owner, std::set<Key> keys) : m_owner(owner), m_keys(std::move(keys)) {
      for (const Key& k : m_keys) m_owner.Take(k);
    }
    ~Guard() {
      for (const Key& k : m_keys) m_owner.Give(k);
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    FiberKeyedLock& m_owner;
    std::set<Key> m_keys;
  };

  // How many wait for the key now (diagnostics and tests).
  size_t Waiting(const Key& k) {
    std::lock_guard<std::mutex> l(m_mutex);
    auto it = m_entries.find(k);
    return it == m_entries.end() ? 0 : it->second.waiting;
  }

 private:
  struct Entry {
    bool held = false;
    size_t waiting = 0;
  };

  void Take(const Key& k) {
    std::unique_lock<std::mutex> l(m_mutex);
    Entry& e = m_entries[k];
    ++e.waiting;
    m_cv.wait(l, [&] { return !e.held; });
    --e.waiting;
    e.held = true;
  }
  void Give(const Key& k) {
    {
      std::lock_guard<std::mutex> l(m_mutex);
      auto it = m_entries.find(k);
      if (it == m_entries.end()) return;
      it->second.held = false;
      if (it->second.waiting == 0) m_entries.erase(it);
    }
    m_cv.notify_all();
  }

  std::mutex m_mutex;  // guards m_entries only; never held across work
  std::condition_variable m_cv;
  std::map<Key, Entry> m_entries;
};
