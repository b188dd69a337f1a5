// The port-state cache of a fibre script import: the states a fibre's ends
// take, and fibres added from several threads at once (the way commands
// extend the cache while an import runs) leaving the same states as one
// thread would.
#include <ace/Guard_T.h>
#include <ace/Object_Manager.h>
#include <ace/Recursive_Thread_Mutex.h>
#include <ace/Static_Object_Lock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "ScriptPortStateCache.h"

namespace {

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

TNCPPortIndex Port(unsigned long ne, unsigned long n) { return TNCPPortIndex(0, ne, -1, 1, -1, n); }

TELinkweave Fiber(const TNCPPortIndex& a, const TNCPPortIndex& z, unsigned char dir) {
  TELinkweave f;
  f.SetSrcPort(a);
  f.SetSnkPort(z);
  f.m_ucDirection = dir;
  return f;
}

// First in this program: the first use makes the cache under the host's
// static-object lock, so it waits while another thread holds that lock.
TEST(PortStateCache, MadeOnFirstUseUnderTheStaticObjectLock) {
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  ASSERT_NE(nullptr, lock);
  std::future<ScriptPortStateCache*> first;
  {
    ACE_Guard<ACE_Recursive_Thread_Mutex> held(*lock);
    first = std::async(std::launch::async, &ScriptPortStateCache::Instance);
    EXPECT_EQ(std::future_status::timeout, first.wait_for(std::chrono::milliseconds(100)));
  }
  ScriptPortStateCache* made = first.get();
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(made, ScriptPortStateCache::Instance());
}

TEST(PortStateCache, StatesOfFibreEnds) {
  ScriptPortStateCache* c = ScriptPortStateCache::Instance();
  ASSERT_EQ(c, ScriptPortStateCache::Instance());
  c->Clear();
  const TNCPPortIndex a = Port(0x300001, 1), b = Port(0x300002, 1), x = Port(0x300003, 1), y = Port(0x300004, 1);
  EXPECT_EQ(0, c->GetState(a));  // unknown: free
  c->AddFiber(Fiber(a, b, 2));   // one way a -> b
  EXPECT_EQ(2, c->GetState(a));
  EXPECT_EQ(3, c->GetState(b));
  c->AddFiber(Fiber(b, a, 2));  // and back: both directions in use
  EXPECT_EQ(1, c->GetState(a));
  EXPECT_EQ(1, c->GetState(b));
  c->AddFiber(Fiber(x, y, 1));  // bidirectional
  EXPECT_EQ(1, c->GetState(x));
  EXPECT_EQ(1, c->GetState(y));
  c->SetImportRunning(true);
  c->ClearStates();
  EXPECT_TRUE(c->IsImportRunning());
  EXPECT_EQ(0, c->GetState(a));
  c->Clear();
  EXPECT_FALSE(c->IsImportRunning());
}

TEST(PortStateCache, ConcurrentImportsLoseNoState) {
  ScriptPortStateCache* c = ScriptPortStateCache::Instance();
  c->Clear();
  c->SetImportRunning(true);
  constexpr unsigned long kPorts = 2000;
  // One thread adds the one-way fibres a_i -> b_i, another b_i -> a_i, while
  // a third reads: every port ends in both directions (1) whatever the
  // interleaving.
  std::thread forth([&] {
    for (unsigned long i = 0; i < kPorts; ++i) c->AddFiber(Fiber(Port(0x300001, i), Port(0x300002, i), 2));
  });
  std::thread back([&] {
    for (unsigned long i = 0; i < kPorts; ++i) c->AddFiber(Fiber(Port(0x300002, i), Port(0x300001, i), 2));
  });
  std::thread reader([&] {
    for (unsigned long i = 0; i < kPorts; ++i) {
      const uint16_t s = c->GetState(Port(0x300001, i));
      EXPECT_TRUE(s <= 3) << s;
    }
  });
  forth.join();
  back.join();
  reader.join();
  for (unsigned long i = 0; i < kPorts; ++i) {
    ASSERT_EQ(1, c->GetState(Port(0x300001, i))) << i;
    ASSERT_EQ(1, c->GetState(Port(0x300002, i))) << i;
  }
  c->Clear();
}

}  // namespace
