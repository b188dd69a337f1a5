// The backup guard against nginx answering the time difference, on the
// process's manual clock: the thresholds as the background thread refreshes
// the value, the operation lists, and the two commands served in-process.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "AsnCodec.h"
#include "BackupNginx.h"
#include "Bakkrel.h"
#include "CmdMSG.h"
#include "DBBackupGuard.h"
#include "SysConfReader.h"
#include "UtilTestLog.h"
#include "ZetoAppMgr.h"
#include "ZetoClock.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"
#include "ZetoErrorCode.h"

using BAKKREL::DBBackupGuard;

namespace {

// The null is a constant initialiser and takes effect before g_clockSet is computed, so it cannot
// overwrite the clock installed there.
zeto::ManualClock* g_clock = nullptr;
// Before main: every timer of the process reads this clock.
const bool g_clockSet = (g_clock = new zeto::ManualClock(), zeto::SetClock(g_clock), true);

class Backup : public ::testing::Test {
 protected:
  // The order matters: nginx has to answer and the REST base has to point at "dm1" before a guard
  // creates the proxy, whose first read should give -1. The task manager gets number 200, the one
  // the two commands are registered under and Request addresses.
  static void SetUpTestSuite() {
    dir = new tolva_test::TempDir();
    nginx = new backuptest::Nginx();
    ASSERT_TRUE(nginx->Start(*dir));
    Use("dm1");
    ASSERT_TRUE(InitProcessEnv(9500, nullptr, false, 0, nullptr, true));
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 200, 3);
    ASSERT_EQ(1, mgr->InitEnv());
    ASSERT_EQ(0, app->TMInsertTaskMgr(mgr, false));
  }
  // Points the REST base at one of nginx's answers.
  static void Use(const std::string& prefix) {
    // Each prefix gets its own configuration file. Loading it redirects the next read only; the
    // value already stored in the proxy does not change.
    const std::string file = dir->File("deploy-" + prefix + ".json");
    tolva_test::WriteFile(file, "{ \"rest\": { \"url\": \"" + nginx->Base(prefix) + "\" } }\n");
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(file));
  }
  // Lets the background thread read the answer of `prefix` once more.
  static void ThreadReads(const std::string& prefix) {
    Use(prefix);
    // Counted before the clock moves, so that only a new request ends the loop. Each pass moves
    // the manual clock by the thread's 30 second period and gives the thread 50 ms of real time,
    // for at most 200 passes or about 10 seconds. On return the request is logged, but its value
    // may not be stored yet.
    const int before = nginx->Requests(prefix);
    for (int i = 0; i < 200 && nginx->Requests(prefix) == before; ++i) {
      g_clock->Advance(std::chrono::seconds(30));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GT(nginx->Requests(prefix), before) << prefix << "\n" << nginx->ErrorLog();
  }
  // Polls in real time, up to 200 times 25 ms or about 5 seconds, and asks once more at the end.
  // It does not move the manual clock, so a condition that depends on a timer needs an Advance
  // elsewhere.
  template <class F>
  static bool WaitFor(F done) {
    for (int i = 0; i < 200; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return done();
  }
  static tolva_test::TempDir* dir;
  static backuptest::Nginx* nginx;
};
tolva_test::TempDir* Backup::dir = nullptr;
backuptest::Nginx* Backup::nginx = nullptr;

// Expects the stored value to be -1 on entry, hence 601, and goes back to "dm1" at the end so that
// the block does not carry over into the next test.
TEST_F(Backup, ThresholdsFollowTheService) {
  DBBackupGuard guard("thresholds");
  EXPECT_FALSE(guard.IsBlocked()) << "-1 at start";
  EXPECT_EQ(601, guard.TimeToStart());

  struct Case {
    const char* prefix;
    bool stored;  // the read gives a value; otherwise the last one stays
    int value;    // the value then held
    bool blocked;
  };
  // The order of the rows is part of the test, since a row without a stored value expects the one
  // before it: "e590" keeps the 0 of "dtext", and "dnull", "dbad" and "e500" keep the 100 of
  // "d100".
  const Case cases[] = {
      {"d0", true, 0, true},      {"d2399", true, 2399, true},    {"d2400", true, 2400, false},
      {"dm1", true, -1, false},   {"dtext", true, 0, true},        // not an integer: counts as 0
      {"e590", false, 0, true},                                    // an error answer with its code: kept
      {"dm1", true, -1, false},   {"e590plain", true, -1, false},  // 590 without a code: no value, -1
      {"d100", true, 100, true},  {"dnull", false, 100, true},    {"dbad", false, 100, true},
      {"e500", false, 100, true},
  };
  for (const Case& c : cases) {
    // Taken before the read, so log lines of earlier rows cannot satisfy the checks below.
    const size_t mark = utiltest::Mark();
    ThreadReads(c.prefix);
    if (c.stored) {
      // Polled because nginx can log the request before the thread has stored the answer. For
      // "d2400" the expected result is 600 - 2400 = -1800.
      EXPECT_TRUE(WaitFor([&] { return guard.TimeToStart() == 600 - c.value; })) << c.prefix;
    } else {
      // A kept value gives no change to wait for. The pause leaves the thread time to store a
      // wrong value, which the check would then catch.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_EQ(600 - c.value, guard.TimeToStart()) << c.prefix;
    }
    EXPECT_EQ(c.blocked, guard.IsBlocked()) << c.prefix;
    if (std::string(c.prefix) == "d2400") {
      EXPECT_TRUE(WaitFor([&] {
        return utiltest::Has(utiltest::Since(mark), "[CheckTimeFlag] dbbackup timeout m_nTimeFromDbBackup: 2400");
      }));
    }
    if (std::string(c.prefix) == "d0") {
      EXPECT_TRUE(WaitFor(
          [&] { return utiltest::Has(utiltest::Since(mark), "[CheckTimeFlag] block m_nTimeFromDbBackup: 0"); }));
    }
  }
  ThreadReads("dm1");
  EXPECT_TRUE(WaitFor([&] { return !guard.IsBlocked(); }));
}

// Both guards enter, which gives two Enter lines, but the second push finds the handle present.
// The inner guard's end removes the single entry, so the outer one finds none: one "already
// exists" and one "not found" line.
TEST_F(Backup, SameNameGuardsOnOneThreadShareTheirHandle) {
  const size_t mark = utiltest::Mark();
  {
    DBBackupGuard a("dup");
    { DBBackupGuard b("dup"); }
  }
  const auto lines = utiltest::Since(mark);
  EXPECT_EQ(1, utiltest::Count(lines, "[CBakkrelProxy::PushAppFuncHandle] strAppFuncHandle dup_"));
  EXPECT_EQ(1, utiltest::Count(lines, "[CBakkrelProxy::EraseAppFuncHandle] strAppFuncHandle dup_"));
  EXPECT_EQ(2, utiltest::Count(lines, "[DBBackupGuardFrame::Enter] osAppFuncHandle: dup_"));
}

// Without a token the message counts as coming from a server process; with one it takes the client
// path that the handlers refuse.
CmdMSG* Request(uint32_t code, const AsnType& body, const std::string& token = "") {
  std::string enc;
  EXPECT_NE(0, AsnEncode(body, enc));
  CmdMSG* m = ZetoMakeCmdMsg(enc.data(), enc.size());
  m->m_ulCmdCode = code;
  m->m_usDstProcId = static_cast<uint16_t>(ZetoGetProcId());
  m->m_ucDstTmId = 200;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  if (!token.empty()) ZetoMsgSetToken(m, token);
  return m;
}

// Sends 4193195 and decodes the answer; false when none came.
bool CleanEnv(asn_frame_dbbackup::AsnCleanEnvRes& rsp, const std::string& token = "", int timeoutSec = 20) {
  asn_frame_dbbackup::AsnCleanEnvReq req;
  req.iUserID.Set(1);
  CmdMSG* answer = nullptr;
  const bool ok = ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(Request(4193195, req, token), answer, timeoutSec);
  bool decoded = ok && answer != nullptr &&
                 AsnDecode(rsp, reinterpret_cast<const char*>(answer->Body()), static_cast<long>(answer->BodyLen()));
  // Deleted only after decoding, which reads from the answer's own body. Deleting null after a
  // failed send does nothing.
  delete answer;
  return decoded;
}

// Only sends the command; there is no answer to wait for. Callers have to poll for the effect of
// the refresh.
void Cancel() {
  asn_frame_dbbackup::AsnCancelCleanEnvReq req;
  ASSERT_EQ(0, ZetoAppMgr::Instance()->SendMSG(Request(4193196, req)));
}

// Takes the clean-environment command through its ways out: no operation, a refused client, the
// time limit, a guard that ends, and a suspended guard. It then shows that a failed refresh keeps
// the suspension and a good one ends it.
TEST_F(Backup, CleanEnvironmentAndCancel) {
  const int self = static_cast<int>(ZetoGetProcId() & 0xFFFF);
  const int handle = static_cast<int>(ZetoGetProcHandle());
  asn_frame_dbbackup::AsnCleanEnvRes rsp;

  Use("d100");
  ASSERT_TRUE(CleanEnv(rsp));
  EXPECT_EQ(self, rsp.iProcID.Value());
  EXPECT_EQ(handle, rsp.iProcHandle.Value());
  EXPECT_EQ(0, rsp.iResult.Value()) << "no guarded operation";

  {
    // A client's request is answered as a refusal, with nothing in it.
    asn_frame_dbbackup::AsnCleanEnvReq req;
    req.iUserID.Set(1);
    CmdMSG* answer = nullptr;
    ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(Request(4193195, req, "ZT1:some-client-token"), answer, 20);
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(static_cast<uint32_t>(ZETO_ERR_CALLER_REFUSED), ZetoMsgGetErrorCode(answer));
    EXPECT_EQ(0u, answer->BodyLen());
    delete answer;
  }

  // Held by pointer so that the test can end the operation in the middle, while the command is
  // waiting. With "d600" the limit is reached on the first pass, so the answer comes without
  // moving the clock.
  auto guard = std::make_unique<DBBackupGuard>("writer");
  Use("d600");
  ASSERT_TRUE(CleanEnv(rsp));
  EXPECT_EQ(BAKKREL::DBBACKUP_ERR_APP_TIMEOUT, rsp.iResult.Value());
  EXPECT_EQ(self, rsp.iProcID.Value());

  // Below the wait limit the command waits for the guard to go.
  Use("d100");
  // The log checks further down, including those for the suspended operation, search from this
  // mark too.
  const size_t mark = utiltest::Mark();
  // Sent from another thread because the call blocks until the answer comes, while this thread has
  // to drop the guard and move the clock. The -999 stands for no decoded answer and differs from
  // both expected results.
  auto pending = std::async(std::launch::async, [] {
    asn_frame_dbbackup::AsnCleanEnvRes r;
    return CleanEnv(r, "", 60) ? static_cast<int>(r.iResult.Value()) : -999;
  });
  ASSERT_TRUE(WaitFor([&] { return utiltest::Has(utiltest::Since(mark), "[CMD_BEGIN_DBBACKUP] process, in while"); }));
  guard.reset();
  // The handler sleeps on the manual clock, so each pass moves it by the 3 seconds of that sleep.
  // The refresh thread may wake as well, but it reads 100 again, so the wait limit stays out of
  // reach.
  for (int i = 0; i < 400 && pending.wait_for(std::chrono::milliseconds(25)) != std::future_status::ready; ++i)
    g_clock->Advance(std::chrono::seconds(3));
  ASSERT_EQ(std::future_status::ready, pending.wait_for(std::chrono::seconds(0)));
  EXPECT_EQ(0, pending.get());

  // A suspended operation does not hold the command up; the cancel command
  // refreshes the value, which ends the suspension.
  Use("d100");
  Cancel();
  // The probe guard is a temporary that is gone after each check, so it does not count as a
  // running operation later on. The 500 is 600 - 100.
  ASSERT_TRUE(WaitFor([] { return DBBackupGuard("probe").TimeToStart() == 500; }));
  // Atomic because the suspended thread writes it while this thread reads it.
  std::atomic<bool> resumed{false};
  std::thread suspended([&] {
    DBBackupGuard g("suspended");
    g.Suspend();
    resumed = true;
  });
  // The handle enters the suspended list before this trace is written, so once the line is there
  // the command must find the operation out of the way.
  ASSERT_TRUE(WaitFor([&] {
    return utiltest::Has(utiltest::Since(mark), "[DBBackupGuardFrame::Suspent] strAppFuncHandle: suspended_");
  }));
  ASSERT_TRUE(CleanEnv(rsp));
  EXPECT_EQ(0, rsp.iResult.Value());
  // A read that fails keeps the block.
  Use("e500");
  // Counted before the command is sent, so that the request it causes is the one waited for. The
  // keeping trace then shows that the failed read has been handled, and only after that are the
  // value and the suspension checked.
  const int before = nginx->Requests("e500");
  Cancel();
  ASSERT_TRUE(WaitFor([&] { return nginx->Requests("e500") > before; }));
  ASSERT_TRUE(WaitFor([&] {
    return utiltest::Has(utiltest::Since(mark), "[CBakkrelProxy::Refresh] no time difference (-1), keeping 100");
  }));
  EXPECT_EQ(500, DBBackupGuard("probe").TimeToStart());
  EXPECT_FALSE(resumed);
  Use("dm1");
  Cancel();
  // After the refresh to -1 the operation still sleeps on the manual clock. Moving it by 3 seconds
  // a pass wakes it to see that the block has ended.
  for (int i = 0; i < 400 && !resumed; ++i) {
    g_clock->Advance(std::chrono::seconds(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // Joined before the checks, so both the flag and the resume trace are complete when they are
  // read.
  suspended.join();
  EXPECT_TRUE(resumed);
  EXPECT_TRUE(
      utiltest::Has(utiltest::Since(mark), "[DBBackupGuardFrame::Suspent] resume strAppFuncHandle: suspended_"));
}

}  // namespace
