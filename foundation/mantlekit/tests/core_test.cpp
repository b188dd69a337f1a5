// Paths, IR base URL, command tables, right checks, error texts, the
// configuration wrapper, the variant value and the operation log.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/utsname.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>

#include "CmdMSG.h"
#include "CmdInfoUtil.h"
#include "ErrcodeInfoLoader.h"
#include "MantleCheckAccess.h"
#include "MantlePaths.h"
#include "MantleTestEnv.h"
#include "SysConfReader.h"
#include "SysConfigureWrap.h"
#include "TEValue.h"
#include "ZETOAESCipher.h"
#include "ZetoKeyStore.h"
#include "ZetoLogInfo.h"
#include "ZetoSecurityToken.h"

using namespace ns_mantlekit;

namespace {

const std::string F = "\t#$#$#$\t";      // field separator
// Shares its first seven characters with F; the eighth, a tab there and '#' here, tells the two
// apart.
const std::string R = "\t#$#$#$#$#$#$";  // row terminator

std::string Row(const std::vector<std::string>& fields) {
  std::string s;
  // The separator goes between fields and not before the first, so {"1", "2"} becomes 1, F, 2, R
  // and a newline.
  for (size_t i = 0; i < fields.size(); ++i) s += (i ? F : "") + fields[i];
  return s + R + "\n";
}

class SecEnv {
 public:
  SecEnv() {
    // The key path is set to a place under the test root before any token is issued or password
    // enciphered in the tests that use this class.
    ZetoKeyStore::Instance().SetPath(mtest::Root() + "/keys/tolva.key");
    ZetoSetSecStore(&store);
  }
  // The service was given the address of a member, so it must be withdrawn before the store is
  // destroyed; otherwise a later test could reach a dead object.
  ~SecEnv() { ZetoSetSecStore(nullptr); }
  mtest::MemSecStore store;
};

}  // namespace

TEST(MantlePaths, DirectoriesUnderTheRoot) {
  // mtest::Root() has no trailing slash, but the root path and the server path are expected with
  // one, while the conf and locale paths end without.
  const std::string root = mtest::Root() + "/";
  std::string out;
  EXPECT_TRUE(EmfGetRootPath(out));
  EXPECT_EQ(root, out);
  EXPECT_TRUE(EmfGetConfPath(out));
  EXPECT_EQ(root + "etc/conf", out);
  EXPECT_TRUE(EmfGetResPath(out));
  EXPECT_EQ(root + "etc/conf/locale/en_US", out);
  EXPECT_TRUE(EmfGetServerPath(out, "", "rtsp"));
  EXPECT_EQ(root + "rtsp/", out);
  EXPECT_EQ(root + "rtsp/DIVUdavu/etc/oss_cfg/frame/sysdesc.cfg", GetSysDescCfgFilePath());
  EXPECT_TRUE(IsCloudNode());
}

TEST(MantlePaths, LogAndDebugDirectoriesFollowTheEnvironment) {
  struct Case {
    const char* logDir;  // null: unset
    const char* zetoRoot;
    std::string log;
    bool logOk;
    std::string debug;
  };
  // A log directory that is set but empty differs from one that is unset. Empty makes
  // EmfGetLogPath fail and gives "/debug" even though ZETO_ROOT is "/z"; unset lets it succeed and
  // the debug path falls back to "/z/debug".
  const std::vector<Case> cases = {
      {"/var/x", nullptr, "/var/x", true, "/var/x/debug"},
      {"/var/x", "/z", "/var/x", true, "/var/x/debug"},
      {"", "/z", "", false, "/debug"},
      {nullptr, "/z", "", true, "/z/debug"},
      {nullptr, nullptr, "", true, "/debug"},
  };
  for (const Case& c : cases) {
    if (c.logDir)
      setenv("_APP_LOG_DIR", c.logDir, 1);
    else
      unsetenv("_APP_LOG_DIR");
    if (c.zetoRoot)
      setenv("ZETO_ROOT", c.zetoRoot, 1);
    else
      unsetenv("ZETO_ROOT");
    std::string log, debug;
    EXPECT_EQ(c.logOk, EmfGetLogPath(log)) << c.debug;
    if (c.logDir) {
      EXPECT_EQ(c.log, log);
    } else {
      // With the variable unset the path is checked just for being non-empty, so the log column of
      // those rows is not used.
      EXPECT_FALSE(log.empty());
    }
    EXPECT_TRUE(EmfGetDebugPath(debug));
    EXPECT_EQ(c.debug, debug);
  }
  // The environment belongs to the whole process, so both variables are removed for the tests that
  // follow.
  unsetenv("_APP_LOG_DIR");
  unsetenv("ZETO_ROOT");
}

// The failing cases must run before the good one: once a URL has been found it is kept for the
// process, and the failures could no longer be provoked. Failures themselves are not kept, or the
// later cases would not show their own messages.
TEST(MantlePaths, IRBaseUrlCasesThenCache) {
  const std::string conf = mtest::Root() + "/deploy-ir.json";
  struct Case {
    const char* procName;
    bool setConf;
    const char* content;  // null: no file
    std::string message;
  };
  // The rows go from the outermost step inwards: process name, configuration variable, file, JSON
  // syntax, then the port. In the row with "mg" and "mgr", the first name is too short to begin
  // with "mgr" and the second has no "IR", so neither counts.
  const std::vector<Case> failing = {
      {nullptr, true, "{}", "get pProcessName failed!"},
      {"mgr", false, "{}", "get APP_CONF_FILE failed!"},
      {"mgr", true, nullptr, "read APP_CONF_FILE failed!"},
      {"mgr", true, "{ not json", "[GetIRBaseURL]parse failed!"},
      {"mgr", true, "[1, 2]", "[GetIRBaseURL]parse processes failed!"},
      {"mgr", true, R"({"processes": {"mgr": {"IR": {"ip": "10.0.0.1"}}}})",
       "[GetIRBaseURL]parse processes mgr port failed!"},
      {"mgr", true, R"({"processes": {"mgr": {"IR": {"port": -4}}}})",
       "[GetIRBaseURL]parse processes mgr port failed!"},
      {"mgr", true, R"({"processes": {"mgr": {"IR": {"port": "x"}}}})", "json exception unknow what port"},
      {"mgr", true, R"({"processes": {"mg": {"IR": {"port": 1}}, "mgr": {"web": {"port": 1}}}})",
       "[GetIRBaseURL]parse processes mgr port failed!"},
      {"mgr", true, R"({"processes": {}})", "[GetIRBaseURL]parse processes mgr port failed!"},
  };
  for (const Case& c : failing) {
    if (c.procName)
      setenv("PROCESS_NAME", c.procName, 1);
    else
      unsetenv("PROCESS_NAME");
    if (c.setConf)
      setenv("APP_CONF_FILE", conf.c_str(), 1);
    else
      unsetenv("APP_CONF_FILE");
    // Removes the file of the case before, so that a null content really means a missing file.
    std::remove(conf.c_str());
    if (c.content) tolva_test::WriteFile(conf, c.content);
    mtest::ClearLog();
    EXPECT_EQ("", GetIRBaseURL()) << c.message;
    EXPECT_TRUE(mtest::Logged(c.message)) << c.message;
    EXPECT_FALSE(mtest::ErrorLines().empty()) << c.message;
  }
  // The first entry in name order that begins with the process name and has
  // "IR" is taken; no "ip" means loopback; port 0 is fine.
  setenv("PROCESS_NAME", "mgr", 1);
  setenv("APP_CONF_FILE", conf.c_str(), 1);
  // In byte order "mgr" comes first, then "mgrX", then "mgr_1", because 'X' sorts before '_'.
  // "mgr" has no "IR" and is passed over, so "mgrX" supplies port 0 and, lacking an "ip", the
  // loopback address.
  tolva_test::WriteFile(conf, R"({ // comments are allowed
    "processes": {"mgr_1": {"IR": {"ip": "10.1.1.1", "port": 9001}}, "mgrX": {"IR": {"port": 0}},
                  "mgr": {"web": {"port": 1}}}})");
  EXPECT_EQ("https://127.0.0.1:0", GetIRBaseURL());
  unsetenv("APP_CONF_FILE");
  std::remove(conf.c_str());
  // Variable and file are both gone by now, so the same URL can come only from the cache.
  EXPECT_EQ("https://127.0.0.1:0", GetIRBaseURL());
}

// ---------------------------------------------------------------------------
// Command tables

TEST(CmdTables, NoTableFilesMeansEveryCommandIsUnknown) {
  ZetoCommonDBUtility* u = ZetoCommonDBUtility::Instance();
  // Clears the loaded mark so the next lookup goes to the files. This test must run before the
  // CmdTablesTest suite, which writes the table files into the same root.
  u->SetCmdLoaded(false);
  mtest::ClearLog();
  EXPECT_EQ(-1, u->needCheckRight(CmdInfoKey(1, 1, 100)));
  EXPECT_TRUE(mtest::Logged("load MCDB..tbl_CmdInfo.bcp none"));
}

// The static set-up writes the tables once per suite. WriteLogTest derives from this class and
// inherits it, so the files are written and the loaded mark cleared again before that suite.
class CmdTablesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string lang = "en_US";
    // The fourth column is the name that later appears as objTypeName: "NE" for type 1/1. The last
    // row has three fields instead of four.
    mtest::Write("rtsp/pkgA/etc/objecttype/" + lang + "/MCDB..tbl_ObjectType.bcp",
                 Row({"1", "1", "Device", "NE"}) + Row({"2", "0", "User", "Security user"}) + Row({"3", "0", "short"}));
    mtest::Write("etc/objecttype/" + lang + "/MCDB..tbl_ObjectType.bcp", Row({"5", "5", "Link", "Fibre link"}));
    const std::string longName(140, 'n');
    // A row split over lines, a 9-field row, an 11-field row, a long name.
    std::string pkgA = Row({"1", "1", "100", "Create NE", "4", "five", "1", "7", "1", "2"});
    // The line break falls right after the id 101, and the next line begins with a separator. A
    // reader must therefore go by the row terminator and not by newlines to find the ten fields.
    pkgA += "1" + F + "1" + F + "101\n" + F + "Delete NE" + F + "0" + F + "x" + F + "1" + F + "0" + F + "0" + F + "1" +
            R + "\n";
    // One field short of ten, so the row is dropped and command 102 stays unknown.
    pkgA += Row({"1", "1", "102", "Nine", "0", "x", "1", "0", "0"});
    // A surplus field does no harm: the row is accepted. It shares id 103 with the next row but
    // has another object type, which makes two distinct keys.
    pkgA += Row({"1", "1", "103", "Eleven", "0", "x", "0", "0", "1", "1", "extra"});
    pkgA += Row({"2", "0", "103", longName, "9", "y", "1", "0", "1", "0"});
    pkgA += Row({"1", "1", "104", "Package name", "0", "x", "1", "0", "1", "1"});
    mtest::Write("rtsp/pkgA/etc/cmdcode/" + lang + "/MCDB..tbl_CmdInfo.bcp", pkgA);
    // The language directory lies one level deeper here, under "sub". The text after the good row
    // has no separators and must not disturb what was read before it.
    mtest::Write("rtsp/pkgB/etc/cmdcode/sub/" + lang + "/MCDB..tbl_CmdInfo.bcp",
                 Row({"5", "5", "200", "Link up", "0", "x", "0", "0", "1", "0"}) + "garbage without tabs" + R + "\n");
    // Command 104 is also in pkgA under another name, which shows which file takes precedence.
    // Command 300 has an empty name for the reload test at the end.
    mtest::Write("etc/cmdcode/" + lang + "/MCDB..tbl_CmdInfo.bcp",
                 Row({"1", "1", "104", "Root name", "0", "x", "1", "0", "1", "1"}) +
                     Row({"2", "0", "300", "", "0", "x", "1", "0", "1", "1"}));
    // Makes the next lookup read the files just written, even if an earlier test has already
    // loaded the tables.
    ZetoCommonDBUtility::Instance()->SetCmdLoaded(false);
  }
  ZetoCommonDBUtility* u = ZetoCommonDBUtility::Instance();
};

TEST_F(CmdTablesTest, RowsAreParsedAndBrokenRowsSkipped) {
  CmdInfoKeyValue v;
  // Row 100 shows the column order: type, subtype, id, name, column 4, column 5, log flag 1,
  // column 7, check flag 1 and log level 2.
  ASSERT_TRUE(u->getCmdInfo(CmdInfoKey(1, 1, 100), v));
  EXPECT_EQ("Create NE", v.strCmdName);
  EXPECT_EQ(4, v.iColumn4);
  EXPECT_EQ("five", v.strColumn5);
  EXPECT_EQ(1, v.iLogFlag);
  EXPECT_EQ(7, v.iColumn7);
  EXPECT_EQ(1, v.iCheckRight);
  EXPECT_EQ(2, v.iLogLevel);
  ASSERT_TRUE(u->getCmdInfo(CmdInfoKey(1, 1, 101), v)) << "row split over two lines";
  EXPECT_EQ("Delete NE", v.strCmdName);
  mtest::ClearLog();
  EXPECT_FALSE(u->getCmdInfo(CmdInfoKey(1, 1, 102), v)) << "nine fields";
  EXPECT_TRUE(mtest::Logged("CmdUtil::getCmdInfo>>get cmd info main type: 1, subtype:1, cmdID:102 not exist"));
  ASSERT_TRUE(u->getCmdInfo(CmdInfoKey(1, 1, 103), v)) << "eleven fields";
  EXPECT_EQ("Eleven", v.strCmdName);
  ASSERT_TRUE(u->getCmdInfo(CmdInfoKey(1, 1, 104), v));
  EXPECT_EQ("Root name", v.strCmdName) << "the root file wins";
  ASSERT_TRUE(u->getCmdInfo(CmdInfoKey(5, 5, 200), v)) << "package sub-directory";

  std::list<CmdInfoKeyValue> byId;
  // Looking up by id alone ignores the object type, so 103 yields the entries of both 1/1 and 2/0.
  u->getCmdInfo(103, byId);
  ASSERT_EQ(2u, byId.size());
  std::list<sOperateInfoEx> ops;
  EXPECT_EQ(0, u->GetOperateInfoEx(103, ops));
  ASSERT_EQ(2u, ops.size());
  // The 140-character name is cut to 128. The 2/0 entry comes after the 1/1 entry, so it is at the
  // back of the list.
  EXPECT_EQ(128u, std::strlen(ops.back().szCmdName));
  std::list<ZetoCmdInfoEx> all;
  u->GetAllCmdInfo(all);
  // The seven are 100, 101, 103 twice, 104, 200 and 300: 104 counts once though two files have it,
  // and 102 and the garbage row are absent. Entries are ordered by object type before id, so
  // 5/5/200 comes after 2/0/300.
  ASSERT_EQ(7u, all.size());
  EXPECT_EQ(100, all.front().iCmdID);
  EXPECT_EQ(200, all.back().iCmdID);
}

TEST_F(CmdTablesTest, NeedCheckRight) {
  struct Case {
    CmdInfoKey key;
    int expect;
  };
  // The answer is the reverse of the table's check flag: 1 means no check is needed, 0 means one
  // is, and -1 means the key is unknown. Id 100 exists, but not under type 9, so that key is
  // unknown too.
  for (const Case& c : std::vector<Case>{{{1, 1, 101}, 1}, {{1, 1, 100}, 0}, {{1, 1, 999}, -1}, {{9, 1, 100}, -1}})
    EXPECT_EQ(c.expect, u->needCheckRight(c.key)) << c.key.iCmdID;
  mtest::ClearLog();
  u->needCheckRight(CmdInfoKey(1, 1, 101));
  EXPECT_TRUE(mtest::Logged("CmdUtil::needCheckRight>>OTID_OSTID 1_1, cmdID:101  no need check right"));
}

TEST_F(CmdTablesTest, RightCheckAsksTheSecurityServiceOnlyWhenNeeded) {
  SecEnv env;
  uint32_t uid = 0;
  env.store.AddUser("ann", uid);
  // The one right held is command 100 on object 5 of type 1/1.
  env.store.AddRight(uid, ZetoRight{1, 1, 5, 100});
  struct Case {
    int cmd;
    int oid;
    int expect;
  };
  // 100/5 is the right held, and 100/6 fails because the object differs. 101/6 passes without any
  // right, as the table asks for no check, and 104/5 fails because the check is needed and the
  // right is missing.
  for (const Case& c : std::vector<Case>{{100, 5, 1}, {100, 6, 0}, {101, 6, 1}, {104, 5, 0}}) {
    ZetoRightInfo info;
    info.uiUserID = uid;
    info.ucObjTypeID = 1;
    info.iObjSubTypeID = 1;
    info.iObjID = c.oid;
    info.iCmdID = c.cmd;
    EXPECT_EQ(c.expect, u->ZetoRightCheck(&info)) << c.cmd << "/" << c.oid;
  }
  EXPECT_EQ(0, u->ZetoRightCheck(nullptr));
  // This user is not in the store. Command 100 needs a check, so the answer is a refusal and not
  // an error code.
  ZetoRightInfo unknownUser;
  unknownUser.uiUserID = 4242;
  unknownUser.ucObjTypeID = 1;
  unknownUser.iObjSubTypeID = 1;
  unknownUser.iCmdID = 100;
  EXPECT_EQ(0, u->ZetoRightCheck(&unknownUser));
}

TEST_F(CmdTablesTest, CheckAccessMergesTheServiceAnswers) {
  SecEnv env;
  uint32_t uid = 0;
  env.store.AddUser("bob", uid);
  env.store.AddRight(uid, ZetoRight{1, 1, 5, 100});
  std::string token;
  ASSERT_EQ(0, ZETOsm::IssueToken(uid, "10.0.0.9", 3600, token));
  std::vector<int> results;

  // Needs check (held), no check, needs check (not held): two are asked.
  mtest::ClearLog();
  // The answers keep the positions of the requests: object 5 is asked and held, giving 1; command
  // 101 gets its 1 without a question; object 6 is asked and not held, giving 0.
  std::vector<ZetoRight> three = {{1, 1, 5, 100}, {1, 1, 7, 101}, {1, 1, 6, 100}};
  EXPECT_EQ(0, ZETOCheckAccess::checkAccess(token, three, results));
  EXPECT_EQ((std::vector<int>{1, 1, 0}), results);
  EXPECT_EQ(2, mtest::CountLines("need check, OID"));
  EXPECT_EQ(1, mtest::CountLines("cmdID:101 no need check"));

  // The vector still holds three answers from the call before; a failed call must empty it so that
  // a caller cannot act on old grants.
  EXPECT_EQ(ZETO_CHECKACCESS_FAILED, ZETOCheckAccess::checkAccess("", three, results));
  EXPECT_TRUE(results.empty());

  std::vector<ZetoRight> noCheck = {{1, 1, 1, 101}, {1, 1, 2, 101}};
  EXPECT_EQ(0, ZETOCheckAccess::checkAccess(token, noCheck, results));
  EXPECT_EQ((std::vector<int>{1, 1}), results);
  EXPECT_NE(0, ZETOCheckAccess::checkAccess(token + "x", noCheck, results)) << "the token is still validated";
  // An empty request list with a valid token is a success, not an error.
  EXPECT_EQ(0, ZETOCheckAccess::checkAccess(token, {}, results));
  EXPECT_NE(0, ZETOCheckAccess::checkAccess("not-a-token", three, results));
}

// ---------------------------------------------------------------------------
// Error texts

TEST(ErrorTexts, OverrideOrderLabelsAndBrokenLines) {
  // Three sources are read, and the later one wins: 3003 changes from "Frame" to "Package", and
  // 1001 ends as the root file's "Disk full". This first file begins with a UTF-8 byte order mark.
  mtest::Write("rtsp/ErrorFrame/etc/errorcode/en_US/errcode_frame.txt",
               "\xEF\xBB\xBF"
               "1001 = Frame disk full\n2002=Frame only\n3003 = Frame\n");
  mtest::Write("rtsp/pkgA/etc/errorcode/en_US/pkg_errcode_a.cfg", "3003 = Package\nno equals sign here\n");
  // Blanks around the code and the text are trimmed. "abc" has no numeric value, so its text lands
  // under code 0, and the line for 4004 is split at its first equals sign, leaving "has = inside".
  mtest::Write("etc/errorcode/en_US/errcode_root",
               "  1001  =   Disk full  \nabc = not a number\n4004 = has = inside\n");
  // The files read above have "errcode_" in their names; this one does not and is ignored, so 5005
  // has no text.
  mtest::Write("etc/errorcode/en_US/errcode.txt", "5005 = not read\n");
  mtest::Write("rtsp/DIVUdavu/etc/conf/ires/en_US/frame.res", "ERROR_CODE = Code: \nERROR_CAUSE = Cause: \n");
  CErrcodeInfoLoader* l = CErrcodeInfoLoader::GetInstance();
  ASSERT_EQ(l, CErrcodeInfoLoader::GetInstance());
  struct Case {
    int code;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{{1001, "Disk full"},
                                         {2002, "Frame only"},
                                         {3003, "Package"},
                                         {0, "not a number"},
                                         {4004, "has = inside"},
                                         {5005, ""},
                                         {77, ""}}) {
    // The old content shows that an unknown code empties the string instead of leaving it as it
    // was.
    std::string t = "stale";
    l->GetErrcodeInfo(c.code, t);
    EXPECT_EQ(c.text, t) << c.code;
  }
  std::string inner;
  l->GetErrcodeInfoInner(1001, inner);
  // The resource file has a blank after each colon, yet the expected text has none: the labels are
  // trimmed before the code and cause are appended.
  EXPECT_EQ("Code:1001\nCause:Disk full", inner);
  l->GetErrcodeInfoInner(77, inner);
  EXPECT_EQ("Code:77\nCause:", inner);
  // An entry the caller already has is kept; codes missing from the map are added.
  std::map<int, std::string> all = {{1001, "mine"}};
  l->GetAllErrorCode(all);
  EXPECT_EQ("mine", all[1001]);
  EXPECT_EQ("Frame only", all[2002]);
}

// ---------------------------------------------------------------------------
// Configuration wrapper

TEST(ConfigWrapper, SouthIpAndDatabaseSettings) {
  SecEnv env;
  std::string enc19, enc18;
  // One password is enciphered with each algorithm the wrapper tries: "pw19" is readable at the
  // first attempt, "pw18" only at the second.
  ASSERT_EQ(0, ZETOAESCipher::encryptEx("pw19", enc19, ZETOAESCipher::ALGID_AES256_GCM));
  ASSERT_EQ(0, ZETOAESCipher::encryptEx("pw18", enc18, ZETOAESCipher::ALGID_AES128_ECB));
  const std::string conf = mtest::Root() + "/deploy-db.json";
  tolva_test::WriteFile(conf, R"({ "system": {"southIP": "", "serviceIP": "10.2.2.2"},
    "databases": {
      "MYDB": [{"type": "mysql", "user": "u1", "password": ")" +
                                  enc19 + R"(", "serverName": "s1",
                "serviceName": "svc", "lib": "own.so", "accessHost": "db.local", "accessPort": 3306}],
      "PGDB": [{"type": "postgresql", "user": "u2", "password": ")" +
                                  enc18 + R"(", "serverName": "s2",
                "serviceName": "svc2", "lib": "pg.so", "accessHost": "h2", "accessPort": 5432}],
      "BAD": [{"type": "sarnoth", "user": "u3", "password": "Z19$00000000$00ff", "accessHost": "h3", "accessPort": 1}],
      "CLEAR": [{"type": "postgresql", "user": "u4", "password": "in-the-clear"}],
      "NOPASS": [{"type": "sqlite", "user": "", "password": ""}],
      "UNSET": [{"type": "sqlite", "user": ""}],
      "EMPTY": []
    }})");
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
  ZETOcommonWrap::SysConfigure sc;
  // The configured southIP is empty, so the serviceIP stands in for it.
  EXPECT_EQ("10.2.2.2", sc.getLocalSouthIP());

  std::map<std::string, std::string> m;
  mtest::ClearLog();
  EXPECT_EQ(0, sc.getDBServerInfoByDBName("MYDB", m));
  // For mysql the configured "own.so" and "svc" are replaced by a fixed library name and by
  // host:port, here db.local:3306. The admin entries repeat the ordinary user and password. The
  // PGDB case below keeps its own library and service name.
  EXPECT_EQ((std::map<std::string, std::string>{{"accessHost", "db.local"},
                                                {"accessPort", "3306"},
                                                {"adminPassword", "pw19"},
                                                {"adminUser", "u1"},
                                                {"lib", "libtarven-m.so"},
                                                {"password", "pw19"},
                                                {"serverName", "s1"},
                                                {"serviceName", "db.local:3306"},
                                                {"type", "mysql"},
                                                {"user", "u1"}}),
            m);
  EXPECT_FALSE(mtest::Logged("decryptEx"));

  mtest::ClearLog();
  EXPECT_EQ(0, sc.getDBServerInfoByDBName("PGDB", m));
  EXPECT_EQ("pw18", m["password"]);
  EXPECT_EQ("svc2", m["serviceName"]);
  EXPECT_EQ("pg.so", m["lib"]);
  // Both lines are written even though the second algorithm then yields "pw18", so their presence
  // alone does not mean that no password was found.
  EXPECT_EQ(1, mtest::CountLines("[Duruz] decryptEx failed Passwd"));
  EXPECT_EQ(1, mtest::CountLines("[Duruz] decryptEx ALGID_AES128_ECB "));

  EXPECT_EQ(0, sc.getDBServerInfoByDBName("BAD", m));
  EXPECT_EQ("h3:1", m["serviceName"]);
  EXPECT_EQ("libquenrix-m.so", m["lib"]);

  // The password as stored is always deciphered: enciphered but unreadable
  // or written in the clear, it fails both algorithms, gives none and leaves
  // both error lines; none stored (empty or not set) deciphers to none at
  // the first algorithm, without a line.
  const std::vector<std::string> failed = {"[Duruz] decryptEx failed Passwd", "[Duruz] decryptEx ALGID_AES128_ECB "};
  const struct {
    const char* db;
    std::vector<std::string> errors;
  } passwords[] = {
      {"BAD", failed},
      {"CLEAR", failed},
      {"NOPASS", {}},
      {"UNSET", {}},
  };
  for (const auto& c : passwords) {
    mtest::ClearLog();
    EXPECT_EQ(0, sc.getDBServerInfoByDBName(c.db, m)) << c.db;
    EXPECT_EQ("", m["password"]) << c.db;
    EXPECT_EQ("", m["adminPassword"]) << c.db;
    // Comparing the whole vector fixes the text, number and order of the error lines, so an extra
    // one would fail the test too.
    EXPECT_EQ(c.errors, mtest::ErrorLines()) << c.db;
    EXPECT_FALSE(mtest::Logged("in-the-clear")) << c.db;
  }

  // A known name with an empty list succeeds and an unknown one gives -1, but either way the map
  // is cleared of the values from the database queried before.
  EXPECT_EQ(0, sc.getDBServerInfoByDBName("EMPTY", m));
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(-1, sc.getDBServerInfoByDBName("NOSUCH", m));
  EXPECT_TRUE(m.empty());
  // The reader is one instance for the whole process, so later tests must not depend on the
  // settings loaded here.
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();
}

// ---------------------------------------------------------------------------
// Variant value

TEST(TEValueTest, EqualityTable) {
  struct Case {
    TEValue a, b;
    bool equal;
    const char* what;
  };
  // In double arithmetic 0.1 + 0.2 exceeds 0.3 by about 5.6e-17, well under 2^-52, which is about
  // 2.2e-16. Apart from that tolerance the types must match: 5 and 5L differ, as do a std::string
  // and a const char* with the same letters.
  const std::vector<Case> cases = {
      {TEValue(0.1 + 0.2), TEValue(0.3), true, "double within 2^-52"},
      {TEValue(1.0f), TEValue(1.0), false, "float vs double"},
      {TEValue(5), TEValue(5L), false, "int vs long"},
      {TEValue(5LL), TEValue(5LL), true, "long long by text"},
      {TEValue('A'), TEValue('A'), true, "char"},
      {TEValue(7u), TEValue(7u), true, "unsigned"},
      {TEValue(7u), TEValue(8u), false, "unsigned differs"},
      {TEValue(std::string("ab")), TEValue(std::string("ab")), true, "string"},
      {TEValue(std::string("ab")), TEValue("ab"), false, "string vs const char*"},
      {TEValue(refl::CBinary("xy", 2)), TEValue(refl::CBinary("xy", 2)), true, "binary"},
      {TEValue(refl::CBinary("xy", 2)), TEValue(refl::CBinary("xz", 2)), false, "binary differs"},
      {TEValue(refl::CDateTime(2020, 1, 2, 3, 4, 5)), TEValue(refl::CDateTime(2020, 1, 2, 3, 4, 5)), true, "date"},
      {TEValue(), TEValue(), true, "empty"},
      {TEValue(true), TEValue(true), true, "bool"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.equal, c.a == c.b) << c.what;
    EXPECT_EQ(!c.equal, c.a != c.b) << c.what;
  }
}

TEST(TEValueTest, TextForms) {
  struct Case {
    TEValue v;
    std::string text;
  };
  // Character types print as numbers, not as letters, so 'A' gives 65. The -3 row relies on plain
  // char being signed, as it is on x86 Linux.
  for (const Case& c : std::vector<Case>{{TEValue('A'), "65"},
                                         {TEValue(static_cast<unsigned char>(200)), "200"},
                                         {TEValue(static_cast<char>(-3)), "-3"},
                                         {TEValue(-5), refl::CValue(-5).As_std_string()},
                                         {TEValue(std::string("txt")), "txt"}})
    EXPECT_EQ(c.text, c.v.As_std_string());
  EXPECT_EQ(41, TEValue(CStdString("x")).TypeCode());
  EXPECT_EQ(42, TEValue("x").TypeCode());
  // A null value converts to an empty text, but a number converts to a null pointer, so callers
  // must test the result before using it as a string.
  EXPECT_STREQ("", static_cast<char*>(TEValue(BasicValue::Null())));
  EXPECT_EQ(nullptr, static_cast<char*>(TEValue(3)));
  // The pointer may refer to memory of the temporary TEValue, which lives until the end of this
  // statement; it must not be stored for later use.
  EXPECT_STREQ("abc", static_cast<char*>(TEValue(std::string("abc"))));
}

TEST(TEValueTest, DateTextsAndTmChecks) {
  refl::CDateTime d = static_cast<refl::CDateTime>(TEValue(std::string("12/31/2020 23:59:59")));
  EXPECT_EQ(refl::CDateTime(2020, 12, 31, 23, 59, 59), d);
  // For these texts the conversion must agree with refl::CDateTime's own parsing, whether that
  // accepts them or not. The second has the month/day/year form but an hour outside 0 to 23.
  for (const char* other : {"2020-12-31 23:59:59", "12/31/2020 24:00:00"}) {
    refl::CDateTime got = static_cast<refl::CDateTime>(TEValue(std::string(other)));
    refl::CDateTime lib(other);
    EXPECT_EQ(lib.IsValid(), got.IsValid()) << other;
    if (lib.IsValid()) {
      EXPECT_EQ(lib, got) << other;
    }
  }
  struct tm ok = {};
  // tm_year counts from 1900 and tm_mon from 0, so 120 and 1 stand for February 2020.
  ok.tm_year = 120;
  ok.tm_mon = 1;
  ok.tm_mday = 31;  // 31 February passes the field check
  mtest::ClearLog();
  EXPECT_EQ(52, TEValue(ok).TypeCode());
  EXPECT_FALSE(mtest::Logged("is invalid"));
  // Each round spoils one field of the accepted value: month 12 where 11 is the last, day 0, and a
  // year before 1900.
  for (int bad = 0; bad < 3; ++bad) {
    struct tm t = ok;
    if (bad == 0) t.tm_mon = 12;
    if (bad == 1) t.tm_mday = 0;
    if (bad == 2) t.tm_year = -1;
    mtest::ClearLog();
    TEValue v(t);
    EXPECT_EQ(52, v.TypeCode());
    EXPECT_TRUE(mtest::Logged("TEValue::struct tm obj in TEValue construct is invalid, use current time.")) << bad;
    refl::CDateTime now;
    // The clock is read once in the constructor and once here, so a few seconds of difference are
    // allowed on a slow machine.
    EXPECT_LE(std::llabs(static_cast<long long>(static_cast<refl::CDateTime>(v).As_time_t() - now.As_time_t())), 5);
  }
}

TEST(TEValueTest, BasicValueMapping) {
  BasicValue in(static_cast<short>(12));
  TEValue v(in);
  EXPECT_EQ(13, v.TypeCode());
  BasicValue out = static_cast<BasicValue>(v);
  EXPECT_EQ(BasicValue::BT_SHORT, out.basic_type());
  EXPECT_EQ(12, out.alike_short());
  EXPECT_EQ(41, TEValue(BasicValue(std::string("s"))).TypeCode());
  EXPECT_TRUE(TEValue(BasicValue::Null()).IsNull());
  EXPECT_EQ(0, TEValue(BasicValue()).TypeCode());
  // The way back is not always exact: a bool has no counterpart and gives BT_NONE, a CNumeric
  // becomes a long double, and a const char* becomes a string.
  EXPECT_EQ(BasicValue::BT_NONE, static_cast<BasicValue>(TEValue(true)).basic_type());
  EXPECT_EQ(BasicValue::BT_LONGDOUBLE, static_cast<BasicValue>(TEValue(refl::CNumeric("2.5"))).basic_type());
  EXPECT_EQ(BasicValue::BT_STRING, static_cast<BasicValue>(TEValue("p")).basic_type());
}

// ---------------------------------------------------------------------------
// Operation log

TEST(ZetoLogInfoTest, TimesCopiesAndCuts) {
  ZetoLogInfo a;
  char utc[32];
  struct tm parts;
  // The time is taken from the object itself, so the comparison cannot fail because the clock has
  // moved on to the next second.
  time_t t = a.GetOperateTimeValue();
  gmtime_r(&t, &parts);
  strftime(utc, sizeof utc, "%m/%d/%Y %H:%M:%S", &parts);
  EXPECT_EQ(utc, a.GetOperateTime());
  // The constructor writes the time as UTC, while this setter writes the same instant in local
  // time. On a machine set to UTC the two texts are equal.
  a.SetOperateTime(static_cast<long>(t));
  localtime_r(&t, &parts);
  char local[32];
  strftime(local, sizeof local, "%m/%d/%Y %H:%M:%S", &parts);
  EXPECT_EQ(local, a.GetOperateTime());
  // Zero is not taken as 1 January 1970; the text set before stays.
  a.SetOperateTime(0);
  EXPECT_EQ(local, a.GetOperateTime());

  a.SetOperateObject(std::string(300, 'o'));
  // 300 characters are cut to 255, and the text remains terminated.
  EXPECT_EQ(255u, std::strlen(a.OperateObject));
  a.SetOperateDesc("did it");
  a.m_uiUserID = 3;
  ZetoLogInfo b(a);
  EXPECT_TRUE(a == b);
  ZetoLogInfo c;
  c = a;
  EXPECT_TRUE(c == a);
  c.SetOperateDesc("other");
  EXPECT_TRUE(c != a);
}

class WriteLogTest : public CmdTablesTest {
 protected:
  // GoogleTest builds a new fixture for each test, so each one starts with empty audit and system
  // logs and with "carol" as the first user, id 1.
  SecEnv env;
  uint32_t uid = 0;
  void SetUp() override { env.store.AddUser("carol", uid); }
  // Client address, result and error code keep their defaults; tests that need them set them on
  // the returned copy.
  ZetoLogInfo Record(int cmd, uint32_t user) {
    ZetoLogInfo r;
    r.m_ucObjTypeID = 1;
    r.m_iObjSubTypeID = 1;
    r.m_iCmdID = cmd;
    r.m_uiUserID = user;
    r.SetOperateObject("NE-7");
    r.SetOperateDesc("desc");
    return r;
  }
};

// Gives the first IPv4 address of this host's name, or an empty string if the name does not
// resolve or resolves to another address family.
std::string ThisHostAddress() {
  struct utsname u;
  uname(&u);
  struct hostent* h = gethostbyname(u.nodename);
  if (h == nullptr || h->h_addrtype != AF_INET) return "";
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, h->h_addr_list[0], text, sizeof text);
  return text;
}

TEST_F(WriteLogTest, Cases) {
  // The return values are 1 for a record written, 0 for a command whose log flag is off, and -1
  // for a failure such as a null record or an unknown command.
  EXPECT_EQ(-1, u->ZetoWriteLog(nullptr, 0));
  ZetoLogInfo noLog = Record(103, uid);  // log flag 0
  EXPECT_EQ(0, u->ZetoWriteLog(&noLog, 0));
  ZetoLogInfo unknown = Record(999, uid);
  EXPECT_EQ(-1, u->ZetoWriteLog(&unknown, 0));
  EXPECT_TRUE(env.store.audit.empty());
  EXPECT_TRUE(env.store.syslog.empty());

  // User id 0 sends the record to the system log and leaves the audit log untouched.
  ZetoLogInfo sys = Record(100, 0);
  sys.m_ucResult = 1;
  EXPECT_EQ(1, u->ZetoWriteLog(&sys, 0));
  ASSERT_EQ(1u, env.store.syslog.size());
  EXPECT_EQ("Create NE", env.store.syslog[0].cmdName);
  EXPECT_EQ("NE", env.store.syslog[0].objTypeName);
  EXPECT_EQ("desc", env.store.syslog[0].description);
  EXPECT_EQ(2, env.store.syslog[0].logLevel);
  EXPECT_TRUE(env.store.audit.empty());

  struct Case {
    uint32_t ip;
    uint8_t result;
    int err;
    std::string expectIp;
    int expectResult;
    std::string expectDetail;
  };
  const std::string host = ThisHostAddress();
  const std::vector<Case> cases = {
      {0x0A010203, 0, 0, "10.1.2.3", 0, "desc"},
      {0x7F000001, 1, 0, host, 2, "desc"},
      {0xFF000001, 5, 1001, host, 1, "Code:1001\nCause:Disk full\ndesc"},
  };
  for (const Case& c : cases) {
    if (c.expectIp.empty()) continue;  // this host's name does not resolve here
    env.store.audit.clear();
    ZetoLogInfo r = Record(100, uid);
    r.m_uiClientIP = c.ip;
    r.m_ucResult = c.result;
    r.m_iErrorCode = c.err;
    ASSERT_EQ(1, u->ZetoWriteLog(&r, 0)) << c.ip;
    ASSERT_EQ(1u, env.store.audit.size());
    const ZetoAuditRecord& a = env.store.audit[0];
    EXPECT_EQ("carol", a.userName);
    EXPECT_EQ(c.expectIp, a.clientIp);
    EXPECT_EQ("Create NE", a.cmdName);
    EXPECT_EQ(c.expectDetail, a.detail);
    EXPECT_EQ("NE-7", a.operateObject);
    EXPECT_EQ("NE", a.objTypeName);
    // The system log above received the table's level 2 unchanged; the audit record turns the
    // scale round.
    EXPECT_EQ(1, a.logLevel);  // 3 - 2
    EXPECT_EQ(42, a.logType);
    EXPECT_EQ(c.err, a.errCode);
    EXPECT_EQ(c.expectResult, a.result);
    EXPECT_EQ(static_cast<uint32_t>(r.GetOperateTimeValue()), a.startTime);
  }
  ZetoLogInfo nobody = Record(100, 4242);
  // An ordinary address keeps this host's name lookup out of the case, so the failure is due to
  // the unknown user.
  nobody.m_uiClientIP = 0x0A000001;
  EXPECT_EQ(-1, u->ZetoWriteLog(&nobody, 0));

  // A record the audit store refuses is a failure, not a success.
  env.store.failWrites = 7;
  ZetoLogInfo refused = Record(100, uid);
  refused.m_uiClientIP = 0x0A000001;
  // The store's own code 7 is not passed on; the caller sees -1 for the audit log and the system
  // log alike.
  EXPECT_EQ(-1, u->ZetoWriteLog(&refused, 0));
  ZetoLogInfo refusedSys = Record(100, 0);
  EXPECT_EQ(-1, u->ZetoWriteLog(&refusedSys, 0));
}

// Every record of a local client looks this host's address up afresh.
TEST_F(WriteLogTest, EachLocalRecordResolvesThisHost) {
  mtest::ClearLog();
  for (int i = 0; i < 2; ++i) {
    ZetoLogInfo r = Record(100, uid);
    r.m_uiClientIP = 0x7F000001;
    // The result is not checked, since the test is about the number of lookups: two records must
    // leave two lines, which rules out a cached address.
    u->ZetoWriteLog(&r, 0);
  }
  EXPECT_EQ(2, mtest::CountLines("Get hostname return "));
}

// Descriptions in UTF-8 reach the system log whole; bytes that are not UTF-8
// are replaced, never the whole text lost.
TEST_F(WriteLogTest, NonAsciiDescriptionsAreWrittenWhole) {
  // The byte 0xff can never occur in UTF-8, and the three bytes expected in its place encode
  // U+FFFD, the replacement character. The blank after each hex escape also ends it; a letter from
  // a to f there would be read as another digit.
  for (const auto& [in, want] : std::vector<std::pair<std::string, std::string>>{
           {"Lien rétabli — 東京 ✓", "Lien rétabli — 東京 ✓"},
           {"bad \xff byte", "bad \xef\xbf\xbd byte"},
       }) {
    env.store.syslog.clear();
    ZetoLogInfo r = Record(100, 0);
    r.SetOperateDesc(in);
    ASSERT_EQ(1, u->ZetoWriteLog(&r, 0));
    ASSERT_EQ(1u, env.store.syslog.size());
    EXPECT_EQ(want, env.store.syslog[0].description);
  }
}

// The client address comes from bytes 4-7 of the message being handled,
// except in event messages, where those bytes hold the event id.
CmdMSG* g_current = nullptr;
CmdMSG* CurrentForTest() { return g_current; }

TEST_F(WriteLogTest, ClientAddressOfTheCurrentMessage) {
  // The provider is a plain function without a context argument, so the message reaches it through
  // the global g_current.
  ZetoMsgSetCurrentMsgProvider(&CurrentForTest);
  const uint8_t addr[4] = {192, 168, 1, 9};
  for (const auto& [cmd, want] : std::vector<std::pair<uint32_t, std::string>>{
           {0x1234, "192.168.1.9"}, {0xC001, "10.1.2.3"}, {0xC002, "10.1.2.3"}}) {
    g_current = ZetoAllocCmdMsg(0);
    g_current->m_ulCmdCode = cmd;
    // Copying the bytes keeps 192, 168, 1, 9 in memory order on any machine; assigning an integer
    // would depend on its byte order. The two event codes ignore these bytes and fall back to the
    // record's own 10.1.2.3.
    std::memcpy(&g_current->m_ulEventId, addr, 4);
    env.store.audit.clear();
    ZetoLogInfo r = Record(100, uid);
    r.m_uiClientIP = 0x0A010203;
    EXPECT_EQ(1, u->ZetoWriteLog(&r, 0));
    ASSERT_EQ(1u, env.store.audit.size());
    EXPECT_EQ(want, env.store.audit[0].clientIp) << std::hex << cmd;
    delete g_current;
    // Cleared at once so that the provider cannot return the deleted message.
    g_current = nullptr;
  }
  // The registration is process-wide, so it is removed to keep later tests from consulting this
  // provider.
  ZetoMsgSetCurrentMsgProvider(nullptr);
}

TEST_F(WriteLogTest, EmptyCommandNameReloadsAndStillWrites) {
  // The subtype is left at its default, which has to be 0 to match the table row 2/0/300.
  ZetoLogInfo r;
  r.m_ucObjTypeID = 2;
  r.m_iCmdID = 300;  // only in the root file, with an empty name; object type 2/0
  r.m_uiUserID = 0;
  mtest::ClearLog();
  // An empty name first causes a reload of the tables. The name is still empty afterwards, which
  // is logged, but the record is written all the same.
  EXPECT_EQ(1, u->ZetoWriteLog(&r, 0));
  EXPECT_TRUE(mtest::Logged("retry refresh from DB"));
  EXPECT_TRUE(mtest::Logged("[ZetoWriteLog] get tmpCmdName from DB.tbl_CmdInfo with cmdcode[300] is empty."));
  EXPECT_TRUE(mtest::Logged("reloadCmdInfoData..."));
}
