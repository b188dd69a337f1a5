// ASN.1 commands between this test process (number 9011) and two instances
// of the test peer (number 9012) over a private NATS server: decoded answers,
// the documented errors, multi-package answers, broadcast and pack commands.
#include "AsnInt.h"
#include "AsnOcts.h"
#include "CAsnCmd.h"
#include "CmdMSG.h"
#include "PeerSuite.h"
#include "SysConfReader.h"
#include "ZetoAnswerSlot.h"
#include "ZetoAppMgr.h"
#include "ZetoClock.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

using peer_harness::Nats;
using peer_harness::Peer;

namespace {

// Sends ASN.1 commands from this process to two live peers, and to numbers nobody serves, then
// compares the decoded answers or error codes. Both peers share one process number, so only the
// handle tells them apart, and the peers put their own handle into their text answers to show who
// served a request. Single commands go through Exec, or through Send followed by Receive until it
// returns false; broadcasts and packs use the same Send and Receive loop. The tests share one
// server and one pair of peers, started once for the suite.
constexpr uint16_t kSelf = 9011;
constexpr uint16_t kPeer = 9012;
// No process is started under this number, nor under the two just below it that the silent-peer
// test uses, so commands sent there can only time out.
constexpr uint16_t kMissing = 9099;

std::string Text(const AsnOcts& o) { return std::string(o.c_str(), o.Len()); }

AsnType* NewOcts() { return new AsnOcts(); }
std::atomic<int> g_localRuns{0};
// Runs on a worker, so it reports where it ran through the answer text: "wrong:" in place of
// "local:" makes the caller's comparison fail.
void OnLocal(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  ++g_localRuns;
  ZetoTaskMgr* mgr = ZetoGetCurrentTaskMgr();
  bool onWorker = mgr != nullptr && mgr->TaskMgrID() == 6 && task != nullptr && task->GetCurReqMsg() != nullptr;
  static_cast<AsnOcts*>(rsp)->Set(std::string(onWorker ? "local:" : "wrong:") + Text(*static_cast<AsnOcts*>(req)));
}
// Registered during static initialization, before the suite starts its task manager. The 6 here,
// the 6 given to StartSuite and the 6 checked in OnLocal must stay equal.
CRegisterAsnCmd_WhenLoadModule g_local(0x7201, &NewOcts, &NewOcts, 6, nullptr, &OnLocal, false);

class AsnCmdTest : public peer_harness::PeerSuite<AsnCmdTest> {
 protected:
  static void SetUpTestSuite() { StartSuite(kSelf, 6, kPeer, "apeer"); }
  // Valid only once StartSuite has succeeded: the peers are null before that, and a started peer
  // has a handle above 0.
  static uint16_t Handle(int i) { return static_cast<uint16_t>(peers[i]->handle); }
};

TEST_F(AsnCmdTest, ExecGetsTheDecodedAnswerFromTheRegisteredTaskManager) {
  AsnOcts answer;
  // If the second peer's handle is 7, the expected text is "8:7:hello"; an answer from the first
  // peer would carry another handle and fail.
  ASSERT_EQ(0, CAsnPhyCmd::Exec(0x7101, AsnOcts("hello"), answer, CProcID(kPeer, Handle(1)), 5, 8, 0));
  EXPECT_EQ("8:" + std::to_string(Handle(1)) + ":hello", Text(answer));

  // The own process is served in-process, on a worker of its task manager.
  AsnOcts local;
  ASSERT_EQ(0, CAsnPhyCmd::Exec(0x7201, AsnOcts("x"), local, ZetoGetSelfProcID(), 5));
  EXPECT_EQ("local:x", Text(local));

  // One service process asks another one (both started by the launcher).
  AsnOcts relayed;
  // Tells the first peer whom to ask, e.g. "9012/7". The answer must carry the second peer's
  // handle, which shows that the request was passed on.
  std::string to = std::to_string(kPeer) + "/" + std::to_string(Handle(1));
  ASSERT_EQ(0, CAsnPhyCmd::Exec(0x7103, AsnOcts(to), relayed, CProcID(kPeer, Handle(0)), 10));
  EXPECT_EQ("8:" + std::to_string(Handle(1)) + ":relayed", Text(relayed));
}

TEST_F(AsnCmdTest, FailuresGiveTheDocumentedErrorWithinTheTimeOut) {
  struct Case {
    const char* what;
    uint32_t code;
    bool intRequest;
    uint16_t proc;
    int timeout;
    uint32_t err;
  };
  // The first two cases address running peers; the third has to wait out its 1 second and must
  // return in under 3.
  for (const Case& c : std::vector<Case>{{"unknown code", 0x7999, false, kPeer, 5, ZETO_ERR_UNKNOWN_CMD},
                                         {"body does not decode", 0x7101, true, kPeer, 5, ZETO_ERR_DECODE},
                                         {"no such process", 0x7101, false, kMissing, 1, ZETO_ERR_TIMEOUT}}) {
    auto t0 = std::chrono::steady_clock::now();
    // Preset so that a failed Exec can be seen to leave the caller's answer alone.
    AsnOcts answer("untouched");
    // An AsnInt is well encoded but is not the octet string that 0x7101 takes, which provokes the
    // decode error at the peer.
    int rc = c.intRequest ? CAsnPhyCmd::Exec(c.code, AsnInt(5), answer, CProcID(c.proc, 0), c.timeout)
                          : CAsnPhyCmd::Exec(c.code, AsnOcts("x"), answer, CProcID(c.proc, 0), c.timeout);
    EXPECT_EQ(static_cast<int>(c.err), rc) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(c.timeout + 2)) << c.what;
    EXPECT_EQ("untouched", Text(answer)) << c.what;
  }
  // Bytes that are no BER at all.
  CmdMSG* raw = ZetoMakeCmdMsg("\x04\x7f", 2);
  raw->m_ulCmdCode = 0x7101;
  raw->m_usDstProcId = kPeer;
  raw->m_ucKind = ZETO_MSG_SYN_REQ;
  CmdMSG* answer = nullptr;
  // False still comes with an answer message: it carries the error code, and the test deletes it.
  EXPECT_FALSE(ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(raw, answer, 5));
  EXPECT_EQ(ZETO_ERR_DECODE, ZetoMsgGetErrorCode(answer));
  delete answer;
}

TEST_F(AsnCmdTest, MultiPackageAnswersArriveInOrderAndReceiveReportsTheEnd) {
  CAsnPhyCmd* cmd = new CAsnPhyCmd(0x7102, AsnInt(3), CProcID(kPeer, 0), 5, 14, 0);
  ASSERT_EQ(0, cmd->Send(nullptr));
  std::vector<long long> values;
  std::vector<int> numbers;
  // Starts non-zero so that the check in the loop passes only if Receive itself stores 0.
  ZetoErrorCode err = 99;
  AsnInt rsp;
  while (cmd->Receive(err, rsp)) {
    ASSERT_EQ(0u, err);
    values.push_back(rsp);
    numbers.push_back(cmd->CurrRspMum());
    cmd->ResetTimeout(5);
    cmd->NeedNextRsp();
  }
  cmd->Destroy();
  EXPECT_EQ((std::vector<long long>{1, 2, 3}), values);
  EXPECT_EQ((std::vector<int>{1, 2, 3}), numbers);
}

TEST_F(AsnCmdTest, AHandlerRelaysAMultiPackageAnswerPackageByPackage) {
  // Target plus package count, e.g. "9012/7/4": the first peer fetches four packages from the
  // second and must hand them on as 1 to 4.
  std::string to = std::to_string(kPeer) + "/" + std::to_string(Handle(1)) + "/4";
  CAsnPhyCmd* cmd = new CAsnPhyCmd(0x7105, AsnOcts(to), CProcID(kPeer, Handle(0)), 10, 8, 0);
  ASSERT_EQ(0, cmd->Send(nullptr));
  std::vector<long long> values;
  ZetoErrorCode err = 99;
  AsnInt rsp;
  while (cmd->Receive(err, rsp)) {
    ASSERT_EQ(0u, err);
    values.push_back(rsp);
  }
  cmd->Destroy();
  EXPECT_EQ((std::vector<long long>{1, 2, 3, 4}), values);
}

TEST_F(AsnCmdTest, BroadcastReachesEveryProcessOfTheNumber) {
  CAsnBcastCmd* cmd = new CAsnBcastCmd(0x7101, AsnOcts("all"), kPeer, 1);
  ASSERT_EQ(0, cmd->Send(nullptr));
  // A set, because the two peers may answer in either order.
  std::set<std::string> got;
  ZetoErrorCode err = 0;
  AsnOcts rsp;
  while (cmd->Receive(err, rsp)) {
    EXPECT_EQ(0u, err);
    got.insert(Text(rsp));
  }
  cmd->Destroy();
  EXPECT_EQ((std::set<std::string>{"8:" + std::to_string(Handle(0)) + ":all", "8:" + std::to_string(Handle(1)) + ":all"}),
            got);
}

TEST_F(AsnCmdTest, PackCommandReportsEachShare) {
  CAsnPackCmd pack(0);
  AsnOcts a("a"), b("b"), c("c");
  // The last argument of AddCmd is the caller's own tag, which comes back as UserCmdNo. Shares are
  // expected in the order added, even though command 12 can be answered before 11 has timed out.
  pack.AddCmd(new CAsnPhyCmd(0x7101, a, CProcID(kPeer, Handle(0)), 5, 8, 0), 10);
  pack.AddCmd(new CAsnPhyCmd(0x7101, b, CProcID(kMissing, 0), 1, 8, 0), 11);
  pack.AddCmd(new CAsnPhyCmd(0x7101, c, CProcID(kPeer, Handle(1)), 5, 8, 0), 12);
  EXPECT_EQ(0, pack.Send(nullptr));
  std::vector<std::string> got;
  ZetoErrorCode err = 0;
  AsnOcts rsp;
  CAsnPhyCmdBlockRef* ref = nullptr;
  while (pack.Receive(err, &rsp, ref)) {
    ASSERT_NE(nullptr, ref);
    // One line per share: tag, error, answer, request. A failed share has no answer and rsp is
    // reused between shares, so the target's process number is printed instead, as in
    // "11|error|9099|b".
    got.push_back(std::to_string(ref->UserCmdNo()) + "|" + std::to_string(err) + "|" +
                  (err == 0 ? Text(rsp) : std::to_string(ref->TargetProcID().GetProcType())) + "|" +
                  Text(*static_cast<const AsnOcts*>(ref->GetAsnReqPtr())));
  }
  EXPECT_EQ((std::vector<std::string>{"10|0|8:" + std::to_string(Handle(0)) + ":a|a",
                                      "11|" + std::to_string(ZETO_ERR_TIMEOUT) + "|" + std::to_string(kMissing) + "|b",
                                      "12|0|8:" + std::to_string(Handle(1)) + ":c|c"}),
            got);
}

// A pack's commands are waited for one after the other, each until one
// time-out after the pack went out: silent peers cost the pack one time-out,
// not one each. On the host's test clock, advanced once by the time-out, and
// on the system clock.
TEST_F(AsnCmdTest, PackOfSilentPeersEndsAfterOneTimeOut) {
  struct Case {
    const char* what;
    bool hostClock;
    int timeout;
    std::chrono::milliseconds within;
  };
  // The limits separate one time-out from three: on the system clock three waits of 3 seconds
  // would take 9, over the limit of 6. On the host clock the time-out is 30 seconds but only 10
  // real ones are allowed, so the waits must follow the manual clock.
  for (const Case& c : std::vector<Case>{{"host clock", true, 30, std::chrono::seconds(10)},
                                         {"system clock", false, 3, std::chrono::milliseconds(6000)}}) {
    zeto::ManualClock clock;
    if (c.hostClock) {
      zeto::SetClock(&clock);
      ZetoAnswerSlot::SetTimeoutsOnHostClock(true);
    }
    CAsnPackCmd pack(0);
    // The casts keep the list to one type, since kMissing - 1 is an int. Each number is both
    // target and tag.
    for (uint16_t p : {kMissing, static_cast<uint16_t>(kMissing - 1), static_cast<uint16_t>(kMissing - 2)})
      pack.AddCmd(new CAsnPhyCmd(0x7101, AsnOcts("x"), CProcID(p, 0), c.timeout, 8, 0), p);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(0, pack.Send(nullptr)) << c.what;
    // Must follow Send: the time-out counts from there, and had the clock moved earlier, nothing
    // would move it past the deadline.
    if (c.hostClock) clock.Advance(std::chrono::seconds(c.timeout));
    std::vector<uint32_t> timedOut;
    ZetoErrorCode err = 0;
    AsnOcts rsp;
    CAsnPhyCmdBlockRef* ref = nullptr;
    while (pack.Receive(err, &rsp, ref)) {
      ASSERT_NE(nullptr, ref) << c.what;
      // Any other outcome leaves its number out of the list and fails the comparison below.
      if (err == ZETO_ERR_TIMEOUT) timedOut.push_back(ref->UserCmdNo());
    }
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ((std::vector<uint32_t>{kMissing, kMissing - 1u, kMissing - 2u}), timedOut) << c.what;
    EXPECT_LT(tookMs, c.within.count()) << c.what << ": " << tookMs << " ms";
    if (c.hostClock) {
      // The manual clock is local to this pass, so the global pointer to it has to be cleared
      // before it goes out of scope.
      ZetoAnswerSlot::SetTimeoutsOnHostClock(false);
      zeto::SetClock(nullptr);
    }
  }
}

TEST_F(AsnCmdTest, CommandsWithoutResponseGetNoAnswer) {
  CAsnPhyCmd* cmd = new CAsnPhyCmd(0x7104, AsnInt(1), CProcID(kPeer, 0), 1, 8, 0);
  ASSERT_EQ(0, cmd->Send(nullptr));
  ZetoErrorCode err = 0;
  // True means that there is a result to look at, not that the command succeeded: the time-out is
  // delivered once as an error, and the next call returns false. No response object is passed
  // because no value is expected.
  EXPECT_TRUE(cmd->Receive(err, nullptr));
  EXPECT_EQ(ZETO_ERR_TIMEOUT, err);
  EXPECT_FALSE(cmd->Receive(err, nullptr));
  cmd->Destroy();
}

}  // namespace
