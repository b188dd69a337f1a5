// The foreign-NE table against the resource-service and IS stand-in
// (sim/restsvc, HTTPS) on SQLite and PostgreSQL: the start-up
// synchronisation passes, registration and removal in the inventory service
// with their attempts, the existence question, and the topic messages "add",
// "update" and "del" handled in this process.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "CHttpClient.h"
#include "DbTestEnv.h"
#include "JsonTestSupport.h"
#include "NETPIsQuery.h"
#include "NETPIsRegister.h"
#include "OutlanderTopicHandler.h"
#include "OutlanderUtil.h"
#include "ResourceService.h"
#include "RestPeer.h"
#include "SysConfReader.h"
#include "TNOutlander.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "ThirdNeDBAccess.h"
#include "udao.h"

namespace {

tolva_test::CaughtLines g_lines;
void Watch(const char*, int, const std::string& text) { g_lines.Add(text); }
std::vector<std::string> Lines(const std::string& part) { return g_lines.With(part); }

// A type id carries the NE type in its upper 16 bits and the version in the lower ones: kV2 is 256
// * 65536 + 2 = 16777218, and shifting it right by 16 gives 256 again.
constexpr uint32_t kV1 = (256u << 16) | 1;
constexpr uint32_t kV2 = (256u << 16) | 2;
constexpr uint32_t kOther = (257u << 16) | 2;

// The type is fixed at 256, the plain type and not the packed type id, which is why rows read back
// through Table show 256 in their second field.
ThirdNeDevInfo Dev(int id, const std::string& ip, const std::string& name) {
  ThirdNeDevInfo d;
  d.iDevID = id;
  d.iDevType = 256;
  d.strDevIPAddress = ip;
  d.strDevName = name;
  return d;
}

// Here typeId is the packed value, type and version together, unlike the plain iDevType of Dev.
tolva_sim::ResourceService::Ne StoreNe(uint32_t id, uint32_t typeId, const std::string& ip, const std::string& name) {
  tolva_sim::ResourceService::Ne n;
  n.id = id;
  n.typeId = typeId;
  n.ip = ip;
  n.name = name;
  return n;
}

Json::Value Parse(const std::string& text) { return tolva_test::ParseJson(text); }

// One stand-in for the whole program: the process keeps the first resource
// service address it reads. Tests use NE ids of their own.
tolva_test::TempDir* g_storeDir = nullptr;
// Both backends belong to one GoogleTest suite, so SetUpTestSuite makes this object once and the
// sqlite and postgresql runs of a test share it, with whatever NEs are still in it.
tolva_sim::ResourceService* g_store = nullptr;

class OutlanderStore : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    g_storeDir = new tolva_test::TempDir();
    g_store = new tolva_sim::ResourceService(g_storeDir->Path());
    CHttpClient::setTrustedCAFile(g_store->CertFile());
  }
  static void TearDownTestSuite() {
    delete g_store;
    delete g_storeDir;
  }
  void SetUp() override {
    store = g_store;
    ASSERT_NE(0, store->Port());
    // Faults a previous test left on would leak into this one. Normal, the property switch and the
    // canned instance answer are separate settings, and each is put back by its own call.
    store->Normal();
    store->FailPropertyQueries(false);
    store->AnswerInstancesWith(0, "");
    store->ClearRequests();
    const std::string deploy = dir.File("deploy.json");
    const std::string extra = "\"rest\": {\"url\": \"" + store->BaseUrl() +
                              "\"}, \"processes\": {\"outlander_store_test\": {\"IR\": {\"ip\": \"127.0.0.1\", "
                              "\"port\": " +
                              std::to_string(store->Port()) + "}}}";
    const std::string why = tolva_test::WriteDbDeployFile(deploy, GetParam(), dir.Path() + "/db", extra);
    // Without the backend's service the set-up ends before the environment and the table are
    // touched. GoogleTest leaves out the test body only if a skip or a fatal failure is recorded
    // by then, so this return relies on the helper for that.
    if (tolva_test::ServiceMissing(why)) return;
    // The last argument 1 overwrites the value of the previous test, which named a file in that
    // test's own directory.
    setenv("APP_CONF_FILE", deploy.c_str(), 1);
    setenv("PROCESS_NAME", "outlander_store_test", 1);
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
    // The table has to exist before the delete, which then clears rows left in a database that
    // outlives the test.
    ASSERT_EQ(0, CThirdNeDBAccess::CreateTable());
    Exec("delete from MCDB..tbl_ThirdNeDev");
    TNOutlander::Instance().DelRouterDeployed();
    // Clearing after the observer is in place drops what the set-up traced, so the exact line
    // counts in the tests cover the test body alone.
    SetOutlanderLineObserver(&Watch);
    g_lines.Clear();
  }
  // Takes the observer off and puts the process-wide settings back, since the loaded deploy file
  // sits in a directory that goes away with this fixture object.
  void TearDown() override {
    SetOutlanderLineObserver(nullptr);
    TNOutlander::Instance().DelRouterDeployed();
    ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  }

  // A failing ASSERT_TRUE returns from this helper only. The calling test carries on and shows the
  // failure at its later checks too.
  static void Exec(const std::string& sql) {
    dao::CSqlSession s("MCDB");
    dao::CExecResult r;
    ASSERT_TRUE(s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_ANY, sql, dao::no_param, r).IsOK()) << sql;
  }
  // Reads the whole table with an empty filter and gives each row as "id|type|address|name". The
  // rows are sorted as text, not by number, so the expected lists must follow text order:
  // "16777216|..." comes before "60|...".
  static std::vector<std::string> Table() {
    std::list<ThirdNeDevInfo> rows;
    EXPECT_EQ(0, CThirdNeDBAccess::SelectNEInstFromDB({}, rows));
    std::vector<std::string> out;
    for (const ThirdNeDevInfo& d : rows)
      out.push_back(std::to_string(d.iDevID) + "|" + std::to_string(d.iDevType) + "|" + d.strDevIPAddress + "|" +
                    d.strDevName);
    std::sort(out.begin(), out.end());
    return out;
  }
  static void Store(std::list<ThirdNeDevInfo> rows) { ASSERT_EQ(0, CThirdNeDBAccess::InsertDevToDB(rows)); }

  tolva_test::TempDir dir;
  tolva_sim::ResourceService* store = nullptr;
};

TEST_P(OutlanderStore, InsertPassAddsForeignNesTheTableLacks) {
  store->AddNe(StoreNe(10, kV2, "10.1.0.10", "v2-ne"));
  store->AddNe(StoreNe(11, kV1, "10.1.0.11", "v1-ne"));
  store->AddNe(StoreNe(12, kOther, "10.1.0.12", "other-type"));
  store->AddNe(StoreNe(13, kV2, "10.1.0.13", "store-name"));
  Store({Dev(13, "10.9.9.13", "table-name")});
  // A router management service: version 2 only; a stored NE is not offered again.
  TNOutlander::Instance().AddRouterDeployed();
  ASSERT_EQ(0, CThirdNeDBAccess::InsertDevFromEAMDB());
  EXPECT_EQ((std::vector<std::string>{"10|256|10.1.0.10|v2-ne", "13|256|10.9.9.13|table-name"}), Table());
  // The space after 10 ends the number, so a line about an id such as 100 would not be counted.
  EXPECT_EQ(1u, Lines("[InsertDevFromEAMDB]toInsert DevID 10 ").size());
  // Without it version 1 too; type 257 never.
  TNOutlander::Instance().DelRouterDeployed();
  // Row 10 is stored from the first pass, so only 11 is new this time.
  ASSERT_EQ(0, CThirdNeDBAccess::InsertDevFromEAMDB());
  EXPECT_EQ(
      (std::vector<std::string>{"10|256|10.1.0.10|v2-ne", "11|256|10.1.0.11|v1-ne", "13|256|10.9.9.13|table-name"}),
      Table());

  // A store that fails: the database error, the table as it was.
  store->AnswerNotJson();
  // This is the database error code although the fault lies with the store; in decimal, as a trace
  // line prints it, it is 1107329317.
  EXPECT_EQ(0x42008125, CThirdNeDBAccess::InsertDevFromEAMDB());
  EXPECT_EQ(1u, Lines("[InsertDevFromEAMDB] RestGetDevIdByDevIdAndVer(256,2) failed").size());
  store->Normal();
  // Here the id query succeeds and the second step, fetching address and name, fails. The pass
  // gives the same code, but the traced line tells the two steps apart.
  store->FailPropertyQueries(true);
  EXPECT_EQ(0x42008125, CThirdNeDBAccess::InsertDevFromEAMDB());
  EXPECT_EQ(1u, Lines("[InsertDevFromEAMDB] RestGetDevProperty failed").size());
  EXPECT_EQ(3u, Table().size());
  for (uint32_t id : {10, 11, 12, 13}) store->RemoveNe(id);
}

// An answer without NEs is a success, not an error, and ends the pass early.
TEST_P(OutlanderStore, AnEmptyStoreAnswerInsertsNothingWithoutReadingTheTable) {
  Exec("drop table MCDB..tbl_ThirdNeDev");
  // The table is gone: reading it would fail.
  EXPECT_EQ(0, CThirdNeDBAccess::InsertDevFromEAMDB());
  EXPECT_EQ(1u, Lines("[InsertDevFromEAMDB]total dev num 0").size());
  ASSERT_EQ(0, CThirdNeDBAccess::CreateTable());
}

// Four rows, one for each outcome: 20 is not in the store, 21 has type 257 there, 22 has no
// address there, and 23 is unchanged. 20, 21 and 22 are deleted, but only 20 and 22 are reported;
// an NE without an address counts as gone.
TEST_P(OutlanderStore, DeletePassRemovesNesThatLeftOrChangedTypeAndReportsOnlyTheLeft) {
  store->AddNe(StoreNe(21, kOther, "10.2.0.21", "now-other"));
  store->AddNe(StoreNe(22, kV2, "", "no-address"));
  store->AddNe(StoreNe(23, kV1, "10.2.0.23", "kept"));
  Store({Dev(20, "10.2.0.20", "gone"), Dev(21, "10.2.0.21", "x"), Dev(22, "10.2.0.22", "y"),
         Dev(23, "10.2.0.23", "kept")});

  // A store that cannot be asked at all: no NE counts as gone.
  store->FailWith500();
  std::list<int> unasked;
  EXPECT_EQ(0x42008125, CThirdNeDBAccess::DeleteDevFromEAMDB(unasked));
  EXPECT_EQ(4u, Table().size());
  store->Normal();

  // The property query fails: nothing deleted, the missing ids already listed.
  store->FailPropertyQueries(true);
  std::list<int> missing;
  // The list is filled before the property query runs, so a caller must look at the return code
  // before acting on the ids: here two are listed and no row has been deleted.
  EXPECT_EQ(0x42008125, CThirdNeDBAccess::DeleteDevFromEAMDB(missing));
  // Comparing as sets leaves the order of the reported ids open.
  EXPECT_EQ((std::set<int>{20, 22}), std::set<int>(missing.begin(), missing.end()));
  EXPECT_EQ(4u, Table().size());
  store->FailPropertyQueries(false);

  std::list<int> removed;
  ASSERT_EQ(0, CThirdNeDBAccess::DeleteDevFromEAMDB(removed));
  EXPECT_EQ((std::set<int>{20, 22}), std::set<int>(removed.begin(), removed.end()));
  EXPECT_EQ((std::vector<std::string>{"23|256|10.2.0.23|kept"}), Table());

  // An empty table asks the store nothing.
  Exec("delete from MCDB..tbl_ThirdNeDev");
  // Cleared so that the empty record checked below speaks for these two calls alone.
  store->ClearRequests();
  std::list<int> none;
  EXPECT_EQ(0, CThirdNeDBAccess::DeleteDevFromEAMDB(none));
  EXPECT_EQ(0, CThirdNeDBAccess::UpdateDevFromEAMDB());
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(store->Requests().empty());
}

TEST_P(OutlanderStore, UpdatePassTakesAddressAndNameFromTheStoreByOneJoinedUpdate) {
  store->AddNe(StoreNe(30, kV2, "10.3.0.30", "fresh-30"));
  store->AddNe(StoreNe(31, kV1, "10.3.0.31", "fresh-31"));
  Store({Dev(30, "10.9.0.30", "old-30"), Dev(31, "10.9.0.31", "old-31"), Dev(32, "10.9.0.32", "old-32")});
  ASSERT_EQ(0, CThirdNeDBAccess::UpdateDevFromEAMDB());
  // 32 is not in the store: kept as it was.
  EXPECT_EQ(
      (std::vector<std::string>{"30|256|10.3.0.30|fresh-30", "31|256|10.3.0.31|fresh-31", "32|256|10.9.0.32|old-32"}),
      Table());
  store->FailPropertyQueries(true);
  EXPECT_EQ(0x42008125, CThirdNeDBAccess::UpdateDevFromEAMDB());
  EXPECT_EQ(1u, Lines("[UpdateDevFromEAMDB] RestGetDevProperty failed").size());
}

TEST_P(OutlanderStore, RegistrationAndRemovalTryEachNeThreeTimes) {
  // The key: "3rd_" and the address, or the id without one.
  NETP::NeKeyInfo key;
  // An id below zero is widened with its sign: -7 becomes 18446744073709551609 in the unsigned
  // field, while the key text keeps "-7". The same key object is filled again below, so the second
  // call must replace the earlier values.
  OutlanderTopicHandler::BuildNeKeyInfo(key, Dev(-7, "", "n"));
  EXPECT_EQ("3rd_-7", key.strNeKey);
  EXPECT_EQ(static_cast<uint64_t>(-7LL), key.ullNeID);
  OutlanderTopicHandler::BuildNeKeyInfo(key, Dev(8, "10.4.0.8", "n8"));
  EXPECT_EQ("3rd_10.4.0.8", key.strNeKey);
  EXPECT_EQ(3022, key.usProcType);
  EXPECT_EQ(0, key.usProcHandle);
  EXPECT_EQ(256u, key.uiNeType);
  EXPECT_FLOAT_EQ(1.0f, key.fEquNE);

  // Allocation fails twice, then the NE is created.
  auto since = [&](size_t from) {
    // The record is copied once so that both iterators belong to the same container. The position
    // must come from an earlier size of that record, which also holds the calls of earlier tests.
    const auto all = store->IsCalls();
    return std::vector<std::string>(all.begin() + static_cast<long>(from), all.end());
  };
  // Two failures leave one of the three tries: the third allocation passes and creation follows it
  // at once.
  store->FailIsCalls("allocid", 2);
  const size_t start = store->IsCalls().size();
  OutlanderTopicHandler::AddThirdNeToIS({Dev(40, "10.4.0.40", "ne-40")});
  EXPECT_EQ((std::vector<std::string>{"allocid 40", "allocid 40", "allocid 40", "create 40"}), since(start));
  // The traced number counts the tries left, the failing one included, so it runs downwards: 3 for
  // the first failure, 2 for the second.
  const auto tries = Lines("NET::AllocIDInDistribute failed.");
  ASSERT_EQ(2u, tries.size());
  EXPECT_NE(std::string::npos, tries[0].find("neid 40 try times 3"));
  EXPECT_NE(std::string::npos, tries[1].find("neid 40 try times 2"));
  EXPECT_EQ(1u, Lines("NETP::CreateNEToIS Success. neid 40").size());
  // Presence is asserted first because operator[] would answer with a default entry for a missing
  // id.
  ASSERT_EQ(1u, store->IsNes().count(40));
  EXPECT_EQ("3rd_10.4.0.40", store->IsNes()[40].key);
  EXPECT_EQ("ne-40", store->IsNes()[40].name);
  EXPECT_EQ(3022, store->IsNes()[40].ownerType);

  // Creation fails every time: three allocations, three failure lines 3, 2, 1.
  store->FailIsCalls("create", 3);
  OutlanderTopicHandler::AddThirdNeToIS({Dev(41, "", "ne-41")});
  const auto created = Lines("NETP::CreateNEToIS failed.");
  ASSERT_EQ(3u, created.size());
  // i = 0 expects 3 and i = 2 expects 1, so the lines must also have been caught in that order.
  for (int i = 0; i < 3; ++i) EXPECT_NE(std::string::npos, created[i].find("try times " + std::to_string(3 - i)));
  EXPECT_EQ(0u, store->IsNes().count(41));

  // Removal whose deletion fails every time: three marks and three deletions.
  store->FailIsCalls("delete", 3);
  // Each try starts again with the "deleting" mark before the deletion itself, so three failed
  // tries leave six calls.
  const size_t before = store->IsCalls().size();
  OutlanderTopicHandler::DelThirdNeFromIS({40});
  EXPECT_EQ(
      (std::vector<std::string>{"deleting 40", "delete 40", "deleting 40", "delete 40", "deleting 40", "delete 40"}),
      since(before));
  EXPECT_EQ(3u, Lines("NETP::DeleteNEToIS failed.").size());
  ASSERT_EQ(1u, store->IsNes().count(40));
  // After the last failed try the NE stays in the service with its mark set. The next call shows
  // that the mark does not stand in the way of a later removal.
  EXPECT_TRUE(store->IsNes()[40].deleting);
  OutlanderTopicHandler::DelThirdNeFromIS({40});
  EXPECT_EQ(0u, store->IsNes().count(40));
  EXPECT_EQ(1u, Lines("NETP::DeleteNEToIS success, neid 40").size());

  // The NE proxy's answers: 0, or the service's code with its errors.
  NETP::HttpResultStruct result;
  // 999 was never created. The return value says only that the service refused; the HTTP status
  // and the message have to be read from the result object.
  EXPECT_EQ(NETP::NETP_ERR_IS_ANSWER, NETP::DeleteNEFromIS(999, result));
  EXPECT_EQ(404, result.lStatusCode);
  ASSERT_EQ(1u, result.lstErrors.size());
  EXPECT_EQ("no such NE", result.lstErrors.front().strMessage);
}

// The answer reads the other way round from a boolean: 0 means the NE exists, 1 that it does not.
TEST_P(OutlanderStore, ExistenceQueryAnswers) {
  store->AddNe(StoreNe(50, kV2, "10.5.0.50", "ne-50"));
  EXPECT_EQ(0, OutlanderTopicHandler::QueryNEisExists("NE=50"));
  EXPECT_EQ(1, OutlanderTopicHandler::QueryNEisExists("NE=51"));
  // The asked text goes as a JSON string, escaped, and matches only itself.
  store->ClearRequests();
  EXPECT_EQ(1, OutlanderTopicHandler::QueryNEisExists("NE=\"50\\"));
  ASSERT_EQ(1u, store->Requests().size());
  const tolva_sim::RestPeer::Request asked = store->Requests().front();
  EXPECT_EQ("/rest/resource/v1/networkelements/instances", asked.path);
  const Json::Value cond = Parse(tolva_sim::QueryParam(asked.query, "conditions"));
  ASSERT_TRUE(cond.isArray());
  EXPECT_EQ("NE=\"50\\", cond[0]["simple"]["value"].asString());
  EXPECT_EQ("nativeId", cond[0]["simple"]["name"].asString());
  EXPECT_TRUE(cond[0]["simple"]["caseSensitive"].asBool());
  // Reading a member that is absent from a constant Json::Value gives null, so this holds both for
  // a missing "complex" and for one set to null.
  EXPECT_TRUE(cond[0]["complex"].isNull());
  // One hit settles the question, so a single entry with nothing but its id is asked for.
  EXPECT_EQ("1", tolva_sim::QueryParam(asked.query, "limit"));
  EXPECT_EQ("[\"nativeId\"]", tolva_sim::QueryParam(asked.query, "content-selector"));

  // An answer of 1 lets a "del" message remove the NE, so an unreadable body and a failure status
  // both give 0. The returned id is not compared with the asked one: "x" counts as a hit for
  // NE=50, while an entry without nativeId does not.
  const struct {
    int status;
    const char* body;
    int answer;
  } cases[] = {{200, R"({"objList":[]})", 1},
               {200, "{}", 1},
               {200, R"({"objList":[{"nativeId":"x"}]})", 0},
               {200, R"({"objList":[{"name":"x"}]})", 1},
               {200, "[]", 1},
               {200, "not json", 0},
               // A failure status says nothing about the NE: it is kept.
               {500, R"({"error":"internal"})", 0}};
  for (const auto& c : cases) {
    store->AnswerInstancesWith(c.status, c.body);
    EXPECT_EQ(c.answer, OutlanderTopicHandler::QueryNEisExists("NE=50")) << c.status << " " << c.body;
  }
  store->AnswerInstancesWith(0, "");
}

// Both content and extra are pasted in as raw JSON. extra lands inside "body" next to "content"
// and must bring its own leading comma, as in , "enhancedDeleteContent": [...].
std::string Message(const std::string& type, const std::string& content, const std::string& extra = "") {
  return R"({"body": {"category": "NetworkElement", "notificationType": ")" + type + R"(", "content": )" + content +
         extra + "}}";
}

// The steps build on each other: rows and inventory entries made by one message are what the next
// ones update, repeat or delete, so moving a step changes the counts after it.
TEST_P(OutlanderStore, TopicMessagesAddUpdateAndDelete) {
  OutlanderTopicHandler h;
  const std::string topic = "InvUnionInterfaceService_mes";
  // Envelope checks.
  EXPECT_EQ(0, h.HandleEvent("other_topic", Parse(Message("add", "[{}]"))));
  EXPECT_EQ(1u, Lines("[OutlanderTopicHandler::HandleEvent] wrong topic other_topic").size());
  EXPECT_EQ(0, h.HandleEvent(topic, Parse(R"({"head": {}})")));
  EXPECT_EQ(1u, Lines("[OutlanderTopicHandler::HandleEvent] wrong request, no body").size());
  // A "del" with an empty "content" is refused even though its ids are in "enhancedDeleteContent".
  // The later deletions therefore carry "[{}]" to get past this check.
  EXPECT_EQ(0,
            h.HandleEvent(topic, Parse(Message("del", "[]", R"(, "enhancedDeleteContent": [{"nativeId": "NE=1"}])"))));
  EXPECT_EQ(1u, Lines("[OutlanderTopicHandler::HandleEvent] wrong request, no content").size());

  // add: v2 always, v1 without a router, other types never, no "=" gives id 0.
  const std::string add =
      std::string("[") + R"({"nativeId": "NE=60", "ipAddress": "10.6.0.60", "name": "a60", "typeId": ")" +
      std::to_string(kV2) + R"("},)" + R"({"nativeId": "NE=61", "ipAddress": "10.6.0.61", "name": "a61", "typeId": ")" +
      std::to_string(kV1) + R"("},)" + R"({"nativeId": "NE=62", "ipAddress": "10.6.0.62", "name": "a62", "typeId": ")" +
      std::to_string(kOther) + R"("},)" + R"({"nativeId": "noequals", "name": "zero", "typeId": ")" +
      std::to_string(kV2) + R"("}])";
  TNOutlander::Instance().AddRouterDeployed();
  EXPECT_EQ(0, h.HandleEvent(topic, Parse(Message("add", add))));
  EXPECT_EQ((std::vector<std::string>{"0|256||zero", "60|256|10.6.0.60|a60"}), Table());
  TNOutlander::Instance().DelRouterDeployed();
  // Emptied so that the next result comes from the second message alone.
  Exec("delete from MCDB..tbl_ThirdNeDev");
  EXPECT_EQ(0, h.HandleEvent(topic, Parse(Message("add", add))));
  EXPECT_EQ((std::vector<std::string>{"0|256||zero", "60|256|10.6.0.60|a60", "61|256|10.6.0.61|a61"}), Table());
  EXPECT_EQ(1u, store->IsNes().count(61));
  EXPECT_EQ(0u, store->IsNes().count(62));
  // The inventory service refusing an NE does not keep it out of the table.
  store->FailIsCalls("allocid", 3);
  EXPECT_EQ(0, h.HandleEvent(topic, Parse(Message("add", R"([{"nativeId": "NE=63", "typeId": ")" + std::to_string(kV2) +
                                                             R"("}])"))));
  EXPECT_EQ(0u, store->IsNes().count(63));
  // The rows are now 0, 60, 61 and 63.
  EXPECT_EQ(4u, Table().size());

  // A name longer than the table keeps refuses that NE alone, on either
  // server; rows that cannot be stored fail the message.
  EXPECT_EQ(0, h.HandleEvent(topic, Parse(Message("add", R"([{"nativeId": "NE=65", "name": ")" + std::string(300, 'x') +
                                                             R"(", "typeId": ")" + std::to_string(kV2) +
                                                             R"("}, {"nativeId": "NE=66", "name": "a66", "typeId": ")" +
                                                             std::to_string(kV2) + R"("}])"))));
  {
    // One copy is taken because Table builds a new vector on each call, and find must be compared
    // with the end of the vector it searched.
    const auto t = Table();
    EXPECT_NE(t.end(), std::find(t.begin(), t.end(), "66|256||a66"));
    EXPECT_EQ(5u, t.size()) << "65 left out";
    // Taken out again so that the count goes back to four for the next steps.
    Exec("delete from MCDB..tbl_ThirdNeDev where DevID = 66");
  }
  // Renaming makes storing fail yet keeps the four rows, which a drop would lose.
  Exec("alter table MCDB..tbl_ThirdNeDev rename to tbl_ThirdNeDev_away");
  EXPECT_NE(0, h.HandleEvent(topic, Parse(Message("add", R"([{"nativeId": "NE=67", "name": "a67", "typeId": ")" +
                                                             std::to_string(kV2) + R"("}])"))));
  Exec("alter table MCDB..tbl_ThirdNeDev_away rename to tbl_ThirdNeDev");
  EXPECT_EQ(4u, Table().size());

  // An NE that is stored already (a message delivered again) does not keep
  // the others of its message out.
  EXPECT_EQ(0, h.HandleEvent(topic, Parse(Message("add", R"([{"nativeId": "NE=60", "name": "again", "typeId": ")" +
                                                             std::to_string(kV2) +
                                                             R"("}, {"nativeId": "NE=64", "name": "a64", "typeId": ")" +
                                                             std::to_string(kV2) + R"("}])"))));
  {
    // Row 60 must still read "a60" and not "again": a repeated add does not overwrite what is
    // stored.
    const auto t = Table();
    EXPECT_NE(t.end(), std::find(t.begin(), t.end(), "64|256||a64"));
    EXPECT_NE(t.end(), std::find(t.begin(), t.end(), "60|256|10.6.0.60|a60"));
    Exec("delete from MCDB..tbl_ThirdNeDev where DevID = 64");
  }

  // update: ids 3145728 and 16777215 skipped, the others handled.
  Store({Dev(3145728, "1.1.1.1", "n"), Dev(16777215, "1.1.1.2", "n"), Dev(16777216, "1.1.1.3", "n"),
         Dev(20971519, "1.1.1.4", "n")});
  std::string upd = "[";
  for (const char* id : {"3145728", "16777215", "16777216", "20971519", "60"})
    upd += std::string(R"({"nativeId": "NE=)") + id + R"(", "name": "u)" + id + R"("},)";
  // The loop leaves a comma after the last object; this turns it into the closing bracket.
  upd.back() = ']';
  EXPECT_EQ(0, h.HandleEvent(topic, Parse(Message("update", upd))));
  // The messages carry no address, so the stored one stays and only the name changes. 16777215 and
  // 16777216 are neighbours, one skipped and one handled, which pins the upper end of the skipped
  // ids.
  const auto rows = Table();
  for (const char* want : {"3145728|256|1.1.1.1|n", "16777215|256|1.1.1.2|n", "16777216|256|1.1.1.3|u16777216",
                           "20971519|256|1.1.1.4|u20971519", "60|256|10.6.0.60|u60"})
    EXPECT_NE(rows.end(), std::find(rows.begin(), rows.end(), want)) << want;
  // With a router deployed nothing is updated.
  TNOutlander::Instance().AddRouterDeployed();
  EXPECT_EQ(0, h.HandleEvent(topic, Parse(Message("update", R"([{"nativeId": "NE=61", "name": "r"}])"))));
  const auto kept = Table();
  EXPECT_NE(kept.end(), std::find(kept.begin(), kept.end(), "61|256|10.6.0.61|a61"));
  TNOutlander::Instance().DelRouterDeployed();

  // del: an NE the store still holds stays; one it lost goes from the IS
  // service and the table; one outside the handled ids stays in both.
  store->AddNe(StoreNe(60, kV2, "10.6.0.60", "a60"));
  const std::string del =
      R"(, "enhancedDeleteContent": [{"nativeId": "NE=60"}, {"nativeId": "NE=61"}, {"nativeId": "NE=3145728"}])";
  EXPECT_EQ(0, h.HandleEvent(topic, Parse(Message("del", "[{}]", del))));
  EXPECT_EQ(1u, Lines("OutlanderTopicHandler::the NE:NE=60 is exists ").size());
  EXPECT_EQ(1u, Lines("HandleDelThirdDev devId: 61").size());
  // This line appears for 3145728 as well, although its row stays, so the line alone does not
  // prove a deletion.
  EXPECT_EQ(1u, Lines("HandleDelThirdDev devId: 3145728").size());
  EXPECT_EQ(0u, store->IsNes().count(61));
  const auto after = Table();
  EXPECT_EQ(after.end(), std::find(after.begin(), after.end(), "61|256|10.6.0.61|a61"));
  EXPECT_NE(after.end(), std::find(after.begin(), after.end(), "60|256|10.6.0.60|u60"));
  EXPECT_NE(after.end(), std::find(after.begin(), after.end(), "3145728|256|1.1.1.1|n"));
  // A table that cannot be written: its code comes back.
  Exec("drop table MCDB..tbl_ThirdNeDev");
  // 16777216 is unknown to the store and is a handled id, so the handler does get as far as the
  // missing table.
  EXPECT_EQ(0x42008125,
            h.HandleEvent(
                topic, Parse(Message("del", "[{}]", R"(, "enhancedDeleteContent": [{"nativeId": "NE=16777216"}])"))));
  EXPECT_EQ(1u, Lines("CThirdNeDBAccess::DeleteDevFromDB failed. 1107329317").size());
  ASSERT_EQ(0, CThirdNeDBAccess::CreateTable());
  // Another category or type does nothing, without a line.
  const size_t lines = Lines("").size();
  // The category is compared with its case, so "networkelement" is not "NetworkElement". Likewise
  // "delete" below is not "del".
  EXPECT_EQ(
      0, h.HandleEvent(
             topic, Parse(R"({"body": {"category": "networkelement", "notificationType": "add", "content": [{}]}})")));
  EXPECT_EQ(0, h.HandleEvent(topic, Parse(Message("delete", "[{}]"))));
  EXPECT_EQ(lines, Lines("").size());
}

// The value picks the backend in SetUp and also ends the test name, as in
// ExistenceQueryAnswers/sqlite, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, OutlanderStore, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
