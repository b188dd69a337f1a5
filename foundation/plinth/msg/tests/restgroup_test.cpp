// The REST group map against a stand-in IR service (HTTPS on loopback).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>
#include <string>

#include "CHttpClient.h"
#include "ErrorManage.h"
#include "StaticLockSingletonTest.h"
#include "McServer.h"
#include "PlinthLog.h"
#include "RestGroup.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "UserCfg.h"
#include "EMSFlag.h"

#include <json/json.h>

namespace {

using Groups = std::map<int, std::map<int, std::string>>;

// Both are made once for the suite. The service is given the directory, so it is created after it
// and deleted before it.
tolva_test::TempDir* g_dir = nullptr;
mtest::McServer* g_ir = nullptr;

class RestGroup : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_dir = new tolva_test::TempDir();
    g_ir = new mtest::McServer(*g_dir);
    ASSERT_NE(0, g_ir->Port());
    // The client has to trust the service's certificate before the first HTTPS request, or the
    // connection would be refused.
    CHttpClient::setTrustedCAFile(g_ir->CertFile());
    std::ofstream(g_dir->File("app.json"))
        << R"({"processes": {"plinth_test": {"IR": {"ip": "127.0.0.1", "port": )" << g_ir->Port() << "}}}}";
    // PROCESS_NAME selects the entry of the configuration file, so it has to match the key
    // plinth_test written above.
    setenv("PROCESS_NAME", "plinth_test", 1);
    setenv("APP_CONF_FILE", g_dir->File("app.json").c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete g_ir;
    delete g_dir;
  }
  // Counts all requests recorded so far; the same count before and after a call shows that it was
  // answered from memory.
  size_t Asked() { return g_ir->Requests().size(); }
};

// Runs before any test below finds an IR service (the base URL, once found,
// is kept by the process): a deployment that gives this process no IR service
// has no URL to ask; the load fails with its error line and the map stays empty.
TEST(RestGroupWithoutIR, TheLoadFailsAndTheMapStaysEmpty) {
  tolva_test::TempDir dir;
  // The file does name an IR service, but under another process. The entry of plinth_test is
  // empty, so a lookup that ignored the process name would give a different result.
  std::ofstream(dir.File("app.json")) << R"({"processes": {"other": {"IR": {"port": 1}}, "plinth_test": {}}})";
  setenv("PROCESS_NAME", "plinth_test", 1);
  setenv("APP_CONF_FILE", dir.File("app.json").c_str(), 1);
  const int load = Plinth::LoadMRBRestGroup();
  Groups g;
  // The map is empty, so the lookup tries a load of its own and hands on the same error.
  const int lookup = Plinth::GetRestGroupByMRBProcHandle(5, 1, g);
  EXPECT_EQ(0x41032196, load);  // COURIER::HTTPMSG_TRANSFER: no URL to ask
  EXPECT_EQ(0x41032196, lookup);
  EXPECT_TRUE(g.empty());
  unsetenv("APP_CONF_FILE");
}

// Process 5 is the plain case and the others probe odd keys and values. Under 7 the key abc reads
// as handle 0 and -1 is left out; under 9 the number 17 becomes text and the array becomes an
// empty string.
const char* kMap = R"({"other": 1, "groupmap": {
  "5": {"1": "A", "2": "B"},
  "0": {"1": "zero"}, "-5": {"1": "neg"}, "abc": {"1": "text"},
  "7": {"abc": "Z", "-1": "skipped"},
  "8": {},
  "9": {"1": 17, "2": [1]},
  "10": "not an object"}})";

TEST_F(RestGroup, LoadsAndAnswersFromMemory) {
  g_ir->SetDefault({200, kMap});
  ASSERT_EQ(0, Plinth::LoadMRBRestGroup());
  auto seen = g_ir->Requests();
  // Earlier tests may have left requests in the record, so the last one is the request of this
  // load.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ("GET", seen.back().method);
  EXPECT_EQ("/rest/mrb/v1/getrestgroupinfo", seen.back().path);
  EXPECT_EQ("filter=group,value=mrbservice,policy=prefer", seen.back().forwardFilter);

  size_t before = Asked();
  Groups g;
  // Handle 0 asks for all handles of the process, any other value for that handle alone.
  EXPECT_EQ(0, Plinth::GetRestGroupByMRBProcHandle(5, 0, g));
  EXPECT_EQ((Groups{{5, {{1, "A"}, {2, "B"}}}}), g);
  Groups one;
  EXPECT_EQ(0, Plinth::GetRestGroupByMRBProcHandle(5, 2, one));
  EXPECT_EQ((Groups{{5, {{2, "B"}}}}), one);
  Groups h0;
  EXPECT_EQ(0, Plinth::GetRestGroupByMRBProcHandle(7, 0, h0));
  EXPECT_EQ((Groups{{7, {{0, "Z"}}}}), h0);
  Groups nine;
  EXPECT_EQ(0, Plinth::GetRestGroupByMRBProcHandle(9, 0, nine));
  EXPECT_EQ((Groups{{9, {{1, "17"}, {2, ""}}}}), nine);
  EXPECT_EQ(before, Asked());  // all answered from memory

  // A miss reloads exactly once and leaves the groups unchanged.
  Groups miss{{1, {{1, "keep"}}}};
  // Process 5 is known but handle 3 is not. The reload brings the same map, the call still returns
  // 0 and the caller's groups are not cleared, so success does not mean that a group was found.
  EXPECT_EQ(0, Plinth::GetRestGroupByMRBProcHandle(5, 3, miss));
  EXPECT_EQ((Groups{{1, {{1, "keep"}}}}), miss);
  EXPECT_EQ(before + 1, Asked());
  // Processes 0, -5, abc (id 0), 8 (no handles) and 10 (no object) have no entry.
  Groups all;
  // Process 0 asks for all processes; 5, 7 and 9 are the three with entries.
  EXPECT_EQ(0, Plinth::GetRestGroupByMRBProcHandle(0, 0, all));
  EXPECT_EQ(3u, all.size());
  EXPECT_EQ(0u, all.count(8));
}

// The per-handle lines of a load and of a lookup are debug lines; the
// summary lines are plain traces.
TEST_F(RestGroup, PerHandleLinesAreDebugTraces) {
  // Guards lines, which the tap fills and levelOf searches, in case a log line is written on
  // another thread.
  std::mutex lock;
  std::vector<std::pair<int, std::string>> lines;
  Plinth::SetLogTap([&](int level, unsigned int, const std::string& text) {
    std::lock_guard<std::mutex> l(lock);
    lines.emplace_back(level, text);
  });
  // Gives the level of the first line with exactly this text behind its tag, or -1 when no such
  // line was written.
  auto levelOf = [&](const std::string& text) {
    std::lock_guard<std::mutex> l(lock);
    for (const auto& [level, t] : lines)
      if (t == "[Duruz]" + text) return level;
    return -1;
  };
  g_ir->SetDefault({200, R"({"groupmap": {"5": {"1": "A", "2": "B"}}})"});
  ASSERT_EQ(0, Plinth::LoadMRBRestGroup());
  Groups g;
  ASSERT_EQ(0, Plinth::GetRestGroupByMRBProcHandle(5, 2, g));
  ASSERT_EQ(0, Plinth::GetRestGroupByMRBProcHandle(5, 0, g));
  // The tap refers to locals of this test, so it must be taken off before they go out of scope.
  Plinth::SetLogTap(nullptr);
  EXPECT_EQ(Plinth::PL_DEBUG, levelOf("groupname: 5,1,A"));
  EXPECT_EQ(Plinth::PL_DEBUG, levelOf("groupname: 5,2,B"));
  EXPECT_EQ(Plinth::PL_DEBUG, levelOf("Got groupname: 5,2,B"));
  EXPECT_EQ(Plinth::PL_DEBUG, levelOf("Got groupnames(5,0): "));
  EXPECT_EQ(Plinth::PL_WARN, levelOf("LoadMRBRestGroup OK: new proc size = 1"));
}

TEST_F(RestGroup, FailedLoadKeepsTheMapInUse) {
  g_ir->SetDefault({200, kMap});
  ASSERT_EQ(0, Plinth::LoadMRBRestGroup());
  // An HTTP error, text that is no JSON, a JSON array and a groupmap that is no object all give
  // the same code, so a caller cannot tell them apart.
  for (const mtest::McServer::Answer& bad : std::vector<mtest::McServer::Answer>{
           {404, "{}"}, {200, "not json"}, {200, "[1]"}, {200, R"({"groupmap": 3})"}}) {
    g_ir->SetDefault(bad);
    EXPECT_EQ(0x0B00001A, Plinth::LoadMRBRestGroup()) << bad.body;
    Groups g;
    // Process 5 is found in the map of the earlier good load. A hit asks for no reload, so the bad
    // answer does not matter here.
    EXPECT_EQ(0, Plinth::GetRestGroupByMRBProcHandle(5, 1, g));
    EXPECT_EQ("A", g[5][1]);
  }
  g_ir->SetDefault({404, "{}"});
  Groups g;
  // Process 6 is a miss and triggers a reload. When that fails the lookup returns its error,
  // whereas a miss after a good reload returns 0.
  EXPECT_EQ(0x0B00001A, Plinth::GetRestGroupByMRBProcHandle(6, 1, g));
  EXPECT_TRUE(g.empty());

  // An empty group map replaces the map in use whole.
  g_ir->SetDefault({200, R"({"groupmap": {}})"});
  ASSERT_EQ(0, Plinth::LoadMRBRestGroup());
  Groups after;
  // This is a miss too, but its reload succeeds with the same empty map, so the result is 0 with
  // no groups.
  EXPECT_EQ(0, Plinth::GetRestGroupByMRBProcHandle(5, 1, after));
  EXPECT_TRUE(after.empty());
}

TEST(ErrorManage, ParallelArraysAndCache) {
  tolva_test::TempDir dir;
  std::string res = dir.File("errors.res");
  std::ofstream(res) << "E1.desc=disk full\nE1.detail=the disk is full\nE1.reason=too many logs\n"
                        "E1.advice=remove logs\nE2.desc=no reason\nE2.detail=x\nE2.advice=y\n"
                        "E3.desc=port %d down\nE3.detail=d\nE3.reason=r\nE3.advice=a\n"
                        "E4.desc=d\nE4.detail=d\nE4.reason=user %s said\nE4.advice=a\n";
  Plinth::ErrorManage* em = Plinth::ErrorManage::Instance();
  ASSERT_NE(nullptr, em);
  EXPECT_FALSE(em->InitRes(dir.File("missing.res")));
  ASSERT_TRUE(em->InitRes(res));
  Json::Value out;
  EXPECT_EQ(0x4101F000, em->AppendError("", out));
  EXPECT_TRUE(out.isNull());
  EXPECT_EQ(0, em->AppendError("E1", out));
  EXPECT_EQ(0x4101F000, em->AppendError("E2", out));  // reason missing
  EXPECT_EQ(0x4101F000, em->AppendError("E9", out));
  EXPECT_EQ(0, em->AppendError("E1", out));
  // The calls with E1, E2, E9 and E1 add one entry each to all four arrays, empty strings where
  // the call failed. An index therefore means the same error in every array. The empty identifier
  // added nothing, which is why the size is 4 and not 5.
  for (const char* k : {"descArgs", "detailArgs", "reasonArgs", "adviceArgs"}) {
    ASSERT_EQ(4u, out[k].size()) << k;
    EXPECT_EQ("", out[k][1].asString());
    EXPECT_EQ("", out[k][2].asString());
  }
  EXPECT_EQ("disk full", out["descArgs"][3].asString());
  EXPECT_EQ("too many logs", out["reasonArgs"][0].asString());
  EXPECT_EQ("remove logs", out["adviceArgs"][0].asString());

  EXPECT_EQ(0x4101F000, em->FormatAttr("E3", static_cast<Plinth::enAttrType>(4)));
  EXPECT_EQ(0x4101F000, em->FormatAttr("E9", Plinth::ATTR_DESC));
  // FormatAttr keeps the finished text with the identifier, and a later AppendError uses it: %d
  // and 7 give port 7 down. The arguments must match the directives in the resource text.
  EXPECT_EQ(0, em->FormatAttr("E3", Plinth::ATTR_DESC, 7));
  Json::Value e3;
  EXPECT_EQ(0, em->AppendError("E3", e3));
  EXPECT_EQ("port 7 down", e3["descArgs"][0].asString());
  // Each call formats the resource text, never an earlier result: a "%" in
  // one call's argument stays text.
  EXPECT_EQ(0, em->FormatAttr("E4", Plinth::ATTR_REASON, "100%n%s"));
  Json::Value first;
  EXPECT_EQ(0, em->AppendError("E4", first));
  EXPECT_EQ("user 100%n%s said", first["reasonArgs"][0].asString());
  EXPECT_EQ(0, em->FormatAttr("E4", Plinth::ATTR_REASON, "bob"));
  Json::Value again;
  EXPECT_EQ(0, em->AppendError("E4", again));
  EXPECT_EQ("user bob said", again["reasonArgs"][0].asString());
  // A cached identifier is not looked up again: a file registered later
  // changes neither its texts nor the formats FormatAttr uses.
  std::ofstream(dir.File("e5.res")) << "E5.desc=first %d\nE5.detail=d\nE5.reason=r\nE5.advice=a\n";
  std::ofstream(dir.File("e5b.res")) << "E5.desc=second %d\n";
  ASSERT_TRUE(em->InitRes(dir.File("e5.res")));
  Json::Value e5;
  // This first use caches the texts of E5, so it has to come before the second file is registered.
  EXPECT_EQ(0, em->AppendError("E5", e5));
  ASSERT_TRUE(em->InitRes(dir.File("e5b.res")));
  EXPECT_EQ(0, em->FormatAttr("E5", Plinth::ATTR_DESC, 3));
  EXPECT_EQ(0, em->AppendError("E5", e5));
  // Index 1 belongs to the append made after FormatAttr; the entry at index 0 was added before it.
  EXPECT_EQ("first 3", e5["descArgs"][1].asString());
  // Destroy sets the instance pointer back to null, so em must not be used from here on.
  Plinth::ErrorManage::Destroy();
  EXPECT_EQ(nullptr, Plinth::ErrorManage::m_pInstance);
}

TEST(ErrorManage, MadeAndDroppedUnderTheStaticObjectLock) {
  tolva_test::ExpectMadeOnceUnderStaticLock(&Plinth::ErrorManage::Instance, &Plinth::ErrorManage::Destroy);
  EXPECT_EQ(nullptr, Plinth::ErrorManage::m_pInstance);
}

}  // namespace

namespace {

// Wraps the entries in the shape of a reply. The static string keeps the text alive after the
// return, but the next call overwrites it, so a returned pointer is good only until then.
const char* Answer(const std::string& entries) {
  static std::string s;
  s = R"({"UserCfgInfoList": [{"UserCfgInfo": [)" + entries + "]}]}";
  return s.c_str();
}

TEST_F(RestGroup, UserConfigurationQueriesAndChanges) {
  // All three entries are named A; only the file and the order tell them apart: 1 and second in
  // PUBLIC, other in f2.
  const std::string items =
      R"({"strItemName": "A", "strItemValue": "1", "strfileName": "PUBLIC", "strSubSystemName": "s",
          "iUpdatePolicy": 2, "iEditType": 3, "strDefaultValue": "0", "strDescription": "d",
          "strRestartupProcessList": "p1"},
         {"strItemName": "A", "strItemValue": "other", "strfileName": "f2"},
         {"strItemName": "A", "strItemValue": "second", "strfileName": "PUBLIC"})";
  g_ir->SetDefault({200, Answer(items)});
  size_t before = Asked();
  std::string v;
  EXPECT_EQ(0, Plinth::GetUserCfgInfo("s", "A", v));
  // The single query takes the first entry of PUBLIC, while the list query below lets the last one
  // win, so the same reply gives 1 here and second there.
  EXPECT_EQ("1", v);
  auto seen = g_ir->Requests();
  EXPECT_EQ("POST", seen.back().method);
  EXPECT_EQ("/rest/mc/v1/usercfg/quary_usercfg", seen.back().path);
  EXPECT_EQ(0, UserCfgMgrByRest::GetUserCfgInfoRest("s", "A", v, "f2"));
  EXPECT_EQ("other", v);

  std::list<UserCfgName2Value> values;
  EXPECT_EQ(0, Plinth::GetUserCfgInfoList("s", {"A", "B", "A"}, values));
  // The values follow the names asked for: A, B, A gives three, with an empty value for the
  // unknown B and the repeated A answered twice.
  ASSERT_EQ(3u, values.size());
  EXPECT_EQ("second", values.front().strItemValue);  // a later entry of the file overwrites
  EXPECT_EQ("", std::next(values.begin())->strItemValue);
  EXPECT_EQ("second", values.back().strItemValue);

  std::list<UserCfgItem> all(2);
  EXPECT_EQ(0, Plinth::GetAllUserCfgInfo("s", "", "", all));
  // Items are appended to what the list holds: 2 that were there plus 3 from the reply make 5, so
  // the third is the first new one.
  ASSERT_EQ(5u, all.size());
  auto third = std::next(all.begin(), 2);
  EXPECT_EQ(2, third->iUpdatePolicy);
  EXPECT_EQ(3, third->iEditType);
  EXPECT_EQ("p1", third->strRestartupProcessList);
  EXPECT_EQ(-1, all.back().iEditType);
  // Each of the four queries costs one request, the one for several names included.
  EXPECT_EQ(before + 4, Asked());

  // Refused before any request.
  EXPECT_EQ(0x45312D1A, UserCfgMgrByRest::GetUserCfgInfoRest("s", "A", v, nullptr));
  EXPECT_EQ(0x45312D1A, Plinth::GetUserCfgInfoList("s", {}, values));
  // The file name is what this call lacks: further down, PUBLIC in that place is accepted although
  // subsystem and item are still empty.
  EXPECT_EQ(0x45312D1A, Plinth::ModifyUserCfg("", "", "", "x"));
  EXPECT_EQ(before + 4, Asked());

  // The forms with a file name: the given subsystem, or the process's own.
  g_ir->SetDefault({200, Answer(items)});
  // This form takes the output first, then file, item and subsystem. The last three are all text,
  // so swapped arguments would still compile.
  EXPECT_EQ(0, Plinth::GetUserCfgInfo(v, "f2", "A", "s"));
  EXPECT_EQ("other", v);
  std::list<UserCfgName2Value> fromFile;
  EXPECT_EQ(0, Plinth::GetUserCfgInfoList(fromFile, "f2", {"A"}, "s"));
  ASSERT_EQ(1u, fromFile.size());
  EXPECT_EQ("other", fromFile.front().strItemValue);
  // Loads a configuration whose service t runs the given executable under the tag RESTTEST. A
  // query with an empty subsystem then depends on whether this process is that executable.
  auto deploy = [](const std::string& exe) {
    std::ofstream(g_dir->File("app2.json"))
        << R"({"processes": {"plinth_test": {"IR": {"ip": "127.0.0.1", "port": )" << g_ir->Port()
        << R"(}}}, "settings": {"zeto": {"sac": {"services": {"t": {"msgProcess": {"executableFile": ")" << exe
        << R"("}, "svctag": "RESTTEST"}}}}}})";
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(g_dir->File("app2.json")));
  };
  deploy("some_other_service");
  size_t sent = Asked();
  EXPECT_EQ(0x45312D16, Plinth::GetUserCfgInfo(v, "f2", "A", "")) << "this executable is no listed service";
  EXPECT_EQ(sent, Asked()) << "nothing sent";
  // With the matching executable listed, the service's tag stands in for the missing subsystem and
  // appears in the request body.
  deploy("test_plinth_rest");
  EXPECT_EQ(0, Plinth::GetUserCfgInfoList(fromFile, "PUBLIC", {"A"}, ""));
  EXPECT_EQ("second", fromFile.back().strItemValue);
  EXPECT_NE(std::string::npos, g_ir->Requests().back().body.find("RESTTEST")) << g_ir->Requests().back().body;
  // The configuration reader is shared by the whole process, so the defaults are put back for
  // whatever runs next.
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();

  g_ir->SetDefault({200, R"({"UserCfgInfoList": []})"});
  // An empty list is a good answer: the call succeeds and empties v. A reply without the list, or
  // one that is no JSON, is an error.
  EXPECT_EQ(0, Plinth::GetUserCfgInfo("s", "A", v));
  EXPECT_EQ("", v);
  g_ir->SetDefault({200, R"({"other": 1})"});
  EXPECT_EQ(0x45312D1A, Plinth::GetUserCfgInfo("s", "A", v));
  g_ir->SetDefault({200, "not json"});
  EXPECT_EQ(0x45312D1A, Plinth::GetUserCfgInfo("s", "A", v));
  // The answer is still the text that the query above could not parse, yet the change succeeds, so
  // it does not depend on a JSON body.
  EXPECT_EQ(0, Plinth::ModifyUserCfg("", "", "PUBLIC", "x"));
  EXPECT_EQ("/rest/mc/v1/usercfg/update_usercfg", g_ir->Requests().back().path);
  g_ir->SetDefault({500, "{}"});
  EXPECT_EQ(0x42000064, Plinth::GetUserCfgInfo("s", "A", v));
  EXPECT_EQ(0x42000064, Plinth::ModifyUserCfg("s", "A", "PUBLIC", "x"));
}

}  // namespace

namespace {

// The flag is cached for the whole process, so the order of the steps matters. The cases without a
// usable flag come before the first good answer, because after it GetEMSFlag sends no request.
TEST_F(RestGroup, EmsFlagIsCachedAfterTheFirstAnswer) {
  std::string flag, r;
  Plinth::AppendEMSFlag(r, "12", "7");
  EXPECT_EQ("EM=7,12", r);
  std::string out = "unchanged";
  Plinth::RemoveEMSFlag(r, out);
  EXPECT_EQ("12", out);
  out = "unchanged";
  // Without the EM= prefix nothing is written to the output, so the caller keeps its old text and
  // has to expect that.
  Plinth::RemoveEMSFlag("no,prefix", out);
  EXPECT_EQ("unchanged", out);

  g_ir->SetDefault({404, "{}"});
  size_t before = Asked();
  Plinth::GetEMSFlag(flag);
  EXPECT_EQ("", flag);
  Plinth::GetEMSFlag(flag);
  EXPECT_EQ(before + 2, Asked());  // not set: asked again
  EXPECT_EQ("/rest/svc/is/v2/cdc/concordmgr/emsflag/nm", g_ir->Requests().back().path);

  g_ir->SetDefault({500, "{}"});
  // Had EMX been cached, the reads below would return it instead of the empty flag they expect.
  EXPECT_EQ(0x410321C3u, Plinth::SetEMSFlag("EMX"));  // refused: not cached

  // A "value" of the wrong shape is a wrong answer, not an exception.
  for (const char* body : {R"({"value": {"a": 1}})", R"({"value": [1, 2]})", R"({"value": null})"}) {
    g_ir->SetDefault({200, body});
    flag.clear();
    EXPECT_NO_THROW(Plinth::GetEMSFlag(flag)) << body;
    EXPECT_EQ("", flag) << body;
  }

  g_ir->SetDefault({200, R"({"value": "EM1"})"});
  Plinth::GetEMSFlag(flag);
  EXPECT_EQ("EM1", flag);
  before = Asked();
  std::string again;
  Plinth::GetEMSFlag(again);
  EXPECT_EQ("EM1", again);
  EXPECT_EQ(before, Asked());

  g_ir->SetDefault({204, ""});
  EXPECT_EQ(0u, Plinth::SetEMSFlag("EM2"));
  EXPECT_EQ("PUT", g_ir->Requests().back().method);
  // The accepted change replaced the cached EM1. An empty flag argument makes AppendEMSFlag take
  // the cached one, which gives EM=EM2,x.
  Plinth::AppendEMSFlag(r, "x", "");
  EXPECT_EQ("EM=EM2,x", r);
}

}  // namespace
