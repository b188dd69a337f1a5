// Fibres created (11534920), deleted (11534921) and their alarm state
// (11534922, from the fibre ids) received by a client process (process type
// 3003, started with tolva-launch) over a private NATS server; the fibres
// are read again from the fibre table on both back ends.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "AsnCodec.h"
#include "AsnFiberCreate.h"
#include "AsnFiberRecord.h"
#include "ClientPeerSuite.h"
#include "FiberDBAccess.h"
#include "FiberToClient.h"
#include "LinkweaveDbEnv.h"
#include "LinkweavePeers.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "VUDOTaskContext.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoSecStore.h"

namespace {

using lwtest::Unhex;
using lwtest::WaitFor;

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

constexpr uint16_t kSelf = 9472;

class ClientNotify : public lwtest::ClientPeerSuite<kSelf> {
 protected:
  static TELinkweave Stored(int id, const std::string& builder) {
    TELinkweave f;
    f.m_iFiberID = id;
    f.m_strName = "stored" + std::to_string(id);
    f.m_strUniqueID = "u" + std::to_string(id);
    f.m_strBuildUser = builder;
    f.m_fWane = 2.5f;
    f.SetSrcPort(TNCPPortIndex(0, 0x300001, -1, 1, -1, static_cast<unsigned long>(id)));
    f.SetSnkPort(TNCPPortIndex(0, 0x300002, -1, 1, -1, static_cast<unsigned long>(id)));
    EXPECT_EQ(0u, TNFiberDBAccess::CreateFiber(f));
    return f;
  }
};

TEST_P(ClientNotify, CreatedFibresWithTheBuildersUser) {
  uint32_t carol = 0;
  ZetoSecUser known;
  if (ZetoGetSecStore().FindUser("carol", known) == 0)
    carol = known.userId;
  else
    ASSERT_EQ(0, ZetoGetSecStore().AddUser("carol", carol));
  TELinkweave a = Stored(1, "carol");
  TELinkweave b = Stored(2, "carol");
  // The records handed in are not what is sent: the stored rows are.
  a.m_strName = "changed in memory";
  TELinkweave missing;
  missing.m_iFiberID = 99;

  size_t before = Received(FIBER_CMD_CREATE_NOTIFY).size();
  TNFiberToClient::SendCreateFiberNty({});  // nothing for an empty list
  TNFiberToClient::SendCreateFiberNty({a, missing, b});
  asnfiber::AsnCreateFiberNty nty;
  ASSERT_NE(0, AsnDecode(nty, WaitNext(FIBER_CMD_CREATE_NOTIFY, before)));
  EXPECT_EQ(static_cast<long>(carol), nty.userID.Value());
  std::vector<std::string> names;
  for (const asnfiber::AsnFiber& f : nty.fiberList) names.push_back(f.name.str());
  EXPECT_EQ((std::vector<std::string>{"stored1", "stored2"}), names);
  // Each fibre as the list of records gives it: wane to four places, named
  // by its native id.
  auto expectListForm = [](const asnfiber::AsnFiberList& list) {
    for (const asnfiber::AsnFiber& f : list) {
      EXPECT_EQ("2.5000", f.wane.str());
      ASSERT_NE(nullptr, f.cUniqueID.get());
      EXPECT_EQ("FIBER=" + std::to_string(f.id.Value()), f.cUniqueID.get()->str());
    }
  };
  expectListForm(nty.fiberList);

  // An unknown builder: user 0.
  TELinkweave c = Stored(3, "no-such-user");
  before = Received(FIBER_CMD_CREATE_NOTIFY).size();
  TNFiberToClient::SendCreateFiberNty({c});
  asnfiber::AsnCreateFiberNty unknown;
  ASSERT_NE(0, AsnDecode(unknown, WaitNext(FIBER_CMD_CREATE_NOTIFY, before)));
  EXPECT_EQ(0, unknown.userID.Value());
  ASSERT_EQ(1u, unknown.fiberList.Count());
}

TEST_P(ClientNotify, DeletedFibresAndAlarmStates) {
  size_t before = Received(FIBER_CMD_DELETE_NOTIFY).size();
  {
    VUDO_util::TETaskContext ctx(nullptr);
    ctx.SetUserID(42);
    TNFiberToClient::SendDeleteFiberNty({7, 3, 7});
  }
  asnfiber::AsnDeleteFiberNty del;
  ASSERT_NE(0, AsnDecode(del, WaitNext(FIBER_CMD_DELETE_NOTIFY, before)));
  EXPECT_EQ(42, del.userID.Value());
  std::vector<long> ids;
  for (const AsnInt& i : del.idList) ids.push_back(i.Value());
  EXPECT_EQ((std::vector<long>{7, 3, 7}), ids);
  // Outside a context the user is 0; an empty list is still sent.
  before = Received(FIBER_CMD_DELETE_NOTIFY).size();
  TNFiberToClient::SendDeleteFiberNty({});
  asnfiber::AsnDeleteFiberNty empty;
  ASSERT_NE(0, AsnDecode(empty, WaitNext(FIBER_CMD_DELETE_NOTIFY, before)));
  EXPECT_EQ(0, empty.userID.Value());
  EXPECT_EQ(0u, empty.idList.Count());

  Stored(5, "");
  Stored(6, "");
  before = Received(FIBER_CMD_ALARM_CHANGE_NOTIFY).size();
  TNFiberToClient::SendAlmChangeToClient({});  // nothing
  TNFiberToClient::SendAlmChangeToClient({6, 98, 5});
  asnfiber::AsnFiberList list;
  ASSERT_NE(0, AsnDecode(list, WaitNext(FIBER_CMD_ALARM_CHANGE_NOTIFY, before)));
  std::vector<std::tuple<int, int, int>> marks;
  for (const asnfiber::AsnFiber& f : list)
    marks.emplace_back(static_cast<int>(f.id.Value()), static_cast<int>(f.almNotEnd.Value()),
                       static_cast<int>(f.almNotAck.Value()));
  // Fibres without alarm state (7, 7), the one without a row left out.
  std::sort(marks.begin(), marks.end());
  EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{5, 7, 7}, {6, 7, 7}}), marks);
}

INSTANTIATE_TEST_SUITE_P(Backends, ClientNotify, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
