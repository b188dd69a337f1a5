// The inventory REST agents against the stand-in resource and topology
// services serving the sample network.
#include <gtest/gtest.h>
#include <json/json.h>

#include <sstream>

#include "CHttpClient.h"
#include "InvRestAgent.h"
#include "TestSupport.h"
#include "asnglobal.h"
#include "asntopo.h"

namespace {

using namespace NsInvRestAgent;

// The simulator process is shared by the whole suite, while each test gets fresh agents pointed at
// it. What a test writes there stays for the tests that follow, so a writing test should use ids
// that no other test checks, as LINK=15 and LINK=2 are here.
class RestAgentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The port is chosen before the child starts because both its command line and Base() need the
    // same number.
    s_port = tolva_test::FreePort();
    s_sim = new tolva_test::ChildProcess();
    ASSERT_TRUE(s_sim->Start({tolva_test::BinaryPath("tolva-sim-ir"), "--port", std::to_string(s_port), "--network",
                              tolva_test::SourceDir() + "/package/etc/sample/sample-network.json"}));
    // Start returning does not mean the child listens yet; without this wait the first request
    // could meet a refused connection.
    ASSERT_TRUE(tolva_test::WaitForPort(s_port, 10000));
  }
  static void TearDownTestSuite() {
    delete s_sim;
    s_sim = nullptr;
  }
  void SetUp() override {
    m_emf.SetBaseURL(Base());
    m_asn.SetBaseURL(Base());
  }
  static std::string Base() { return "http://127.0.0.1:" + std::to_string(s_port); }

  // The stand-in's record of what it was told.
  Json::Value SimState() {
    // Reads the state back with a plain HTTP request instead of an agent call. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value; after a failure v may stay
    // null and the caller's comparison fails too.
    CHttpClient c;
    c.setDomain("127.0.0.1");
    c.setPort(s_port);
    CHttpRequest r;
    r.setUrlPath("/sim/state");
    CHttpResponse rsp;
    EXPECT_EQ(200, c.synSendRequest(r, rsp, true));
    Json::Value v;
    std::istringstream in(rsp.getResponseBody());
    Json::CharReaderBuilder b;
    std::string errs;
    EXPECT_TRUE(Json::parseFromStream(b, in, &v, &errs));
    return v;
  }

  static int s_port;
  static tolva_test::ChildProcess* s_sim;
  InvEmfRestAgent m_emf;
  InvAsnRestAgent m_asn;
};

int RestAgentTest::s_port = 0;
tolva_test::ChildProcess* RestAgentTest::s_sim = nullptr;

TEST_F(RestAgentTest, TopologyLinksAndNodes) {
  std::list<LinkStruct> links;
  ASSERT_EQ(0, m_emf.GetPhyLinksByViewID(101, links));
  // The counts and names below are those of sample-network.json and have to follow any change to
  // it.
  ASSERT_EQ(18u, links.size());
  const LinkStruct& first = links.front();
  EXPECT_EQ("LINK=1", first.m_strTopoLinkID);
  EXPECT_EQ("ring-1", first.m_strLinkName);
  EXPECT_EQ(310, first.m_iLinkType);
  // 0x300001 is 3145729 in decimal, the device another test asks for as "NE=3145729".
  EXPECT_EQ(0x300001u, first.m_ulSrcNeID);
  EXPECT_EQ(0x300002u, first.m_ulSnkNeID);
  EXPECT_EQ(2u, first.m_ulSnkSlotID);
  links.clear();
  // A view without links is a success with an empty list; clearing first makes the check speak for
  // this call alone.
  ASSERT_EQ(0, m_emf.GetPhyLinksByViewID(7, links));
  EXPECT_TRUE(links.empty());

  std::list<NodeStruct> nodes;
  ASSERT_EQ(0, m_emf.GetNodesBySubmapIDRecursive("S102", nodes));
  EXPECT_EQ(28u, nodes.size());
  EXPECT_EQ("S102", nodes.front().m_strParentID);
  nodes.clear();
  ASSERT_EQ(0, m_emf.GetNodesBySubmapIDRecursive("S9", nodes));
  EXPECT_TRUE(nodes.empty());
}

TEST_F(RestAgentTest, QueriedNodesCarryTheirLabelAndSubmap) {
  // Each value is a JSON text of its own. For "ONE=" the nativeId text becomes [{"operator": 3,
  // "condVal": ["ONE="]}, {"operator": 4, "condVal": [","]}].
  auto cond = [](const char* prefix) {
    return std::map<std::string, std::string>{{"topoId", R"([{"operator": 1, "condVal": [101]}])"},
                                              {"origin", R"([{"operator": 1, "condVal": [1]}])"},
                                              {"nativeId", std::string(R"([{"operator": 3, "condVal": [")") + prefix +
                                                               R"("]}, {"operator": 4, "condVal": [","]}])"}};
  };
  std::list<NodeStruct> ones, nes;
  ASSERT_EQ(0, m_emf.GetQueryNodes(cond("ONE="), ones));
  ASSERT_EQ(2u, ones.size());
  // Position 0 means the id starts with the prefix; being found further in would not do.
  EXPECT_EQ(0u, ones.front().m_strNativeID.find("ONE="));
  EXPECT_EQ(ones.front().m_strLabel, ones.front().m_mapProperty["PLABEL"]);
  ASSERT_EQ(0, m_emf.GetQueryNodes(cond("NE="), nes));
  EXPECT_EQ(28u, nes.size());
  std::map<std::string, std::string> bad{{"nativeId", "not json"}};
  EXPECT_EQ(INVREST_ERR_BAD_ANSWER, m_emf.GetQueryNodes(bad, nes));
}

TEST_F(RestAgentTest, NodesNamesAndAddressesOfDevices) {
  std::map<std::string, NodeStruct> byNative;
  // An id the network lacks is left out of the answer and is no error. The size is checked before
  // the lookup, since operator[] would add a missing key.
  ASSERT_EQ(0, m_emf.GetNodesByNativeID({"NE=3145729", "NE=1"}, byNative));
  ASSERT_EQ(1u, byNative.size());
  EXPECT_EQ("ADM-Arden", byNative["NE=3145729"].m_strLabel);

  unsigned long dev = 0;
  ASSERT_EQ(0, m_emf.GetDevIDByDevIP("192.0.2.11", dev));
  EXPECT_EQ(0x300002u, dev);
  EXPECT_EQ(INVREST_ERR_NOT_FOUND, m_emf.GetDevIDByDevIP("192.0.2.250", dev));

  std::map<unsigned long, std::string> ips;
  ASSERT_EQ(0, m_emf.GetDevIPByDevID({0x300001, 0x300301}, ips));
  EXPECT_EQ("192.0.2.10", ips[0x300001]);
  EXPECT_EQ("NOIP", ips[0x300301]);  // ONE shelves have no address in the file
  ips.clear();
  // An empty id set asks for every device. The map is cleared first so that the 28 entries all
  // come from this call.
  ASSERT_EQ(0, m_emf.GetDevIPByDevID({}, ips));
  EXPECT_EQ(28u, ips.size());

  std::string name;
  ASSERT_EQ(0, m_emf.GetDevName(0x300201, name));
  EXPECT_EQ("MW-Selby", name);
  EXPECT_EQ(INVREST_ERR_NOT_FOUND, m_emf.GetDevName(0x399999, name));
}

TEST_F(RestAgentTest, StatesAndLinkAttributesReachTheServices) {
  AsnTopoStatusInfoReq req;
  AsnTopoStatusInfo* info = req.Append();
  info->strObjID = "LINK=15";
  AsnSeviceState* st = info->oStatus.Append();
  st->iStatus = 7;
  st->iStatusMask = 7;
  st->iPos = 1;
  // An unknown object beside a known one: the call itself still returns 0, the answer's code is 1
  // and the unknown object is named in lstRet.
  req.Append()->strObjID = "LINK=999";
  AsnEmsObjResp rsp;
  ASSERT_EQ(0, m_emf.TopoUpdateState(req, rsp));
  EXPECT_EQ(1, rsp.iReturnCode.Value());
  ASSERT_NE(nullptr, rsp.lstRet.First());
  EXPECT_EQ("LINK=999", rsp.lstRet.First()->strObjID.str());
  // The known link's state was applied although the other object failed.
  EXPECT_EQ(7, SimState()["states"]["LINK=15"][0]["status"].asInt());

  AsnMapIfUpdateLinkPropertyReq links;
  links.iUserID = 3;
  AsnLinkProperty* p = links.lstLink.Append();
  p->strLinkID = "LINK=2";
  *p->iLineWidth = 2;
  *p->iLineType = 5;
  *p->iViewID = 101;
  InvAsnRestAgentRspHandler handler;
  std::string answer;
  // The same request goes to both services, and each answer is read by the handler method for that
  // service.
  ASSERT_EQ(0, m_asn.ModifyLinkTopoAttr(links, answer));
  EXPECT_EQ(0, handler.HandleRestTopoRsp(answer));
  ASSERT_EQ(0, m_asn.ModifyLinkEAMAttr(links, answer));
  EXPECT_EQ(0, handler.HandleRestResouceRsp(answer));
  Json::Value state = SimState();
  EXPECT_EQ(5, state["links"]["LINK=2"]["topology"]["lineType"].asInt());
  EXPECT_EQ(2, state["links"]["LINK=2"]["resource"]["lineWidth"].asInt());
  // Direction was not set on p, so it must be absent from the stored record, not filled with a
  // default.
  EXPECT_FALSE(state["links"]["LINK=2"]["topology"].isMember("direction"));

  // The list now holds LINK=2 and LINK=999, so the request succeeds only in part and the handler
  // gives 1.
  links.lstLink.Append()->strLinkID = "LINK=999";
  ASSERT_EQ(0, m_asn.ModifyLinkTopoAttr(links, answer));
  EXPECT_EQ(1, handler.HandleRestTopoRsp(answer));
  EXPECT_EQ(-1, handler.HandleRestTopoRsp("{}"));
  EXPECT_EQ(-1, handler.HandleRestTopoRsp("not json"));
  // A handler can be given its own result words; the answer carries the third of them and the
  // result is 2.
  EXPECT_EQ(2, InvAsnRestAgentRspHandler({"OK", "SOME", "RET_CODE_FAILED"})
                   .HandleRestResouceRsp(R"({"retCode": "RET_CODE_FAILED"})"));
}

TEST_F(RestAgentTest, UnreachableOrMisconfiguredServicesGiveCodes) {
  std::list<LinkStruct> links;
  InvEmfRestAgent dead;
  dead.SetBaseURL("http://127.0.0.1:" + std::to_string(tolva_test::FreePort()));
  EXPECT_EQ(HTTP_RESULT_CONNECT_FAILED, dead.GetPhyLinksByViewID(101, links));
  InvEmfRestAgent bad;
  bad.SetBaseURL("ftp://127.0.0.1:1");
  // A wrong scheme, or a port above 65535, shows up as the code of the next call.
  EXPECT_EQ(INVREST_ERR_NO_BASE_URL, bad.GetPhyLinksByViewID(101, links));
  bad.SetBaseURL("http://127.0.0.1:99999");
  EXPECT_EQ(INVREST_ERR_NO_BASE_URL, bad.GetPhyLinksByViewID(101, links));
  InvEmfRestAgent wrongPaths(std::vector<std::string>(8, "/rest/none"));
  wrongPaths.SetBaseURL(Base());
  // An HTTP error status is handed back as the return code itself.
  EXPECT_EQ(404, wrongPaths.GetPhyLinksByViewID(101, links));
  // The list was shared by all the calls above, so none of them added an entry on failure.
  EXPECT_TRUE(links.empty());
}

}  // namespace
