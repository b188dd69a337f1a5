#include <gtest/gtest.h>

#include <list>
#include <json/json.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "SysConfReader.h"
#include "ZetoSetting.h"
#include "TestSupport.h"
#include "ZetoReg.h"
#include "ZetoRes.h"

using tolva_test::TempDir;
using tolva_test::WriteFile;

namespace {

const char* kRegFile =
    "\xEF\xBB\xBF# comment\n"
    "; another comment\n"
    "// and another\n"
    "[TRANS]\n"
    "MODULEPATH = lib/plugins\n"
    "MODULELIST=alpha,beta\r\n"
    "quoted = \"  spaced  \"\n"
    "empty =\n"
    "HexValue = 0x1F\n"
    "Negative=-42\n"
    "NotANumber = 12abc\n"
    "TooBig = 99999999999\n"
    "this line is malformed\n"
    "=novalue\n"
    "MODULEPATH = second wins not\n";

struct RegStringCase {
  const char* key;
  int bufLen;
  int result;
  const char* text;
};

}  // namespace

TEST(Registry, StringAndIntegerCases) {
  TempDir dir;
  std::string file = dir.File("plugin.ini");
  WriteFile(file, kRegFile);

  const RegStringCase cases[] = {
      {"MODULEPATH", 1024, 1, "lib/plugins"},   // first entry of a key wins
      {"MODULELIST", 1024, 1, "alpha,beta"},    // CR of a CRLF line dropped
      {"quoted", 64, 1, "  spaced  "},
      {"empty", 64, 1, ""},
      {"missing", 64, 0, ""},
      {"MODULELIST", 11, 1, "alpha,beta"},      // exactly fits with terminator
      {"MODULELIST", 10, 0, ""},                // one short: refused, buffer empty
      {"this line is malformed", 64, 0, ""},
  };
  for (const auto& c : cases) {
    char buf[1100];
    std::memset(buf, 'x', sizeof(buf));
    int len = c.bufLen;
    EXPECT_EQ(ZetoGetRegString(c.key, buf, len, file.c_str()), c.result) << c.key << "/" << c.bufLen;
    EXPECT_STREQ(buf, c.text) << c.key;
    if (c.result == 1) {
      EXPECT_EQ(len, static_cast<int>(std::strlen(c.text)));
    }
    EXPECT_EQ(buf[c.bufLen], 'x') << "wrote past the buffer for " << c.key;
  }

  struct IntCase {
    const char* key;
    int result;
    int value;
  } ints[] = {{"HexValue", 1, 31}, {"Negative", 1, -42}, {"NotANumber", 0, 7}, {"TooBig", 0, 7},
              {"empty", 0, 7},     {"missing", 0, 7}};
  for (const auto& c : ints) {
    int v = 7;
    EXPECT_EQ(ZetoGetRegInt(c.key, v, file.c_str()), c.result) << c.key;
    EXPECT_EQ(v, c.value) << c.key;
  }
  int v = 0;
  EXPECT_EQ(ZetoGetRegInt(file.c_str(), "HexValue", v), 1);
  EXPECT_EQ(v, 31);

  // Missing file, null arguments, zero-sized buffer.
  char buf[8] = "keep";
  int len = sizeof(buf);
  EXPECT_EQ(ZetoGetRegString("MODULEPATH", buf, len, dir.File("nope.ini").c_str()), 0);
  EXPECT_EQ(ZetoGetRegInt("HexValue", v, dir.File("nope.ini").c_str()), 0);
  EXPECT_EQ(ZetoGetRegString(nullptr, buf, len, file.c_str()), 0);
  len = 0;
  EXPECT_EQ(ZetoGetRegString("MODULEPATH", buf, len, file.c_str()), 0);
  std::string s;
  EXPECT_EQ(ZetoGetRegString(std::string("MODULELIST"), s, file), 1);
  EXPECT_EQ(s, "alpha,beta");
}

TEST(Resources, LoadLookupOverride) {
  TempDir dir;
  WriteFile(dir.File("a.res"), "ERROR_CODE=Error code\nERROR_CAUSE = Cause\n");
  WriteFile(dir.File("b.res"), "ERROR_CAUSE=Reason\nNEW_KEY=new\n");
  ZetoResetResMgr();
  EXPECT_EQ(ZetoInitResMgr(), 1);
  EXPECT_EQ(ZetoGetResString("ERROR_CODE"), nullptr);
  EXPECT_EQ(ZetoAddResFileWithAbsolute(dir.File("a.res").c_str()), 1);
  const char* cause = ZetoGetResString("ERROR_CAUSE");
  ASSERT_NE(cause, nullptr);
  EXPECT_STREQ(cause, "Cause");
  EXPECT_EQ(ZetoAddResFileWithAbsolute(dir.File("missing.res").c_str()), 0);
  EXPECT_EQ(ZetoAddResFileWithAbsolute(nullptr), 0);
  EXPECT_EQ(ZetoAddResFileWithAbsolute(dir.File("b.res").c_str()), 1);
  EXPECT_STREQ(ZetoGetResString("ERROR_CAUSE"), "Reason");
  EXPECT_STREQ(cause, "Cause");  // an earlier pointer stays valid
  EXPECT_STREQ(ZetoGetResString("ERROR_CODE", "dflt"), "Error code");
  EXPECT_EQ(ZetoGetResString("UNKNOWN", "dflt"), nullptr);
  EXPECT_EQ(ZetoGetResString(nullptr), nullptr);
}

TEST(Deployment, ReaderCases) {
  TempDir dir;
  auto* r = ZETOcommon::SysConfReader::Instance();
  ASSERT_NE(r, nullptr);

  WriteFile(dir.File("deploy.json"), R"J({
    "system": {"serviceIP": "10.0.0.5", "southIP": "", "maintenanceIP": "10.0.0.6"},
    "nats": {"url": "nats://127.0.0.1:14222"},
    "web": {"bind": "0.0.0.0", "port": 8080},
    "dataDir": "/var/lib/tolva",
    "databases": {
      "InventoryDB": [{"type": "postgresql", "user": "inv", "password": "ENC(abc)", "accessHost": "db1",
                       "accessPort": 5432, "serviceName": "tolva", "serverName": "srv", "lib": "libpq.so"},
                      {"type": "postgresql", "accessHost": "db2", "accessPort": "5433"}],
      "MCDB": {"type": "sqlite"}
    },
    "processes": {"stockhost": {"web": {"port": 9090}}}
  })J");
  ASSERT_EQ(r->LoadFromFile(dir.File("deploy.json")), 0);
  EXPECT_EQ(r->getConfFilePath(), dir.File("deploy.json"));
  EXPECT_EQ(r->getLocalServiceIP(), "10.0.0.5");
  EXPECT_EQ(r->getLocalSouthIP(), "");
  EXPECT_EQ(r->getMaintenanceIPAddress(), "10.0.0.6");
  EXPECT_EQ(r->getLocalMaintenanceIP(), "");
  EXPECT_EQ(r->getNatsUrl(), "nats://127.0.0.1:14222");
  EXPECT_EQ(r->getWebBindAddress(), "0.0.0.0");
  EXPECT_EQ(r->getWebPort("stockhost"), 9090);
  EXPECT_EQ(r->getWebPort("other"), 8080);
  EXPECT_EQ(r->getDataDir(), "/var/lib/tolva");
  EXPECT_EQ(r->getLanguage(), "en_US");

  Json::Value info;
  EXPECT_EQ(r->getDBInfo("InventoryDB", info), 0);
  EXPECT_EQ(info.size(), 2u);
  EXPECT_EQ(r->getDBType("InventoryDB", 0), "postgresql");
  EXPECT_EQ(r->getDBUserName("InventoryDB", 0), "inv");
  EXPECT_EQ(r->getDBPassword("InventoryDB", 0), "ENC(abc)");
  EXPECT_EQ(r->getDBAccessHost("InventoryDB", 1), "db2");
  EXPECT_EQ(r->getDBAccessPort("InventoryDB", 0), 5432);
  EXPECT_EQ(r->getDBAccessPort("InventoryDB", 1), 5433);
  EXPECT_EQ(r->getDBServiceName("InventoryDB", 0), "tolva");
  EXPECT_EQ(r->getDBServerName("InventoryDB", 0), "srv");
  EXPECT_EQ(r->getDBLib("InventoryDB", 0), "libpq.so");
  EXPECT_EQ(r->getDBType("InventoryDB", 2), "");   // index out of range
  EXPECT_EQ(r->getDBType("InventoryDB", -1), "");
  EXPECT_EQ(r->getDBInfo("MCDB", info), 0);          // one object counts as one entry
  EXPECT_EQ(info.size(), 1u);
  EXPECT_EQ(r->getDBInfo("Unknown", info), -1);      // no "*" template in this file
  EXPECT_EQ(info.size(), 0u);
  EXPECT_EQ(r->getDBType("Unknown", 0), "");
  EXPECT_EQ(r->getDBAccessPort("Unknown", 0), 0);

  // Malformed and missing files keep the previous settings.
  WriteFile(dir.File("broken.json"), "{ \"system\": ");
  EXPECT_NE(r->LoadFromFile(dir.File("broken.json")), 0);
  WriteFile(dir.File("array.json"), "[1,2]");
  EXPECT_NE(r->LoadFromFile(dir.File("array.json")), 0);
  EXPECT_NE(r->LoadFromFile(dir.File("missing.json")), 0);
  EXPECT_EQ(r->getLocalServiceIP(), "10.0.0.5");

  // The built-in defaults: embedded SQLite for every database, local NATS.
  r->LoadDefaults();
  EXPECT_EQ(r->getConfFilePath(), "");
  EXPECT_EQ(r->getNatsUrl(), "tls://127.0.0.1:4222");
  EXPECT_EQ(r->getWebBindAddress(), "127.0.0.1");
  EXPECT_EQ(r->getDBInfo("AnyDB", info), 0);
  EXPECT_EQ(r->getDBType("AnyDB", 0), "sqlite");
  EXPECT_EQ(ZETOcommon::ZETOMsg::instance()->getLanguage(), "en_US");
}

TEST(Deployment, NatsServersOfOneServerOrACluster) {
  TempDir dir;
  auto* r = ZETOcommon::SysConfReader::Instance();
  const struct {
    const char* nats;
    const char* urls;
  } cases[] = {
      {R"({"url": "nats://a:1"})", "nats://a:1"},
      {R"({"servers": ["nats://a:1", "nats://b:2", "nats://c:3"]})", "nats://a:1,nats://b:2,nats://c:3"},
      {R"({"servers": ["nats://a:1", "nats://b:2"], "url": "nats://x:9"})", "nats://a:1,nats://b:2"},
      {R"({"servers": [], "url": "nats://x:9"})", "nats://x:9"},
      {R"({"url": ["nats://a:1", "", "nats://b:2"]})", "nats://a:1,nats://b:2"},
      {R"({"url": "nats://a:1,nats://b:2"})", "nats://a:1,nats://b:2"},
      {R"({})", "tls://127.0.0.1:4222"},
  };
  for (const auto& c : cases) {
    WriteFile(dir.File("deploy.json"), std::string(R"({"nats": )") + c.nats + "}");
    ASSERT_EQ(r->LoadFromFile(dir.File("deploy.json")), 0) << c.nats;
    EXPECT_EQ(r->getNatsUrl(), c.urls) << c.nats;
  }
  r->LoadDefaults();
}

TEST(Deployment, SettingsTree) {
  TempDir dir;
  WriteFile(dir.File("deploy.json"), R"J({"settings": {"zeto": {"sac": {"services": {
      "b_svc": {"msgProcess": {"executableFile": "mgrd"}, "svctag": "MGR", "port": 7},
      "a_svc": {"msgProcess": {}},
      "note": "not a group"}}}}})J");
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(dir.File("deploy.json")));
  ZETOSetting::Setting* s = ZETOSetting::Setting::instance();
  std::list<std::string> groups;
  ASSERT_EQ(0, s->getGroupSubGroups("/zeto/sac/services/", groups));
  EXPECT_EQ((std::list<std::string>{"/zeto/sac/services/a_svc/", "/zeto/sac/services/b_svc/"}), groups);
  std::string v;
  EXPECT_EQ(0, s->getParamValue("/zeto/sac/services/b_svc/msgProcess/executableFile", v));
  EXPECT_EQ("mgrd", v);
  EXPECT_EQ(0, s->getParamValue("/zeto/sac/services/b_svc/port", v));
  EXPECT_EQ("7", v);
  v = "unchanged";
  EXPECT_NE(0, s->getParamValue("/zeto/sac/services/a_svc/msgProcess/executableFile", v));
  EXPECT_NE(0, s->getParamValue("/zeto/sac/services/b_svc/msgProcess", v)) << "a group is no parameter";
  EXPECT_EQ("unchanged", v);
  std::list<std::string> none;
  EXPECT_NE(0, s->getGroupSubGroups("/zeto/missing/", none));
  EXPECT_NE(0, s->getGroupSubGroups("/zeto/sac/services/note/", none));
  EXPECT_TRUE(none.empty());
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  EXPECT_NE(0, s->getGroupSubGroups("/zeto/sac/services/", none));
}

TEST(Deployment, PackagedDefaultFileParses) {
  auto* r = ZETOcommon::SysConfReader::Instance();
  std::string path = tolva_test::SourceDir() + "/package/etc/conf/tolva-deploy.json";
  ASSERT_EQ(r->LoadFromFile(path), 0) << path;
  EXPECT_EQ(r->getDBType("InventoryDB", 0), "sqlite");
  EXPECT_EQ(r->getNatsUrl(), "tls://127.0.0.1:4222");
  EXPECT_EQ(r->getWebBindAddress(), "127.0.0.1");
  r->LoadDefaults();
}
