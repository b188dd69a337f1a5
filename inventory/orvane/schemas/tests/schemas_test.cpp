// The customer module's messages: registered names and optional ordinals,
// BER round trips, list tags, independent clones, type names, and a sample
// decoded by pyasn1.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AsnBuf.h"
#include "AsnCodec.h"
#include "AsnSchemaTestSupport.h"
#include "CSM_Exception.h"
#include "ReflClassInfor.h"
#include "ReflTypeInfor.h"
#include "TestSupport.h"
#include "asncustomer.h"
#include "asnsecmgr.h"
#include "qcustomer.h"

namespace {

using TI = refl::CGnlTypeInfor;

std::string Enc(const AsnType& v) {
  std::string s;
  EXPECT_TRUE(AsnEncode(v, s, 1 << 24));
  return s;
}

using tolva_test::DecodeCode;

// One registered member: name, ordinal, and the registered type's name.
struct Member {
  const char* name;
  int ordinal;
  const char* type;
};

// The members the customer record and its look-up form share, in order.
std::vector<Member> CustomerMembers() {
  return {{"customerId", -1, "AsnInt"},  {"name", -1, "AsnOcts"},    {"abbreviation", -1, "AsnOcts"},
          {"linkman", -1, "AsnOcts"},    {"phone", -1, "AsnOcts"},   {"email", -1, "AsnOcts"},
          {"address", -1, "AsnOcts"},    {"zipcode", -1, "AsnOcts"}, {"memo", -1, "AsnOcts"},
          {"linkManJob", -1, "AsnOcts"}, {"ovpnID", 0, "AsnInt"}};
}

std::vector<Member> Plus(std::vector<Member> head, const std::vector<Member>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

std::string RegisteredType(const refl::CAttribInfor& a) {
  const TI& t = a.GetType();
  switch (t.GetKind()) {
    case TI::Kind_CustomBasic:
      return t.GetCustomBasicType()->GetName();
    case TI::Kind_Class:
      return t.GetClassInfor()->GetName();
    case TI::Kind_Custom:
      return t.GetCustomType()->GetName();
    default:
      return "?";
  }
}

void ExpectMembers(const AsnSequence& m, const char* name, const std::vector<Member>& members) {
  SCOPED_TRACE(name);
  const refl::CClassInfor& ci = m.ClassInfor();
  EXPECT_STREQ(ci.GetName(), name);
  ASSERT_EQ(ci.GetAttribCount(), members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    const refl::CAttribInfor& a = ci.GetAttrib(i);
    EXPECT_STREQ(a.GetName(), members[i].name);
    EXPECT_EQ(a.GetIndex(), members[i].ordinal) << members[i].name;
    EXPECT_EQ(RegisteredType(a), members[i].type) << members[i].name;
  }
}

asncustomer::AsnCustomer* FillCustomer(asncustomer::AsnCustomer* c, int id, bool vpn) {
  c->customerId = id;
  c->name = "customer " + std::to_string(id);
  c->abbreviation = "c";
  c->linkman = "lm";
  c->phone = "+1 (555) 0100";
  c->email = "c@example.org";
  c->address = "street 1";
  c->zipcode = "12345";
  c->memo = "memo";
  c->linkManJob = "ops";
  if (vpn) *c->ovpnID = 17;
  c->vcnStatus = 2;
  return c;
}

}  // namespace

TEST(OrvaneSchemas, RegisteredNamesAndOrdinals) {
  ExpectMembers(asncustomer::AsnCustomer(), "AsnCustomer",
                Plus(CustomerMembers(), {{"customerGroupID", 1, "AsnInt"}, {"vcnStatus", -1, "AsnInt"}}));
  ExpectMembers(asncustomer::AsnCustomerOperationRet(), "AsnCustomerOperationRet",
                {{"objName", -1, "AsnOcts"},
                 {"objID", -1, "AsnInt"},
                 {"objType", -1, "AsnInt"},
                 {"result", -1, "AsnSingleReturn"}});
  ExpectMembers(asncustomer::AsnCustomerIdAndNameListWithUserInfo(), "AsnCustomerIdAndNameListWithUserInfo",
                {{"userIds", -1, "asncustomer::AsnUserIDList"},
                 {"userGroupIds", -1, "asncustomer::AsnUserGroupIDList"},
                 {"customerIdAndNameList", -1, "asncustomer::AsnCustomerIdAndNameList"}});
  ExpectMembers(
      asncustomer::AsnAddCustomerRsp(), "AsnAddCustomerRsp",
      {{"result", -1, "AsnSingleReturn"}, {"resultList", -1, "AsnIntList"}, {"customerIdList", -1, "AsnIntList"}});
  ExpectMembers(asncustomer::AsnGetAllCustomerReq(), "AsnGetAllCustomerReq",
                {{"userId", -1, "AsnInt"}, {"customerInfo", 0, "AsnCustomer"}});
  ExpectMembers(asncustomer::AsnGetCustomerReq(), "AsnGetCustomerReq",
                {{"userId", -1, "AsnInt"}, {"customerIdList", -1, "asncustomer::AsnCustomerIDList"}});
  ExpectMembers(asncustomer::AsnCustomerAuthorizeReq(), "AsnCustomerAuthorizeReq",
                {{"userId", -1, "AsnInt"},
                 {"isCancelExistedCustomer", -1, "AsnInt"},
                 {"userList", -1, "asncustomer::AsnUserIDList"},
                 {"customerList", -1, "asncustomer::AsnCustomerIDList"},
                 {"userGroupList", 0, "asncustomer::AsnCustomerIdAndNameList"},
                 {"autoAuthorize", 1, "AsnInt"},
                 {"groupanduserList", 2, "asncustomer::AsnGroupAndUserInfoList"}});
  ExpectMembers(asncustomer::AsnCustomersForUsersQueryRsp(), "AsnCustomersForUsersQueryRsp",
                {{"result", -1, "AsnSingleReturn"},
                 {"customersForUserList", -1, "asncustomer::AsnCustomersForUserList"},
                 {"autoAuthorize", 0, "AsnInt"}});
  ExpectMembers(asncustomer::AsnSaveAsOperLogReq(), "AsnSaveAsOperLogReq",
                {{"userId", -1, "AsnInt"},
                 {"errorCode", -1, "AsnInt"},
                 {"operateObject", -1, "AsnOcts"},
                 {"operateDesc", -1, "AsnOcts"}});
  // Case-exact member names of the look-up family.
  ExpectMembers(qcustomer::QAsnCustomerInfo(), "QAsnCustomerInfo", Plus(CustomerMembers(), {{"vcn", 1, "AsnInt"}}));
  ExpectMembers(qcustomer::QAsnGetCustomersInfoReq(), "QAsnGetCustomersInfoReq",
                {{"userId", -1, "AsnTinyInt"},
                 {"customerIdList", -1, "qcustomer::QAsnCustomerIDList"},
                 {"vcn", 0, "QAsnColumn"},
                 {"ovpn", 1, "QAsnColumn"}});
  ExpectMembers(qcustomer::QAsnGetCustomerAuthorizeReq(), "QAsnGetCustomerAuthorizeReq",
                {{"userID", -1, "AsnTinyInt"}});
  ExpectMembers(qcustomer::QAsnGetCustomerAuthorizeRsp(), "QAsnGetCustomerAuthorizeRsp",
                {{"result", -1, "QAsnErrInfoReturn"}, {"customerIDList", -1, "qcustomer::QAsnCustomerIDList"}});
  ExpectMembers(qcustomer::QAsnDeleteCustomerRpt(), "QAsnDeleteCustomerRpt",
                {{"customerIDList", -1, "qcustomer::QAsnCustomerIDList"}});
  ExpectMembers(qcustomer::QAsnCustomerAuthorizeRpt(), "QAsnCustomerAuthorizeRpt",
                {{"action", -1, "AsnTinyInt"},
                 {"userIDList", -1, "qcommon::QAsnTinyIntList"},
                 {"customerIDList", -1, "qcustomer::QAsnCustomerIDList"}});
  ExpectMembers(qcustomer::QAsnGetCustomersIDReq(), "QAsnGetCustomersIDReq",
                {{"userId", -1, "AsnTinyInt"}, {"customerNameList", -1, "qcommon::QAsnStrList"}});
  ExpectMembers(GroupCommonAttr(), "GroupCommonAttr",
                {{"groupName", -1, "AsnOcts"},
                 {"description", -1, "AsnOcts"},
                 {"maxAllowSession", -1, "AsnInt"},
                 {"groupLevel", 0, "AsnInt"}});
  ExpectMembers(GetAllGroupsOfUserRsp(), "GetAllGroupsOfUserRsp",
                {{"result", -1, "SMResultRsp"}, {"groupList", 0, "GetAllGroupsOfUserRspSeqOf"}});
  ExpectMembers(SMUser(), "SMUser", {{"userID", -1, "AsnInt"}, {"strUserName", -1, "AsnOcts"}});
}

TEST(OrvaneSchemas, DefaultsAndRoundTrips) {
  asncustomer::AsnCustomer c;
  EXPECT_FALSE(c.ovpnID);
  EXPECT_FALSE(c.customerGroupID);
  EXPECT_EQ(c.vcnStatus, 0);

  asncustomer::AsnAddCustomerReq req;
  req.userId = 9;
  FillCustomer(req.customerList.Append(), 1, true);
  FillCustomer(req.customerList.Append(), 2, false);
  *req.customerList.First()->customerGroupID = 4;
  asncustomer::AsnAddCustomerReq back;
  ASSERT_TRUE(AsnDecode(back, Enc(req)));
  EXPECT_EQ(Enc(back), Enc(req));
  ASSERT_EQ(back.customerList.Count(), 2u);
  EXPECT_EQ(*back.customerList.First()->ovpnID, 17);
  EXPECT_EQ(*back.customerList.First()->customerGroupID, 4);
  EXPECT_FALSE(back.customerList.Last()->ovpnID);

  // An absent filter stays absent; a present empty one stays present.
  asncustomer::AsnGetAllCustomerReq none, empty;
  empty.customerInfo.GetOrCreate();
  asncustomer::AsnGetAllCustomerReq r1, r2;
  ASSERT_TRUE(AsnDecode(r1, Enc(none)));
  ASSERT_TRUE(AsnDecode(r2, Enc(empty)));
  EXPECT_FALSE(r1.customerInfo);
  EXPECT_TRUE(r2.customerInfo);

  // The accessors create the member only when it is absent.
  asncustomer::AsnGetAllCustomerReq g1;
  asncustomer::AsnCustomer* made = asncustomer::AsnCustomer::GetOrCreate(&g1.customerInfo);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made, g1.customerInfo.get());
  EXPECT_EQ(made, asncustomer::AsnCustomer::GetOrCreate(&g1.customerInfo));
  asncustomer::AsnCustomerAuthorizeReq g2;
  ASSERT_FALSE(g2.userGroupList);
  asncustomer::AsnCustomerIdAndNameList* list = asncustomer::AsnCustomerIdAndNameList::GetOrCreate(&g2.userGroupList);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count(), 0u);
  list->Append()->customerId = 8;
  EXPECT_EQ(list, asncustomer::AsnCustomerIdAndNameList::GetOrCreate(&g2.userGroupList));
  EXPECT_EQ(g2.userGroupList->Count(), 1u);

  // Only autoAuthorize set: the other OPTIONAL members stay absent.
  asncustomer::AsnCustomerAuthorizeReq a;
  *a.autoAuthorize = 1;
  a.userList.Append()->Set(3);
  asncustomer::AsnCustomerAuthorizeReq ab;
  ASSERT_TRUE(AsnDecode(ab, Enc(a)));
  EXPECT_FALSE(ab.userGroupList);
  EXPECT_FALSE(ab.groupanduserList);
  ASSERT_TRUE(ab.autoAuthorize);
  EXPECT_EQ(*ab.autoAuthorize, 1);

  qcustomer::QAsnGetCustomersInfoReq q;
  q.ovpn.GetOrCreate();
  qcustomer::QAsnGetCustomersInfoReq qb;
  ASSERT_TRUE(AsnDecode(qb, Enc(q)));
  EXPECT_FALSE(qb.vcn);
  EXPECT_TRUE(qb.ovpn);

  GetAllGroupsOfUserRsp g;
  g.result->result = 5;
  for (int i = 1; i <= 3; ++i) {
    GroupAttr* ga = g.groupList->Append();
    ga->groupID = i;
    ga->groupCommonAttr->groupName = "g" + std::to_string(i);
    if (i == 2) *ga->groupCommonAttr->groupLevel = 7;
  }
  GetAllGroupsOfUserRsp gb;
  ASSERT_TRUE(AsnDecode(gb, Enc(g)));
  EXPECT_EQ(Enc(gb), Enc(g));
  EXPECT_EQ(gb.result->result, 5);
  ASSERT_EQ(gb.groupList->Count(), 3u);
}

TEST(OrvaneSchemas, ClonesAreIndependentAndListsNameThemselvesPerFamily) {
  asncustomer::AsnCustomer src;
  FillCustomer(&src, 5, true);
  {
    std::unique_ptr<asncustomer::AsnCustomer> copy(src.Clone());
    EXPECT_TRUE(copy->ovpnID);
    EXPECT_FALSE(copy->customerGroupID);
    EXPECT_NE(copy->ovpnID.get(), src.ovpnID.get());
  }
  ASSERT_TRUE(src.ovpnID);
  EXPECT_EQ(*src.ovpnID, 17);

  // The customer lists clone as the generic list and answer its name.
  asncustomer::AsnCustomerList list;
  for (int i = 1; i <= 3; ++i) FillCustomer(list.Append(), i, false);
  std::unique_ptr<AsnType> lc(list.Clone());
  EXPECT_STREQ(lc->typeName(), "AsnSeqOf<T>");
  EXPECT_STREQ(list.typeName(), "AsnSeqOf<T>");
  auto* generic = dynamic_cast<AsnSeqOf<asncustomer::AsnCustomer>*>(lc.get());
  ASSERT_NE(generic, nullptr);
  EXPECT_EQ(dynamic_cast<asncustomer::AsnCustomerList*>(lc.get()), nullptr);
  ASSERT_EQ(generic->Count(), 3u);
  int expect = 1;
  for (auto it = generic->begin(); it != generic->end(); ++it) EXPECT_EQ((*it).customerId, expect++);
  EXPECT_NE(generic->First(), list.First());

  // The look-up and security lists answer their own names.
  EXPECT_STREQ(qcustomer::QAsnCustomerIDList().typeName(), "QAsnCustomerIDList");
  EXPECT_STREQ(AsnSMUserList().typeName(), "AsnSMUserList");
  EXPECT_STREQ(GetAllGroupsOfUserRspSeqOf().typeName(), "GetAllGroupsOfUserRspSeqOf");
  EXPECT_STREQ(std::unique_ptr<AsnType>(qcustomer::QAsnCustomerIDList().Clone())->typeName(), "QAsnCustomerIDList");

  GetAllGroupsOfUserRsp g;
  g.groupList->Append()->groupID = 8;
  {
    std::unique_ptr<GetAllGroupsOfUserRsp> gc(g.Clone());
    ASSERT_TRUE(gc->groupList);
    EXPECT_NE(gc->groupList.get(), g.groupList.get());
  }
  ASSERT_TRUE(g.groupList);
  EXPECT_EQ(g.groupList->First()->groupID, 8);

  qcustomer::QAsnGetCustomersInfoRsp rsp;
  rsp.result->isSuccess = true;
  rsp.customerList.Append()->customerId = 3;
  std::string before = Enc(rsp);
  {
    std::unique_ptr<qcustomer::QAsnGetCustomersInfoRsp> rc(rsp.Clone());
    EXPECT_EQ(Enc(*rc), before);
  }
  EXPECT_EQ(Enc(rsp), before);
}

TEST(OrvaneSchemas, BadInputIsRefused) {
  asncustomer::AsnCustomerList list;
  FillCustomer(list.Append(), 1, true);
  std::string bytes = Enc(list);
  ASSERT_EQ(static_cast<unsigned char>(bytes[0]), 0x30);
  std::vector<std::unique_ptr<AsnType>> lists;
  lists.emplace_back(new asncustomer::AsnCustomerList);
  lists.emplace_back(new AsnSMUserList);
  lists.emplace_back(new GetAllGroupsOfUserRspSeqOf);
  lists.emplace_back(new qcustomer::QAsnCustomerIDList);
  for (auto& l : lists) {
    for (std::string wrong : {std::string("\x31") + bytes.substr(1), std::string()}) {
      std::string text;
      EXPECT_EQ(DecodeCode(*l, wrong, &text), -54) << l->typeName();
      EXPECT_EQ(text, "AsnList::BDec: ERROR tag on SEQUENCE OF is wrong.");
    }
  }
  // Truncated and malformed customers are refused without a crash.
  asncustomer::AsnAddCustomerReq req;
  req.userId = 1;
  FillCustomer(req.customerList.Append(), 1, true);
  std::string good = Enc(req);
  for (size_t n = 0; n < good.size(); ++n) {
    asncustomer::AsnAddCustomerReq r;
    EXPECT_FALSE(AsnDecode(r, good.substr(0, n))) << n;
  }
  asncustomer::AsnAddCustomerReq r;
  std::string junk = good;
  junk[2] = '\x04';  // the first member is no longer an INTEGER
  EXPECT_FALSE(AsnDecode(r, junk));
}

TEST(OrvaneSchemas, Pyasn1DecodesSamples) {
  asncustomer::AsnAddCustomerReq req;
  req.userId = 9;
  FillCustomer(req.customerList.Append(), 1, true);
  qcustomer::QAsnCustomerAuthorizeRpt rpt;
  rpt.action = 1;
  rpt.userIDList.Append()->Set(4);
  rpt.customerIDList.Append()->Set(6);
  GetAllGroupsOfUserRsp g;
  g.result->message = "ok";
  GroupAttr* ga = g.groupList->Append();
  ga->groupID = 3;
  ga->groupCommonAttr->groupName = "ops";
  *ga->groupCommonAttr->groupLevel = 2;

  tolva_test::TempDir dir;
  std::string samples = dir.File("samples.txt"), out = dir.File("out.txt");
  {
    std::ofstream f(samples);
    f << "AsnAddCustomerReq " << tolva_test::Hex(Enc(req)) << "\n";
    f << "QAsnCustomerAuthorizeRpt " << tolva_test::Hex(Enc(rpt)) << "\n";
    f << "GetAllGroupsOfUserRsp " << tolva_test::Hex(Enc(g)) << "\n";
  }
  tolva_test::ChildProcess p;
  ASSERT_TRUE(
      p.Start({"/usr/bin/python3", tolva_test::SourceDir() + "/inventory/orvane/schemas/tests/pyasn1_orvane_peer.py",
               tolva_test::SourceDir(), samples},
              {}, out));
  ASSERT_EQ(p.Wait(120000), 0) << tolva_test::ReadFile(out);
  std::vector<std::string> lines = tolva_test::SplitLines(tolva_test::ReadFile(out));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(
      lines[0],
      "{\"userId\": 9, \"customerList\": [{\"customerId\": 1, \"name\": \"customer 1\", \"abbreviation\": \"c\", "
      "\"linkman\": \"lm\", \"phone\": \"+1 (555) 0100\", \"email\": \"c@example.org\", \"address\": \"street 1\", "
      "\"zipcode\": \"12345\", \"memo\": \"memo\", \"linkManJob\": \"ops\", \"ovpnID\": 17, \"vcnStatus\": 2}]}");
  EXPECT_EQ(lines[1], "{\"action\": 1, \"userIDList\": [4], \"customerIDList\": [6]}");
  EXPECT_EQ(lines[2],
            "{\"result\": {\"result\": 0, \"message\": \"ok\"}, \"groupList\": [{\"groupID\": 3, \"groupCommonAttr\": "
            "{\"groupName\": \"ops\", \"description\": \"\", \"maxAllowSession\": 0, \"groupLevel\": 2}}]}");
}
