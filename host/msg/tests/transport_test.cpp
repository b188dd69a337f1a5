// Two and more processes over a private NATS server: this test process
// (number 9001) talks to service processes started with tolva-launch and the
// test peer boot library (number 9002, two instances).
#include "CProcID.h"
#include "CmdMSG.h"
#include "PeerSuite.h"
#include "SysConfReader.h"
#include "ZetoAnswerSlot.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoServiceSeal.h"
#include "ZetoTask.h"
#include "ZetoTaskMgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <future>
#include <memory>
#include <set>

using peer_harness::Nats;
using peer_harness::Peer;

namespace {

constexpr uint16_t kSelf = 9001;
constexpr uint16_t kPeer = 9002;

std::string BodyOf(const CmdMSG* m) { return std::string(reinterpret_cast<const char*>(m->Body()), m->BodyLen()); }

CmdMSG* Request(uint32_t code, const std::string& body, uint16_t proc, uint16_t handle = 0) {
  CmdMSG* m = ZetoMakeCmdMsg(body.data(), body.size());
  m->m_ulCmdCode = code;
  m->m_usDstProcId = proc;
  m->m_usDstHandle = handle;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  return m;
}

class TransportTest : public peer_harness::PeerSuite<TransportTest> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(StartSuite(kSelf, 5, kPeer, "peer"));
    ASSERT_EQ(nats->url, ZETOcommon::SysConfReader::Instance()->getNatsUrl());
    ASSERT_NE(peers[0]->handle, peers[1]->handle);
  }
};

TEST_F(TransportTest, RequestsReachTheRegisteredTaskManagerOfTheOtherProcess) {
  // Any instance (handle 0) and each instance by its handle.
  for (int target : {0, peers[0]->handle, peers[1]->handle}) {
    CmdMSG* answer = nullptr;
    ASSERT_TRUE(ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(Request(0x7001, "hello", kPeer, target), answer, 5))
        << ZetoMsgGetErrorCode(answer);
    std::string body = BodyOf(answer);
    EXPECT_EQ(0u, body.rfind("8:", 0)) << body;
    if (target != 0) {
      EXPECT_EQ("8:" + std::to_string(target) + ":hello", body);
    }
    EXPECT_EQ(kPeer, answer->m_usSrcProcId);
    EXPECT_EQ(kSelf, answer->m_usDstProcId);
    EXPECT_EQ(ZetoGetProcHandle(), answer->m_usDstHandle);
    delete answer;
  }
}

TEST_F(TransportTest, OneServiceProcessAsksAnotherFromItsTask) {
  CmdMSG* answer = nullptr;
  std::string to = std::to_string(kPeer) + "/" + std::to_string(peers[1]->handle);
  ASSERT_TRUE(ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(Request(0x7007, to, kPeer, peers[0]->handle), answer, 10))
      << ZetoMsgGetErrorCode(answer);
  EXPECT_EQ("8:" + std::to_string(peers[1]->handle) + ":relayed", BodyOf(answer));
  delete answer;
}

TEST_F(TransportTest, CommandsRunOnTheirTaskManagerNeverMoreAtOnceThanItsWorkers) {
  // Task manager 14 of the peer has two workers: six slow commands at once
  // all run there, two at a time, none waiting behind another's receipt.
  std::vector<std::future<std::string>> answers;
  for (int i = 0; i < 6; ++i) {
    answers.push_back(std::async(std::launch::async, [this] {
      CmdMSG* answer = nullptr;
      bool ok = ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(Request(0x7008, "", kPeer, peers[0]->handle), answer, 10);
      std::string body = ok ? BodyOf(answer) : "error " + std::to_string(ZetoMsgGetErrorCode(answer));
      delete answer;
      return body;
    }));
  }
  std::set<std::string> seen;
  for (auto& a : answers) seen.insert(a.get());
  EXPECT_EQ(1u, seen.count("14:2")) << *seen.begin();
  for (const auto& s : seen) EXPECT_TRUE(s == "14:1" || s == "14:2") << s;
}

TEST_F(TransportTest, ACommandBlockedOutsideTheFrameworkDoesNotStopItsSubscription) {
  // Both to one instance, so both come on one subscription: each blocks (not
  // in a framework wait) until the other runs, whichever arrives first.
  auto ask = [this](uint32_t code) {
    return std::async(std::launch::async, [this, code] {
      CmdMSG* answer = nullptr;
      bool ok = ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(Request(code, "", kPeer, peers[0]->handle), answer, 10);
      std::string body = ok ? BodyOf(answer) : "error " + std::to_string(ZetoMsgGetErrorCode(answer));
      delete answer;
      return body;
    });
  };
  auto waiter = ask(0x7009);
  auto opener = ask(0x700A);
  EXPECT_EQ("opened", waiter.get());
  EXPECT_EQ("ok", opener.get());
}

TEST_F(TransportTest, ACommandWaitingForItsAnswerKeepsItsSubscriptionRead) {
  // 0x700B, run on the receiving thread of one instance, waits in an answer
  // slot for a 0x7009 that ends only once a 0x700A ran where it runs: on the
  // same instance (its answer delivered in-process, and the 0x700A comes on
  // the waiting command's subscription) or on the other one (its answer comes
  // over NATS on that subscription). Meanwhile the instance answers another
  // command sent to it.
  for (int gate : {0, 1}) {
    SCOPED_TRACE(gate == 0 ? "in-process answer" : "answer over NATS");
    const uint16_t self = static_cast<uint16_t>(peers[0]->handle);
    const uint16_t gateAt = static_cast<uint16_t>(peers[gate]->handle);
    const uint16_t sn = ZetoAllocSn();
    ZetoAnswerSlot slot(sn, 0x700B);
    CmdMSG* ask = Request(0x700B, std::to_string(kPeer) + "/" + std::to_string(gateAt) + "/" + std::to_string(0x7009),
                          kPeer, self);
    ask->m_usSn = sn;
    ask->SetTimeoutBE(20);
    ASSERT_EQ(0, ZetoAppMgr::Instance()->SendMSG(ask));

    CmdMSG* answer = nullptr;
    ASSERT_TRUE(ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(Request(0x7001, "meanwhile", kPeer, self), answer, 5))
        << ZetoMsgGetErrorCode(answer);
    EXPECT_EQ("8:" + std::to_string(self) + ":meanwhile", BodyOf(answer));
    delete answer;
    ASSERT_TRUE(ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(Request(0x700A, "", kPeer, gateAt), answer, 10))
        << ZetoMsgGetErrorCode(answer);
    EXPECT_EQ("ok", BodyOf(answer));
    delete answer;

    std::unique_ptr<CmdMSG> waited(slot.Wait(15000));
    ASSERT_NE(nullptr, waited);
    EXPECT_EQ(0u, waited->m_ulErrorCode);
    EXPECT_EQ("opened", BodyOf(waited.get()));
  }
}

TEST_F(TransportTest, FailuresGiveTheirErrorWithoutHanging) {
  struct Case {
    uint32_t code;
    uint16_t proc;
    int timeout;
    uint32_t err;
  };
  for (const Case& c : std::vector<Case>{{0x7777, kPeer, 5, ZETO_ERR_UNKNOWN_CMD},  // not served there
                                         {0x7001, 9099, 1, ZETO_ERR_TIMEOUT}}) {   // no such process
    auto t0 = std::chrono::steady_clock::now();
    CmdMSG* answer = nullptr;
    EXPECT_FALSE(ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(Request(c.code, "x", c.proc), answer, c.timeout));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(c.timeout + 2));
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(c.err, ZetoMsgGetErrorCode(answer)) << std::hex << c.code;
    delete answer;
  }
}

// Large received messages are read in place from the bytes NATS delivered,
// small ones copied: each must keep its own bytes while it waits for a
// worker (the peer's task manager 8 has three, so most of these queue) and
// while its answer waits for its requester, whatever arrives and is freed
// meanwhile, and a message larger than one read of the connection arrives
// whole.
TEST_F(TransportTest, MessagesReadInPlaceKeepTheirBytesWhileTheyWait) {
  const std::vector<size_t> sizes = {0, 1, 2, 16384, 70001, (size_t(600) << 10) + 7};
  std::vector<std::future<std::string>> runs;
  for (int t = 0; t < 8; ++t) {
    runs.push_back(std::async(std::launch::async, [this, t, &sizes] {
      for (int i = 0; i < 24; ++i) {
        const size_t n = sizes[static_cast<size_t>(t + i) % sizes.size()];
        std::string body(n, '\0');
        for (size_t k = 0; k < n; ++k) body[k] = static_cast<char>('a' + (k * 7 + static_cast<size_t>(t * 31 + i)) % 26);
        CmdMSG* answer = nullptr;
        const bool ok =
            ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(Request(0x7006, body, kPeer, peers[0]->handle), answer, 10);
        const bool same = ok && answer != nullptr && BodyOf(answer) == body;
        const uint32_t err = ZetoMsgGetErrorCode(answer);
        delete answer;
        if (!same)
          return "thread " + std::to_string(t) + " round " + std::to_string(i) + " (" + std::to_string(n) +
                 " bytes): " + (ok ? "another body" : "error " + std::to_string(err));
      }
      return std::string();
    }));
  }
  for (auto& r : runs) EXPECT_EQ("", r.get());
}

// Received bytes made into a message in place, with `tail` bytes after it
// the message may write and a guard after those: a message sent on from
// them gets its seal after its bytes, in that room when there is enough and
// in a copy when there is not, never beyond.
TEST_F(TransportTest, AMessageReadInPlaceIsSentOnWithItsSealInItsRoomOrACopy) {
  struct Released {
    static void Note(void* owner) { ++*static_cast<int*>(owner); }
  };
  for (size_t tail : {size_t(0), size_t(59), ZETOsm::kMessageSealLen, size_t(100)}) {
    const std::string body = "in place " + std::to_string(tail);
    std::vector<uint8_t> bytes(50 + body.size() + tail + 32, 0xA5);
    CmdMSG* head = Request(0x7001, body, kPeer, peers[0]->handle);
    std::memcpy(bytes.data(), head->Bytes(), head->WireLen());
    delete head;
    int released = 0;
    CmdMSG* m = ZetoAdoptCmdMsg(bytes.data(), 50 + body.size(), tail, &Released::Note, &released);
    ASSERT_NE(nullptr, m) << tail;
    const uint16_t sn = ZetoAllocSn();
    m->m_usSn = sn;
    ZetoAnswerSlot slot(sn, 0x7001);
    ASSERT_EQ(0, ZetoAppMgr::Instance()->SendMSG(m)) << tail;
    EXPECT_EQ(1, released) << tail;
    const size_t room = tail >= ZETOsm::kMessageSealLen ? ZETOsm::kMessageSealLen : 0;
    EXPECT_TRUE(std::all_of(bytes.begin() + static_cast<long>(50 + body.size() + room), bytes.end(),
                            [](uint8_t b) { return b == 0xA5; }))
        << tail;
    CmdMSG* answer = slot.Wait(5000);
    ASSERT_NE(nullptr, answer) << tail;  // the seal verified
    EXPECT_EQ("8:" + std::to_string(peers[0]->handle) + ":" + body, BodyOf(answer));
    delete answer;
  }
}

TEST_F(TransportTest, MultiPackageAnswersArriveInOrder) {
  CmdMSG* req = Request(0x7003, "", kPeer, peers[0]->handle);
  req->m_usSn = ZetoAllocSn();
  ZetoAnswerSlot slot(req->m_usSn, 0x7003);
  ASSERT_EQ(0, ZetoAppMgr::Instance()->SendMSG(req));
  std::vector<std::string> got;
  for (;;) {
    CmdMSG* m = slot.Wait(5000);
    ASSERT_NE(nullptr, m);
    got.push_back(BodyOf(m) + "#" + std::to_string(m->m_usRspNum));
    bool last = (m->m_ucFlags & ZETO_MSGFLAG_MORE) == 0;
    delete m;
    if (last) break;
  }
  EXPECT_EQ((std::vector<std::string>{"p1#1", "p2#2", "p3#3"}), got);
}

TEST_F(TransportTest, BroadcastReachesEveryProcessOfTheNumber) {
  CmdMSG* req = Request(0x7001, "all", kPeer);
  req->m_ucFlags |= ZETO_MSGFLAG_BCAST;
  req->m_usSn = ZetoAllocSn();
  ZetoAnswerSlot slot(req->m_usSn, 0x7001);
  ASSERT_EQ(0, ZetoAppMgr::Instance()->SendMSG(req));
  std::set<uint16_t> handles;
  for (int i = 0; i < 2; ++i) {
    CmdMSG* m = slot.Wait(5000);
    ASSERT_NE(nullptr, m);
    handles.insert(m->m_usSrcHandle);
    delete m;
  }
  EXPECT_EQ((std::set<uint16_t>{static_cast<uint16_t>(peers[0]->handle), static_cast<uint16_t>(peers[1]->handle)}),
            handles);
}

TEST_F(TransportTest, ATaskSendsAndWaitsForItsAnswer) {
  ZetoTaskMgr* mgr = ZetoAppMgr::Instance()->FindTaskMgrByID(5);
  std::promise<std::string> result;
  ASSERT_TRUE(mgr->Post([&] {
    ZetoGnlTask task(mgr, "caller");
    CmdMSG* req = Request(0x7001, "from a task", kPeer);
    task.FillCmdMsgHead(req);
    CmdMSG* answer = nullptr;
    int rc = task.ZetoCmdSynSendCBEx(req, answer, 5);
    result.set_value(std::to_string(rc) + "|" + (answer != nullptr ? BodyOf(answer) : "") + "|" +
                     (answer != nullptr ? std::to_string(answer->m_usDstTaskId == task.GetTaskID()) : ""));
    delete answer;
  }));
  auto f = result.get_future();
  ASSERT_EQ(std::future_status::ready, f.wait_for(std::chrono::seconds(10)));
  std::string r = f.get();
  EXPECT_EQ(0u, r.rfind("0|8:", 0)) << r;
  EXPECT_NE(std::string::npos, r.find(":from a task|1")) << r;
}

// Processes of one number started at the same moment, all from the same
// first handle, each end up with a handle of their own.
TEST_F(TransportTest, ParallelStartsClaimDistinctHandles) {
  constexpr int kStarters = 8;
  std::vector<std::unique_ptr<tolva_test::ChildProcess>> procs;
  std::vector<std::string> ready;
  for (int i = 0; i < kStarters; ++i) {
    std::string name = "starter" + std::to_string(i);
    ready.push_back(dir->File(name + ".ready"));
    procs.push_back(std::make_unique<tolva_test::ChildProcess>());
    ASSERT_TRUE(procs.back()->Start({tolva_test::BinaryPath("tolva-launch"), "--name", name, "testpeer"},
                                    {"APP_CONF_FILE=" + nats->confFile, "TESTPEER_PROC=9004",
                                     "TESTPEER_READY=" + ready.back(), "TOLVA_HANDLE_START=700",
                                     "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                                    dir->File(name + ".log")));
  }
  std::set<int> handles;
  for (int i = 0; i < kStarters; ++i) {
    ASSERT_TRUE(peer_harness::WaitForFile(ready[i], 30000)) << tolva_test::ReadFile(dir->File("starter0.log"));
    int h = std::atoi(tolva_test::ReadFile(ready[i]).c_str());
    EXPECT_GE(h, 700);
    handles.insert(h);
  }
  EXPECT_EQ(static_cast<size_t>(kStarters), handles.size());
  // Each answers on its own handle.
  for (int h : handles) {
    CmdMSG* answer = nullptr;
    ASSERT_TRUE(ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(Request(0x7001, "mine", 9004, static_cast<uint16_t>(h)),
                                                            answer, 5));
    EXPECT_EQ("8:" + std::to_string(h) + ":mine", BodyOf(answer));
    delete answer;
  }
  for (auto& p : procs) p->Signal(SIGTERM);
  for (auto& p : procs) EXPECT_EQ(0, p->Wait(10000));
}

TEST_F(TransportTest, StopServiceEndsTheProcessAfterItsThreadsJoined) {
  Peer extra;
  ASSERT_TRUE(extra.Start(*dir, *nats, 9003, "extra")) << tolva_test::ReadFile(extra.log);
  extra.proc.Signal(SIGTERM);
  EXPECT_EQ(0, extra.proc.Wait(10000)) << tolva_test::ReadFile(extra.log);
  EXPECT_EQ("threads=0\n", tolva_test::ReadFile(extra.done));
}

}  // namespace
