#pragma once
// Checks a process-wide instance made and deleted under ACE's static-object
// lock: while another thread holds that lock, a first Instance call and a
// Destroy call wait for it; concurrent first calls all get one object.
#include <ace/Guard_T.h>
#include <ace/Object_Manager.h>
#include <ace/Recursive_Thread_Mutex.h>
#include <ace/Static_Object_Lock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace tolva_test {

// `instance` answers the object (making it), `destroy` drops it; an object
// made before is dropped first, and none is left afterwards.
template <class T>
void ExpectMadeOnceUnderStaticLock(T* (*instance)(), void (*destroy)()) {
  destroy();
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  ASSERT_NE(nullptr, lock);
  std::future<T*> first;
  {
    ACE_Guard<ACE_Recursive_Thread_Mutex> held(*lock);
    first = std::async(std::launch::async, instance);
    // Held by this thread: the first call cannot have made its object yet.
    EXPECT_EQ(std::future_status::timeout, first.wait_for(std::chrono::milliseconds(100)));
  }
  T* made = first.get();
  ASSERT_NE(nullptr, made);
  destroy();

  // Concurrent first calls, released together, share one object.
  constexpr int kThreads = 8;
  std::promise<void> go;
  std::shared_future<void> start = go.get_future().share();
  std::vector<std::future<T*>> got;
  for (int i = 0; i < kThreads; ++i)
    got.push_back(std::async(std::launch::async, [start, instance] {
      start.wait();
      return instance();
    }));
  go.set_value();
  T* one = got[0].get();
  ASSERT_NE(nullptr, one);
  for (int i = 1; i < kThreads; ++i) EXPECT_EQ(one, got[i].get());

  std::future<void> dropped;
  {
    ACE_Guard<ACE_Recursive_Thread_Mutex> held(*lock);
    dropped = std::async(std::launch::async, destroy);
    EXPECT_EQ(std::future_status::timeout, dropped.wait_for(std::chrono::milliseconds(100)));
  }
  dropped.get();
}

}  // namespace tolva_test
