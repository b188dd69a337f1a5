// The fibre alarm states to the clients: command 11534922 received by a
// client process (process type 3003, started with tolva-launch) over a
// private NATS server, with the fibres read from the fibre table on both back
// ends and their alarm marks.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "AsnCodec.h"
#include "AsnFiberRecord.h"
#include "ClientPeerSuite.h"
#include "FiberDBAccess.h"
#include "FiberToClient.h"
#include "LinkweaveDbEnv.h"
#include "LinkweavePeers.h"
#include "SysConfReader.h"
#include "TNFiberAdapter.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"

namespace {

using lwtest::Unhex;
using lwtest::WaitFor;

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

constexpr uint16_t kSelf = 9471;

SSAlarmInfo Alarm(int fiber, bool acked, bool ended) {
  SSAlarmInfo a;
  a.m_aiNumber[5] = fiber;
  a.m_llAckTime = acked ? 1700000000 : 0;
  a.m_llClearTime = ended ? 1700000100 : 0;
  return a;
}

class FiberAlarmNotify : public lwtest::ClientPeerSuite<kSelf> {
 protected:
  // The bodies of 11534922 the client has received so far.
  static std::vector<std::string> Received() { return ClientPeerSuite::Received(FIBER_CMD_ALARM_CHANGE_NOTIFY); }
};

TEST_P(FiberAlarmNotify, MarksReachTheClients) {
  std::vector<TELinkweave> fibers;
  for (int id : {1, 2, 3}) {
    TELinkweave f;
    f.m_iFiberID = id;
    f.m_strName = "f" + std::to_string(id);
    f.m_strUniqueID = "u" + std::to_string(id);
    f.SetSrcPort(TNCPPortIndex(0, 0x300001, -1, 1, -1, id));
    f.SetSnkPort(TNCPPortIndex(0, 0x300002, -1, 1, -1, id));
    ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(f));
    fibers.push_back(f);
  }
  TELinkweave missing;
  missing.m_iFiberID = 99;  // no row: left out
  fibers.insert(fibers.begin() + 1, missing);
  // Fibre 1: no alarm. Fibre 2: one acknowledged, not ended; Fibre 3: that and
  // one more not acknowledged.
  const std::vector<SSAlarmInfo> alarms{Alarm(2, true, false), Alarm(3, true, false), Alarm(3, false, true),
                                        Alarm(77, false, false)};
  const size_t before = Received().size();
  TNFiberToClient::SendFiberAlmChgNty(fibers, alarms);
  TNFiberToClient::SendFiberAlmChgNty({}, alarms);  // an empty list is still sent
  ASSERT_TRUE(WaitFor([&] { return Received().size() >= before + 2; }, 20000))
      << tolva_test::ReadFile(s_dir.File("client.out"));
  const std::vector<std::string> got = Received();

  asnfiber::AsnFiberList list;
  ASSERT_NE(0, AsnDecode(list, got[before]));
  std::vector<std::tuple<int, int, int>> marks;
  for (const asnfiber::AsnFiber& f : list)
    marks.emplace_back(static_cast<int>(f.id.Value()), static_cast<int>(f.almNotEnd.Value()),
                       static_cast<int>(f.almNotAck.Value()));
  EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{1, 7, 7}, {2, 1, 7}, {3, 1, 1}}), marks);
  EXPECT_EQ("f2", list.At(1)->name.str());

  asnfiber::AsnFiberList empty;
  ASSERT_NE(0, AsnDecode(empty, got[before + 1]));
  EXPECT_EQ(0ul, empty.Count());
}

INSTANTIATE_TEST_SUITE_P(Backends, FiberAlarmNotify, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
