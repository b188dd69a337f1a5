// The lock manager over threads: every compatibility table (a conflicting
// request waits and, given a time-out, ends with 5 and leaves no waiter), the
// wake-up of every eligible waiter, try-locks, bad modes and types, the
// guards, and the object-lock log with its rotation.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "TNLockMgr.h"
#include "TestSupport.h"
#include "UtilTestLog.h"
#include "ZetoClock.h"

namespace {

// Polls every 2 ms in real time, independent of the manual clock; the default of 5000 ms makes
// 2500 rounds. The last call after the loop catches a change during the final sleep. The condition
// runs many times, also once more after it came true, so it must not alter anything.
bool WaitFor(const std::function<bool()>& cond, int ms = 5000) {
  for (int i = 0; i < ms / 2 && !cond(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return cond();
}

// Object modes are 1 to 4 and root modes start at 0x11, so a single int can stand for either kind
// in the tables.
bool IsRoot(int mode) { return mode >= 0x11; }

// The container belongs to the process-wide table and outlives each test. A lock left behind by
// one test would block the next, so every test releases what it took.
SynContianer& Fibers() { return *TNLockTable::Instance().GetContainer(LOCK_TYPE_FIBER); }

// The members are public because the tests name &LockMgr::Compatible and pass it to a free
// function, which a derived test class could not do with a protected member.
class LockMgr : public ::testing::Test {
 public:
  // With the manual clock no time-out runs out by itself; a waiting request gives up only when a
  // test advances the clock. TearDown takes it out again because the clock dies with the fixture.
  void SetUp() override { zeto::SetClock(&clock); }
  void TearDown() override { zeto::SetClock(nullptr); }

  // A request of another thread with a 2 s time-out while this thread holds
  // `held`: true when it was granted at once, false when it waited and then
  // timed out (5) without leaving a waiter behind.
  bool Compatible(int held, int requested) {
    const uint32_t kId = 7, kOther = 8;
    SynContianer& c = Fibers();
    EXPECT_EQ(LOCK_OK,
              IsRoot(held) ? c.LockRoot(static_cast<int8_t>(held), 0) : c.Lock(kId, static_cast<int8_t>(held), 0));
    // An object request of the root-against-object table asks for another
    // record than the one held, to show that the root state decides.
    const uint32_t reqId = IsRoot(held) ? kOther : kId;
    std::promise<uint32_t> done;
    std::future<uint32_t> result = done.get_future();
    // A granted request is released at once by the thread that got it, and a failed release
    // replaces the result. A 0 therefore says that both steps worked.
    std::thread t([&] {
      uint32_t rc = IsRoot(requested) ? c.LockRoot(static_cast<int8_t>(requested), 2)
                                      : c.Lock(reqId, static_cast<int8_t>(requested), 2);
      if (rc == LOCK_OK)
        rc = IsRoot(requested) ? c.UnlockRoot(static_cast<int8_t>(requested))
                               : c.Unlock(reqId, static_cast<int8_t>(requested));
      done.set_value(rc == LOCK_OK ? 0 : rc);
    });
    // Waits until the request is decided one way or the other. Both counts are needed: an object
    // request held up by a root lock is listed as a root waiter, not under its record.
    const bool waiting = WaitFor([&] {
      return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready ||
             c.RootWaiterCount() + c.ObjectWaiterCount(reqId) > 0;
    });
    EXPECT_TRUE(waiting);
    // The clock has not moved yet, so a listed waiter cannot have timed out, and a result that is
    // ready now means the request did not wait.
    bool granted = result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    if (!granted) {
      // The waiter is listed before it reads its deadline off the clock, so
      // one step of the clock may come before the deadline is taken: the
      // clock moves on until the request gives up.
      bool ended = false;
      // Each step of 3 s exceeds the 2 s time-out. The loop allows up to 500 * 20 ms = 10 s of
      // real time for the thread to notice.
      for (int i = 0; i < 500 && !ended; ++i) {
        clock.Advance(std::chrono::seconds(3));
        ended = result.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready;
      }
      if (!ended) {
        ADD_FAILURE() << "a request with a 2 s time-out still waits; held " << held << " requested " << requested;
        // Going on is not possible: join() would hang on the waiting thread, and leaving the
        // function would destroy a std::thread that is still joinable.
        std::abort();
      }
      EXPECT_EQ(LOCK_TIMEOUT, result.get()) << held << " " << requested;
      EXPECT_EQ(0u, c.RootWaiterCount());
      EXPECT_EQ(0u, c.ObjectWaiterCount(reqId));
    } else {
      EXPECT_EQ(0u, result.get());
    }
    // The held lock is given back only after the other thread has ended, so it was in force for
    // the whole life of the request.
    t.join();
    EXPECT_EQ(LOCK_OK,
              IsRoot(held) ? c.UnlockRoot(static_cast<int8_t>(held)) : c.Unlock(kId, static_cast<int8_t>(held)));
    // Once the last lock on a record is gone its entry must vanish as well, not stay behind empty.
    EXPECT_FALSE(c.HasObjectLock(kId));
    EXPECT_FALSE(c.HasObjectLock(kOther));
    return granted;
  }

  zeto::ManualClock clock;
};

// One line of a compatibility table: ok[i] tells whether `requested` is granted while held[i] is
// held. Both vectors need the same length, since the loop runs over held and indexes ok with it.
struct Row {
  int requested;
  std::vector<int> held;
  std::vector<bool> ok;
};

// The rows are written by requested mode, but the method takes the held mode first.
void CheckTable(LockMgr* test, const std::vector<Row>& rows, bool (LockMgr::*compatible)(int, int)) {
  for (const Row& r : rows)
    for (size_t i = 0; i < r.held.size(); ++i)
      EXPECT_EQ(r.ok[i], (test->*compatible)(r.held[i], r.requested))
          << "requested " << r.requested << " held " << r.held[i];
}

const std::vector<int> kObj = {1, 2, 3, 4};
const std::vector<int> kRoot = {0x11, 0x12, 0x13, 0x14, 0x15};

// Row 3 reads: mode 3 is granted beside a held 1 and waits for 2, 3 and 4. Mode 4 shares a record
// with no mode, itself included.
TEST_F(LockMgr, ObjectAgainstObject) {
  CheckTable(this,
             {{1, kObj, {true, true, true, false}},
              {2, kObj, {true, true, false, false}},
              {3, kObj, {true, false, false, false}},
              {4, kObj, {false, false, false, false}}},
             &LockMgr::Compatible);
}

// A held 0x15 lets modes 1 and 2 through on single records, just as 0x12 does, and holds up 3 and
// 4.
TEST_F(LockMgr, ObjectAgainstRoot) {
  CheckTable(this,
             {{1, kRoot, {true, true, true, false, true}},
              {2, kRoot, {true, true, false, false, true}},
              {3, kRoot, {true, false, false, false, false}},
              {4, kRoot, {false, false, false, false, false}}},
             &LockMgr::Compatible);
}

// Here 0x15 differs from 0x12: it shares the root with no other root mode, not even 0x11 or a
// second 0x15.
TEST_F(LockMgr, RootAgainstRoot) {
  CheckTable(this,
             {{0x11, kRoot, {true, true, true, false, false}},
              {0x12, kRoot, {true, true, false, false, false}},
              {0x13, kRoot, {true, false, false, false, false}},
              {0x14, kRoot, {false, false, false, false, false}},
              {0x15, kRoot, {false, false, false, false, false}}},
             &LockMgr::Compatible);
}

// The mirror image of the object-against-root table: held object 2 against requested 0x15 gives
// the same answer as held 0x15 against requested 2. A change to one table must be made in the
// other too.
TEST_F(LockMgr, RootAgainstObjects) {
  CheckTable(this,
             {{0x11, kObj, {true, true, true, false}},
              {0x12, kObj, {true, true, false, false}},
              {0x13, kObj, {true, false, false, false}},
              {0x14, kObj, {false, false, false, false}},
              {0x15, kObj, {true, true, false, false}}},
             &LockMgr::Compatible);
}

TEST_F(LockMgr, ReadersThenAChangeAndAShareOnOneFibre) {
  SynContianer& c = Fibers();
  // Two promises, so that the readers can be let go one after the other.
  std::promise<void> release1, release2;
  std::atomic<int> readers{0};
  auto reader = [&](std::promise<void>& release) {
    std::future<void> f = release.get_future();
    EXPECT_EQ(LOCK_OK, c.Lock(7, 2, 0));
    ++readers;
    f.wait();
    EXPECT_EQ(LOCK_OK, c.Unlock(7, 2));
  };
  std::thread r1(reader, std::ref(release1)), r2(reader, std::ref(release2));
  // Both readers must hold the record before the writer asks, or it could be granted in between.
  ASSERT_TRUE(WaitFor([&] { return readers == 2; }));
  std::atomic<bool> changed{false};
  std::thread writer([&] {
    // A time-out of 0 sets no limit: the writer waits until the second reader has left.
    EXPECT_EQ(LOCK_OK, c.Lock(7, 3, 0));
    changed = true;
    EXPECT_EQ(LOCK_OK, c.Unlock(7, 3));
  });
  ASSERT_TRUE(WaitFor([&] { return c.ObjectWaiterCount(7) == 1; }));
  // Mode 1 is granted at once meanwhile.
  std::thread share([&] {
    // Mode 1 goes with the two held reads, and the waiting mode 3 does not hold it back. A
    // try-lock turns a wrong refusal into a failed check instead of a hang.
    EXPECT_EQ(LOCK_OK, c.TryLock(7, 1));
    EXPECT_EQ(LOCK_OK, c.Unlock(7, 1));
  });
  share.join();
  release1.set_value();
  r1.join();
  // Gives a wrongly woken writer time to show itself. One reader still holds mode 2, so the change
  // must not have happened yet; a slow machine can hide an error here but not cause a false one.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(changed);
  release2.set_value();
  r2.join();
  writer.join();
  EXPECT_TRUE(changed);
  EXPECT_FALSE(c.HasObjectLock(7));
}

TEST_F(LockMgr, ReleasingTheWriteRootWakesEveryEligibleWaiterTogether) {
  SynContianer& c = Fibers();
  ASSERT_EQ(LOCK_OK, c.LockRoot(0x14, 0));
  std::atomic<int> granted{0};
  std::promise<void> go;
  // A shared future, since five threads wait for the same signal.
  std::shared_future<void> release = go.get_future().share();
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i)
    threads.emplace_back([&] {
      EXPECT_EQ(LOCK_OK, c.LockRoot(0x12, 0));
      ++granted;
      release.wait();
      c.UnlockRoot(0x12);
    });
  // The id is captured by value, because the loop variable has moved on or is gone by the time the
  // thread reads it.
  for (uint32_t id : {21u, 22u})
    threads.emplace_back([&, id] {
      EXPECT_EQ(LOCK_OK, c.Lock(id, 2, 0));
      ++granted;
      release.wait();
      c.Unlock(id, 2);
    });
  // All five count as root waiters, the two object requests included, as it is the held 0x14 that
  // stops them and not their records.
  ASSERT_TRUE(WaitFor([&] { return c.RootWaiterCount() == 5; }));
  EXPECT_EQ(0, granted.load());
  ASSERT_EQ(LOCK_OK, c.UnlockRoot(0x14));
  // All five hold at once: none of them released before the last was granted.
  ASSERT_TRUE(WaitFor([&] { return granted == 5; }));
  EXPECT_EQ(0u, c.RootWaiterCount());
  go.set_value();
  for (auto& t : threads) t.join();
  // Mode 4 conflicts with every root mode, so a single forgotten 0x12 would make this try-lock
  // fail.
  EXPECT_EQ(LOCK_OK, c.TryLock(30, 4));  // everything was released
  EXPECT_EQ(LOCK_OK, c.Unlock(30, 4));
}

TEST_F(LockMgr, TryLockBadModesTypesAndReleasesOfNothing) {
  SynContianer& c = Fibers();
  ASSERT_EQ(LOCK_OK, c.Lock(9, 4, 0));
  std::thread other([&] {
    EXPECT_EQ(LOCK_BUSY, c.TryLock(9, 1));
    EXPECT_EQ(LOCK_BUSY, c.TryLock(9, 2));
  });
  other.join();
  EXPECT_EQ(LOCK_OK, c.Unlock(9, 4));
  EXPECT_EQ(LOCK_OK, c.TryLock(9, 3));
  EXPECT_EQ(LOCK_OK, c.Unlock(9, 3));
  EXPECT_FALSE(c.HasObjectLock(9));

  // Earlier locks have already written to the log, so only the difference from here on can be
  // checked.
  const size_t mark = GetObjLockLogCount();
  // The values lie just outside the valid ranges: 0 and 5 around the object modes 1 to 4, and 0x16
  // after the last root mode 0x15.
  EXPECT_EQ(LOCK_BAD_MODE, c.Lock(9, 5, 0));
  EXPECT_EQ(LOCK_BAD_MODE, c.TryLock(9, 0));
  EXPECT_EQ(LOCK_BAD_MODE, c.LockRoot(0x16, 0));
  EXPECT_EQ(mark + 3, GetObjLockLogCount());  // the request lines only
  EXPECT_EQ(LOCK_OK, c.Unlock(12345, 2));     // no entry: no line
  EXPECT_EQ(mark + 3, GetObjLockLogCount());
  // A request refused for its mode must not have been listed as a waiter.
  EXPECT_EQ(0u, c.RootWaiterCount());

  TNLockTable& table = TNLockTable::Instance();
  // Type 3 has no container. The hexadecimal and the decimal number are the same value, written
  // out so that a changed constant is noticed.
  EXPECT_EQ(0x411FF11Bu, table.Lock(3, 1, 2));
  EXPECT_EQ(1092612379u, table.LockRoot(0, 0x12));
  EXPECT_EQ(LOCK_BAD_TYPE, table.Unlock(3, 1, 2));
  EXPECT_EQ(nullptr, table.GetContainer(3));
  // The table sets bit 0x10 of root modes: 2 is 0x12.
  EXPECT_EQ(LOCK_OK, table.LockRoot(LOCK_TYPE_JUMPER, 2));
  // Released as 0x12, the mode that the 2 above was stored under.
  EXPECT_EQ(LOCK_OK, table.UnlockRoot(LOCK_TYPE_JUMPER, 0x12));
}

TEST_F(LockMgr, GuardsHoldForTheirScope) {
  {
    // Mode 0 asks for no lock: the guard reports success and counts as released from the start.
    TNGuard none(LOCK_TYPE_FIBER, 40, 0);
    EXPECT_EQ(0, none.m_iResult);
    EXPECT_TRUE(none.m_bReleased);
  }
  SynContianer& c = Fibers();
  // Probes from another thread with mode 4, which conflicts with every other mode, so LOCK_OK
  // proves that nothing is held on the record or the root. It gives the lock back at once to keep
  // the probe repeatable.
  auto tryDelete = [&](uint32_t id) {
    uint32_t rc = 0;
    std::thread t([&] {
      rc = c.TryLock(id, 4);
      if (rc == LOCK_OK) c.Unlock(id, 4);
    });
    t.join();
    return rc;
  };
  {
    TNGuard read(LOCK_TYPE_FIBER, 40, LOCK_OBJ_READ);
    EXPECT_EQ(0, read.m_iResult);
    EXPECT_FALSE(read.m_bReleased);
    EXPECT_EQ(LOCK_BUSY, tryDelete(40));
  }
  EXPECT_EQ(LOCK_OK, tryDelete(40));
  {
    TNGuardRoot root(LOCK_TYPE_FIBER, LOCK_ROOT_READ);
    EXPECT_EQ(0, root.m_iResult);
    // No guard names record 41; the root lock alone keeps it from being deleted.
    EXPECT_EQ(LOCK_BUSY, tryDelete(41));
    // An early release frees the records while the guard is still in scope.
    root.Unlock();
    EXPECT_TRUE(root.m_bReleased);
    EXPECT_EQ(LOCK_OK, tryDelete(41));
  }
  // A guard whose lock failed keeps the code in m_iResult, as a signed number, and counts as
  // released because it has nothing to give back.
  TNGuard bad(9, 1, 2);
  EXPECT_EQ(static_cast<int32_t>(LOCK_BAD_TYPE), bad.m_iResult);
  EXPECT_TRUE(bad.m_bReleased);
}

TEST_F(LockMgr, TheLogFilesRotateAfter100001Messages) {
  OpenObjLockLog();
  const std::string first = GetObjLockLogPath();
  EXPECT_NE(std::string::npos, first.find("/rtsp/Zeto_Common/conflog/objlocklog")) << first;
  // Position 0 means that the path starts with the test root, so the log stays inside the test's
  // own directory.
  EXPECT_EQ(0, first.find(utiltest::Root())) << first;
  WriteObjLockLog("%s\n", std::string(400, 'x').c_str());
  // The long message and these 99999 make 100000, and the file is still the first one.
  for (int i = 1; i < 100000; ++i) WriteObjLockLog("m%d\n", i);
  EXPECT_EQ(100000u, GetObjLockLogCount());
  // Message 100001 still goes into the first file; the change of file follows it.
  WriteObjLockLog("last of the first file\n");
  const std::string second = GetObjLockLogPath();
  EXPECT_NE(first, second);  // also within the same second
  WriteObjLockLog("first of the second file\n");
  const std::vector<std::string> lines = tolva_test::SplitLines(tolva_test::ReadFile(first));
  // The first message was cut at 249 characters, its line feed with it.
  ASSERT_EQ(100000u, lines.size());
  EXPECT_EQ(std::string(249, 'x') + "m1", lines[0]);
  EXPECT_EQ("last of the first file", lines.back());
  EXPECT_EQ("first of the second file\n", tolva_test::ReadFile(second));
  // The count starts anew with each file.
  EXPECT_EQ(1u, GetObjLockLogCount());
}

TEST_F(LockMgr, TheLogRecordsEachStep) {
  // Starts a new file, so that its whole content can be compared below.
  OpenObjLockLog();
  SynContianer& c = Fibers();
  ASSERT_EQ(LOCK_OK, c.Lock(77, 2, 0));
  ASSERT_EQ(LOCK_OK, c.Unlock(77, 2));
  ASSERT_EQ(LOCK_OK, c.LockRoot(0x12, 0));
  ASSERT_EQ(LOCK_OK, c.UnlockRoot(0x12));
  // The log prints the thread id cut to 32 bits and signed, so the expected text needs the same
  // two conversions.
  const int tid = static_cast<int>(static_cast<uint32_t>(pthread_self()));
  const std::string t = "thread (" + std::to_string(tid) + ") ";
  // Each lock and release pair writes three lines: the request, the grant and the release. Modes
  // appear in decimal, so root mode 0x12 reads 18.
  EXPECT_EQ(t + "try (77:1) type (2)\n" + t + "acquire (77:1) type (2)\n" + t + "release (77:1) type (2)\n" + t +
                "try (root:1) type (18)\n" + t + "acquire (root:1) type (18)\n" + t + "release (root:1) type (18)\n",
            tolva_test::ReadFile(GetObjLockLogPath()));
}

}  // namespace
