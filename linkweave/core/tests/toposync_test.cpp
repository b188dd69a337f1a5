// Topology link synchronisation against a topology REST stand-in (view 101)
// and the inventory stand-in (sample network, both back ends): fibres the
// view lacks are sent (never static, virtual or one-NE fibres), fibre-typed
// links no fibre carries are dropped; command 24 deletes the fibres of the
// link ids it names and answers 0x4200812e when none is known, its deletions
// naming a client's token's user or a server process's request's; the state of
// a microwave link goes to the topology. A link that joins a fibre's ends
// carries it; fibres created before the module had started reach the
// topology with the next run.
#include <gtest/gtest.h>
#include <json/json.h>

#include <mutex>
#include <sstream>

#include "AdapterTestEnv.h"
#include "AsnCodec.h"
#include "FiberDBAccess.h"
#include "FiberErrors.h"
#include "FiberEventHandler.h"
#include "FiberInvRestAgent.h"
#include "FiberTopoSync.h"
#include "InvRestAgent.h"
#include "LinkweaveDbEnv.h"
#include "LinkweaveTestEnv.h"
#include "OnNeUsers.h"
#include "RestPeer.h"
#include "SDHDataManager.h"
#include "TEEventMgr.h"
#include "TNFiberAdapter.h"
#include "ZETOCheckAccess.h"
#include "asnglobal.h"
#include "asntopo.h"

namespace adaptertest {
namespace {

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

std::mutex g_mutex;
std::string g_links = R"({"links":[]})";
// The state reports received and the answer to give them.
std::vector<std::string> g_states;
std::string g_stateAnswer = R"({"returnCode":0,"failed":[]})";

TELinkweave Fiber(int id, unsigned long srcNe, unsigned long snkNe, unsigned short type, int port) {
  TELinkweave f;
  f.m_iFiberID = id;
  f.m_strName = "F" + std::to_string(id);
  f.m_strUniqueID = f.m_strDN = "link-" + std::to_string(id);
  f.m_usType = type;
  f.SetSrcPort(TNCPPortIndex(0, srcNe, -1, 1, -1, port));
  f.SetSnkPort(TNCPPortIndex(0, snkNe, -1, 1, -1, port));
  return f;
}

// Stands in for the modules owning links that are not fibres while it
// lives: deletes every link of the deletion event and keeps the user each
// event names.
class OtherLinks : public TEEventHandler {
 public:
  OtherLinks() { TEEventMgr::Instance()->SubscibeEvent(this, FIBER_EVENT_TOPO_LINK_DEL, 8, 0); }
  ~OtherLinks() override { TEEventMgr::Instance()->UnSubscibeEvent(this, 0); }
  int ReceiveEvent(unsigned long, unsigned long, TEEventParam* param) override {
    auto* p = dynamic_cast<TopoLinkDelEventParam*>(param);
    if (p == nullptr) return -1;
    std::lock_guard<std::mutex> l(m_mutex);
    m_users.push_back(p->m_uArg1);
    for (const std::string& id : p->m_lstLinkID) {
      p->m_mapResult[id] = 0;
      ++p->m_operRlt;
    }
    return 0;
  }
  std::vector<uint32_t> Users() {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_users;
  }

 private:
  std::mutex m_mutex;
  std::vector<uint32_t> m_users;
};

class TopoSync : public AdapterTest {
 protected:
  static void SetUpTestSuite() {
    s_peer.reset(new tolva_sim::RestPeer(false, s_dir.Path()));
    s_peer->SetHandler([](const tolva_sim::RestPeer::Request& r) {
      tolva_sim::RestPeer::Answer a;
      if (r.method == "PUT" && r.path == "/rest/topology/v3/states") {
        std::lock_guard<std::mutex> l(g_mutex);
        g_states.push_back(r.body);
        a.body = g_stateAnswer;
        return a;
      }
      if (r.path != "/rest/topology/v3/links" || tolva_sim::QueryParam(r.query, "view-id") != "101") {
        a.status = 404;
        return a;
      }
      std::lock_guard<std::mutex> l(g_mutex);
      a.body = g_links;
      return a;
    });
    GetInvEmfRestAgent().SetBaseURL(s_peer->BaseUrl());
  }
  static void TearDownTestSuite() {
    GetInvEmfRestAgent().SetBaseURL("");
    s_peer.reset();
  }
  void SetUp() override {
    AdapterTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    lwtest::StartProcess();
    ASSERT_NO_FATAL_FAILURE(lwtest::EmptyFibreTable());
    // 1 shown and in the view, 2 shown and missing, 3 static, 4 virtual, 5 inside one NE.
    m_fibers = {Fiber(1, 3145729, 3145730, 310, 1), Fiber(2, 3145729, 3145730, 310, 2),
                Fiber(3, 3145729, 3145730, 314, 3), Fiber(4, 3145729, 3145730, 311, 3),
                Fiber(5, 3145729, 3145729, 310, 3)};
    ASSERT_EQ(0u, TNFiberDBAccess::CreateBatchFiber(std::list<TELinkweave>(m_fibers.begin(), m_fibers.end())));
    ASSERT_EQ(0u, pSDHDataManager->LoadRecords(m_fibers, {}));
    std::lock_guard<std::mutex> l(g_mutex);
    g_links = R"({"links":[{"linkId":"link-1","type":310,"name":"F1"},
                           {"linkId":"link-9","type":312,"name":"gone"},
                           {"linkId":"LINK=4","type":500,"name":"other"}]})";
  }
  void TearDown() override {
    pSDHDataManager->LoadRecords({}, {});
    AdapterTest::TearDown();
  }
  static tolva_test::TempDir s_dir;
  static std::unique_ptr<tolva_sim::RestPeer> s_peer;
  std::vector<TELinkweave> m_fibers;
};
tolva_test::TempDir TopoSync::s_dir;
std::unique_ptr<tolva_sim::RestPeer> TopoSync::s_peer;

TEST_P(TopoSync, SendsMissingFibresAndDropsStaleLinks) {
  std::list<LinkStruct> missing;
  ASSERT_EQ(0u, FiberNotifyTopo::Instance().getFibersNotinTopo(missing));
  ASSERT_EQ(1u, missing.size());
  EXPECT_EQ(2, missing.front().m_iFiberID);
  EXPECT_EQ("link-2", missing.front().m_strTopoLinkID);
  EXPECT_EQ(3145730u, missing.front().m_ulSnkNeID);
  std::list<LinkStruct> stale;
  ASSERT_EQ(0u, getLinksNotinFiber(stale));
  ASSERT_EQ(1u, stale.size());
  EXPECT_EQ("link-9", stale.front().m_strTopoLinkID);

  EXPECT_EQ(0u, FiberNotifyTopo::Instance().syncTopoLink());
  ASSERT_EQ(1u, m_c->topoLinks.size());
  EXPECT_EQ(1800, m_c->topoModes.at(0));
  EXPECT_EQ("link-2", m_c->topoLinks.at(0).front().m_strTopoLinkID);
}

// A run with nothing missing and nothing stale still makes both calls, with
// empty lists.
TEST_P(TopoSync, AnAlignedTopologyGetsBothCallsWithNothingInThem) {
  {
    std::lock_guard<std::mutex> l(g_mutex);
    g_links = R"({"links":[{"linkId":"link-1","type":310,"name":"F1"},
                           {"linkId":"link-2","type":310,"name":"F2"}]})";
  }
  std::list<LinkStruct> missing, stale;
  ASSERT_EQ(0u, FiberNotifyTopo::Instance().getFibersNotinTopo(missing));
  ASSERT_EQ(0u, getLinksNotinFiber(stale));
  ASSERT_TRUE(missing.empty());
  ASSERT_TRUE(stale.empty());
  m_c->Reset();
  EXPECT_EQ(0u, FiberNotifyTopo::Instance().syncTopoLink());
  EXPECT_EQ(1, m_c->Calls("SendCreateFiberToTopo"));
  EXPECT_EQ(1, m_c->Calls("SendDeleteFiberToTopo(links)"));
  ASSERT_EQ(1u, m_c->topoLinks.size());
  EXPECT_TRUE(m_c->topoLinks.front().empty());
  EXPECT_EQ(1800, m_c->topoModes.at(0));
}

// Stale links: none of a fibre's, but those of static and virtual fibres;
// never a link of type 314 or of another type, whatever the cache holds.
TEST_P(TopoSync, StaleLinksByTheirFibres) {
  {
    std::lock_guard<std::mutex> l(g_mutex);
    g_links = R"({"links":[{"linkId":"link-1","type":310,"name":"shown"},
                           {"linkId":"link-3","type":310,"name":"static"},
                           {"linkId":"link-4","type":311,"name":"virtual"},
                           {"linkId":"link-5","type":313,"name":"one NE"},
                           {"linkId":"link-3","type":314,"name":"static typed"},
                           {"linkId":"link-8","type":314,"name":"no fibre, static typed"},
                           {"linkId":"link-9","type":312,"name":"no fibre"}]})";
  }
  std::list<std::string> ids;
  ASSERT_EQ(0u, getLinksNotinFiber(ids));
  EXPECT_EQ((std::list<std::string>{"link-3", "link-4", "link-9"}), ids);

  // A topology that cannot be read leaves nothing to drop.
  GetInvEmfRestAgent().SetBaseURL("http://127.0.0.1:1");
  ids.clear();
  EXPECT_EQ(0u, getLinksNotinFiber(ids));
  EXPECT_TRUE(ids.empty());
  GetInvEmfRestAgent().SetBaseURL(s_peer->BaseUrl());
}

// The state of a microwave link reaches the topology as one status of its
// link; a link the topology refuses is a failure.
TEST_P(TopoSync, MicroLinkStateToTheTopology) {
  {
    std::lock_guard<std::mutex> l(g_mutex);
    g_states.clear();
    g_stateAnswer = R"({"returnCode":0,"failed":[]})";
  }
  EXPECT_EQ(0u, VUDO_fiber::SendTopoQMRStateChg(7, m_fibers[1]));
  {
    std::lock_guard<std::mutex> l(g_mutex);
    ASSERT_EQ(1u, g_states.size());
    Json::Value body;
    std::istringstream in(g_states[0]);
    Json::CharReaderBuilder b;
    std::string errs;
    ASSERT_TRUE(Json::parseFromStream(b, in, &body, &errs));
    ASSERT_EQ(1u, body["states"].size());
    EXPECT_EQ("link-2", body["states"][0]["objId"].asString());
    EXPECT_EQ(7, body["states"][0]["status"][0]["status"].asInt());
    EXPECT_EQ(7, body["states"][0]["status"][0]["mask"].asInt());
    EXPECT_EQ(1, body["states"][0]["status"][0]["pos"].asInt());
    g_states.clear();
  }
  // The link id is the cached fibre's: a fibre the cache lacks names none.
  EXPECT_EQ(0u, VUDO_fiber::SendTopoQMRStateChg(7, Fiber(77, 3145729, 3145730, 310, 7)));
  {
    std::lock_guard<std::mutex> l(g_mutex);
    ASSERT_EQ(1u, g_states.size());
    Json::Value body;
    std::istringstream in(g_states[0]);
    Json::CharReaderBuilder b;
    std::string errs;
    ASSERT_TRUE(Json::parseFromStream(b, in, &body, &errs));
    EXPECT_EQ("", body["states"][0]["objId"].asString());
    g_stateAnswer = R"({"returnCode":1,"failed":[{"objId":"link-2","ret":1107329317}]})";
  }
  EXPECT_EQ(0x42008125u, VUDO_fiber::SendTopoQMRStateChg(0, m_fibers[1]));
  GetInvEmfRestAgent().SetBaseURL("http://127.0.0.1:1");
  EXPECT_NE(0u, VUDO_fiber::SendTopoQMRStateChg(0, m_fibers[1]));
  GetInvEmfRestAgent().SetBaseURL(s_peer->BaseUrl());
  std::lock_guard<std::mutex> l(g_mutex);
  g_stateAnswer = R"({"returnCode":0,"failed":[]})";
}

// A link the topology knows under an id no fibre has is stale, also when it
// joins a fibre's two ends: the fibre, whose own link id the view lacks, is
// sent under that id and the other link dropped. Fibres created
// before the module had started (no link styles yet) are no topology
// failure: the next run sends them with their creation's mode, once, ahead
// of the missing ones; a run whose call fails keeps them for the next.
TEST_P(TopoSync, LinksOnlyJoiningAFibresEndsAreStaleAndCreationsBeforeTheStart) {
  auto end = [](const TELinkweave& f, bool src) {
    const TNCPPortIndex p = src ? f.GetSrcPort() : f.GetSnkPort();
    return R"({"neId":)" + std::to_string(p.m_ulNeID) + R"(,"slot":)" + std::to_string(p.m_ulSlotID) + R"(,"port":)" +
           std::to_string(p.m_ulPortID) + "}";
  };
  const TELinkweave& two = m_fibers[1];
  {
    std::lock_guard<std::mutex> l(g_mutex);
    g_links = R"({"links":[{"linkId":"link-1","type":310,"name":"F1"},
                           {"linkId":"LINK=7","type":310,"name":"ring","src":)" +
              end(two, false) + R"(,"snk":)" + end(two, true) + R"(},
                           {"linkId":"LINK=8","type":310,"name":"ring","src":)" +
              end(two, true) + R"(,"snk":)" + end(m_fibers[0], false) + R"(},
                           {"linkId":"link-9","type":312,"name":"gone"}]})";
  }
  std::list<std::string> stale;
  ASSERT_EQ(0u, getLinksNotinFiber(stale));
  EXPECT_EQ((std::list<std::string>{"LINK=7", "LINK=8", "link-9"}), stale)
      << "LINK=7 joins the ends of fibre 2 but is not its link";

  // Created before the start: nothing reaches the topology yet.
  TNFiberAdapter::SetTopoStarted(false);
  EXPECT_EQ(0u, TNFiberAdapter::SendCreatedFibersToTopo({m_fibers[0], m_fibers[4]}, 90));
  EXPECT_EQ(0, m_c->Calls("SendCreateFiberToTopo"));
  TNFiberAdapter::SetTopoStarted(true);

  // Each run: the (mode, link ids) of its create calls and its delete calls.
  using Sent = std::vector<std::pair<int, std::vector<std::string>>>;
  auto run = [&](bool failing, int& deletes) {
    m_c->Reset();
    if (failing) m_c->Fail("SendCreateFiberToTopo", 0x61);
    EXPECT_EQ(0u, FiberNotifyTopo::Instance().syncTopoLink());
    deletes = m_c->Calls("SendDeleteFiberToTopo(links)");
    Sent sent;
    for (size_t i = 0; i < m_c->topoLinks.size(); ++i) {
      std::vector<std::string> ids;
      for (const LinkStruct& l : m_c->topoLinks[i]) ids.push_back(l.m_strTopoLinkID);
      sent.emplace_back(m_c->topoModes.at(i), ids);
    }
    return sent;
  };
  int deletes = 0;
  const Sent refused = run(true, deletes);
  EXPECT_EQ(2u, refused.size());
  // The one-NE fibre is no link; fibre 1 is not sent as missing as well.
  EXPECT_EQ((Sent{{90, {"link-1"}}, {1800, {"link-2"}}}), run(false, deletes));
  EXPECT_EQ(1, deletes) << "one call for the links no fibre carries";
  EXPECT_EQ((Sent{{1800, {"link-2"}}}), run(false, deletes)) << "the kept fibres are sent once";
  TNFiberAdapter::SetTopoStarted(false);
}

TEST_P(TopoSync, WithoutTheInventoryTheRunFails) {
  HideInterface(true);
  EXPECT_EQ(FIBER_ERR_NO_INVENT_ACCESS, FiberNotifyTopo::Instance().syncTopoLink());
  HideInterface(false);
}

TEST_P(TopoSync, Command24) {
  auto call = [](const std::vector<std::string>& ids) {
    AsnMapIfDelLinkReq req;
    req.iUserID = 1;
    for (const std::string& id : ids) *req.oLinkSet.Append() = id;
    std::string body;
    AsnEncode(req, body);
    CmdMSG* answer = lwtest::Send(24, body);
    AsnTopoRespMsg rsp;
    EXPECT_NE(nullptr, answer);
    if (answer == nullptr) return rsp;
    EXPECT_EQ(0u, ZetoMsgGetErrorCode(answer));
    AsnDecode(rsp, std::string(reinterpret_cast<const char*>(answer->Body()), answer->BodyLen()));
    delete answer;
    return rsp;
  };
  // Nothing to delete: 0 with an empty result list; the answer never carries
  // a reserve id or an error text, whatever the view and mode asked.
  const AsnTopoRespMsg none = call({});
  EXPECT_EQ(0, none.iReturnCode.Value());
  ASSERT_NE(nullptr, none.lstRet.get());
  EXPECT_EQ(0u, none.lstRet.get()->size());
  EXPECT_EQ(nullptr, none.strReserveID.get());
  EXPECT_EQ(nullptr, none.strErrInfo.get());
  {
    AsnMapIfDelLinkReq req;
    req.iUserID = 1;
    *req.iViewID.GetOrCreate() = 101;
    *req.iMode.GetOrCreate() = 1;
    std::string body;
    AsnEncode(req, body);
    CmdMSG* answer = lwtest::Send(24, body);
    ASSERT_NE(nullptr, answer);
    AsnTopoRespMsg rsp;
    AsnDecode(rsp, std::string(reinterpret_cast<const char*>(answer->Body()), answer->BodyLen()));
    delete answer;
    EXPECT_EQ(0, rsp.iReturnCode.Value());
    EXPECT_NE(nullptr, rsp.lstRet.get());
    EXPECT_EQ(nullptr, rsp.strReserveID.get());
    EXPECT_EQ(nullptr, rsp.strErrInfo.get());
  }
  // A client whose token does not verify is refused before anything is
  // deleted: its code and no result list.
  {
    AsnMapIfDelLinkReq req;
    req.iUserID = 1;
    *req.oLinkSet.Append() = "link-2";
    AsnTopoRespMsg rsp;
    EXPECT_EQ(0u, lwtest::Call(24, req, "not-a-token", rsp));
    EXPECT_EQ(0x42005079, rsp.iReturnCode.Value());
    EXPECT_EQ(nullptr, rsp.lstRet.get());
    TELinkweave kept;
    EXPECT_EQ(0u, pSDHDataManager->GetFiberbyID(2, kept));
  }
  EXPECT_EQ(static_cast<long long>(FIBER_ERR_NO_NATIVE_ID), call({"link-77"}).iReturnCode.Value());
  const AsnTopoRespMsg done = call({"link-2"});
  EXPECT_EQ(0, done.iReturnCode.Value());
  ASSERT_NE(nullptr, done.lstRet.get());
  EXPECT_EQ(0u, done.lstRet.get()->size());
  TELinkweave f;
  EXPECT_NE(0u, pSDHDataManager->GetFiberbyID(2, f));
  EXPECT_EQ(0u, pSDHDataManager->GetFiberbyID(1, f));
  // Every fibre failing (the NEs cannot be reached) is "all failed", also
  // without links of the link manager, and each failure is listed under its
  // link id with its own code.
  HideInterface(true);
  const AsnTopoRespMsg failed = call({"link-1"});
  HideInterface(false);
  EXPECT_EQ(0x42008120, failed.iReturnCode.Value());
  ASSERT_NE(nullptr, failed.lstRet.get());
  ASSERT_EQ(1u, failed.lstRet.get()->size());
  EXPECT_EQ("link-1", failed.lstRet.get()->First()->strObjID.str());
  EXPECT_EQ(static_cast<long long>(FIBER_ERR_NO_INVENT_ACCESS), failed.lstRet.get()->First()->iRet.Value());
  EXPECT_EQ(0u, pSDHDataManager->GetFiberbyID(1, f));
  // The user the deletions name: a client's token's, whatever user the
  // request names (a token of a user holding the command's right and
  // managing both ends); a server process's request's. The fibre's operation
  // log and the other modules' deletion of the other links name that user.
  lwtest::OnNeUsers users;
  const std::string holder = "topo24-" + GetParam(), named = "topo24-named-" + GetParam();
  const std::string token = users.Token(holder, true, {3145729, 3145730});
  unsigned int holderId = 0, namedId = 0;
  ASSERT_EQ(0, ZETOCheckAccess::getUserIDfromToken(token, holderId));
  ASSERT_EQ(0, ZETOCheckAccess::getUserIDfromToken(users.Token(named, true, {3145729, 3145730}), namedId));
  ASSERT_NE(holderId, namedId);
  const TELinkweave six = Fiber(6, 3145729, 3145730, 310, 6);
  ASSERT_EQ(0u, TNFiberDBAccess::CreateBatchFiber({six}));
  ASSERT_EQ(0u, pSDHDataManager->AddFiber(six));
  OtherLinks deleter;
  struct Case {
    const char* what;
    std::string token;  // none: a server process's request
    int fibre;
    uint32_t user;
    std::string logged, notLogged;
  };
  for (const Case& c : std::vector<Case>{{"a client naming another user", token, 1, holderId, holder, named},
                                         {"a server process naming a user", "", 6, namedId, named, holder}}) {
    const size_t logged = lwtest::AuditRecordsOf(c.logged), notLogged = lwtest::AuditRecordsOf(c.notLogged);
    AsnMapIfDelLinkReq req;
    req.iUserID = static_cast<long long>(namedId);
    *req.oLinkSet.Append() = "LINK=9";
    *req.oLinkSet.Append() = "link-" + std::to_string(c.fibre);
    AsnTopoRespMsg rsp;
    if (c.token.empty()) {
      std::string body;
      AsnEncode(req, body);
      CmdMSG* answer = lwtest::Send(24, body);
      ASSERT_NE(nullptr, answer) << c.what;
      AsnDecode(rsp, std::string(reinterpret_cast<const char*>(answer->Body()), answer->BodyLen()));
      delete answer;
    } else {
      ASSERT_EQ(0u, lwtest::Call(24, req, c.token, rsp)) << c.what;
    }
    EXPECT_EQ(0, rsp.iReturnCode.Value()) << c.what;
    ASSERT_NE(nullptr, rsp.lstRet.get()) << c.what;
    EXPECT_EQ(0u, rsp.lstRet.get()->size()) << c.what;
    const std::vector<uint32_t> users = deleter.Users();
    ASSERT_FALSE(users.empty()) << c.what;
    EXPECT_EQ(c.user, users.back()) << c.what;
    EXPECT_NE(0u, pSDHDataManager->GetFiberbyID(c.fibre, f)) << c.what;
    EXPECT_EQ(logged + 1, lwtest::AuditRecordsOf(c.logged)) << c.what;
    EXPECT_EQ(notLogged, lwtest::AuditRecordsOf(c.notLogged)) << c.what;
  }
  EXPECT_EQ(2u, deleter.Users().size());
}

ADAPTER_BOTH_BACKENDS(TopoSync);

}  // namespace
}  // namespace adaptertest
