// The commands answered from the resource service, against the stand-in
// service (tolva-sim-ir over HTTPS with a certificate made for the run) below
// the IR base URL of the deployment file; and the page cap of the readers.
#include <json/json.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>

#include "../src/rss/RssAccess.h"
#include "CHttpClient.h"
#include "CmdMSG.h"
#include "JsonTestSupport.h"
#include "MantlePaths.h"
#include "NETPHttpMsg.h"
#include "PlinthPaging.h"
#include "SiteledgerTestEnv.h"
#include "UtilTestHttps.h"
#include "ZetoCommonDBUtility.h"
#include "asninventorymgr.h"
#include "qinventoryequipmenttree.h"

using namespace qinventoryequipmenttree;

namespace {

class Rss : public sltest::SiteDbTest {
 protected:
  // The order matters here. The port is chosen first because the deployment file has it written
  // in, the certificate must exist before the service is started with it, and the environment must
  // be set before a command looks up the IR base URL.
  static void SetUpTestSuite() {
    s_dir = new tolva_test::TempDir();
    s_port = tolva_test::FreePort();
    const std::string cert = s_dir->File("ir-cert.pem"), key = s_dir->File("ir-key.pem");
    tolva_test::ChildProcess openssl;
    ASSERT_TRUE(openssl.Start({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                               "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                              {}, s_dir->File("openssl.log")));
    ASSERT_EQ(0, openssl.Wait(60000));
    // Kept in statics because StartSim needs both paths again when a test stops and restarts the
    // service.
    s_cert = cert;
    s_key = key;
    CHttpClient::setTrustedCAFile(cert);
    // The IR base URL comes from this file for this process name.
    tolva_test::WriteFile(s_dir->File("ir.json"),
                          "{\"processes\": {\"rsstest\": {\"IR\": {\"ip\": \"127.0.0.1\", "
                          "\"port\": " +
                              std::to_string(s_port) + "}}}}");
    setenv("APP_CONF_FILE", s_dir->File("ir.json").c_str(), 1);
    setenv("PROCESS_NAME", "rsstest", 1);
    StartSim();
  }
  // Uses the fixed s_port, so a restarted service is found under the base URL already written to
  // the deployment file. A failing ASSERT here returns from this helper only; the caller goes on
  // with the failure recorded.
  static void StartSim() {
    s_sim = new tolva_test::ChildProcess();
    ASSERT_TRUE(s_sim->Start({tolva_test::BinaryPath("tolva-sim-ir"), "--port", std::to_string(s_port), "--network",
                              tolva_test::SourceDir() + "/package/etc/sample/sample-network.json", "--cert", s_cert,
                              "--key", s_key}));
    // Without this wait the first PUT of SetUp would race the service's start and could find
    // nobody listening.
    ASSERT_TRUE(tolva_test::WaitForPort(s_port, 10000));
  }
  // Deleting a null pointer does nothing, so this also works when the service was not started. The
  // unreachable-service test relies on the delete ending the process.
  static void StopSim() {
    delete s_sim;
    s_sim = nullptr;
  }
  // The service goes first and the directory last, since the service was started with certificate
  // files from that directory and the client's CA path points into it.
  static void TearDownTestSuite() {
    StopSim();
    CHttpClient::setTrustedCAFile("");
    delete s_dir;
  }
  // A reset clears the request counts but leaves the loaded resources in place: PageChecks loads
  // its rooms once and resets many times. The four lists are therefore emptied one by one, which
  // also removes what the service loaded from the sample network at its start.
  void SetUp() override {
    sltest::SiteDbTest::SetUp();
    // The base SetUp may skip the test or fail. Returning then avoids talking to the service for a
    // test that will not run its body.
    if (IsSkipped() || HasFatalFailure()) return;
    Put("/sim/reset", std::string("{}"));
    for (const char* t : {"Room", "Rack", "FixedNetworkFrame", "FixedNetworkElement"})
      Put(std::string("/sim/resources/") + t, std::string("[]"));
  }

  static Json::Value Sim(const std::string& path, const std::string& body, HTTPOPERATIONTYPE verb) {
    return tolva_test::ParseJson(utiltest::HttpsCall(s_port, path, body, verb));
  }
  // The reply is dropped, so a PUT the service did not accept shows up only in the expectations
  // that follow.
  static void Put(const std::string& path, const std::string& body) { Sim(path, body, HTTP_OPERATION_PUT); }
  static void PutJson(const std::string& path, const Json::Value& v) {
    Json::StreamWriterBuilder w;
    Put(path, Json::writeString(w, v));
  }
  // Number of GETs of one resource type since the last reset. A type that was not asked for is
  // missing from the reply and reads as 0.
  static unsigned Gets(const std::string& type) {
    return Sim("/sim/requests", "", HTTP_OPERATION_GET).get(type, 0).asUInt();
  }
  // Arms a fault for one resource type. "page" counts from 0, so 1 is the second page; "call"
  // counts from 1, so 2 is the second GET. The defaults -1 and 0 leave that choice open, as in
  // Fault("Room", "text"), which spoils the listing wherever it is read.
  static void Fault(const std::string& type, const std::string& mode, int page = -1, int call = 0) {
    Json::Value f(Json::objectValue);
    f["type"] = type;
    f["mode"] = mode;
    f["page"] = page;
    f["call"] = call;
    PutJson("/sim/fault", f);
  }
  static Json::Value Obj(std::initializer_list<std::pair<const char*, Json::Value>> members) {
    Json::Value o(Json::objectValue);
    for (const auto& m : members) o[m.first] = m.second;
    return o;
  }
  // Calls make with 1 to n, not from 0, so numbers in ids and names match the NE numbers the tests
  // ask for. Starting from an array value makes n = 0 an empty list and not a null.
  static Json::Value Many(int n, const std::function<Json::Value(int)>& make) {
    Json::Value a(Json::arrayValue);
    for (int i = 1; i <= n; ++i) a.append(make(i));
    return a;
  }
  // NE i is "res-i" as a resource and "NE=i" by native id. Frames refers to both forms, so the two
  // patterns must change together.
  static Json::Value Nes(int n) {
    return Many(n, [](int i) {
      return Obj({{"resId", "res-" + std::to_string(i)},
                  {"nativeId", "NE=" + std::to_string(i)},
                  {"name", "ne-" + std::to_string(i)}});
    });
  }
  // One frame per NE i, in rack "RACK=1".
  static Json::Value Frames(int n) {
    // Each frame names its NE twice: "refParentNE" is what the frame batches ask by, and
    // "neNativeId" is where the NE number in the answer comes from. NeSitesFindTheirOwnRoom has a
    // frame in which the two disagree.
    return Many(n, [](int i) {
      return Obj({{"resId", "f-" + std::to_string(i)},
                  {"nativeId", "FRAME=" + std::to_string(i)},
                  {"name", "frame-" + std::to_string(i)},
                  {"neNativeId", "NE=" + std::to_string(i)},
                  {"refParentNE", "res-" + std::to_string(i)},
                  {"refHolderRackNativeId", "RACK=1"},
                  {"frameId", "1"}});
    });
  }
  // Completes the chain for Frames: frame i stands in RACK=1, and that rack stands in ROOM=5. A
  // shelf found this way is expected with cabinet "R1" and room id 5, the number behind "ROOM=".
  void BasicRoomAndRack() {
    Json::Value rooms(Json::arrayValue), racks(Json::arrayValue);
    rooms.append(
        Obj({{"resId", "r5"}, {"nativeId", "ROOM=5"}, {"name", "Hall 5"}, {"city", "Lund"}, {"site", "North"}}));
    racks.append(Obj({{"resId", "k1"},
                      {"nativeId", "RACK=1"},
                      {"name", "R1"},
                      {"roomName", "Hall 5"},
                      {"refRoomNativeId", "ROOM=5"}}));
    PutJson("/sim/resources/Room", rooms);
    PutJson("/sim/resources/Rack", racks);
  }

  // Runs command 0x280065 (2621541). The user in the request and the token of the sender are
  // separate arguments because the tests let them disagree. Empty ids leave the NE list empty,
  // which asks for all NEs the user may see; duplicates are passed on as given.
  QAsnGetPhysicalLocationInfoRsp PhyLoc(const std::vector<int>& ids, uint32_t user, const std::string& token = "") {
    QAsnGetPhysicalLocationInfoReq q;
    q.userID = static_cast<int>(user);
    for (int id : ids) *q.neIDList.Append() = id;
    QAsnGetPhysicalLocationInfoRsp a;
    Run(2621541, q, a, token);
    return a;
  }
  // An answer without a code becomes 12345, a value no test expects, so a missing code cannot pass
  // for 0 or -1 and the null field is not dereferenced.
  static int Code(const qcommon::QAsnSingleReturn& r) { return r.retCode.IsNull() ? 12345 : r.retCode.get()->Value(); }
  static uint32_t Admin() { return ZetoCommonDBUtility::GetAdminID(); }

  static tolva_test::TempDir* s_dir;
  // Null while the service is stopped.
  static tolva_test::ChildProcess* s_sim;
  static int s_port;
  static std::string s_cert, s_key;
};
tolva_test::TempDir* Rss::s_dir = nullptr;
tolva_test::ChildProcess* Rss::s_sim = nullptr;
int Rss::s_port = 0;
std::string Rss::s_cert, Rss::s_key;

// A page holds 1000 entries, so 2500 racks take 3 GETs and 5000 frames take 5. The frames fill
// their last page exactly, which checks that no sixth, empty page is asked for.
TEST_P(Rss, PagesOfRacksAndFramesAreReadOnceEach) {
  PutJson("/sim/resources/Rack", Many(2500, [](int i) {
            return Obj({{"resId", "k" + std::to_string(i)},
                        {"nativeId", "RACK=" + std::to_string(i)},
                        {"name", "R" + std::to_string(i)}});
          }));
  // Integer division puts two frames in each rack: frames 1 and 2 go to RACK=1, 3 and 4 to RACK=2,
  // and 4999 and 5000 to RACK=2500.
  PutJson("/sim/resources/FixedNetworkFrame", Many(5000, [](int i) {
            return Obj({{"nativeId", "F=" + std::to_string(i)},
                        {"name", "F" + std::to_string(i)},
                        {"neNativeId", "NE=" + std::to_string(i)},
                        {"frameId", std::to_string(i % 2)},
                        {"refHolderRackNativeId", "RACK=" + std::to_string((i - 1) / 2 + 1)}});
          }));
  QAsnGetAllCabinetReq q;
  QAsnGetAllCabinetRsp a;
  // Command 0xb0050c, the racks with the shelves they contain.
  Run(11535628, q, a);
  EXPECT_EQ(0, Code(*a.result));
  EXPECT_TRUE(a.result->isSuccess.Value());
  ASSERT_FALSE(a.cabinetInfoList.IsNull());
  ASSERT_EQ(2500u, a.cabinetInfoList.get()->Count());
  // Sets, so a page read twice or a shelf put in two racks would make the sizes fall short of the
  // counts.
  std::set<std::string> names, shelves;
  for (unsigned long i = 0; i < a.cabinetInfoList.get()->Count(); ++i) {
    const QAsnCabinetInfo* c = a.cabinetInfoList.get()->At(i);
    names.insert(c->name.str());
    EXPECT_EQ(2u, c->containedShelfList.Count()) << c->name.str();
    for (unsigned long k = 0; k < c->containedShelfList.Count(); ++k)
      shelves.insert(c->containedShelfList.At(k)->str());
  }
  EXPECT_EQ(2500u, names.size());
  EXPECT_EQ(5000u, shelves.size());
  // Read before the next command runs, because the counts add up over commands until a reset.
  EXPECT_EQ(3u, Gets("Rack"));
  EXPECT_EQ(5u, Gets("FixedNetworkFrame"));

  QAsnGetSubshelfInfoReq sq;
  QAsnGetSubshelfInfoRsp sa;
  // Command 0xb00509, the shelves on their own.
  Run(11535625, sq, sa);
  EXPECT_EQ(0, Code(*sa.result));
  ASSERT_EQ(5000u, sa.subshelfInfoList.get()->Count());
  std::set<int> ids;
  for (unsigned long i = 0; i < 5000; ++i) ids.insert(sa.subshelfInfoList.get()->At(i)->neID.Value());
  EXPECT_EQ(5000u, ids.size());
}

// Page checks of the three families, as the room readers see them.
TEST_P(Rss, PageChecks) {
  // 1500 rooms make one full page of 1000 and a second of 500, so the number of rooms listed tells
  // which pages were used.
  PutJson("/sim/resources/Room", Many(1500, [](int i) {
            return Obj({{"resId", "r" + std::to_string(i)},
                        {"nativeId", "ROOM=" + std::to_string(i)},
                        {"name", "Room " + std::to_string(i)}});
          }));
  // One fault as seen by two readers. The page form forgives several broken pages and lists what
  // it got, while the strict one gives an error code for some of the same pages. For example,
  // "status500" still lists all 1500 rooms in the first, with 4 GETs where an undisturbed listing
  // needs 2, but fails the second with 0xb00001a.
  struct Row {
    const char* mode;
    int listRc;      // 0xb00508 (page form)
    unsigned rooms;  // rooms it lists
    unsigned gets;   // its GETs of rooms
    int locRc;       // 0x280065 (strict send)
  };
  const Row rows[] = {
      {"truncatedNoMarker", 0, 1000, 1, 0},
      {"stringFlags", 0, 1000, 1, 0},  // "true" as text and a numeric marker end the page form
      {"array", -1, 0, 1, 0xb00001a},
      {"text", -1, 0, 1, 0xb00001a},
      {"objListObject", 0, 500, 2, 0},  // the first page lists nothing, the second is read
      {"status500", 0, 1500, 4, 0xb00001a},
      // The marker it was sent handed back: the second page fails the read
      // and nothing is read after it.
      {"sameMarker", -1, 0, 2, 0xb00001a},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    Put("/sim/reset", std::string("{}"));
    Fault("Room", r.mode, 0);
    QAsnGetAllEquipmentRoomReq q;
    QAsnGetAllEquipmentRoomRsp a;
    Run(11535624, q, a);
    EXPECT_EQ(r.listRc, Code(*a.result));
    EXPECT_EQ(r.listRc == 0, a.result->isSuccess.Value());
    EXPECT_EQ(r.rooms, a.roomInfoList.IsNull() ? 0u : a.roomInfoList.get()->Count());
    EXPECT_EQ(r.gets, Gets("Room"));
    // Reset and armed again so that the second reader meets the same fault and its counts start
    // from zero.
    Put("/sim/reset", std::string("{}"));
    Fault("Room", r.mode, 0);
    QAsnGetPhysicalLocationInfoRsp l = PhyLoc({}, Admin());
    EXPECT_EQ(r.locRc, Code(*l.result));
    // This command leaves isSuccess false even when its code is 0, so its result must be judged by
    // retCode. The room listing above sets both.
    EXPECT_FALSE(l.result->isSuccess.Value());
    // Compares only whether racks were asked for at all. Racks are read after the rooms, so a room
    // read that failed must leave their count at 0.
    EXPECT_EQ(r.locRc == 0 ? 1u : 0u, Gets("Rack") > 0 ? 1u : 0u);
  }
  // The all-NE path: an array body or an object "objList" fails the check;
  // status 500 is sent once and its page body read.
  PutJson("/sim/resources/FixedNetworkElement", Nes(3));
  PutJson("/sim/resources/FixedNetworkFrame", Frames(3));
  for (const char* mode : {"array", "objListObject"}) {
    SCOPED_TRACE(mode);
    Put("/sim/reset", std::string("{}"));
    Fault("FixedNetworkElement", mode, 0);
    QAsnGetPhysicalLocationInfoRsp l = PhyLoc({}, Admin());
    EXPECT_EQ(-1, Code(*l.result));
    EXPECT_EQ(0u, l.subshelfInfo.Count());
  }
  // A marker handed back fails the all-NE path at the second page.
  Put("/sim/reset", std::string("{}"));
  Fault("FixedNetworkElement", "sameMarker", -1);
  QAsnGetPhysicalLocationInfoRsp same = PhyLoc({}, Admin());
  EXPECT_EQ(-1, Code(*same.result));
  // Three NEs fit on one page, so the second GET comes only from the marker handed back. The read
  // fails there, before any frame is asked for.
  EXPECT_EQ(2u, Gets("FixedNetworkElement"));
  EXPECT_EQ(0u, Gets("FixedNetworkFrame"));
  EXPECT_EQ(0u, same.subshelfInfo.Count());
  Put("/sim/reset", std::string("{}"));
  Fault("FixedNetworkElement", "status500", 0);
  QAsnGetPhysicalLocationInfoRsp l = PhyLoc({}, Admin());
  EXPECT_EQ(0, Code(*l.result));
  // One GET, unlike the room listing, which sends again after a status 500.
  EXPECT_EQ(1u, Gets("FixedNetworkElement"));
  ASSERT_EQ(3u, l.subshelfInfo.Count());
  EXPECT_EQ("ne-1", l.subshelfInfo.At(0)->neName.str());
}

// The page cap, at the smallest management scale (MGMTSIZE 2000: 250
// pages), on a room reader asking one room a page: a listing of 250 pages
// ends, one of 251 is given up after its 250th page.
TEST_P(Rss, AListingLongerThanThePageCapFails) {
  setenv("MGMTSIZE", "2000", 1);
  // Confirms that the setting is in force; the rows below are chosen around a cap of 250.
  ASSERT_EQ(250, Plinth::MaxListingPages());
  // The limit of 1 in the query makes every room a page of its own, so 250 pages need only 250
  // rooms and not 250000.
  const std::string url =
      ns_mantlekit::GetIRBaseURL() + siteledger::kResourcePathPrefix + "Room?limit=1&" + GetOwnerCondition();
  struct Row {
    int rooms;      // rooms the service holds
    int rc;         // the reader's result
    unsigned gets;  // pages asked
  };
  // With 250 rooms the last page allowed is also the end of the listing, so the result is 0. With
  // 251 the reader has asked 250 pages and one room is left, so it returns RSS_ERR_PAGE without a
  // 251st GET.
  for (const Row& r : {Row{250, 0, 250}, Row{251, static_cast<int>(siteledger::RSS_ERR_PAGE), 250}}) {
    SCOPED_TRACE(r.rooms);
    Put("/sim/reset", std::string("{}"));
    PutJson("/sim/resources/Room", Many(r.rooms, [](int i) {
              return Obj({{"resId", "r" + std::to_string(i)}, {"nativeId", "ROOM=" + std::to_string(i)}});
            }));
    siteledger::RoomMap rooms;
    EXPECT_EQ(r.rc, siteledger::ParseSiteInfo(rooms, "", url));
    EXPECT_EQ(r.gets, Gets("Room"));
  }
  // The environment belongs to the whole process, so a value left here would lower the cap for the
  // tests that follow.
  unsetenv("MGMTSIZE");
}

TEST_P(Rss, UnreachableServiceGivesTheSendCode) {
  // The service is down only while the command runs. The answer is kept and checked once the
  // service is up again, so the tests after this one find it running.
  StopSim();
  QAsnGetPhysicalLocationInfoRsp l = PhyLoc({1}, Admin());
  StartSim();
  EXPECT_EQ(static_cast<int>(NETP::GetRetCodeByHttpRspResult(HTTP_RESULT_CONNECT_FAILED, 0x41032196)), Code(*l.result));
  // Pins the number itself. The line above compares against the mapping function, and alone it
  // would still pass if the mapping and the command changed together.
  EXPECT_EQ(0x41032196, Code(*l.result));
  QAsnGetAllEquipmentRoomReq q;
  QAsnGetAllEquipmentRoomRsp a;
  StopSim();
  Run(11535624, q, a);
  StartSim();
  // The room listing does not pass on the send code; a service it cannot reach gives a plain -1.
  EXPECT_EQ(-1, Code(*a.result));
}

TEST_P(Rss, RoomsRacksAndShelvesOfThePageForm) {
  Json::Value rooms(Json::arrayValue), racks(Json::arrayValue), frames(Json::arrayValue);
  // A boolean is no integer: the room keeps its default.
  rooms.append(Obj({{"nativeId", "ROOM=1"}, {"name", "Bare"}, {"cableArrange", true}}));
  // Integers are accepted as text or as numbers: "1" is expected as 1 and 30 as 30.
  rooms.append(Obj({{"nativeId", "ROOM=2"},
                    {"name", "Full"},
                    {"defendStaticFloor", "1"},
                    {"floorHeight", 30},
                    {"cableArrange", 2},
                    {"city", "Lund"},
                    {"remark", "m"}}));
  racks.append(Obj({{"nativeId", "RACK=1"}, {"name", "first"}, {"height", 10}}));
  // Same native id as the rack before it. The later entry replaces the earlier one, so two racks
  // are expected from three entries, and the first is named "later" with height 20.
  racks.append(Obj({{"nativeId", "RACK=1"},
                    {"name", "later"},
                    {"height", 20},
                    {"shelfAmount", 9},
                    {"roomName", "Full"},
                    {"refRoomNativeId", "ROOM=2"}}));
  // 36 characters and the 5 of "ROOM=" make a reference of 41 characters. The rack itself is kept,
  // but its shelf gets room id 0.
  racks.append(Obj({{"nativeId", "RACK=41"}, {"name", "long"}, {"refRoomNativeId", std::string(36, 'x') + "ROOM="}}));
  frames.append(Obj({{"name", "S7"},
                     {"neNativeId", "NE=1234"},
                     {"frameId", "7"},
                     {"posInRack", 3},
                     {"refHolderRackNativeId", "RACK=1"},
                     {"remark", "r"}}));
  // Three gaps in one frame: a native id without "NE=" gives NE -1, an unknown rack gives empty
  // room and cabinet names, and a missing "frameId" gives "0". The shelf is still listed.
  frames.append(Obj({{"name", "lost"}, {"neNativeId", "1234"}, {"refHolderRackNativeId", "RACK=none"}}));
  frames.append(Obj({{"name", "L"}, {"neNativeId", "NE=9"}, {"frameId", "2x"}, {"refHolderRackNativeId", "RACK=41"}}));
  PutJson("/sim/resources/Room", rooms);
  PutJson("/sim/resources/Rack", racks);
  PutJson("/sim/resources/FixedNetworkFrame", frames);

  QAsnGetAllEquipmentRoomReq rq;
  QAsnGetAllEquipmentRoomRsp ra;
  Run(11535624, rq, ra);
  ASSERT_EQ(0, Code(*ra.result));
  ASSERT_EQ(2u, ra.roomInfoList.get()->Count());
  const QAsnEquipmentRoomInfo* bare = ra.roomInfoList.get()->At(0);
  EXPECT_EQ("Bare", bare->name.str());
  // Defaults differ by field: -1 for haveFloor and floorHeight, but 0 for cableArrange.
  EXPECT_EQ(-1, bare->haveFloor.get()->Value());
  EXPECT_EQ(-1, bare->floorHeight.get()->Value());
  EXPECT_EQ(0, bare->cableArrange.get()->Value());
  const QAsnEquipmentRoomInfo* full = ra.roomInfoList.get()->At(1);
  EXPECT_EQ(1, full->haveFloor.get()->Value());
  EXPECT_EQ(30, full->floorHeight.get()->Value());
  EXPECT_EQ(2, full->cableArrange.get()->Value());
  EXPECT_EQ("Lund", full->city.get()->str());

  QAsnGetAllCabinetReq cq;
  QAsnGetAllCabinetRsp ca;
  Run(11535628, cq, ca);
  ASSERT_EQ(0, Code(*ca.result));
  ASSERT_EQ(2u, ca.cabinetInfoList.get()->Count());
  const QAsnCabinetInfo* later = ca.cabinetInfoList.get()->At(0);
  EXPECT_EQ("later", later->name.str());
  EXPECT_EQ(20, later->height.get()->Value());
  ASSERT_EQ(1u, later->containedShelfList.Count());
  // The shelf text is built from the frame's name and its "frameId", here "S7" and 7.
  EXPECT_EQ("S7/shelf7", later->containedShelfList.At(0)->str());
  EXPECT_EQ("ShelfNumber", later->exAttribList.get()->At(0)->name.str());
  EXPECT_EQ("9", later->exAttribList.get()->At(0)->value.str());
  const QAsnCabinetInfo* lng = ca.cabinetInfoList.get()->At(1);
  // This rack has no "shelfAmount" and holds one frame, so the "3" is a default and not a count of
  // its shelves.
  EXPECT_EQ("3", lng->exAttribList.get()->At(0)->value.str());

  QAsnGetSubshelfInfoReq sq;
  QAsnGetSubshelfInfoRsp sa;
  Run(11535625, sq, sa);
  ASSERT_EQ(0, Code(*sa.result));
  ASSERT_EQ(3u, sa.subshelfInfoList.get()->Count());
  const QAsnSubshelfInfo* s7 = sa.subshelfInfoList.get()->At(0);
  EXPECT_EQ(1234, s7->neID.Value());
  EXPECT_EQ(2, s7->roomID.Value());
  EXPECT_EQ("Full", s7->equipmentRoomName.str());
  EXPECT_EQ("later", s7->cabinetName.str());
  EXPECT_EQ("7", s7->subshelfNO.str());
  EXPECT_EQ("3", s7->subshelfPosition.get()->str());
  const QAsnSubshelfInfo* lost = sa.subshelfInfoList.get()->At(1);
  EXPECT_EQ(-1, lost->neID.Value());
  EXPECT_EQ("", lost->equipmentRoomName.str());
  EXPECT_EQ("", lost->cabinetName.str());
  EXPECT_EQ(0, lost->roomID.Value());
  EXPECT_EQ("0", lost->subshelfNO.str());
  const QAsnSubshelfInfo* inLong = sa.subshelfInfoList.get()->At(2);
  EXPECT_EQ(0, inLong->roomID.Value());  // a reference of 41 characters
  EXPECT_EQ("long", inLong->cabinetName.str());
  // The number is read up to the first character that is not a digit, so "2x" gives 2.
  EXPECT_EQ("2", inLong->subshelfNO.str());

  // A failing second page of racks: no rack at all.
  PutJson("/sim/resources/Rack", Many(1200, [](int i) {
            return Obj({{"nativeId", "RACK=" + std::to_string(i)}, {"name", "R" + std::to_string(i)}});
          }));
  Fault("Rack", "text", 1);
  QAsnGetAllCabinetRsp failed;
  Run(11535628, cq, failed);
  EXPECT_EQ(-1, Code(*failed.result));
  EXPECT_FALSE(failed.result->isSuccess.Value());
  EXPECT_TRUE(failed.cabinetInfoList.IsNull() || failed.cabinetInfoList.get()->Count() == 0);
  QAsnGetSubshelfInfoRsp noShelves;
  Run(11535625, sq, noShelves);
  // The shelf command fails as well, although only the racks are broken. Its list is then present
  // but empty, whereas the rack list may also be null.
  EXPECT_EQ(-1, Code(*noShelves.result));
  EXPECT_EQ(0u, noShelves.subshelfInfoList.get()->Count());
}

TEST_P(Rss, NeGroupsAndFrameBatches) {
  BasicRoomAndRack();
  PutJson("/sim/resources/FixedNetworkElement", Nes(250));
  PutJson("/sim/resources/FixedNetworkFrame", Frames(250));
  std::vector<int> ids;
  // Descending on purpose: the queries checked below must name the ids in ascending order, which
  // shows that the command sorts them.
  for (int i = 250; i >= 1; --i) ids.push_back(i);
  QAsnGetPhysicalLocationInfoRsp a = PhyLoc(ids, Admin());
  EXPECT_EQ(0, Code(*a.result));
  EXPECT_FALSE(a.result->isSuccess.Value());
  EXPECT_EQ(3u, Gets("FixedNetworkElement"));  // 100, 100, 50
  // Batches do not cross groups: the groups of 100, 100 and 50 NEs give 2, 2 and 1 batches of
  // frames.
  EXPECT_EQ(5u, Gets("FixedNetworkFrame"));    // batches of 50
  // The groups ask the ids in ascending order; the batches name resource ids.
  std::vector<std::string> asked;
  std::vector<unsigned> batches;
  const Json::Value requests = Sim("/sim/requests", "", HTTP_OPERATION_GET);
  for (const Json::Value& q : requests["queries"]) {
    if (q["type"] == "FixedNetworkElement") {
      for (const Json::Value& v : q["nativeId"]) asked.push_back(v.asString());
      // The size is taken after the group was added: 100 and 200 belong to the two full groups,
      // 250 to the last one with 50 ids.
      EXPECT_EQ(asked.size() <= 200 ? 100u : 50u, q["nativeId"].size());
    }
    if (q["type"] == "FixedNetworkFrame") batches.push_back(q["refParentNE"].size());
  }
  ASSERT_EQ(250u, asked.size());
  for (int i = 1; i <= 250; ++i) EXPECT_EQ("NE=" + std::to_string(i), asked[static_cast<size_t>(i - 1)]);
  EXPECT_EQ((std::vector<unsigned>{50, 50, 50, 50, 50}), batches);
  ASSERT_EQ(250u, a.subshelfInfo.Count());
  std::set<int> seen;
  for (unsigned long i = 0; i < a.subshelfInfo.Count(); ++i) seen.insert(a.subshelfInfo.At(i)->neID.Value());
  EXPECT_EQ(250u, seen.size());
  EXPECT_EQ("R1", a.subshelfInfo.At(0)->cabinetName.str());
  EXPECT_EQ(5, a.subshelfInfo.At(0)->roomID.Value());
  ASSERT_EQ(1u, a.equipmentRoomInfo.Count());
  ASSERT_EQ(1u, a.equipmentRoomInfo.At(0)->containedCabinetList.Count());
  EXPECT_EQ("R1", a.equipmentRoomInfo.At(0)->containedCabinetList.At(0)->str());
  ASSERT_EQ(1u, a.cabinetInfo.Count());
  EXPECT_EQ(250u, a.cabinetInfo.At(0)->containedShelfList.Count());
  // The attribute list with "ShelfNumber" belongs to the rack command; this command leaves it
  // null.
  EXPECT_TRUE(a.cabinetInfo.At(0)->exAttribList.IsNull());

  // 75 NEs of one group: batches of 50 and 25; a failing second batch keeps
  // the first batch's shelves and reports no room or rack.
  Put("/sim/reset", std::string("{}"));
  std::vector<int> few;
  for (int i = 1; i <= 75; ++i) few.push_back(i);
  a = PhyLoc(few, Admin());
  EXPECT_EQ(0, Code(*a.result));
  EXPECT_EQ(2u, Gets("FixedNetworkFrame"));
  EXPECT_EQ(75u, a.subshelfInfo.Count());
  Put("/sim/reset", std::string("{}"));
  // The second GET of frames fails, whatever its page. That is the batch of 25, so the 50 shelves
  // of the first batch remain.
  Fault("FixedNetworkFrame", "text", -1, 2);
  a = PhyLoc(few, Admin());
  EXPECT_EQ(0xb00001a, Code(*a.result));
  EXPECT_EQ(50u, a.subshelfInfo.Count());
  EXPECT_EQ(0u, a.equipmentRoomInfo.Count());
  EXPECT_EQ(0u, a.cabinetInfo.Count());

  // The id 7 twice is asked once.
  Put("/sim/reset", std::string("{}"));
  a = PhyLoc({7, 7}, Admin());
  ASSERT_EQ(1u, a.subshelfInfo.Count());
  EXPECT_EQ(7, a.subshelfInfo.At(0)->neID.Value());
  // For a named NE, neName carries the frame's name, "frame-7". On the all-NE path below it is the
  // NE's own name, "ne-1".
  EXPECT_EQ("frame-7", a.subshelfInfo.At(0)->neName.str());

  // No NE named: every shelf, through the all-NE path.
  a = PhyLoc({}, Admin());
  EXPECT_EQ(0, Code(*a.result));
  EXPECT_EQ(250u, a.subshelfInfo.Count());
  EXPECT_EQ("ne-1", a.subshelfInfo.At(0)->neName.str());
}

TEST_P(Rss, UsersSeeOnlyTheirNes) {
  BasicRoomAndRack();
  PutJson("/sim/resources/FixedNetworkElement", Nes(5));
  PutJson("/sim/resources/FixedNetworkFrame", Frames(5));
  uint32_t id = 0;
  std::string token = Operator("nobody", id);
  // The first user made may turn out to be the administrator, who sees every NE. In that case a
  // second one is made, and the assertion below makes sure of it.
  if (ZetoCommonDBUtility::isAdmin(id)) token = Operator("nobody", id);
  ASSERT_FALSE(ZetoCommonDBUtility::isAdmin(id));
  // A user managing none of the NEs: rooms and racks, no shelves, code 0;
  // the token's user counts, not the request's.
  for (const auto& [user, tok] : std::vector<std::pair<uint32_t, std::string>>{{id, ""}, {Admin(), token}}) {
    SCOPED_TRACE(user);
    QAsnGetPhysicalLocationInfoRsp a = PhyLoc({1, 2, 3}, user, tok);
    EXPECT_EQ(0, Code(*a.result));
    EXPECT_EQ(0u, a.subshelfInfo.Count());
    EXPECT_EQ(1u, a.equipmentRoomInfo.Count());
    EXPECT_EQ(1u, a.cabinetInfo.Count());
    asninventorymgr::AsnGetSiteInfoReq q;
    q.userID = static_cast<int>(user);
    for (int n : {1, 2, 3}) *q.neIDList.Append() = n;
    asninventorymgr::AsnGetSiteInfoRsp r;
    // Command 0xb0015d, the sites of the NEs, must apply the same limit as the location command.
    Run(11534685, q, r, tok);
    EXPECT_EQ(0u, r.neSiteList.Count());
  }
  // A server process naming user 0 takes the ids it names unchecked.
  QAsnGetPhysicalLocationInfoRsp a = PhyLoc({1, 2, 3}, 0u, "");
  EXPECT_EQ(0, Code(*a.result));
  EXPECT_EQ(3u, a.subshelfInfo.Count());
  asninventorymgr::AsnGetSiteInfoReq q;
  q.userID = 0;
  for (int n : {1, 2, 3}) *q.neIDList.Append() = n;
  asninventorymgr::AsnGetSiteInfoRsp r;
  Run(11534685, q, r, "");
  EXPECT_EQ(0, r.result->retCode.get() != nullptr ? r.result->retCode.get()->Value() : -1);
}

// A sender without a token that nobody vouched for is refused by the
// readers of a user's NEs, whatever user its request names, and gets
// nothing; the rooms, racks and shelves of the resource service, which hold
// no user's data, are read for it.
TEST_P(Rss, ReadersRefuseACallerWithoutAToken) {
  BasicRoomAndRack();
  PutJson("/sim/resources/FixedNetworkElement", Nes(3));
  PutJson("/sim/resources/FixedNetworkFrame", Frames(3));
  // From here on the sender counts as remote. In the other tests a call without a token is
  // accepted because its origin is local.
  m_origin = ZETO_ORIGIN_REMOTE;
  const int refused = static_cast<int>(0x42005079u);
  // Both forms are tried because an empty list and named ids are read along different paths, and
  // each must refuse.
  for (const std::vector<int>& ids : {std::vector<int>{}, std::vector<int>{1, 2}}) {
    SCOPED_TRACE(ids.size());
    QAsnGetPhysicalLocationInfoRsp l = PhyLoc(ids, Admin());
    EXPECT_EQ(refused, Code(*l.result));
    EXPECT_EQ(0u, l.subshelfInfo.Count());
    EXPECT_EQ(0u, l.equipmentRoomInfo.Count());
    EXPECT_EQ(0u, l.cabinetInfo.Count());
    asninventorymgr::AsnGetSiteInfoReq q;
    q.userID = static_cast<int>(Admin());
    for (int n : ids) *q.neIDList.Append() = n;
    asninventorymgr::AsnGetSiteInfoRsp r;
    Run(11534685, q, r);
    ASSERT_FALSE(r.result->retCode.IsNull());
    EXPECT_EQ(refused, r.result->retCode.get()->Value());
    EXPECT_EQ(0u, r.neSiteList.Count());
  }
  // The refusal has to come before any read of NEs, not by emptying an answer already collected.
  EXPECT_EQ(0u, Gets("FixedNetworkElement")) << "no NE is read for a refused reader";
  QAsnGetAllEquipmentRoomReq rq;
  QAsnGetAllEquipmentRoomRsp ra;
  Run(11535624, rq, ra);
  EXPECT_EQ(0, Code(*ra.result));
  EXPECT_FALSE(ra.roomInfoList.IsNull());
  QAsnGetAllCabinetReq cq;
  QAsnGetAllCabinetRsp ca;
  Run(11535628, cq, ca);
  EXPECT_EQ(0, Code(*ca.result));
  EXPECT_FALSE(ca.cabinetInfoList.IsNull());
  QAsnGetSubshelfInfoReq sq;
  QAsnGetSubshelfInfoRsp sa;
  Run(11535625, sq, sa);
  EXPECT_EQ(0, Code(*sa.result));
  ASSERT_FALSE(sa.subshelfInfoList.IsNull());
  EXPECT_NE(0u, sa.subshelfInfoList.get()->Count());
  m_origin = ZETO_ORIGIN_LOCAL;
}

// No NE named by a user who is not the administrator: the NEs the user
// manages, not every NE.
TEST_P(Rss, NoNeNamedIsTheUsersNes) {
  BasicRoomAndRack();
  PutJson("/sim/resources/FixedNetworkElement", Nes(5));
  PutJson("/sim/resources/FixedNetworkFrame", Frames(5));
  uint32_t some = 0, none = 0;
  std::string someToken = Operator("some", some);
  if (ZetoCommonDBUtility::isAdmin(some)) someToken = Operator("some", some);
  const std::string noneToken = Operator("none", none);
  ASSERT_FALSE(ZetoCommonDBUtility::isAdmin(some));
  ASSERT_FALSE(ZetoCommonDBUtility::isAdmin(none));
  // Gives the user NEs 2 and 4 out of the five loaded, so that neither "all" nor "none" can pass
  // for the right answer.
  ASSERT_EQ(0, m_store->AddDevice(some, 2));
  ASSERT_EQ(0, m_store->AddDevice(some, 4));
  const struct {
    const char* what;
    uint32_t user;
    std::string token;
    std::set<int> nes;
  } cases[] = {
      {"a user managing NEs 2 and 4", some, someToken, {2, 4}},
      {"a user managing none, naming the administrator", Admin(), noneToken, {}},
      {"a server process for a user managing NEs 2 and 4", some, "", {2, 4}},
      {"the administrator", Admin(), "", {1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QAsnGetPhysicalLocationInfoRsp a = PhyLoc({}, c.user, c.token);
    EXPECT_EQ(0, Code(*a.result));
    std::set<int> seen;
    for (unsigned long i = 0; i < a.subshelfInfo.Count(); ++i) seen.insert(a.subshelfInfo.At(i)->neID.Value());
    // The sets must be equal, so an NE too many fails just like a missing one.
    EXPECT_EQ(c.nes, seen);
    asninventorymgr::AsnGetSiteInfoReq q;
    q.userID = static_cast<int>(c.user);
    asninventorymgr::AsnGetSiteInfoRsp r;
    Run(11534685, q, r, c.token);
    std::set<int> sited;
    for (unsigned long i = 0; i < r.neSiteList.Count(); ++i) sited.insert(r.neSiteList.At(i)->neID.Value());
    EXPECT_EQ(c.nes, sited);
  }
}

// NE i has a frame in rack i, and rack i stands in room 4 + i. With a different room for each NE,
// a mix-up between them shows in the city and site names.
TEST_P(Rss, NeSitesFindTheirOwnRoom) {
  Json::Value rooms(Json::arrayValue), racks(Json::arrayValue), frames(Json::arrayValue);
  rooms.append(Obj({{"resId", "a"}, {"nativeId", "ROOM=5"}, {"name", "Hall 5"}, {"city", "Lund"}, {"site", "N"}}));
  rooms.append(Obj({{"resId", "b"}, {"nativeId", "ROOM=6"}, {"name", "Hall 6"}, {"city", "Malmo"}, {"site", "S"}}));
  rooms.append(Obj({{"nativeId", "ROOM=7"}, {"name", "no resId"}}));
  racks.append(Obj({{"resId", "k1"}, {"nativeId", "RACK=1"}, {"name", "R1"}, {"refRoomNativeId", "ROOM=5"}}));
  racks.append(Obj({{"resId", "k2"}, {"nativeId", "RACK=2"}, {"name", "R2"}, {"refRoomNativeId", "ROOM=6"}}));
  racks.append(Obj({{"resId", "k3"}, {"nativeId", "RACK=3"}, {"name", "R3"}, {"refRoomNativeId", "ROOM=7"}}));
  for (int i = 1; i <= 3; ++i)
    frames.append(Obj({{"resId", "f" + std::to_string(i)},
                       {"nativeId", "F=" + std::to_string(i)},
                       {"name", "F" + std::to_string(i)},
                       {"neNativeId", "NE=" + std::to_string(i)},
                       {"refParentNE", "res-" + std::to_string(i)},
                       {"refHolderRackNativeId", "RACK=" + std::to_string(i)}}));
  // A second frame of NE 2 by "refParentNE", but with the unreadable native id "NE=2x". It is
  // found through its parent, keeps its place in rack 2 and is reported with NE id 0.
  frames.append(Obj({{"resId", "f9"},
                     {"nativeId", "F=9"},
                     {"name", "F9"},
                     {"neNativeId", "NE=2x"},
                     {"refParentNE", "res-2"},
                     {"refHolderRackNativeId", "RACK=2"}}));
  PutJson("/sim/resources/Room", rooms);
  PutJson("/sim/resources/Rack", racks);
  PutJson("/sim/resources/FixedNetworkFrame", frames);
  PutJson("/sim/resources/FixedNetworkElement", Nes(3));

  QAsnGetPhysicalLocationInfoRsp l = PhyLoc({1, 2, 3}, Admin());
  EXPECT_EQ(0, Code(*l.result));
  EXPECT_EQ(2u, l.equipmentRoomInfo.Count());  // the room without "resId" is skipped
  ASSERT_EQ(4u, l.subshelfInfo.Count());
  // Index 2 is frame F3. Its rack refers to ROOM=7, which was skipped, so the shelf is kept with
  // room id 0.
  EXPECT_EQ(0, l.subshelfInfo.At(2)->roomID.Value());  // its rack names no room read
  EXPECT_EQ(0, l.subshelfInfo.At(3)->neID.Value());    // "NE=2x"

  asninventorymgr::AsnGetSiteInfoReq q;
  q.userID = static_cast<int>(Admin());
  for (int n : {1, 2, 3}) *q.neIDList.Append() = n;
  asninventorymgr::AsnGetSiteInfoRsp r;
  Run(11534685, q, r);
  EXPECT_EQ(0, r.result->retCode.get()->Value());
  std::multiset<std::string> got;
  for (unsigned long i = 0; i < r.neSiteList.Count(); ++i) {
    const asninventorymgr::AsnStructNeSiteInfo* e = r.neSiteList.At(i);
    got.insert(std::to_string(e->neID.Value()) + " " + e->strRoomNm.str() + " " + e->strCityNm.str() + " " +
               e->strSiteNm.str());
  }
  // NE 3 is absent because its room was skipped, and the entry with id 0 is frame F9. A multiset
  // ignores the order of the answer but would still notice an entry given twice.
  EXPECT_EQ((std::multiset<std::string>{"1 Hall 5 Lund N", "0 Hall 6 Malmo S", "2 Hall 6 Malmo S"}), got);

  // A failure answers an untouched response.
  Fault("Room", "text");
  asninventorymgr::AsnGetSiteInfoRsp bad;
  Run(11534685, q, bad);
  // A failure leaves the code unset here, while the location command reports 0xb00001a for a
  // broken room page. A caller has to test for null before reading the code.
  EXPECT_TRUE(bad.result->retCode.IsNull());
  EXPECT_EQ(0u, bad.neSiteList.Count());
}

// TEST_P only defines the tests; they run once they are instantiated with parameters, here for
// both store backends.
SITELEDGER_BOTH_BACKENDS(Rss);

}  // namespace
