// The resource and topology agent: identifier forms and filters, then the
// topology and resource queries and NE creation, update and deletion against
// the stand-in service.
#include <algorithm>
#include <functional>

#include "InvEmfRestAgent.h"
#include "VerdanRestEnv.h"
#include "asnemsif.h"
#include "asnglobal.h"
#include "asntopo.h"

using namespace UMINV_util;
using vtest::Arr;
using vtest::Obj;

namespace {

// The agent's answer when nothing is found, such as an unknown submap, or when it refuses its
// input, such as a create request without nodes. A mistyped member in an answer of the service
// gives 3 instead, so the two must not be mixed up in the checks below.
constexpr unsigned long kAllOnes = 0xFFFFFFFFFFFFFFFFUL;

// The prefix depends on the range a device id falls in, and several rows sit right at an edge:
// 4161535 is still "ONE" while 4161536 is "OS", and 251658224 is "ONE" while 251658225 is "NE".
// Changing a bound by one breaks a row here.
TEST(AgentForms, NativeIds) {
  const std::pair<uint32_t, const char*> ids[] = {
      {1, "OS=1"},
      {2, "NE=2"},
      {0, "NE=0"},
      {4063232, "ONE=4063232"},
      {4161535, "ONE=4161535"},
      {4161536, "OS=4161536"},
      {10485760, "EMS=10485760"},
      {10551296, "ONE=10551296"},
      {11534336, "NE=11534336"},
      {251658224, "ONE=251658224"},
      {251658225, "NE=251658225"},
      {4294967295u, "NE=4294967295"},
  };
  for (const auto& c : ids) {
    std::string n;
    EXPECT_EQ(0u, InvEmfRestUtil::EmfDevID2NativeID(c.first, n));
    EXPECT_EQ(c.second, n);
  }
  // The way back reads the digits after the first "=": "ONE=4063232,S=1" gives 4063232, and
  // leading commas are skipped. "NE=abc" still succeeds, with id 0, whereas text without any "=",
  // such as "123", fails.
  struct Back {
    const char* nativeId;
    unsigned long rc;
    uint32_t devId;
  } back[] = {{"NE=123", 0, 123}, {"ONE=4063232,S=1", 0, 4063232},
              {",,NE=7", 0, 7},   {"OS=5", 0, 5},
              {"NE=abc", 0, 0},   {"123", kAllOnes, 0},
              {"", kAllOnes, 0},  {",,,", kAllOnes, 0}};
  for (const auto& c : back) {
    // Starting from 99 shows that the failing rows really set the id to 0 and do not just leave it
    // alone.
    uint32_t devId = 99;
    EXPECT_EQ(c.rc, InvEmfRestUtil::EmfNativeID2DevID(c.nativeId, devId)) << c.nativeId;
    EXPECT_EQ(c.devId, devId) << c.nativeId;
  }
}

TEST(AgentForms, TypeSubmapStateAndExtensionForms) {
  // The type id keeps the device type in the upper bits and the version in the lower 16: 3 * 65536
  // + 2 = 196610, which splits back into 3 and 2. The same number returns in the queries and in
  // the create and update tests.
  const uint32_t t = InvEmfRestUtil::GetEmfTypeID(3, 2);
  EXPECT_EQ(3u * 65536u + 2u, t);
  EXPECT_EQ(3u, InvEmfRestUtil::GetEmfDevTypeID(t));
  EXPECT_EQ(2u, InvEmfRestUtil::GetEmfDevVersionID(t));

  std::string s;
  // Submap ids are object ids with an "S" in front, and 0 is no special case. The reverse accepts
  // the number with or without the letter and answers 0 for text that holds no number.
  InvEmfRestUtil::GetEmfSubmapID(0, s);
  EXPECT_EQ("S0", s);
  EXPECT_EQ(42u, InvEmfRestUtil::GetEmfObjID("S42"));
  EXPECT_EQ(42u, InvEmfRestUtil::GetEmfObjID("42"));
  EXPECT_EQ(0u, InvEmfRestUtil::GetEmfObjID("X"));
  EXPECT_EQ("42", InvEmfRestUtil::GetEmfStrObjID("S42"));

  // Position and mask select the name together, and the mask must match as a whole: 0x60 at
  // position 1 has a name, but 0x20, one of its bits, has none. Mask 7 is known at position 1 and
  // unknown at position 0. An unknown pair gives an empty name.
  struct State {
    uint32_t pos, mask;
    const char* text;
  } states[] = {{0, 0xF, "CommStatus"},
                {1, 0x7, "LinkMiddle"},
                {1, 0x60, "LinkMiddleUM"},
                {1, 0xE0, "UM_Maintance"},
                {1, 0xF000, "NetViewLinkStatus"},
                {1, 0x20, ""},
                {0, 7, ""}};
  for (const auto& c : states) EXPECT_EQ(c.text, InvEmfRestUtil::GetStateTypeByMask(c.pos, c.mask));

  EXPECT_EQ("in", InvEmfRestUtil::GetEmfOperatorTypeString(1));
  EXPECT_EQ("not contain", InvEmfRestUtil::GetEmfOperatorTypeString(4));
  EXPECT_EQ("", InvEmfRestUtil::GetEmfOperatorTypeString(0));

  // The text is a row of names and values parted by blanks, with several roles joined by ":". If
  // the role or the node type is empty, the whole text is empty, which CreateDevByEms treats as an
  // error.
  const std::string ext = InvEmfRestUtil::GenNodeExtInfo("1:2", "NE", 5);
  EXPECT_EQ("RoleType 1:2 NodeType NE ProcID 5", ext);
  EXPECT_EQ("RoleType 0 NodeType NE ProcID -3", InvEmfRestUtil::GenNodeExtInfo("0", "NE", -3));
  EXPECT_EQ("", InvEmfRestUtil::GenNodeExtInfo("", "NE", 5));
  EXPECT_EQ("", InvEmfRestUtil::GenNodeExtInfo("1", "", 5));
  // The old content matters for the last look-up: a name that is not in the text must empty the
  // output, not leave the value of an earlier call in it.
  std::string v = "stale";
  InvEmfRestUtil::GetNodeExtInfo(ext, "ProcID", v);
  EXPECT_EQ("5", v);
  InvEmfRestUtil::GetNodeExtInfo(ext, "NodeType", v);
  EXPECT_EQ("NE", v);
  InvEmfRestUtil::GetNodeExtInfo(ext, "Missing", v);
  EXPECT_EQ("", v);
}

TEST(AgentForms, FilterJson) {
  Json::Value f;
  // Short form of a filter: a plain list of values becomes one condition with the operator "in".
  // The selector comes out in name order, so "name" stands before "nativeId" although it was
  // passed second.
  ASSERT_EQ(0u,
            InvEmfRestAgent::GenEmfGeneralSimplePara({{"nativeId", Arr({"NE=1", "NE=2"})}}, {"nativeId", "name"}, f));
  ASSERT_EQ(1u, f["conditions"].size());
  const Json::Value& c = f["conditions"][0];
  EXPECT_EQ("and", c["logOp"].asString());
  EXPECT_EQ("nativeId", c["simple"]["name"].asString());
  EXPECT_EQ("in", c["simple"]["operator"].asString());
  EXPECT_TRUE(c["simple"]["caseSensitive"].asBool());
  EXPECT_EQ(Arr({"NE=1", "NE=2"}), c["simple"]["value"]);
  EXPECT_EQ(Arr({"name", "nativeId"}), f["content-selector"]);

  Json::Value g;
  // Long form: each object carries its own operator, and 2 becomes "not in". The second object has
  // no values and is dropped, which is why one condition is expected from two. Without selected
  // names the "content-selector" member is left out altogether.
  ASSERT_EQ(0u, InvEmfRestAgent::GenEmfGeneralSimplePara(
                    {{"typeId", Arr({Obj({{"condVal", Arr({1, 2})}, {"operator", 2}}),
                                     Obj({{"condVal", Json::Value(Json::arrayValue)}, {"operator", 1}})})}},
                    {}, g));
  ASSERT_EQ(1u, g["conditions"].size());
  EXPECT_EQ("not in", g["conditions"][0]["simple"]["operator"].asString());
  EXPECT_EQ(Arr({1, 2}), g["conditions"][0]["simple"]["value"]);
  EXPECT_FALSE(g.isMember("content-selector"));

  // A value that is no list at all gives all ones, while an operator given as text or a missing
  // condVal gives 3. The output keeps its old content in all three cases, so callers never see
  // half a filter.
  Json::Value h = "untouched";
  EXPECT_EQ(kAllOnes, InvEmfRestAgent::GenEmfGeneralSimplePara({{"x", "text"}}, {}, h));
  EXPECT_EQ(3u, InvEmfRestAgent::GenEmfGeneralSimplePara(
                    {{"x", Arr({Obj({{"condVal", Arr({1})}, {"operator", "in"}})})}}, {}, h));
  EXPECT_EQ(3u, InvEmfRestAgent::GenEmfGeneralSimplePara({{"x", Arr({Obj({{"operator", 1}})})}}, {}, h));
  EXPECT_EQ("untouched", h.asString());
  // An empty list of values is no error: the call succeeds and adds no condition, so the output
  // stays null.
  Json::Value empty;
  EXPECT_EQ(0u, InvEmfRestAgent::GenEmfGeneralSimplePara({{"x", Json::Value(Json::arrayValue)}}, {}, empty));
  EXPECT_TRUE(empty.isNull());

  Json::Value list;
  // The member must be there and must be an array. An object in its place and a missing member are
  // both refused with 3.
  EXPECT_EQ(3u, InvEmfRestAgent::GetEmfGeneralListResult("objList", Obj({{"objList", Obj({})}}), list));
  EXPECT_EQ(3u, InvEmfRestAgent::GetEmfGeneralListResult("objList", Json::Value(Json::objectValue), list));
  EXPECT_EQ(0u, InvEmfRestAgent::GetEmfGeneralListResult("objList", Obj({{"objList", Arr({1})}}), list));
}

class Agent : public vtest::RestTest {
 protected:
  // The filters of the last request: "conditions" of its query, or of its body.
  static Json::Value LastConditions() {
    // A GET carries the filters as JSON text in its query. A POST carries them as JSON text inside
    // a JSON body, so that text is parsed twice: once for the body and once for its "conditions"
    // member.
    Json::Value r = LastRequest();
    if (r["query"].isMember("conditions")) return Parse(r["query"]["conditions"].asString());
    return Parse(Parse(r["body"].asString())["conditions"].asString());
  }
  static Json::Value LastQueryJson() { return LastRequest()["query"]; }
};

TEST_F(Agent, TopologyIdTranslation) {
  // Both nodes have the same native id and differ in topology, so the topology argument has to
  // decide: with 1 the answer must be S77, not S78.
  PutTable("nodes", Arr({Obj({{"objId", 77}, {"nativeId", "NE=5"}, {"topoId", 1}}),
                         Obj({{"objId", 78}, {"nativeId", "NE=5"}, {"topoId", 2}})}));
  std::string submap;
  ASSERT_EQ(0u, InvEmfRestAgent::AdpNativeID2SubmapID("NE=5", 1, submap));
  EXPECT_EQ("S77", submap);
  EXPECT_EQ("GET", LastRequest()["method"].asString());
  EXPECT_EQ("/rest/topology/v3/nodes", LastRequest()["path"].asString());

  std::string nativeId = "before";
  uint32_t topo = 9;
  ASSERT_EQ(0u, InvEmfRestAgent::AdpSubmapID2NativeID("S78", nativeId, topo));
  EXPECT_EQ("NE=5", nativeId);
  EXPECT_EQ(2u, topo);

  // The preset values show that a failed look-up leaves both outputs alone. The request still went
  // out, with the number 123 and not the text "S123" as its filter value.
  nativeId = "before";
  topo = 9;
  EXPECT_EQ(kAllOnes, InvEmfRestAgent::AdpSubmapID2NativeID("S123", nativeId, topo));
  const Json::Value conds = LastConditions();
  ASSERT_EQ(1u, conds.size());
  EXPECT_EQ("objId", conds[0]["simple"]["name"].asString());
  EXPECT_EQ(Arr({123}), conds[0]["simple"]["value"]);
  EXPECT_EQ("before", nativeId);
  EXPECT_EQ(9u, topo);
  EXPECT_EQ(kAllOnes, InvEmfRestAgent::AdpNativeID2SubmapID("NE=6", 1, submap));

  // A mistyped member of the answer.
  PutTable("nodes", Arr({Obj({{"objId", "77"}, {"nativeId", "NE=5"}, {"topoId", 1}})}));
  // The object id comes as the string "77" here. It is refused rather than converted, and with 3
  // rather than the code for an unknown id.
  EXPECT_EQ(3u, InvEmfRestAgent::AdpNativeID2SubmapID("NE=5", 1, submap));
  EXPECT_TRUE(Logged("no objId found or error type!"));

  PutTable("views", Arr({Obj({{"objId", 11}, {"topoClassId", 3001}}), Obj({{"objId", 12}, {"topoClassId", 3001}}),
                         Obj({{"objId", 13}, {"topoClassId", 7}})}));
  // Two views have class 3001, and the first in the answer, 11, is taken. Once the table is empty
  // the call fails.
  uint32_t view = 0;
  ASSERT_EQ(0u, InvEmfRestAgent::GetPhyMainViewID(view));
  EXPECT_EQ(11u, view);
  PutTable("views", Json::Value(Json::arrayValue));
  EXPECT_EQ(kAllOnes, InvEmfRestAgent::GetPhyMainViewID(view));
}

TEST_F(Agent, LinksSubmapsAndNodes) {
  PutTable("links",
           Arr({Obj({{"nativeId", "L1"}, {"topoId", 4}}), Obj({{"nativeId", "L2"}, {"typeId", "12abc"}, {"topoId", 4}}),
                Obj({{"nativeId", "L3"}, {"typeId", "7"}, {"topoId", 5}})}));
  // One link of three remains: L1 has no type and is passed over without an error, L3 belongs to
  // view 5. For L2 the type text "12abc" is read up to the first character that is no digit, which
  // gives 12.
  std::list<LinkStruct> links;
  ASSERT_EQ(0u, InvEmfRestAgent::GetPhyLinksByViewID(4, links));
  ASSERT_EQ(1u, links.size());
  EXPECT_EQ("L2", links.front().strNativeID);
  EXPECT_EQ(12, links.front().iTypeID);

  PutTable("nodes", Arr({Obj({{"label", "no id"}}),
                         Obj({{"objId", 5}, {"label", "five"}, {"topoId", 3}, {"parentIdPath", Arr({1, 2})}})}));
  std::map<std::string, SubmapStruct> submaps;
  // An empty set of ids means all submaps here, unlike in GetSubmapsBySubmapID below, which
  // answers an empty set without asking the service. The node without an object id is kept under
  // "S0".
  ASSERT_EQ(0u, InvEmfRestAgent::GetBulkSubmapInfo({}, submaps));
  ASSERT_EQ(2u, submaps.size());
  EXPECT_EQ("no id", submaps["S0"].strLabel);
  EXPECT_EQ("S5", submaps["S5"].strSubmapID);
  EXPECT_EQ(3, submaps["S5"].iViewID);
  EXPECT_EQ((std::list<std::string>{"S1", "S2"}), submaps["S5"].lstParentSubmapID);
  EXPECT_EQ("POST", LastRequest()["method"].asString());
  EXPECT_EQ("need-path=true", LastRequest()["rawQuery"].asString());
  // Both sides are parsed before the comparison, so blanks in the JSON text make no difference,
  // but the order of the names does.
  EXPECT_EQ(Parse("[\"label\",\"objId\",\"topoId\"]"),
            Parse(Parse(LastRequest()["body"].asString())["contentSelector"].asString()));

  // One string among the parent ids is enough to refuse the whole answer.
  PutTable("nodes", Arr({Obj({{"objId", 6}, {"parentIdPath", Arr({1, "2"})}})}));
  submaps.clear();
  EXPECT_EQ(3u, InvEmfRestAgent::GetBulkSubmapInfo({"S6"}, submaps));
  EXPECT_TRUE(Logged("element should be an integer."));

  // The count is taken before the two calls, so that equal counts afterwards prove that neither of
  // them sent a request.
  const size_t before = Requests().size();
  std::map<std::string, NodeStruct> byNative;
  EXPECT_EQ(0u, InvEmfRestAgent::GetSubmapsBySubmapID({}, submaps));
  EXPECT_EQ(0u, InvEmfRestAgent::GetNodesByNativeID({}, byNative));
  EXPECT_EQ(before, Requests().size());

  PutTable("nodes", Arr({Obj({{"objId", 8}, {"nativeId", "NE=8"}, {"parentId", 102}, {"label", "eight"}}),
                         Obj({{"objId", 9},
                              {"nativeId", "NE=9"},
                              {"parentId", 102},
                              {"parentLabel", "Root"},
                              {"topoId", 1},
                              {"exInfo", "RoleType 0 NodeType NE ProcID 7"},
                              {"ipAddr", "10.0.0.9"},
                              {"label", "nine"}})}));
  std::list<NodeStruct> nodes;
  // PLABEL must exist even when the node has no parentLabel, as for NE=8: the checks read it with
  // at(), which throws on a missing key.
  ASSERT_EQ(0u, InvEmfRestAgent::GetQueryNodes({{"parentId", Arr({102})}}, nodes));
  ASSERT_EQ(2u, nodes.size());
  EXPECT_EQ("S102", nodes.front().strParentSubmapID);
  EXPECT_EQ("", nodes.front().mapExtAttr.at("PLABEL"));
  EXPECT_EQ("Root", nodes.back().mapExtAttr.at("PLABEL"));

  nodes.clear();
  ASSERT_EQ(0u, InvEmfRestAgent::GetNodesBySubmapIDRecursive("S9", nodes));
  ASSERT_EQ(1u, nodes.size());
  EXPECT_EQ(9u, nodes.front().uiDevID);
  EXPECT_EQ("NE", nodes.front().strNodeType);
  EXPECT_EQ("10.0.0.9", nodes.front().strIPAddr);
  EXPECT_EQ("nine", nodes.front().strLabel);

  // NE=10 is unknown to the service. A bulk query succeeds all the same and simply has no entry
  // for it.
  ASSERT_EQ(0u, InvEmfRestAgent::GetNodesByNativeID({"NE=8", "NE=10"}, byNative));
  ASSERT_EQ(1u, byNative.size());
  EXPECT_EQ("eight", byNative["NE=8"].strLabel);
}

TEST_F(Agent, TopologyStates) {
  AsnTopoStatusInfoReq req;
  // The two states cover different positions. By the table of names tested above, position 1 with
  // mask 0x60 is sent as "LinkMiddleUM" and position 0 with mask 0xF as "CommStatus", each with
  // its iStatus as the value.
  AsnTopoStatusInfo* a = req.Append();
  a->strObjID = "L1";
  AsnSeviceState* s = a->oStatus.Append();
  s->iStatus = 2;
  s->iStatusMask = 0x60;
  s->iPos = 1;
  AsnTopoStatusInfo* b = req.Append();
  b->strObjID = "L2";
  s = b->oStatus.Append();
  s->iStatus = 1;
  s->iStatusMask = 0xF;
  s->iPos = 0;
  AsnEmsObjResp rsp;
  // Set to 77 beforehand, so that the 0 read afterwards must come from the call.
  rsp.iReturnCode = 77;
  ASSERT_EQ(0u, InvEmfRestAgent::TopoUpdateState(req, rsp));
  EXPECT_EQ(0, rsp.iReturnCode.Value());
  ASSERT_EQ(2u, rsp.lstRet.Count());
  EXPECT_EQ("L1", std::string(rsp.lstRet.First()->strObjID.c_str()));
  const Json::Value states = Sim("/sim/emf/states", "", HTTP_OPERATION_GET);
  EXPECT_EQ(2, states["L1"]["LinkMiddleUM"].asInt());
  EXPECT_EQ(1, states["L2"]["CommStatus"].asInt());

  // An element without a state, or with an unknown one, sends nothing.
  const size_t before = Requests().size();
  AsnTopoStatusInfoReq bad;
  bad.Append()->strObjID = "L3";
  AsnEmsObjResp untouched;
  untouched.iReturnCode = 77;
  // Every element needs a state with a known name. First the element has none, then it gets one
  // whose mask 0x20 has no name at position 1. Both are refused before anything is sent, and the
  // response keeps its 77.
  EXPECT_EQ(kAllOnes, InvEmfRestAgent::TopoUpdateState(bad, untouched));
  s = bad.First()->oStatus.Append();
  s->iPos = 1;
  s->iStatusMask = 0x20;
  EXPECT_EQ(kAllOnes, InvEmfRestAgent::TopoUpdateState(bad, untouched));
  EXPECT_EQ(77, untouched.iReturnCode.Value());
  EXPECT_EQ(before, Requests().size());

  Json::Value body;
  // An empty request still gives a body with the member "objectStates", whose value is null and
  // not an empty array.
  ASSERT_EQ(0u, InvEmfRestAgent::GetTopoUpdateStatePara(AsnTopoStatusInfoReq(), body));
  EXPECT_TRUE(body.isMember("objectStates"));
  EXPECT_TRUE(body["objectStates"].isNull());
}

TEST_F(Agent, NetworkElementReads) {
  PutTable("nes",
           Arr({Obj({{"nativeId", "OS=1"}, {"name", "server"}, {"ipAddress", "127.0.0.1"}, {"typeId", 196610}}),
                Obj({{"nativeId", "ONE=4063232"}, {"name", "optical"}}), Obj({{"nativeId", "NE=3"}, {"name", ""}}),
                Obj({{"nativeId", "NE=4"}, {"name", 4}, {"typeId", "x"}})}));
  std::map<uint32_t, std::string> names;
  // Four devices are asked for and two are answered: 3 has an empty name and 77 does not exist.
  // The bulk call leaves both out and still succeeds, so callers must check which ids came back.
  ASSERT_EQ(0u, InvEmfRestAgent::GetDevName({1, 4063232, 3, 77}, names));
  EXPECT_EQ((std::map<uint32_t, std::string>{{1, "server"}, {4063232, "optical"}}), names);
  const Json::Value conds = LastConditions();
  EXPECT_EQ("/rest/resource/v1/networkelements/instances", LastRequest()["path"].asString());
  EXPECT_EQ("nativeId", conds[0]["simple"]["name"].asString());
  // The ids are sent in the order of their texts, not in that of the numbers passed in: "NE=3",
  // "NE=77", "ONE=4063232", "OS=1".
  EXPECT_EQ(Arr({"NE=3", "NE=77", "ONE=4063232", "OS=1"}), conds[0]["simple"]["value"]);

  std::string name;
  // Unlike the bulk call, the query for one device fails when that device is not found.
  EXPECT_EQ(kAllOnes, InvEmfRestAgent::GetDevName(77, name));
  EXPECT_TRUE(Logged("InvEmfRestAgent::GetDevName cannot be found: 77"));
  ASSERT_EQ(0u, InvEmfRestAgent::GetDevName(1, name));
  EXPECT_EQ("server", name);
  names.clear();
  EXPECT_EQ(3u, InvEmfRestAgent::GetDevName({4}, names));
  EXPECT_TRUE(Logged("name error type!"));

  const size_t before = Requests().size();
  // None of the three calls reaches the service for an empty list, but their answers differ: the
  // name and address queries fail, while GetBulkDevInfo succeeds with nothing to do. The list type
  // is written out to pick the overload that takes a list.
  EXPECT_EQ(kAllOnes, InvEmfRestAgent::GetDevName(std::list<uint32_t>{}, names));
  std::map<uint32_t, std::string> ips;
  EXPECT_EQ(kAllOnes, InvEmfRestAgent::GetDevIPByDevID(std::list<uint32_t>{}, ips));
  std::map<uint32_t, stDevProperty> devs;
  EXPECT_EQ(0u, InvEmfRestAgent::GetBulkDevInfo({}, devs));
  EXPECT_EQ(before, Requests().size());

  std::string ip;
  ASSERT_EQ(0u, InvEmfRestAgent::GetDevIPByDevID(1, ip));
  EXPECT_EQ("127.0.0.1", ip);
  uint32_t devId = 0;
  ASSERT_EQ(0u, InvEmfRestAgent::GetDevIDByDevIP("127.0.0.1", devId));
  EXPECT_EQ(1u, devId);
  uint32_t typeId = 0;
  ASSERT_EQ(0u, InvEmfRestAgent::GetTypeIDByDevID(1, typeId));
  EXPECT_EQ(196610u, typeId);
  uint16_t devType = 0;
  int version = 0;
  // Both values are parts of the type id 196610 stored for device 1: the upper part is 3, the
  // device type, and the lower 16 bits are 2, the version.
  ASSERT_EQ(0u, InvEmfRestAgent::GetDevTypeIDByDevID(1, devType));
  ASSERT_EQ(0u, InvEmfRestAgent::GetDevVersionID(1, version));
  EXPECT_EQ(3, devType);
  EXPECT_EQ(2, version);
  EXPECT_EQ(3u, InvEmfRestAgent::GetTypeIDByDevID(4, typeId));
}

TEST_F(Agent, ProductNamesResourceIdsAndPositions) {
  // The type ids are strings in this table. 196610 is type 3 with version 2, and 262145 is type 4
  // with version 1 (4 * 65536 + 1). The second product has no DevTypeName feature.
  PutTable("productnames",
           Arr({Obj({{"typeId", "196610"},
                     {"feature", Arr({Obj({{"featureName", "DevTypeID"}, {"featureValue", "3"}}),
                                      Obj({{"featureName", "DevTypeName"}, {"featureValue", "ADM-3"}})})}}),
                Obj({{"typeId", "262145"},
                     {"feature", Arr({Obj({{"featureName", "DevTypeID"}, {"featureValue", "4"}})})}})}));
  std::list<DevTypeInfo> types;
  ASSERT_EQ(0u, InvEmfRestAgent::GetDevTypeInfo(types));
  ASSERT_EQ(2u, types.size());
  EXPECT_EQ(3u, types.front().uiDevTypeID);
  EXPECT_EQ(2u, types.front().uiVersionID);
  EXPECT_EQ("ADM-3", types.front().strTypeName);
  EXPECT_EQ("", types.back().strTypeName);
  std::string typeName = "kept";
  // Type 4 exists but has no name, so the call succeeds and leaves the caller's text as it was. A
  // caller that reuses a variable has to clear it first, as is done before the next query.
  ASSERT_EQ(0u, InvEmfRestAgent::GetDevTypeNameByTypeID(4, typeName));
  EXPECT_EQ("kept", typeName);
  EXPECT_EQ("feature-name=DevTypeID&feature-value=4", LastRequest()["rawQuery"].asString());
  typeName.clear();
  ASSERT_EQ(0u, InvEmfRestAgent::GetDevTypeNameByTypeID(3, typeName));
  EXPECT_EQ("ADM-3", typeName);
  std::set<std::string> typeIds;
  ASSERT_EQ(0u, InvEmfRestAgent::GetTypeIDByDevTypeID(3, typeIds));
  EXPECT_EQ((std::set<std::string>{"196610"}), typeIds);

  Sim("/sim/resources/Subnet", "[{\"nativeId\": \"SUBNET=4\", \"resId\": \"res-sn-4\"}]", HTTP_OPERATION_PUT);
  std::string resId;
  ASSERT_EQ(0u, InvEmfRestAgent::GetResIdByNativeId("Subnet", "SUBNET=4", resId));
  EXPECT_EQ("res-sn-4", resId);
  const Json::Value r = LastRequest();
  EXPECT_EQ("/rest/resource/v3/instances/objects/Subnet", r["path"].asString());
  // Position 0 shows that "condition" is the first parameter of the query, ahead of the content
  // selector.
  EXPECT_EQ(0u, r["rawQuery"].asString().find("condition="));
  EXPECT_EQ("[\"nativeId\",\"resId\"]", r["query"]["content-selector"].asString());
  EXPECT_EQ("equal", Parse(r["query"]["condition"].asString())["filter"]["simple"][0]["operator"].asString());
  EXPECT_EQ(kAllOnes, InvEmfRestAgent::GetResIdByNativeId("Subnet", "SUBNET=5", resId));

  PutTable("nodes", Arr({Obj({{"objId", 1}, {"nativeId", "NE=8"}}),
                         Obj({{"objId", 2}, {"nativeId", "NE=8"}, {"parentId", 102}, {"posX", 10}, {"posY", 20}}),
                         Obj({{"objId", 3}, {"nativeId", "NE=9"}, {"posX", "x"}})}));
  std::map<uint32_t, stDevProperty> devs;
  // A device can be placed on several submaps, so both nodes of NE=8 end up in one entry, in the
  // order of the answer. The first has neither parent nor position and gets "S0" and 0 for them.
  ASSERT_EQ(0u, InvEmfRestAgent::GetBulkDevInfo({8}, devs));
  ASSERT_EQ(1u, devs.size());
  ASSERT_EQ(2u, devs[8].vecNodes.size());
  EXPECT_EQ("S0", devs[8].vecNodes[0].strParentSubmapID);
  EXPECT_EQ(0, devs[8].vecNodes[0].iPosX);
  EXPECT_EQ("S102", devs[8].vecNodes[1].strParentSubmapID);
  EXPECT_EQ(20, devs[8].vecNodes[1].iPosY);
  const Json::Value r2 = LastRequest();
  EXPECT_EQ("POST", r2["method"].asString());
  EXPECT_EQ("/rest/topology/v3/tsnodes", r2["path"].asString());
  EXPECT_EQ(Arr({"NE=8"}), Parse(Parse(r2["body"].asString())["conditions"].asString())[0]["simple"]["value"]);
  // A position that is present but no number is refused, whereas a missing one counted as 0 above.
  EXPECT_EQ(3u, InvEmfRestAgent::GetBulkDevInfo({9}, devs));
}

// Malformed answers of the topology and resource services: a list element
// that is no object, and integers beyond the signed 64-bit range. Each read
// answers its failure code with a line that names the fault, and nothing
// throws.
TEST_F(Agent, MalformedAnswersAreRefused) {
  // This is 2^64 - 1, the largest unsigned 64-bit value. It is an integer in JSON terms but does
  // not fit a signed one, whose limit is 9223372036854775807, so a check for "some integer" alone
  // would let it through.
  const Json::Value big(Json::UInt64(18446744073709551615ULL));
  std::map<std::string, SubmapStruct> submaps;
  std::map<std::string, NodeStruct> byNative;
  std::list<NodeStruct> nodes;
  std::list<LinkStruct> links;
  std::map<uint32_t, stDevProperty> devs;
  std::string text;
  uint32_t id = 0;
  // Each case fills one table, makes one read and names the text that must be logged. The reads
  // capture the output variables above by reference, so the cases must run inside this scope, and
  // the outputs are shared between them.
  struct Case {
    const char* name;
    const char* table;
    Json::Value rows;
    std::function<unsigned long()> read;
    const char* line;
  } cases[] = {
      {"submap element", "nodes", Arr({5}), [&] { return InvEmfRestAgent::GetBulkSubmapInfo({}, submaps); },
       "element should be an object."},
      {"submap by id element", "nodes", Arr({"x"}),
       [&] { return InvEmfRestAgent::GetSubmapsBySubmapID({"S1"}, submaps); }, "element should be an object."},
      {"node by native id element", "nodes", Arr({7}),
       [&] { return InvEmfRestAgent::GetNodesByNativeID({"NE=8"}, byNative); }, "element should be an object."},
      {"query node element", "nodes", Arr({Arr({1})}),
       [&] {
         return InvEmfRestAgent::GetQueryNodes({{"parentId", Arr({102})}}, nodes);
       },
       "element should be an object."},
      {"recursive node element", "nodes", Arr({true}),
       [&] { return InvEmfRestAgent::GetNodesBySubmapIDRecursive("S9", nodes); }, "element should be an object."},
      {"link element", "links", Arr({1}), [&] { return InvEmfRestAgent::GetPhyLinksByViewID(4, links); },
       "element should be an object."},
      {"device position element", "nodes", Arr({4}), [&] { return InvEmfRestAgent::GetBulkDevInfo({8}, devs); },
       "element should be an object."},
      {"native id to submap element", "nodes", Arr({3}),
       [&] { return InvEmfRestAgent::AdpNativeID2SubmapID("NE=5", 1, text); }, "no objId found or error type!"},
      {"submap to native id element", "nodes", Arr({3}),
       [&] { return InvEmfRestAgent::AdpSubmapID2NativeID("S1", text, id); }, "no topoId found or error type!"},
      {"main view element", "views", Arr({3}), [&] { return InvEmfRestAgent::GetPhyMainViewID(id); },
       "no objId found or error type!"},
      {"submap object id", "nodes", Arr({Obj({{"objId", big}, {"label", "x"}})}),
       [&] { return InvEmfRestAgent::GetBulkSubmapInfo({}, submaps); }, "objId error type!"},
      {"submap parent path", "nodes", Arr({Obj({{"objId", 6}, {"parentIdPath", Arr({big})}})}),
       [&] { return InvEmfRestAgent::GetBulkSubmapInfo({}, submaps); }, "element should be an integer."},
      {"query node parent", "nodes", Arr({Obj({{"nativeId", "NE=8"}, {"parentId", big}})}),
       [&] {
         return InvEmfRestAgent::GetQueryNodes({{"nativeId", Arr({"NE=8"})}}, nodes);
       },
       "parentId error type!"},
      {"native id to submap", "nodes", Arr({Obj({{"objId", big}, {"nativeId", "NE=5"}, {"topoId", 1}})}),
       [&] { return InvEmfRestAgent::AdpNativeID2SubmapID("NE=5", 1, text); }, "no objId found or error type!"},
      {"submap to native id", "nodes", Arr({Obj({{"objId", 9}, {"nativeId", "NE=9"}, {"topoId", big}})}),
       [&] { return InvEmfRestAgent::AdpSubmapID2NativeID("S9", text, id); }, "no topoId found or error type!"},
      {"main view", "views", Arr({Obj({{"objId", big}, {"topoClassId", 3001}})}),
       [&] { return InvEmfRestAgent::GetPhyMainViewID(id); }, "no objId found or error type!"},
      {"device position", "nodes", Arr({Obj({{"objId", 2}, {"nativeId", "NE=8"}, {"posX", big}})}),
       [&] { return InvEmfRestAgent::GetBulkDevInfo({8}, devs); }, "posX error type!"},
      {"type id", "nes", Arr({Obj({{"nativeId", "NE=3"}, {"typeId", big}})}),
       [&] { return InvEmfRestAgent::GetTypeIDByDevID(3, id); }, "no typeId found or error type!"},
  };
  for (const Case& c : cases) {
    PutTable(c.table, c.rows);
    // Several cases expect the same text, so only lines added after this point count. Otherwise
    // the line of an earlier case could satisfy a later one.
    const size_t before = Lines().size();
    // Starting from 0 makes a read that throws fail the comparison with 3 as well.
    unsigned long rc = 0;
    EXPECT_NO_THROW(rc = c.read()) << c.name;
    EXPECT_EQ(3u, rc) << c.name;
    const std::vector<std::string> lines = Lines();
    EXPECT_TRUE(std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(std::min(before, lines.size())), lines.end(),
                            [&](const std::string& l) { return l.find(c.line) != std::string::npos; }))
        << c.name;
  }
}

// Builds a request that CreateDevByEms accepts, with one node below S102 and a process id. Tests
// then change single fields of it. The parent must stay in line with kParents, or the parent
// look-up fails.
AsnEmsIfCreateDevReq CreateReq(uint32_t devId, const char* name) {
  AsnEmsIfCreateDevReq req;
  req.iUserID = 5;
  req.iDevID = devId;
  req.iDevTypeID = 3;
  req.iDevVersionID = 2;
  req.strDevName = name;
  req.strDevIPAddr = "10.1.1.1";
  AsnEmsIfCreateNodeReq* node = req.aNodeList.Append();
  node->strParentSubmapID = "S102";
  node->strNodeType = "NE";
  node->strSymbolType = "sym";
  node->strComment = "memo";
  node->iPosX = 30;
  node->iPosY = 40;
  node->iDaemoniProcID->Set(7);
  return req;
}

// CreateDevByEms takes the native ids of parent submaps from its caller. S102 is the only one
// listed, so a node below any other submap, such as S9, is refused.
const std::map<std::string, std::string> kParents{{"S102", "SUBNET=102"}};

TEST_F(Agent, CreateNe) {
  AsnEmsIfCreateDevReq req = CreateReq(4063232, "one-a");
  Json::Value answer;
  // Success takes two checks. The return code tells that the request was made and answered, while
  // HanldeRestRsp reads from the answer whether the service accepted the NE.
  ASSERT_EQ(0u, InvEmfRestAgent::CreateDevByEms(req, kParents, answer));
  EXPECT_EQ(0u, InvEmfRestAgentRspHandler::HanldeRestRsp(answer));
  const Json::Value r = LastRequest();
  EXPECT_EQ("POST", r["method"].asString());
  EXPECT_EQ("/rest/resource/v2/nes", r["path"].asString());
  EXPECT_EQ("user-id=5", r["rawQuery"].asString());
  const Json::Value ne = Parse(r["body"].asString())[0];
  EXPECT_EQ("ONE=4063232", ne["nativeId"].asString());
  EXPECT_EQ(std::to_string(3 * 65536 + 2), ne["typeId"].asString());
  EXPECT_EQ("SUBNET=102", ne["parentSnNativeId"].asString());
  EXPECT_EQ("7", ne["owner"].asString());
  EXPECT_EQ("sym", ne["paras"].asString());
  EXPECT_EQ("memo", ne["remark"].asString());
  EXPECT_EQ("", ne["secu_class"].asString());
  // A missing member would also read as an empty string, so the kind is checked too: the member
  // must be sent even when no security class is given.
  EXPECT_TRUE(ne["secu_class"].isString());
  // Arrays are compared in order, so posX, posY and exInfo must come in this sequence. The numbers
  // are sent as strings, and a request without roles is written as RoleType 0.
  EXPECT_EQ(Arr({Obj({{"name", "posX"}, {"value", "30"}}), Obj({{"name", "posY"}, {"value", "40"}}),
                 Obj({{"name", "exInfo"}, {"value", "RoleType 0 NodeType NE ProcID 7"}})}),
            ne["extendParams"]);

  // The NE shows in the next queries, placed under its parent.
  std::string name;
  ASSERT_EQ(0u, InvEmfRestAgent::GetDevName(4063232, name));
  EXPECT_EQ("one-a", name);
  std::string submap;
  // Takes the new NE from its native id to its submap id and on to its node, which shows that the
  // resource query and the topology query both know it.
  ASSERT_EQ(0u, InvEmfRestAgent::AdpNativeID2SubmapID("ONE=4063232", 1, submap));
  std::list<NodeStruct> nodes;
  ASSERT_EQ(0u, InvEmfRestAgent::GetNodesBySubmapIDRecursive(submap, nodes));
  ASSERT_EQ(1u, nodes.size());
  EXPECT_EQ("NE", nodes.front().strNodeType);

  // Roles and a security class.
  AsnEmsIfCreateDevReq roles = CreateReq(4063233, "one-b");
  *roles.oDevInfoEx->oRoleLst->Append() = 1;
  *roles.oDevInfoEx->oRoleLst->Append() = 2;
  roles.strSecuClass->Set("secret");
  ASSERT_EQ(0u, InvEmfRestAgent::CreateDevByEms(roles, kParents, answer));
  const Json::Value ne2 = Parse(LastRequest()["body"].asString())[0];
  // Element 2 is the exInfo entry. The two roles appended above are joined as "1:2" in place of
  // the 0 used without roles.
  EXPECT_EQ("RoleType 1:2 NodeType NE ProcID 7", ne2["extendParams"][2]["value"].asString());
  EXPECT_EQ("secret", ne2["secu_class"].asString());
  // The same request once more: the call itself still answers 0, and only the handler reports the
  // refusal.
  ASSERT_EQ(0u, InvEmfRestAgent::CreateDevByEms(roles, kParents, answer));
  EXPECT_EQ(3u, InvEmfRestAgentRspHandler::HanldeRestRsp(answer));  // the NE exists
}

TEST_F(Agent, CreateNeRefusesUnusableRequests) {
  // Each case spoils one field of a valid request. A role list that exists but is empty is an
  // error, unlike an absent list, which stands for role 0.
  struct Case {
    const char* name;
    void (*spoil)(AsnEmsIfCreateDevReq&);
    const char* line;
  } cases[] = {
      {"no node", [](AsnEmsIfCreateDevReq& r) { r.aNodeList.Clear(); }, "aNodeList is empty"},
      {"unknown parent", [](AsnEmsIfCreateDevReq& r) { r.aNodeList.First()->strParentSubmapID = "S9"; },
       "find S9 nativeId fail"},
      {"no process id", [](AsnEmsIfCreateDevReq& r) { r.aNodeList.First()->iDaemoniProcID.reset(); }, "has no ProcID"},
      {"empty role list", [](AsnEmsIfCreateDevReq& r) { r.oDevInfoEx->oRoleLst.GetOrCreate(); },
       "GenNodeExtInfo parameter is invalid"},
      {"no node type", [](AsnEmsIfCreateDevReq& r) { r.aNodeList.First()->strNodeType = ""; },
       "GenNodeExtInfo parameter is invalid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Called by hand to reset the request log and the lines for each case. Two cases expect the
    // same text, so without it the line of one would hide a missing line of the other, and the
    // check for no requests would cover earlier cases too.
    SetUp();
    AsnEmsIfCreateDevReq req = CreateReq(4063240, "x");
    c.spoil(req);
    Json::Value answer = "untouched";
    EXPECT_EQ(kAllOnes, InvEmfRestAgent::CreateDevByEms(req, kParents, answer));
    EXPECT_EQ("untouched", answer.asString());
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(Logged(c.line));
  }
}

TEST_F(Agent, UpdateNe) {
  PutTable("nes", Arr({Obj({{"nativeId", "OS=1"}, {"name", "server"}}), Obj({{"nativeId", "NE=2"}, {"name", "two"}})}));
  // Only the fields set in a request become attributes, in a fixed order. Type and version make up
  // one attribute, 3 * 65536 + 2 = 196610, so a type without a version adds none and the
  // attributes stay null. The rows with a node attribute block expect owner id 100, the one
  // without expects 0.
  struct Case {
    const char* name;
    void (*fill)(AsnEmsIfUpdateDevReq&);
    const char* nativeId;
    int ownerId;
    Json::Value attributes;
  } cases[] = {
      {"name only",
       [](AsnEmsIfUpdateDevReq& r) {
         r.iDevID = 1;
         r.strDevName->Set("srv");
       },
       "OS=1", 0, Arr({Obj({{"name", "name"}, {"value", "srv"}})})},
      {"all",
       [](AsnEmsIfUpdateDevReq& r) {
         r.iDevID = 2;
         r.iDevTypeID->Set(3);
         r.iDevVersion->Set(2);
         r.strDevName->Set("deux");
         r.strDevIPAddr->Set("10.0.0.2");
         r.aNodeAttr->strComment->Set("note");
       },
       "NE=2", 100,
       Arr({Obj({{"name", "typeId"}, {"value", "196610"}}), Obj({{"name", "name"}, {"value", "deux"}}),
            Obj({{"name", "ipAddress"}, {"value", "10.0.0.2"}}), Obj({{"name", "remark"}, {"value", "note"}})})},
      {"type without version",
       [](AsnEmsIfUpdateDevReq& r) {
         r.iDevID = 2;
         r.iDevTypeID->Set(3);
         r.aNodeAttr.GetOrCreate();
       },
       "NE=2", 100, Json::Value()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AsnEmsIfUpdateDevReq req;
    c.fill(req);
    Json::Value answer;
    ASSERT_EQ(0u, InvEmfRestAgent::UpdateDevByEms(req, answer));
    EXPECT_EQ(0u, InvEmfRestAgentRspHandler::HanldeRestRsp(answer));
    const Json::Value r = LastRequest();
    EXPECT_EQ("PUT", r["method"].asString());
    EXPECT_EQ("/rest/resource/v2/nes", r["path"].asString());
    EXPECT_EQ("", r["rawQuery"].asString());
    const Json::Value body = Parse(r["body"].asString())[0];
    EXPECT_EQ(c.nativeId, body["eamObject"]["nativeId"].asString());
    EXPECT_EQ(c.ownerId, body["eamObject"]["ownerId"].asInt());
    // A null member would also read as 0, so this check tells an owner id of 0 from a missing one
    // in the first case.
    EXPECT_TRUE(body["eamObject"]["ownerId"].isInt());
    EXPECT_EQ(c.attributes, body["attributes"]);
  }
  std::string name;
  ASSERT_EQ(0u, InvEmfRestAgent::GetDevName(2, name));
  // The last case changed no attribute, so the name set by the case before it must still be there.
  EXPECT_EQ("deux", name);
}

TEST_F(Agent, DeleteNe) {
  PutTable("nes", Arr({Obj({{"nativeId", "OS=1"}, {"name", "server"}}), Obj({{"nativeId", "NE=2"}, {"name", "two"}})}));
  // The order of the rows matters: the first is refused by the service, so device 2 is still there
  // for the second row to delete. DeleteDevbyEms itself answers 0 in all three, and only
  // serviceCode tells them apart.
  struct Case {
    int policy;
    uint32_t devId;
    const char* rawQuery;
    unsigned long serviceCode;
  } cases[] = {
      {0, 2, "policy=&user-id=9", 3},  // the stand-in refuses an empty policy
      {2, 2, "policy=affirm&user-id=9", 0},
      {1, 1, "policy=normal&user-id=9", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rawQuery);
    AsnEmsIfDelDevReq req;
    req.iUserID = 9;
    req.iDevID = c.devId;
    Json::Value answer;
    ASSERT_EQ(0u,
              InvEmfRestAgent::DeleteDevbyEms(req, answer, static_cast<InvEmfRestAgent::EUMDeleteDevType>(c.policy)));
    EXPECT_EQ(c.serviceCode, InvEmfRestAgentRspHandler::HanldeRestRsp(answer));
    const Json::Value r = LastRequest();
    EXPECT_EQ("PUT", r["method"].asString());
    EXPECT_EQ("/rest/resource/v2/nes/action/delete", r["path"].asString());
    EXPECT_EQ(c.rawQuery, r["rawQuery"].asString());
    const Json::Value body = Parse(r["body"].asString())[0];
    EXPECT_EQ(100, body["ownerId"].asInt());
  }
  std::string name;
  // Both devices are gone, so the query for a single name now answers as for an unknown one.
  EXPECT_EQ(kAllOnes, InvEmfRestAgent::GetDevName(2, name));
  EXPECT_EQ(kAllOnes, InvEmfRestAgent::GetDevName(1, name));
  // Policy 4 has no text and gives an empty one, as 0 does in the first row above. Policy 3 is
  // checked here only by its text, since no row deletes with it.
  EXPECT_EQ("", InvEmfRestAgent::GetDeleteDevPolicy(4));
  EXPECT_EQ("recursive", InvEmfRestAgent::GetDeleteDevPolicy(3));
}

}  // namespace
