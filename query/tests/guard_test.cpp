// The logged read/write lock guard: its holds, raise and release, and the
// trace lines of a named guard.
#include <gtest/gtest.h>

#include "QuestorTestEnv.h"
#include "kld_frame_questor_guard.h"

using Questor::CKLDFrameGuard;

namespace {

// True when another thread can take the lock for writing right now.
bool FreeForWriter(pthread_rwlock_t* lock) {
  // The try form never waits, so a test can probe from the thread that holds the guard and get an
  // answer instead of a deadlock. A probe that succeeds holds the lock itself and must give it
  // back.
  if (pthread_rwlock_trywrlock(lock) != 0) return false;
  pthread_rwlock_unlock(lock);
  return true;
}
// Together the two probes tell the states apart: with a read hold only a reader gets in, with a
// write hold neither does, and with no hold both do.
bool FreeForReader(pthread_rwlock_t* lock) {
  if (pthread_rwlock_tryrdlock(lock) != 0) return false;
  pthread_rwlock_unlock(lock);
  return true;
}

class GuardTest : public ::testing::Test {
 protected:
  void SetUp() override { pthread_rwlock_init(&lock, nullptr); }
  void TearDown() override { pthread_rwlock_destroy(&lock); }
  pthread_rwlock_t lock;
};

}  // namespace

TEST_F(GuardTest, NamedGuardTracesWaitHoldAndRelease) {
  qtest::TraceTap tap;
  {
    // The constructor takes the lock and the end of the block releases it, so the trace is
    // compared only after the block, when the release line is there too.
    CKLDFrameGuard g(&lock, "query1", CKLDFrameGuard::LOCK_WRITE);
    EXPECT_EQ(2, g.GetLockType());
    EXPECT_FALSE(FreeForReader(&lock));
  }
  EXPECT_TRUE(FreeForWriter(&lock));
  EXPECT_EQ((std::vector<std::string>{"CKLDFrameGuard lock wait----query1----LockType=Write",
                                      "CKLDFrameGuard lock wait ok----query1----LockType=Write",
                                      "CKLDFrameGuard lock release ok----query1----LockType=Write"}),
            tap.Lines());

  tap.Clear();
  {
    CKLDFrameGuard g(&lock, "q2", CKLDFrameGuard::LOCK_READ);
    EXPECT_TRUE(FreeForReader(&lock));
    EXPECT_FALSE(FreeForWriter(&lock));
    // Raise turns the read hold into a write hold and returns the new type. In the trace its wait
    // line still says Read, while its ok line and the later release say Write.
    EXPECT_EQ(2, g.Raise());
    EXPECT_FALSE(FreeForReader(&lock));
  }
  EXPECT_EQ(
      (std::vector<std::string>{
          "CKLDFrameGuard lock wait----q2----LockType=Read", "CKLDFrameGuard lock wait ok----q2----LockType=Read",
          "CKLDFrameGuard Raise wait----q2----LockType=Read", "CKLDFrameGuard Raise wait ok----q2----LockType=Write",
          "CKLDFrameGuard lock release ok----q2----LockType=Write"}),
      tap.Lines());
}

TEST_F(GuardTest, QuietGuardsHoldsAndStateChanges) {
  qtest::TraceTap tap;
  {
    // Without a lock the guard stays at type 0, and asking it for a read lock changes nothing.
    // Constructor and call together trace a single line.
    CKLDFrameGuard g(nullptr, CKLDFrameGuard::LOCK_WRITE);
    EXPECT_EQ(0, g.GetLockType());
    EXPECT_EQ(0, g.ReadLock());
  }
  EXPECT_EQ(std::vector<std::string>{"pLock is NULL."}, tap.Lines());
  tap.Clear();

  {
    CKLDFrameGuard g(&lock, CKLDFrameGuard::LOCK_WRITE);
    EXPECT_EQ(2, g.ReadLock());  // already holding: unchanged
    EXPECT_EQ(2, g.Raise());
    g.Release();
    EXPECT_EQ(0, g.GetLockType());
    EXPECT_TRUE(FreeForWriter(&lock));
    // Another thread's hold must survive this guard's destructor: it
    // unlocks only once.
    ASSERT_EQ(0, pthread_rwlock_rdlock(&lock));
  }
  EXPECT_FALSE(FreeForWriter(&lock));
  pthread_rwlock_unlock(&lock);
  EXPECT_TRUE(FreeForWriter(&lock));

  {
    CKLDFrameGuard g(&lock, 7);  // neither read nor write: nothing held
    EXPECT_EQ(0, g.GetLockType());
    // Raise only lifts an existing hold; with nothing held it stays at 0. WriteLock does take the
    // lock from that state.
    EXPECT_EQ(0, g.Raise());
    EXPECT_TRUE(FreeForWriter(&lock));
    g.WriteLock();
    EXPECT_EQ(2, g.GetLockType());
    EXPECT_FALSE(FreeForReader(&lock));
  }
  // Nothing was traced since the Clear above: guards without a name stay silent when they lock,
  // raise and release.
  EXPECT_TRUE(tap.Lines().empty());
}
