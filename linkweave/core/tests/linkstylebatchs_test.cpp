// Command 11535407 as a whole on both back ends: without ids every fibre of
// the type is read from the fibre table and restyled in chunks of 1000, with
// ids only those; the result of the sent requests. (Type 0, the links of the
// link module, is tested against the inventory process in
// linkstyleproc_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <set>

#include "AsnFiberNeSide.h"
#include "CmdMSG.h"
#include "DaoSession.h"
#include "DbTestEnv.h"
#include "FiberCmdHandlers.h"
#include "FiberDBAccess.h"
#include "FiberLinkStylePush.h"
#include "FiberTopoSync.h"
#include "LinkweaveDbEnv.h"
#include "LinkweaveUsers.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "VUDOTaskContext.h"
#include "ZetoTask.h"
#include "asntopo.h"

namespace {

using lwtest::Exec;

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

// The command as a message of this process: with a user's token, or without
// one (a server process's).
class RequestTask : public ZetoGnlTask {
 public:
  explicit RequestTask(const std::string& token)
      : ZetoGnlTask(nullptr, "linkstylebatchs-test"), m_msg(ZetoMakeCmdMsg(nullptr, 0)) {
    m_msg->m_ulCmdCode = 11535407;
    if (!token.empty()) {
      // A client's message from the address the token was issued for.
      uint8_t* x = m_msg->Bytes();
      x[4] = 10, x[5] = 1, x[6] = 2, x[7] = 3;
      ZetoMsgSetToken(m_msg, token);
    }
    SetCurrMsg(m_msg);
  }
  ~RequestTask() override {
    SetCurrMsg(nullptr);
    delete m_msg;
  }

 private:
  CmdMSG* m_msg;
};

TELinkweave Fiber(int id, unsigned short type) {
  TELinkweave f;
  f.m_iFiberID = id;
  f.m_strName = "f" + std::to_string(id);
  f.m_strUniqueID = "u" + std::to_string(id);
  f.m_strDN = f.m_strUniqueID;
  f.m_usType = type;
  f.SetSrcPort(TNCPPortIndex(0, 0x300001, -1, 1, -1, id));
  f.SetSnkPort(TNCPPortIndex(0, 0x300002, -1, 1, -1, id));
  return f;
}

asnfiber::AsnSetFiberLinkStyleReq Request(int type, const std::vector<long long>& ids) {
  asnfiber::AsnSetFiberLinkStyleReq r;
  r.userId = 0;
  r.missionID = 0;
  r.fiberType = type;
  r.linkStyle = 3;
  r.linkWidth = 2;
  r.linkDirection = 1;
  for (long long id : ids) *r.fiberIdList.Append() = id;
  return r;
}

long long RetCode(const asnfiber::AsnSetFiberLinkStyleRsp& rsp) {
  const auto* rc = rsp.result->retCode.get();
  return rc != nullptr ? static_cast<long long>(*rc) : 0x7FFFFFFF;
}

class LinkStyleBatchs : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!lwtest::StartCommandTest(GetParam(), m_dir)) return;
    ASSERT_TRUE(lwtest::InstallCommandTables());
    m_token = lwtest::FibreUser("lsbatchs-" + GetParam(), true, {0x300001, 0x300002});
    // 2500 cables and three fibres, in the table and in the cache.
    std::list<TELinkweave> fibres;
    for (int id = 1; id <= 2500; ++id) fibres.push_back(Fiber(id, 312));
    for (int id = 2501; id <= 2503; ++id) fibres.push_back(Fiber(id, 310));
    ASSERT_EQ(0u, TNFiberDBAccess::CreateBatchFiber(fibres));
    pSDHDataManager->LoadRecords(std::vector<TELinkweave>(fibres.begin(), fibres.end()), {});

    m_saved = LinkStylePushServices::Get();
    LinkStylePushServices::Get().managedNE = [](const std::set<uint64_t>& asked, std::set<uint64_t>& managed,
                                                std::set<uint64_t>& unused) {
      managed = asked;
      unused.clear();
      return 0;
    };
    LinkStylePushServices::Get().send = [this](const AsnMapIfUpdateLinkPropertyReq& req, FiberCfgCounter& c) {
      ++c.m_uiItems;
      const VUDO_util::TETaskContext* ctx = VUDO_util::GetTaskContext();
      m_missions.push_back(ctx != nullptr ? ctx->GetMissionID() : -1);
      m_sizes.push_back(req.lstLink.size());
      for (const auto& l : req.lstLink) m_links.insert(l.strLinkID.str());
      if (m_failEvery != 0 && m_sizes.size() % m_failEvery == 0) ++c.m_uiFailed;
    };
  }
  void TearDown() override {
    LinkStylePushServices::Get() = m_saved;
    pSDHDataManager->LoadRecords({}, {});
    ZetoKeyStore::Instance().SetPath("");
  }
  asnfiber::AsnSetFiberLinkStyleRsp Run(const asnfiber::AsnSetFiberLinkStyleReq& req, bool withToken = true) {
    m_sizes.clear();
    m_links.clear();
    m_missions.clear();
    RequestTask task(withToken ? m_token : "");
    asnfiber::AsnSetFiberLinkStyleReq in = req;
    asnfiber::AsnSetFiberLinkStyleRsp rsp;
    SetLineStyleBatchs(&in, &rsp, &task);
    return rsp;
  }

  tolva_test::TempDir m_dir;
  std::string m_token;
  LinkStylePushServices m_saved;
  std::vector<size_t> m_sizes;
  std::set<std::string> m_links;
  std::vector<long> m_missions;  // the mission of the task context at each request
  size_t m_failEvery = 0;
};

TEST_P(LinkStyleBatchs, WithoutIdsEveryFibreOfTheTypeInChunks) {
  const asnfiber::AsnSetFiberLinkStyleRsp rsp = Run(Request(312, {}));
  EXPECT_TRUE(static_cast<bool>(rsp.result->isSuccess));
  EXPECT_EQ(0, RetCode(rsp));
  // Chunks of 1000, 1000 and 500, each in requests of at most 100 links.
  EXPECT_EQ(25u, m_sizes.size());
  EXPECT_TRUE(std::all_of(m_sizes.begin(), m_sizes.end(), [](size_t n) { return n == 100; }));
  EXPECT_EQ(2500u, m_links.size());
  std::string one;
  FiberIdToLinkID(2501, one);
  EXPECT_EQ(0u, m_links.count(one));  // a fibre of another type

  // With ids: only those.
  Run(Request(312, {5, 2502}));
  EXPECT_EQ(std::vector<size_t>{2}, m_sizes);

  // A type without fibres: nothing sent, success.
  const asnfiber::AsnSetFiberLinkStyleRsp none = Run(Request(313, {}));
  EXPECT_TRUE(static_cast<bool>(none.result->isSuccess));
  EXPECT_TRUE(m_sizes.empty());
}

TEST_P(LinkStyleBatchs, TheResultOfTheRequests) {
  struct Case {
    size_t failEvery;
    long long code;
  } cases[] = {{0, 0}, {1, -1}, {5, 0x42008121}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failEvery);
    m_failEvery = c.failEvery;
    const asnfiber::AsnSetFiberLinkStyleRsp rsp = Run(Request(312, {}));
    EXPECT_EQ(c.code, RetCode(rsp));
    EXPECT_EQ(c.code == 0, static_cast<bool>(rsp.result->isSuccess));
  }
}

// The batch runs in a task context carrying the request's mission, so that
// its progress reaches the client that asked.
TEST_P(LinkStyleBatchs, RunsUnderTheRequestsMission) {
  for (const std::vector<long long>& ids : {std::vector<long long>{5, 6}, std::vector<long long>{}}) {
    asnfiber::AsnSetFiberLinkStyleReq req = Request(312, ids);
    req.missionID = 4711;
    Run(req);
    ASSERT_FALSE(m_missions.empty());
    EXPECT_TRUE(std::all_of(m_missions.begin(), m_missions.end(), [](long m) { return m == 4711; }));
  }
}

// The right check comes first: a task serving no request is answered
// 0x42000042, no task at all the refusal; neither restyles a link.
TEST_P(LinkStyleBatchs, TheRightCheckComesFirst) {
  struct Way {
    const char* what;
    bool withTask;
    long long code;
  };
  for (const Way& w : {Way{"a task serving no request", true, 0x42000042}, Way{"no task", false, 0x42005079}}) {
    m_sizes.clear();
    ZetoGnlTask bare(nullptr, "linkstylebatchs-test");
    asnfiber::AsnSetFiberLinkStyleReq in = Request(312, {5, 6});
    asnfiber::AsnSetFiberLinkStyleRsp rsp;
    SetLineStyleBatchs(&in, &rsp, w.withTask ? &bare : nullptr);
    EXPECT_FALSE(static_cast<bool>(rsp.result->isSuccess)) << w.what;
    EXPECT_EQ(w.code, RetCode(rsp)) << w.what;
    EXPECT_TRUE(m_sizes.empty()) << w.what;
  }
  // A server process's request names no user: it ends after the checks with
  // the return code 0 and restyles nothing.
  const asnfiber::AsnSetFiberLinkStyleRsp server = Run(Request(312, {5, 6}), false);
  EXPECT_EQ(0, RetCode(server));
  EXPECT_TRUE(m_sizes.empty());
  EXPECT_FALSE(Run(Request(312, {5, 6})).result->retCode.get() == nullptr);
  EXPECT_EQ(std::vector<size_t>{2}, m_sizes);
}

// The ends of the fibres go to the rights service for the user of the
// token: a user managing one end of the fibres is answered 0x42008136 (not a
// success) and restyles nothing; a user managing both ends restyles them.
TEST_P(LinkStyleBatchs, TheRightsServiceChecksTheEndsForTheTokensUser) {
  LinkStylePushServices::Get().managedNE = m_saved.managedNE;
  const std::string half = lwtest::FibreUser("lsbatchs-half-" + GetParam(), true, {0x300001});
  struct Case {
    const char* what;
    std::string token;
    long long code;
    std::vector<size_t> sizes;
  } cases[] = {{"one end managed", half, 0x42008136, {}}, {"both ends managed", m_token, 0, {2}}};
  for (const Case& c : cases) {
    m_sizes.clear();
    RequestTask task(c.token);
    ZetoCurrentTaskScope current(&task);  // as on a task manager's thread
    asnfiber::AsnSetFiberLinkStyleReq in = Request(312, {5, 6});
    asnfiber::AsnSetFiberLinkStyleRsp rsp;
    SetLineStyleBatchs(&in, &rsp, &task);
    EXPECT_EQ(c.code, RetCode(rsp)) << c.what;
    EXPECT_EQ(c.code == 0, static_cast<bool>(rsp.result->isSuccess)) << c.what;
    EXPECT_EQ(c.sizes, m_sizes) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, LinkStyleBatchs, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
