// The link-style push of command 11535407: chunks of 1000 fibres, requests of
// at most 100 links, the fibres that are never sent, the refusal codes of the
// rights check, and the link-property requests against a real HTTP peer
// standing in for the topology and resource services.
#include <gtest/gtest.h>

#include <mutex>

#include "FiberLinkStylePush.h"
#include "InvRestAgent.h"
#include "RestPeer.h"
#include "SDHDataManager.h"
#include "TestSupport.h"
#include "asntopo.h"

namespace {

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

// The DN "link-<id>" is the text the requests are expected to carry as link ID, while the name is
// "f<id>", so a mix-up of the two shows. Using the id as port number gives each fibre its own
// ports. A ONE of 0, the default, stands for an end without one.
TELinkweave Fiber(int id, long srcNe, long snkNe, unsigned short type = 310, long srcOne = 0, long snkOne = 0) {
  TELinkweave f;
  f.m_iFiberID = id;
  f.m_strName = "f" + std::to_string(id);
  f.m_strDN = "link-" + std::to_string(id);
  f.m_usType = type;
  f.SetSrcPort(TNCPPortIndex(srcOne, srcNe, -1, 1, -1, id));
  f.SetSnkPort(TNCPPortIndex(snkOne, snkNe, -1, 1, -1, id));
  return f;
}

class LinkStylePush : public ::testing::Test {
 protected:
  void SetUp() override {
    m_saved = LinkStylePushServices::Get();
    // Records what was asked and answers with everything except m_notManaged. An element reaches
    // the third set only if it was asked for and m_reportUnused is set: asked {0x300001, 0x300002}
    // with 0x300002 not managed leaves managed = {0x300001}.
    LinkStylePushServices::Get().managedNE = [this](const std::set<uint64_t>& asked, std::set<uint64_t>& managed,
                                                    std::set<uint64_t>& unused) {
      m_asked.push_back(asked);
      managed = asked;
      for (uint64_t ne : m_notManaged)
        if (managed.erase(ne) != 0 && m_reportUnused) unused.insert(ne);
      return m_rightsCode;
    };
    // Counts one item per request, as UpdateLinkPropertyToRes does, and never a failure. Whatever
    // else m_counter holds after a run was added by the push itself.
    LinkStylePushServices::Get().send = [this](const AsnMapIfUpdateLinkPropertyReq& req, FiberCfgCounter& c) {
      ++c.m_uiItems;
      m_sent.push_back(req);
    };
    // Three different values, so that a style, width or direction put into the wrong member of the
    // request is noticed.
    m_pair.m_req.linkStyle = 3;
    m_pair.m_req.linkWidth = 2;
    m_pair.m_req.linkDirection = 1;
    m_pair.m_iUserId = 42;
  }
  void TearDown() override {
    // The services are global and the replacements capture this fixture, so they must be put back
    // before it is destroyed.
    LinkStylePushServices::Get() = m_saved;
    pSDHDataManager->LoadRecords({}, {});
  }
  std::vector<size_t> Sizes() const {
    std::vector<size_t> s;
    for (const auto& r : m_sent) s.push_back(r.lstLink.size());
    return s;
  }
  // A missing code reads as 0, so a push that sets no code at all passes as a success here.
  long long RetCode() const {
    const auto* rc = m_pair.m_rsp.result->retCode.get();
    return rc != nullptr ? static_cast<long long>(*rc) : 0;
  }

  LinkStylePushServices m_saved;
  // One set for each call of the rights check, in call order, which is how the tests count the
  // chunks.
  std::vector<std::set<uint64_t>> m_asked;
  std::vector<AsnMapIfUpdateLinkPropertyReq> m_sent;
  std::set<uint64_t> m_notManaged;
  // Chooses between the two ways of refusing an element: named in the third set, or merely absent
  // from the managed ones.
  bool m_reportUnused = false;
  int32_t m_rightsCode = 0;
  LinkStyleReqRspPair m_pair;
  FiberCfgCounter m_counter;
};

TEST_F(LinkStylePush, ChunksOf1000AndRequestsOf100) {
  std::vector<TELinkweave> fibers;
  std::vector<int> ids;
  for (int i = 1; i <= 2500; ++i) {
    fibers.push_back(Fiber(i, 0x300001, 0x300002));
    ids.push_back(i);
  }
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords(fibers, {}));
  SetLineStyleByChunks(ids, m_pair, m_counter);
  // The request sizes can't show the chunking: 1000, 1000 and 500 fibres give 10 + 10 + 5 requests
  // of 100, the same 25 that 2500 fibres would give in one go. Only the number of rights checks
  // tells them apart.
  ASSERT_EQ(3u, m_asked.size());  // one rights check per chunk
  std::vector<size_t> expected(25, 100);
  EXPECT_EQ(expected, Sizes());
  EXPECT_EQ(25u, m_counter.m_uiItems);

  const AsnLinkProperty& l = *m_sent.front().lstLink.begin();
  // The user comes from m_iUserId of the pair, not from the request's own user field.
  EXPECT_EQ(42, static_cast<long long>(m_sent.front().iUserID));
  EXPECT_EQ("link-1", l.strLinkID.str());
  EXPECT_EQ(3, static_cast<long long>(*l.iLineType.get()));
  EXPECT_EQ(2, static_cast<long long>(*l.iLineWidth.get()));
  EXPECT_EQ(1, static_cast<long long>(*l.iDirection.get()));
  // No test data sets the view; the push fills in 101 by itself.
  EXPECT_EQ(101, static_cast<long long>(*l.iViewID.get()));
}

TEST_F(LinkStylePush, SkippedFibresAndTheLastRequest) {
  std::vector<TELinkweave> fibers;
  std::vector<int> ids;
  for (int i = 1; i <= 250; ++i) fibers.push_back(Fiber(i, 0x300001, 0x300002)), ids.push_back(i);
  fibers.push_back(Fiber(301, 0x300001, 0x300002, 311));                      // virtual
  fibers.push_back(Fiber(302, 0x300001, 0x300002, 314));                      // static
  fibers.push_back(Fiber(303, 0x300001, 0x300002, 310, 0x3E0001, 0x3E0001));  // inside one ONE
  // Never sent, yet its NE 0x300003 occurs in no other fibre and is expected in the rights check
  // below. The elements are therefore gathered from the skipped fibres too.
  fibers.push_back(Fiber(304, 0x300003, 0x300003));                           // inside one NE
  // Its ends count as the two ONEs, so NE 0x300004 must not turn up among the elements asked for.
  fibers.push_back(Fiber(305, 0x300001, 0x300004, 310, 0x3E0001, 0x3E0002));  // two ONEs: sent
  for (int i = 301; i <= 305; ++i) ids.push_back(i);
  // Unlike the four skipped fibres, an id without a cached fibre is not counted as an item either,
  // hence 3 + 4 and not 3 + 5 below.
  ids.push_back(9999);  // not cached: left out
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords(fibers, {}));
  // A direction of -1 means none is given: the optional member stays unset in the request instead
  // of carrying -1.
  m_pair.m_req.linkDirection = -1;
  SetLineStyleBatch(ids, m_pair, m_counter);
  // The 250 plain fibres and number 305 make 251 links, and the remainder of 51 must still go out
  // after the last full request.
  EXPECT_EQ((std::vector<size_t>{100, 100, 51}), Sizes());
  EXPECT_EQ(3u + 4u, m_counter.m_uiItems);  // three requests and four skipped fibres
  EXPECT_EQ(nullptr, m_sent.front().lstLink.begin()->iDirection.get());
  // Elements of the rights check: the ONE where there is one, else the NE.
  EXPECT_EQ((std::set<uint64_t>{0x300001, 0x300002, 0x300003, 0x3E0001, 0x3E0002}), m_asked.at(0));

  m_sent.clear();
  FiberCfgCounter only;
  // With nothing left to send, no empty request may go out. The two fibres still count as items,
  // and skipping is not a failure.
  SetLineStyleBatch({301, 302}, m_pair, only);
  EXPECT_TRUE(m_sent.empty());
  EXPECT_EQ(2u, only.m_uiItems);
  EXPECT_EQ(0u, only.m_uiFailed);
}

TEST_F(LinkStylePush, RightsRefusals) {
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords({Fiber(1, 0x300001, 0x300002)}, {}));
  // The service's own error code is passed on unchanged, here 77, even though the managed set is
  // complete. With code 0 the sets decide: an element in the third set gives 0x42008136, and a
  // managed set that is merely smaller than the one asked for gives 0x42005079.
  struct Case {
    const char* what;
    int32_t code;
    std::set<uint64_t> notManaged;
    bool reportUnused;
    long long ret;
  } cases[] = {
      {"all managed", 0, {}, false, 0},
      {"rights service failed", 77, {}, false, 77},
      {"an element not managed", 0, {0x300002}, true, 0x42008136},
      {"fewer managed than asked", 0, {0x300002}, false, 0x42005079},
  };
  for (const Case& c : cases) {
    // The pair is shared by the cases, and a code left from the previous one would be read as this
    // one's.
    m_pair.m_rsp = asnfiber::AsnSetFiberLinkStyleRsp();
    m_sent.clear();
    m_rightsCode = c.code;
    m_notManaged = c.notManaged;
    m_reportUnused = c.reportUnused;
    SetLineStyleByChunks({1}, m_pair, m_counter);
    EXPECT_EQ(c.ret, RetCode()) << c.what;
    // A refused chunk sends nothing, not even the links whose ends are managed.
    EXPECT_EQ(c.ret == 0 ? 1u : 0u, m_sent.size()) << c.what;
  }
}

TEST(LinkPropertyRequests, TopologyThenResourceOverHttpEvenAfterARefusal) {
  tolva_test::TempDir dir;
  std::mutex mutex;
  std::vector<tolva_sim::RestPeer::Request> seen;
  std::string topoAnswer = R"({"retCode":"RET_CODE_SUCCESS"})";
  tolva_sim::RestPeer peer(false, dir.Path());
  // The handler holds topoAnswer by reference, so the test can switch to a refusal later without a
  // new peer. The resource path keeps answering success, so a counted failure can only stem from
  // the topology answer.
  peer.SetHandler([&](const tolva_sim::RestPeer::Request& r) {
    std::lock_guard<std::mutex> g(mutex);
    seen.push_back(r);
    tolva_sim::RestPeer::Answer a;
    a.body = r.path == "/rest/topology/v3/links" ? topoAnswer : R"({"retCode":"RET_CODE_SUCCESS"})";
    return a;
  });
  NsInvRestAgent::InvAsnRestAgent agent;
  agent.SetBaseURL(peer.BaseUrl());

  AsnMapIfUpdateLinkPropertyReq req;
  req.iUserID = 5;
  AsnLinkProperty* l = req.lstLink.Append();
  l->strLinkID = "link-9";
  *l->iLineType.GetOrCreate() = 4;
  FiberCfgCounter c;
  UpdateLinkPropertyToRes(req, c, agent);
  // Two HTTP requests went out, but the counter counts the message, not its receivers.
  EXPECT_EQ(1u, c.m_uiItems);
  EXPECT_EQ(0u, c.m_uiFailed);
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ("PUT", seen[0].method);
  EXPECT_EQ("/rest/topology/v3/links", seen[0].path);
  EXPECT_EQ("/rest/resource/v2/links", seen[1].path);
  EXPECT_NE(std::string::npos, seen[0].body.find("link-9"));

  // A topology refusal still tells the resource service; the message counts
  // once as failed.
  topoAnswer = R"({"retCode":"RET_CODE_FAILED"})";
  UpdateLinkPropertyToRes(req, c, agent);
  // The counter runs on from the first call: 1 + 1 items, of which only the second failed.
  // Likewise seen[2] and seen[3] belong to this call.
  EXPECT_EQ(2u, c.m_uiItems);
  EXPECT_EQ(1u, c.m_uiFailed);
  ASSERT_EQ(4u, seen.size());
  EXPECT_EQ("/rest/topology/v3/links", seen[2].path);
  EXPECT_EQ("/rest/resource/v2/links", seen[3].path);
  EXPECT_NE(std::string::npos, seen[3].body.find("link-9"));
}

}  // namespace
