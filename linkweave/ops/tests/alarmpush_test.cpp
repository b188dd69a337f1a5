// The alarm-state push of command 2172355 received by a client process
// (process type 3003, started with tolva-launch) over a private NATS
// server: the cached fibres of the request, 1000 per notification, read again
// from the fibre table (both back ends).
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

namespace {

using ns_utilmib::TELinkweave;

constexpr uint16_t kSelf = 9472;

class AlarmPush : public lwtest::ClientPeerSuite<kSelf> {
 protected:
};

TEST_P(AlarmPush, FibresInNoticesOf1000) {
  std::list<TELinkweave> fibers;
  for (int id = 1; id <= 2500; ++id) fibers.push_back(lwtest::NumberedFibre(id));
  ASSERT_EQ(0u, TNFiberDBAccess::CreateBatchFiber(fibers));
  ASSERT_EQ(0u, SDHDataManager::Instance()->LoadRecords(std::vector<TELinkweave>(fibers.begin(), fibers.end()), {}));
  asnfiber::AsnGetFiberAttrReq req;
  req.userID = 1;
  for (int id = 1; id <= 2500; ++id) *req.fiberIDList.Append() = id;
  *req.fiberIDList.Append() = 9999;  // not cached: left out
  const size_t before = Received(FIBER_CMD_ALARM_CHANGE_NOTIFY).size();
  OnGetFiberAlarmInfo(&req, nullptr, nullptr);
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

INSTANTIATE_TEST_SUITE_P(Backends, AlarmPush, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
