// The REST side of the centre against real peers: curl on
// "/rest/mc/v1/equalnenum" (callers, rows, refusals, failures), the
// NE-manager records read from the IS service stand-in neam (and from a
// plain HTTP server that knows none of its paths), the NE proxy's IS
// queries, and the text helpers.
#include <algorithm>
#include <string>
#include <vector>

#include "DbTestEnv.h"
#include "HubkeepFrame.h"
#include "HubkeepNemgrInfo.h"
#include "HubkeepRest.h"
#include "HubkeepTestEnv.h"
#include "ModuleTestSupport.h"
#include "NETPIsQuery.h"
#include "SysConfReader.h"

using namespace Hubkeep;
using hktest::HubkeepDbTest;
using hktest::PutNe;

namespace {

// Initialised at namespace scope so that ShipCommandTable() runs before the tests start. Nothing
// below reads the value.
const bool g_tables = hktest::ShipCommandTable();

using Answer = tolva_test::HttpAnswer;

}  // namespace

// Gives each test the registered REST route and a token whose user has been granted the right to
// write, so a test about refusals has to bring its own token.
class EqualNeNum : public HubkeepDbTest {
 protected:
  void SetUp() override {
    HubkeepDbTest::SetUp();
    // A skip in the base SetUp returns from that function alone. Without this check the lines
    // below would run on an environment that was not set up.
    if (IsSkipped()) return;
    RegInvQueryRest();
    uint32_t user = 0;
    m_token = Token(&user);
    // Token() has to come first because it fills in the user that receives the right. A token
    // without this step is valid but rightless, which WritesNeedTheRight depends on.
    Grant(user, kEqualNeNumCmd, 201, 321);
  }
  // A null token means the fixture's own, while a pointer to an empty string means that no
  // x-user-token header is sent at all. The two must stay distinct for the "no token" case.
  Answer Curl(const std::string& method, const std::string& path, const std::string& body,
              const std::string* token = nullptr) {
    const std::string& t = token != nullptr ? *token : m_token;
    std::vector<std::string> headers;
    if (!t.empty()) headers.push_back("x-user-token: " + t);
    return tolva_test::CurlJson(m_dir, WebPort(), method, path, body, headers);
  }
  // Reads the table directly with SQL because the route itself refuses GET. The ordering makes the
  // rows comparable as a list, each as text such as "12|1.5|2".
  std::vector<std::string> Table() {
    return Rows("select EquipmentType, EquNum, EquAsonNENum from MCDB..NETypeEquNE order by EquipmentType");
  }
  std::string m_token;
};

// The cases run in order on one table, so each expected table contains the rows of the cases
// before it. A case added in the middle that writes a row changes the expectation of those that
// follow.
TEST_P(EqualNeNum, PostWritesOneOrSeveralRowsAndRefusesWhatItCannotTake) {
  struct Case {
    const char* what;
    std::string path, body;
    int status;
    std::vector<std::string> table;  // after the request
  } cases[] = {
      {"empty body", "/rest/mc/v1/equalnenum", "", 400, {}},
      {"empty array", "/rest/mc/v1/equalnenum", "[]", 200, {}},
      {"one row",
       "/rest/mc/v1/equalnenum",
       R"([{"EquipmentType": 12, "EquNum": 1.5, "EquAsonNENum": 2}])",
       200,
       {"12|1.5|2"}},
      {"several rows over lines",
       "/rest/mc/v1/equalnenum",
       "[{\"EquipmentType\": 13, \"EquNum\": 1, \"EquAsonNENum\": 0.5, \"other\": 1},\n"
       " {\"EquipmentType\": 14, \"EquNum\": 3, \"EquAsonNENum\": 4}]",
       200,
       {"12|1.5|2", "13|1|0.5", "14|3|4"}},
      {"a query string writes nothing",
       "/rest/mc/v1/equalnenum?x=1",
       R"([{"EquipmentType": 15, "EquNum": 1, "EquAsonNENum": 1}])",
       200,
       {"12|1.5|2", "13|1|0.5", "14|3|4"}},
      {"a refused element writes nothing",
       "/rest/mc/v1/equalnenum",
       R"([{"EquipmentType": 16, "EquNum": 1, "EquAsonNENum": 1}, {"EquipmentType": 17, "EquNum": 1}])",
       400,
       {"12|1.5|2", "13|1|0.5", "14|3|4"}},
      {"an element that is no object", "/rest/mc/v1/equalnenum", "[7]", 400, {"12|1.5|2", "13|1|0.5", "14|3|4"}},
      {"not an array", "/rest/mc/v1/equalnenum", R"({"EquipmentType": 16})", 400, {"12|1.5|2", "13|1|0.5", "14|3|4"}},
      {"a number that does not convert is 0",
       "/rest/mc/v1/equalnenum",
       R"([{"EquipmentType": 18, "EquNum": "many", "EquAsonNENum": 1}])",
       200,
       {"12|1.5|2", "13|1|0.5", "14|3|4", "18|0|1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Answer a = Curl("POST", c.path, c.body);
    EXPECT_EQ(c.status, a.status);
    // The body is empty for successes and for these refusals alike; a detail text comes only with
    // JSON that does not parse, checked after the loop.
    EXPECT_EQ("", a.body);
    EXPECT_EQ(c.table, Table());
  }
  // No JSON at all: 400 with the styled detail.
  Answer bad = Curl("POST", "/rest/mc/v1/equalnenum", "[{");
  EXPECT_EQ(400, bad.status);
  EXPECT_EQ("{\n   \"detailMsg\" : \"failed to parse reg json data.\"\n}\n", bad.body);
  // A type that is registered already: the write fails, 590 with the code.
  Answer dup = Curl(
      "POST", "/rest/mc/v1/equalnenum",
      R"([{"EquipmentType": 20, "EquNum": 1, "EquAsonNENum": 1}, {"EquipmentType": 12, "EquNum": 9, "EquAsonNENum": 9}])");
  // Type 20 is new and type 12 has been in the table since the "one row" case. The count of 4
  // below shows that both elements go into the database together or not at all.
  EXPECT_EQ(590, dup.status);
  EXPECT_EQ(
      "{\n   \"errorcode\" : 184549395,\n   \"message\" : \"Device Equal Number Regist failed\",\n"
      "   \"operateObject\" : \"EquipmentType\"\n}\n",
      dup.body);
  EXPECT_EQ(4u, Table().size());  // neither row of the failed statement
}

// The type is read as the leading number of the path's last part: "13abc" deletes type 13, while
// "abc" gives no number and is refused like 0 and -3.
TEST_P(EqualNeNum, DeleteTakesTheTypeAfterThePath) {
  Sql("insert into MCDB..NETypeEquNE values (12, 1, 1)");
  Sql("insert into MCDB..NETypeEquNE values (13, 1, 1)");
  // The rows carry over from case to case: the refusals leave both, "12" leaves one and "13abc"
  // leaves none. Type 99 has no row and still gets 200, so deleting what is not there is no error.
  struct Case {
    const char* path;
    int status;
    size_t rowsAfter;
  } cases[] = {
      {"/rest/mc/v1/equalnenum/0", 400, 2},  {"/rest/mc/v1/equalnenum/abc", 400, 2},
      {"/rest/mc/v1/equalnenum", 400, 2},    {"/rest/mc/v1/equalnenum/-3", 400, 2},
      {"/rest/mc/v1/equalnenum/12", 200, 1}, {"/rest/mc/v1/equalnenum/13abc", 200, 0},
      {"/rest/mc/v1/equalnenum/99", 200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Answer a = Curl("DELETE", c.path, "");
    EXPECT_EQ(c.status, a.status);
    EXPECT_EQ("", a.body);
    EXPECT_EQ(c.rowsAfter, Table().size());
  }
  // The same path with a method the route does not serve gives 405 and an empty body, even though
  // the PUT body would be a valid POST.
  Answer put = Curl("PUT", "/rest/mc/v1/equalnenum", R"([{"EquipmentType": 1, "EquNum": 1, "EquAsonNENum": 1}])");
  EXPECT_EQ(405, put.status);
  EXPECT_EQ("", put.body);
  Answer get = Curl("GET", "/rest/mc/v1/equalnenum", "");
  EXPECT_EQ(405, get.status);

  // A failing delete answers 590 with the database's code and the type text.
  Sql("drop table MCDB..NETypeEquNE");
  // "12x" passes the number check as 12 and so gets as far as the database, where the table is
  // missing. The answer repeats the text of the path and not the converted number.
  Answer failed = Curl("DELETE", "/rest/mc/v1/equalnenum/12x", "");
  EXPECT_EQ(590, failed.status);
  EXPECT_NE(std::string::npos, failed.body.find("\"operateObject\" : \"12x\"")) << failed.body;
  EXPECT_NE(std::string::npos, failed.body.find("\"message\" : \"Device Equal Number Regist failed\""));
}

// Writes need a valid token of a user holding the right (401 without a
// valid token, 403 without the right); a refused write writes nothing.
TEST_P(EqualNeNum, WritesNeedTheRight) {
  Sql("insert into MCDB..NETypeEquNE values (12, 1, 1)");
  // Replaces the last two characters with a pair whose last letter differs from the original: a
  // token ending in A gets "BB", one ending in C gets "AA". A fixed replacement could reproduce
  // the valid token by chance.
  const std::string none, forged = m_token.substr(0, m_token.size() - 2) + (m_token.back() == 'A' ? "BB" : "AA");
  // A token of another user who is granted nothing. It is accepted as a token, so the refusal is
  // 403 and not 401.
  const std::string rightless = Token();
  for (auto [t, status] : {std::pair<const std::string*, int>{&none, 401}, {&forged, 401}, {&rightless, 403}}) {
    SCOPED_TRACE(t->empty() ? "no token" : t == &forged ? "forged token" : "no right");
    EXPECT_EQ(
        status,
        Curl("POST", "/rest/mc/v1/equalnenum", R"([{"EquipmentType": 30, "EquNum": 1, "EquAsonNENum": 1}])", t).status);
    EXPECT_EQ(status, Curl("DELETE", "/rest/mc/v1/equalnenum/12", "", t).status);
    // Checked after both requests: a POST that got through would add type 30, and a DELETE that
    // got through would remove type 12.
    EXPECT_EQ(std::vector<std::string>{"12|1|1"}, Table());
  }
}

// Tests written with TEST_P run only when their suite is instantiated, which this line does.
// GetParam() is then the name of the database backend.
HUBKEEP_BOTH_BACKENDS(EqualNeNum);

class NemgrRecords : public HubkeepDbTest {
 protected:
  void SetUp() override {
    HubkeepDbTest::SetUp();
    ActAsCentre();
  }
};

// Records with the same owner are folded into one: types 61 and 62 of 3010/2 arrive as a single
// entry with two device types.
TEST_P(NemgrRecords, DeviceTypesAndEqualNumbersFromTheIsService) {
  ASSERT_EQ(0, neam::PutMgrDevType(3010, 2, 61));
  ASSERT_EQ(0, neam::PutMgrDevType(3010, 2, 62));
  // Written with SQL to store a NULL handle. The entry read back has owner 0/0 and not 3020/0, so
  // the owner type is lost together with the handle.
  Sql("insert into NeamDB..tbl_NeamMgrDevType(ownerType, ownerHandle, devType) values (3020, NULL, 70)");
  std::vector<NETP::NeTypeInfo> types;
  ASSERT_EQ(0u, GetALLNEmgrDevTypeListFromIS(types));
  ASSERT_EQ(2u, types.size());
  EXPECT_EQ(3010, types[0].ownerType);
  EXPECT_EQ(2, types[0].ownerHandle);
  EXPECT_EQ((std::vector<uint64_t>{61, 62}), types[0].devTypeList);
  // No "ownerhandle": a record with the default owner and its device types.
  EXPECT_EQ(0, types[1].ownerType);
  EXPECT_EQ(0, types[1].ownerHandle);
  EXPECT_EQ((std::vector<uint64_t>{70}), types[1].devTypeList);

  // The two weights of owner 3010/2 add up to 100 + 50 = 150, which arrives as the text
  // "150.000000" with six decimals.
  PutNe(1, 61, 3010, 2, 100);
  PutNe(2, 61, 3010, 2, 50);
  neam::NeRecord unknown;
  unknown.neID = 3;
  unknown.ownerType = 3030;
  unknown.ownerHandle = 1;
  // An owner whose NE has no known weight is left out of the result altogether and is not reported
  // with 0.
  unknown.weightKnown = false;
  ASSERT_EQ(0, neam::PutNe(unknown));
  std::vector<CNEMgrEqualNum> nums;
  ASSERT_EQ(0u, GetNemgrEqualNumInfoFromIS(nums));
  ASSERT_EQ(1u, nums.size());  // 3030 has no "equalnum"
  EXPECT_EQ(3010, nums[0].procType);
  EXPECT_EQ("150.000000", nums[0].equalNum);

  // The 1 put in beforehand is gone afterwards: GetManageDevTypeList replaces the content of the
  // vector, unlike GetDevIDListOfNEMgrInstFromIS in the proxy test, which appends.
  std::vector<uint64_t> managed{1};
  ASSERT_EQ(0u, GetManageDevTypeList(managed, CProcID(3010, 2)));
  EXPECT_EQ((std::vector<uint64_t>{61, 62}), managed);
}

// Separates three outcomes that all leave the vectors empty: an answer without records (0), an
// HTTP refusal and a failed connection. A caller can tell them apart by the return code alone.
TEST_P(NemgrRecords, EmptyAnswersAndAServerThatKnowsNoneOfThePaths) {
  std::vector<NETP::NeTypeInfo> types;
  std::vector<CNEMgrEqualNum> nums;
  EXPECT_EQ(0u, GetALLNEmgrDevTypeListFromIS(types));
  EXPECT_EQ(0u, GetNemgrEqualNumInfoFromIS(nums));
  EXPECT_TRUE(types.empty());
  EXPECT_TRUE(nums.empty());
  EXPECT_EQ(1, neam::RequestCount("owner"));

  // A plain HTTP server as the REST access point: 404 for both paths.
  const int port = tolva_test::FreePort();
  tolva_test::ChildProcess http;
  ASSERT_TRUE(http.Start({"/usr/bin/python3", "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1",
                          "--directory", m_dir.Path()},
                         {}, m_dir.File("http.log")));
  // Without this wait the queries could run before the server listens and would then get the code
  // of a failed transfer instead of the one for a 404.
  ASSERT_TRUE(tolva_test::WaitForPort(port, 10000));
  const std::string deploy = m_dir.File("deploy-404.json");
  ASSERT_EQ("", tolva_test::WriteDbDeployFile(deploy, GetParam(), m_dir.Path() + "/db",
                                              R"("rest": {"url": "http://127.0.0.1:)" + std::to_string(port) + "\"}"));
  // Loading the new file moves this process's REST access point to the plain server; the database
  // path in it stays the same.
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
  EXPECT_EQ(0xB00001Au, GetALLNEmgrDevTypeListFromIS(types));
  EXPECT_EQ(0xB00001Au, GetNemgrEqualNumInfoFromIS(nums));
  EXPECT_TRUE(types.empty());
  EXPECT_TRUE(nums.empty());
  // Nobody listening: the transfer's code.
  BreakRestAccess(true);
  EXPECT_EQ(0x41032196u, GetALLNEmgrDevTypeListFromIS(types));
  // Undoes the break above, so that REST access does not stay cut off for what runs next.
  BreakRestAccess(false);
}

// Four NEs with weights 2, 3, 5 and 7 under three owners, the last NE without any owner. The
// expected counts and sums below follow from these lines, so a change here touches nearly all of
// them.
TEST_P(NemgrRecords, NeProxyQueriesOfTheIsService) {
  PutNe(1, 61, 3010, 1, 2);
  PutNe(2, 62, 3010, 2, 3);
  PutNe(3, 61, 3020, 1, 5);
  PutNe(4, 61, 0, 0, 7);  // no owner
  ASSERT_EQ(0, neam::PutMgrDevType(3010, 1, 61));
  ASSERT_EQ(0, neam::PutMgrDevType(3020, 1, 61));
  // Both start at 9 so that the zero expected later cannot be a value left untouched. An unknown
  // NE such as 99 is no error: the call returns 0 and sets the owner type to 0.
  uint16_t t = 9, h = 9;
  ASSERT_EQ(0u, NETP::GetDevOwnerByDevIDFromIS(2, t, h));
  EXPECT_EQ(3010, t);
  EXPECT_EQ(2, h);
  ASSERT_EQ(0u, NETP::GetDevOwnerByDevIDFromIS(99, t, h));
  EXPECT_EQ(0, t);
  std::vector<uint64_t> ids;
  ASSERT_EQ(0u, NETP::GetDevIDListOfNEMgrFromIS(3010, 2, ids));
  EXPECT_EQ(std::vector<uint64_t>{2}, ids);
  // The vector still holds the 2 from the query before. The call asks for all instances of type
  // 3010 and adds NEs 1 and 2 behind it, so a caller that wants just this answer has to clear the
  // vector first.
  ASSERT_EQ(0u, NETP::GetDevIDListOfNEMgrInstFromIS(3010, ids));
  EXPECT_EQ((std::vector<uint64_t>{2, 1, 2}), ids);  // appended
  std::vector<NETP::DevInst> devs;
  // The filter is passed as a pointer to one device type; of the four NEs only NE 2 has type 62.
  const uint64_t type62 = 62;
  ASSERT_EQ(0u, NETP::GetDevInstFromIS(&type62, devs));
  ASSERT_EQ(1u, devs.size());
  EXPECT_EQ(2u, devs[0].devID);
  EXPECT_EQ(3010, devs[0].procType);
  devs.clear();
  ASSERT_EQ(0u, NETP::GetAllNeIDsFromIS(devs));
  // Includes NE 4, which has no owner. The owner list further down leaves it out and has three
  // entries.
  EXPECT_EQ(4u, devs.size());
  int32_t count = 0;
  float equ = 0;
  ASSERT_EQ(0u, NETP::GetAllEquNEs(count, equ));
  EXPECT_EQ(4, count);
  // The sum over all NEs, owned or not: 2 + 3 + 5 + 7 = 17.
  EXPECT_FLOAT_EQ(17.0f, equ);
  std::vector<NETP::CNEMgrEquNE> per;
  // With null pointers the query covers all NE managers: 3010/1, 3010/2 and 3020/1. NE 4 adds no
  // entry. With both pointers set, the second query returns the one manager named.
  ASSERT_EQ(0u, NETP::GetNEMgrEquNENumFromIS(nullptr, nullptr, per));
  ASSERT_EQ(3u, per.size());
  const uint16_t pt = 3020, ph = 1;
  per.clear();
  ASSERT_EQ(0u, NETP::GetNEMgrEquNENumFromIS(&pt, &ph, per));
  ASSERT_EQ(1u, per.size());
  EXPECT_FLOAT_EQ(5.0f, per[0].equNE);
  std::vector<NETP::ProcInfo> mgrs;
  ASSERT_EQ(0u, NETP::GetNEMgrListSupportDevTypeFromIS(61, mgrs));
  // The two managers given type 61 through PutMgrDevType above; 3010/2 has no such record and is
  // not listed.
  EXPECT_EQ(2u, mgrs.size());
  // NEs 1 and 3 give 2 + 5 = 7. The unknown NE 42 adds nothing and does not make the call fail.
  ASSERT_EQ(0u, NETP::GetEquNEsByNelist({1, 3, 42}, equ));
  EXPECT_FLOAT_EQ(7.0f, equ);
  std::vector<NETP::stDevOwner> owners;
  ASSERT_EQ(0u, NETP::GetAllDevOwnerFromIS(owners));
  EXPECT_EQ(3u, owners.size());  // NE 4 has no owner
  EXPECT_EQ(1, neam::RequestCount("devowner/all"));
  // Fits the two lookups by NE id above, for 2 and for 99. These counters cover the whole test, so
  // another query added before this point can change them.
  EXPECT_EQ(2, neam::RequestCount("devowner"));

  BreakRestAccess(true);
  EXPECT_EQ(0x41032196u, NETP::GetAllDevOwnerFromIS(owners));
  // A failed query leaves the vector as it was: the three owners read before are neither cleared
  // nor doubled.
  EXPECT_EQ(3u, owners.size());
  BreakRestAccess(false);
}

HUBKEEP_BOTH_BACKENDS(NemgrRecords);

// The balance is the equal number divided by the capacity, with four decimals: 150 / 600 =
// "0.2500". A capacity entry applies if its type matches and its handle is either the manager's
// own or 0; entries with capacity 0 are passed over.
TEST(NemgrInfo, FillNemgrInfoBalanceAndRules) {
  struct Case {
    const char* what;
    std::string equalNum;
    std::vector<CNEMgrCapacity> caps;
    // For NE-id rules the bounds carry the extended id in the upper bits: 65537 is (1 << 16) + 1
    // and 65636 is (1 << 16) + 100.
    uint32_t ruleType, begin, end;
    // "0" and "0.0000" are different results: the first means that no usable capacity was found,
    // the second is a real division, such as 0 / 4.
    const char* balance;
    int64_t rule[3];
  };
  auto cap = [](uint16_t t, uint16_t h, int32_t c) {
    CNEMgrCapacity r;
    r.procType = t;
    r.procHandle = h;
    r.capacity = c;
    return r;
  };
  const Case cases[] = {
      {"capacity of the type with handle 0", "150", {cap(3010, 0, 600)}, 1, 65537, 65636, "0.2500", {1, 65537, 65636}},
      {"first positive capacity",
       "150",
       {cap(3010, 2, 0), cap(3099, 0, 10), cap(3010, 2, 300)},
       1,
       1,
       2,
       "0.5000",
       {1, 1, 2}},
      {"no matching capacity", "150", {cap(3010, 3, 600), cap(3011, 0, 600)}, 1, 1, 1, "0", {1, 1, 1}},
      {"only capacity 0", "150", {cap(3010, 0, 0)}, 0, 0, 0, "0", {0, 0, 0}},
      // An IP-address rule (type 0) with a range is not copied, nor a rule
      // with a bound 0.
      {"IP rule", "0", {cap(3010, 2, 4)}, 0, 0xC0A80001u, 0xC0A800FEu, "0.0000", {0, 0, 0}},
      {"NE-id rule from 0", "0", {cap(3010, 2, 4)}, 1, 0, 65636, "0.0000", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CNEMgrInfo info;
    info.procType = 3010;
    info.procHandle = 2;
    info.equalNum = c.equalNum;
    info.ruleType = c.ruleType;
    info.beginValue = c.begin;
    info.endValue = c.end;
    info.devTypeList = {61, 62};
    asn_frame::AsnGetAllNEMgrInfoRsp rsp;
    // Called twice on one response to show that a call appends an entry and keeps those already
    // there. The checks below read the first entry, which the second call must leave intact.
    FillNemgrInfo(info, c.caps, rsp);
    FillNemgrInfo(info, c.caps, rsp);
    ASSERT_EQ(2u, rsp.allNEMgrInfo.Count());
    const asn_frame::AsnNEMgrInfoEx& e = *rsp.allNEMgrInfo.begin();
    EXPECT_EQ(c.balance, std::string(e.balance.str()));
    EXPECT_EQ(3010, static_cast<long long>(e.procID->procType));
    EXPECT_EQ(2, static_cast<long long>(e.procID->procHandle));
    EXPECT_EQ(c.rule[0], static_cast<long long>(e.partitionRule->ruleType));
    EXPECT_EQ(c.rule[1], static_cast<long long>(e.partitionRule->beginValue));
    EXPECT_EQ(c.rule[2], static_cast<long long>(e.partitionRule->endValue));
    EXPECT_EQ(2u, e.neTypeList.Count());
    EXPECT_EQ(0, static_cast<long long>(e.status));
  }
  CNEMgrInfo used;
  used.procType = 1;
  used.devTypeList = {1};
  used.equalNum = "5";
  // Reset puts equalNum back to the text "0" and not to an empty string, the same form
  // FillNemgrInfo uses when it finds no capacity.
  used.Reset();
  EXPECT_EQ(0, used.procType);
  EXPECT_TRUE(used.devTypeList.empty());
  EXPECT_EQ("0", used.equalNum);
}

// FormatLine takes at most 255 characters before the newline it adds. A longer text is not cut but
// dropped as a whole, and an empty text stays empty without a newline, so the result is either a
// complete line or nothing.
TEST(NemgrInfo, TextHelpersAndCapacity) {
  EXPECT_EQ("1-2\n", FormatLine("%d-%d", 1, 2));
  EXPECT_EQ(std::string(255, 'x') + "\n", FormatLine("%s", std::string(255, 'x').c_str()));
  EXPECT_EQ("", FormatLine("%s", std::string(256, 'x').c_str()));
  EXPECT_EQ("", FormatLine("%s", std::string(300, 'x').c_str()));
  EXPECT_EQ("", FormatLine("%s", ""));
  EXPECT_EQ("1234567", NumberToText(1234567));
  // The largest unsigned 32-bit value; a conversion through a signed int would print -1.
  EXPECT_EQ("4294967295", NumberToText(4294967295u));
  // The list starts with three entries so that the empty result proves the call clears it. It
  // returns 0 and hands nothing back, so what a caller puts in is lost.
  std::vector<CProcID> procs{CProcID(1, 1), CProcID(2, 2), CProcID(3, 3)};
  EXPECT_EQ(0, GetNEMgrBeyondCapacity(procs));
  EXPECT_TRUE(procs.empty());
}
