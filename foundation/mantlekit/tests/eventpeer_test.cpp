// Event messages from another process over NATS: this test process (number
// 4722) sends forged 0xC001 messages to an event peer (number 4721) started
// with tolva-launch; the peer drops them and keeps answering real events.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <sstream>
#include <thread>

#include "CmdMSG.h"
#include "SysConfReader.h"
#include "TEEventMgr.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"

namespace {

// The two numbers must differ, since they are how messages are addressed; kPeer reaches the peer
// through EVENTPEER_PROC and is the destination of each message sent here.
constexpr uint16_t kSelf = 4722;
constexpr uint16_t kPeer = 4721;

// Polls every 10 ms and looks once more after the deadline, so a file that appears during the last
// sleep still counts.
bool WaitForFile(const std::string& path, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!tolva_test::FileExists(path) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return tolva_test::FileExists(path);
}

// Returns the peer's "<result>:<calls>", or "failed" when the send fails or brings no answer. The
// call count is cumulative over the peer's life, so each Fire raises it by one.
std::string Fire(uint16_t handle) {
  CmdMSG* m = ZetoAllocCmdMsg(0);
  m->m_ulCmdCode = 0x7201;
  m->m_usDstProcId = kPeer;
  m->m_usDstHandle = handle;
  m->m_ucDstTmId = 8;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  CmdMSG* answer = nullptr;
  bool ok = ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, 10);
  // The body is copied by length before the answer that owns it is deleted.
  std::string body = ok && answer != nullptr ? std::string(reinterpret_cast<const char*>(answer->Body()),
                                                           answer->BodyLen())
                                             : "failed";
  delete answer;
  return body;
}

TEST(EventPeer, ForeignEventMessagesAreDroppedAndRealEventsStillFlow) {
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats(dir.Path());
  ASSERT_TRUE(nats.Start());
  std::string conf = nats.WriteDeployFile();
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
  ASSERT_TRUE(InitProcessEnv(kSelf, nullptr, false, 0, nullptr, true));

  // Declared after the broker and the directory, so it is destroyed before them, also when an
  // ASSERT leaves the test early.
  tolva_test::ChildProcess peer;
  std::string ready = dir.File("peer.ready"), log = dir.File("peer.log");
  ASSERT_TRUE(peer.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "eventpeer", "eventpeer"},
                         {"APP_CONF_FILE=" + conf, "EVENTPEER_PROC=" + std::to_string(kPeer),
                          "EVENTPEER_READY=" + ready, "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                         log));
  ASSERT_TRUE(WaitForFile(ready, 10000)) << tolva_test::ReadFile(log);
  unsigned handle = 0;
  unsigned long long handlerAddr = 0;
  // The handle is decimal and the address hex, as the peer prints them. If nothing parses, handle
  // is 0 and the next check stops the test.
  std::istringstream(tolva_test::ReadFile(ready)) >> handle >> std::hex >> handlerAddr;
  ASSERT_NE(0u, handle);
  // Sets the baseline: result 6, one call. A forgery that reached the handler would push the next
  // count past 2.
  ASSERT_EQ("6:1", Fire(static_cast<uint16_t>(handle)));

  // Forgeries: foreign and spoofed sources, with the peer's real handler
  // address and with addresses of nothing, for every task kind.
  int sent = 0;
  // 2 sources x 3 handler addresses x 2 task kinds give the 12 messages counted below.
  for (bool spoofSource : {false, true}) {
    for (unsigned long long h : {handlerAddr, 0x4141414141414141ULL, 0ULL}) {
      for (uint16_t dstTask : {TE_EVENT_ANY_TASK, TE_EVENT_TASK_ID}) {
        TEEventBlock b;
        // Fields not assigned below, such as usSn and ulSubID, keep 0x41 bytes instead of stack
        // contents.
        std::memset(&b, 0x41, sizeof b);
        b.pHandler = h;
        b.pParam = 0x4242424242424242ULL;
        b.iModule = 14;
        b.iPriority = dstTask == TE_EVENT_TASK_ID ? 1 : 0;
        b.ulEventID = 6001;
        b.iWait = 1;
        CmdMSG* m = ZetoMakeCmdMsg(&b, sizeof b);
        m->m_ulCmdCode = TE_EVENT_CMD;
        m->m_ucKind = ZETO_MSG_SYN_REQ;
        m->m_usDstProcId = kPeer;
        m->m_usDstHandle = static_cast<uint16_t>(handle);
        m->m_usDstTaskId = dstTask;
        m->m_ucDstTmId = 14;
        if (spoofSource) {
          m->m_usSrcProcId = kPeer;
          m->m_usSrcHandle = static_cast<uint16_t>(handle);
        }
        // Success here covers the sending alone; whether the peer dropped the message shows in the
        // later call counts.
        ASSERT_EQ(0, ZetoAppMgr::Instance()->SendMSG(m));
        ++sent;
      }
    }
  }
  EXPECT_EQ(12, sent);
  // The peer is alive, its handler saw none of the forgeries, and events flow.
  EXPECT_EQ("6:2", Fire(static_cast<uint16_t>(handle)));
  EXPECT_EQ("6:3", Fire(static_cast<uint16_t>(handle)));
  // Checked before SIGTERM, so an earlier crash is not mistaken for the requested stop.
  EXPECT_TRUE(peer.Running()) << tolva_test::ReadFile(log);
  peer.Signal(SIGTERM);
  EXPECT_EQ(0, peer.Wait(10000)) << tolva_test::ReadFile(log);
  ZetoAppMgr::Destroy();
}

}  // namespace
