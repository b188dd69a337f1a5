// The alarm-state push of command 2172355 received by a client process
// (process type 3003, started with tolva-launch) over a private NATS
// server: the cached fibres of the request, 1000 per notification, read again
// from the fibre table (both back ends); who may push.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include "AsnCodec.h"
#include "AsnFiberCreate.h"
#include "AsnFiberQuery.h"
#include "AsnFiberRecord.h"
#include "ClientPeerSuite.h"
#include "CmdMSG.h"
#include "FiberCmdHandlers.h"
#include "FiberDBAccess.h"
#include "FiberToClient.h"
#include "FibreRecords.h"
#include "LinkweaveDbEnv.h"
#include "LinkweavePeers.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"

namespace {

using ns_utilmib::TELinkweave;

constexpr uint16_t kSelf = 9472;

class AlarmPush : public lwtest::ClientPeerSuite<kSelf> {
 protected:
};

// A task serving a request of command 2172355 with the token (none: a
// server process of this system).
class PushTask : public ZetoGnlTask {
 public:
  explicit PushTask(const std::string& token) : ZetoGnlTask(nullptr, "alarmpush-test"), m_msg(ZetoMakeCmdMsg(nullptr, 0)) {
    m_msg->m_ulCmdCode = 2172355;
    if (!token.empty()) ZetoMsgSetToken(m_msg, token);
    SetCurrMsg(m_msg);
  }
  ~PushTask() override {
    SetCurrMsg(nullptr);
    delete m_msg;
  }

 private:
  CmdMSG* m_msg;
};

asnfiber::AsnGetFiberAttrReq PushRequest(int fibres) {
  asnfiber::AsnGetFiberAttrReq req;
  req.userID = 1;
  for (int id = 1; id <= fibres; ++id) *req.fiberIDList.Append() = id;
  *req.fiberIDList.Append() = 9999;  // not cached: left out
  return req;
}

TEST_P(AlarmPush, FibresInNoticesOf1000) {
  std::list<TELinkweave> fibers;
  for (int id = 1; id <= 2500; ++id) fibers.push_back(lwtest::NumberedFibre(id));
  ASSERT_EQ(0u, TNFiberDBAccess::CreateBatchFiber(fibers));
  ASSERT_EQ(0u, SDHDataManager::Instance()->LoadRecords(std::vector<TELinkweave>(fibers.begin(), fibers.end()), {}));
  asnfiber::AsnGetFiberAttrReq req = PushRequest(2500);
  const size_t before = Received(FIBER_CMD_ALARM_CHANGE_NOTIFY).size();
  PushTask server("");
  OnGetFiberAlarmInfo(&req, nullptr, &server);
  std::vector<size_t> sizes;
  for (size_t i = 0; i < 3; ++i) {
    asnfiber::AsnFiberList list;
    ASSERT_NE(0, AsnDecode(list, WaitNext(FIBER_CMD_ALARM_CHANGE_NOTIFY, before + i)));
    sizes.push_back(list.Count());
  }
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ((std::vector<size_t>{500, 1000, 1000}), sizes);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(before + 3, Received(FIBER_CMD_ALARM_CHANGE_NOTIFY).size());
  SDHDataManager::Instance()->LoadRecords({}, {});
}

// The push reaches every client: nobody (a token that does not verify; a
// message of this process without a token is a server process's) pushes
// nothing, a server process does. A refused push sends nothing before the
// allowed one that follows it (one notice for 5 fibres, then one for 1).
TEST_P(AlarmPush, NobodyPushesNothing) {
  std::list<TELinkweave> fibers;
  for (int id = 1; id <= 5; ++id) fibers.push_back(lwtest::NumberedFibre(id));
  ASSERT_EQ(0u, TNFiberDBAccess::CreateBatchFiber(fibers));
  ASSERT_EQ(0u, SDHDataManager::Instance()->LoadRecords(std::vector<TELinkweave>(fibers.begin(), fibers.end()), {}));
  struct Case {
    const char* who;
    std::string token;
    bool pushes;
  };
  for (const Case& c : std::vector<Case>{{"nobody", "not-a-token", false}, {"a server process", "", true}}) {
    asnfiber::AsnGetFiberAttrReq req = PushRequest(5);
    const size_t before = Received(FIBER_CMD_ALARM_CHANGE_NOTIFY).size();
    {
      PushTask task(c.token);
      OnGetFiberAlarmInfo(&req, nullptr, &task);
    }
    PushTask server("");
    asnfiber::AsnGetFiberAttrReq marker;
    *marker.fiberIDList.Append() = 1;
    OnGetFiberAlarmInfo(&marker, nullptr, &server);
    asnfiber::AsnFiberList first;
    ASSERT_NE(0, AsnDecode(first, WaitNext(FIBER_CMD_ALARM_CHANGE_NOTIFY, before))) << c.who;
    EXPECT_EQ(c.pushes ? 5u : 1u, first.Count()) << c.who;
    if (c.pushes) {
      asnfiber::AsnFiberList second;
      ASSERT_NE(0, AsnDecode(second, WaitNext(FIBER_CMD_ALARM_CHANGE_NOTIFY, before + 1))) << c.who;
      EXPECT_EQ(1u, second.Count()) << c.who;
    }
  }
  SDHDataManager::Instance()->LoadRecords({}, {});
}

INSTANTIATE_TEST_SUITE_P(Backends, AlarmPush, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
