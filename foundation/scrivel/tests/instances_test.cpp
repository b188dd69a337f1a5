// The library's process-wide objects: made on first use and dropped again
// under ACE's static-object lock, one object for concurrent first calls.
#include <gtest/gtest.h>

#include "DBConnectionPool.h"
#include "StaticLockSingletonTest.h"
#include "TFileName.h"
#include "VUDOScriptBase.h"
#include "VUDOScriptEnum.h"

namespace {

TEST(ScrivelInstances, DatabaseServerRecords) {
  tolva_test::ExpectMadeOnceUnderStaticLock(&Plinth::CDefaultDBServer::Instance, &Plinth::CDefaultDBServer::Destroy);
  tolva_test::ExpectMadeOnceUnderStaticLock(&Plinth::CXmlDBServer::Instance, &Plinth::CXmlDBServer::Destroy);
}

TEST(ScrivelInstances, ScriptManagers) {
  tolva_test::ExpectMadeOnceUnderStaticLock(&VUDO_script::ProcessFileMgr::Instance,
                                            &VUDO_script::ProcessFileMgr::Destroy);
  // The pointer has to be null again after Destroy, otherwise a later Instance call would hand out
  // a deleted object.
  EXPECT_EQ(nullptr, VUDO_script::ProcessFileMgr::m_pInstance);
  tolva_test::ExpectMadeOnceUnderStaticLock(&VUDO_script::TESCGuageMgr::Instance, &VUDO_script::TESCGuageMgr::Destroy);
  EXPECT_EQ(nullptr, VUDO_script::TESCGuageMgr::m_pInstance);
  tolva_test::ExpectMadeOnceUnderStaticLock(&VUDO_script::TEScriptEnumMgr::Instance,
                                            &VUDO_script::TEScriptEnumMgr::Destroy);
  EXPECT_EQ(nullptr, VUDO_script::TEScriptEnumMgr::m_pInstance);
}

// The file-name object is made under the lock but deleted without it.
TEST(ScrivelInstances, FileNamesMadeUnderTheLock) {
  // Any object left by earlier code is dropped first, so that the next Instance call really has to
  // create one.
  TFileName::destroy();
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  ASSERT_NE(nullptr, lock);
  std::future<TFileName*> first;
  {
    ACE_Guard<ACE_Recursive_Thread_Mutex> held(*lock);
    // The call runs on a second thread because the mutex is recursive and would let this thread
    // through. The timeout shows that it waits for the lock.
    first = std::async(std::launch::async, &TFileName::Instance);
    EXPECT_EQ(std::future_status::timeout, first.wait_for(std::chrono::milliseconds(100)));
  }
  // The result is fetched only after the guard has gone; waiting for it inside the block would
  // deadlock.
  TFileName* made = first.get();
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(made, TFileName::Instance());
  {
    ACE_Guard<ACE_Recursive_Thread_Mutex> held(*lock);
    std::future<void> dropped = std::async(std::launch::async, &TFileName::destroy);
    // destroy finishes while this thread still holds the lock, so it does not take it. The 30
    // seconds are only an upper bound for a slow machine.
    EXPECT_EQ(std::future_status::ready, dropped.wait_for(std::chrono::seconds(30)));
  }
  EXPECT_EQ(nullptr, TFileName::m_pInstance);
}

}  // namespace
