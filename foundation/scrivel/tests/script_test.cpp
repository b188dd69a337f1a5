// The script base: function ids, the import gauge, file names in both
// styles, vote files, the error-list file, passwords and the backup wait.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include "MantlePaths.h"
#include "SecureSetting.h"
#include "TFileName.h"
#include "UtilTestLog.h"
#include "TestSupport.h"
#include "VUDOScriptBase.h"
#include "VUDOScriptEnum.h"
#include "VUDOScriptProgress.h"
#include "ZETOAESCipher.h"
#include "ZetoKeyStore.h"

using namespace VUDO_script;

namespace {

void WriteScriptValues(const std::string& text) { utiltest::Write("etc/conf/script_value.cfg", text); }

// ---- function ids ----------------------------------------------------------

TEST(ScriptFuncId, ReadsTheIdsOfTheRequestedOperation) {
  utiltest::Write("rtsp/ZODTrans/zod/trans/core/conf/xml/script/script_funcid.xml",
                  "<?xml version=\"1.0\"?>\n<Script>\n"
                  "  <ScriptOperation funcid=\"1,2, 3\"/>\n"
                  "  <Group><ScriptOperation funcid=\"-1\"/></Group>\n"
                  "  <scriptoperation funcid=\"99\"/>\n"
                  "  <UpgradeOperation funcid=\"7;8\"/>\n"
                  "</Script>\n");
  EXPECT_EQ(utiltest::Root() + "/rtsp/ZODTrans/zod/trans/core/conf/xml/script/script_funcid.xml",
            GetScriptFuncIdFile());
  struct Case {
    uint64_t code;
    std::vector<uint64_t> ids;  // after the caller's 42
  };
  const Case cases[] = {
      {SCRIPT_OP_EXPORT, {42, 1, 2, 3, 0xFFFFFFFFFFFFFFFFull}},
      {SCRIPT_OP_IMPORT, {42, 1, 2, 3, 0xFFFFFFFFFFFFFFFFull}},
      {SCRIPT_OP_UPGRADE, {42, 7, 8}},
      {12345, {42}},
  };
  for (const Case& c : cases) {
    std::vector<uint64_t> ids{42};
    EXPECT_TRUE(GetAllSupportFuncID(ids, c.code)) << c.code;
    EXPECT_EQ(c.ids, ids) << c.code;
  }
}

TEST(ScriptFuncId, ABadListFailsAndKeepsWhatWasRead) {
  const std::string file = "rtsp/ZODTrans/zod/trans/core/conf/xml/script/script_funcid.xml";
  utiltest::Write(file, "<S><UpgradeOperation funcid=\"5\"/><UpgradeOperation funcid=\"x\"/></S>");
  std::vector<uint64_t> ids;
  const size_t mark = utiltest::Mark();
  EXPECT_FALSE(GetAllSupportFuncID(ids, SCRIPT_OP_UPGRADE));
  EXPECT_EQ(std::vector<uint64_t>{5}, ids);
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "parser file script_funcid.xml err!"));

  // The last listed element decides: a good list after a bad one succeeds.
  utiltest::Write(file, "<S><UpgradeOperation funcid=\"x\"/><UpgradeOperation funcid=\"5\"/></S>");
  ids.clear();
  const size_t mark2 = utiltest::Mark();
  EXPECT_TRUE(GetAllSupportFuncID(ids, SCRIPT_OP_UPGRADE));
  EXPECT_EQ(std::vector<uint64_t>{5}, ids);
  EXPECT_FALSE(utiltest::Has(utiltest::Since(mark2), "parser file script_funcid.xml err!"));

  // Malformed XML keeps the ids before the error and says where on standard
  // output; a document left open is found by the last, empty piece.
  const std::string path = GetScriptFuncIdFile();
  struct Broken {
    const char* text;
    int line;
    XML_Error error;
  } broken[] = {
      {"<S><UpgradeOperation funcid=\"6\"/>\n<broken</S>", 2, XML_ERROR_INVALID_TOKEN},
      {"<S>\n<UpgradeOperation funcid=\"6\"/>\n", 3, XML_ERROR_NO_ELEMENTS},
  };
  for (const Broken& b : broken) {
    SCOPED_TRACE(b.text);
    utiltest::Write(file, b.text);
    ids.clear();
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(GetAllSupportFuncID(ids, SCRIPT_OP_UPGRADE));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::vector<uint64_t>{6}, ids);
    EXPECT_EQ("Parse error in file " + path + ", at line " + std::to_string(b.line) + ":\n" +
                  XML_ErrorString(b.error) + "\n",
              out);
  }

  // A file longer than one 256-byte piece is read whole.
  std::string many = "<S>";
  std::vector<uint64_t> expected;
  for (int i = 0; i < 100; ++i) {
    many += "<UpgradeOperation funcid=\"" + std::to_string(i) + "\"/>\n";
    expected.push_back(static_cast<uint64_t>(i));
  }
  utiltest::Write(file, many + "</S>");
  ids.clear();
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(GetAllSupportFuncID(ids, SCRIPT_OP_UPGRADE));
  EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
  EXPECT_EQ(expected, ids);
  ::unlink((utiltest::Root() + "/" + file).c_str());
  ids.clear();
  EXPECT_TRUE(GetAllSupportFuncID(ids, SCRIPT_OP_UPGRADE));
  EXPECT_TRUE(ids.empty());
}

// ---- enumeration manager ---------------------------------------------------

// The process's single manager holds the shipped enumeration description
// open between its creation and Destroy; every thread gets the same object.
TEST(ScriptEnumMgr, OneObjectHoldsTheDescriptionUntilDestroyed) {
  const std::string rel = "rtsp/InvConcordmgr/zod/concordmgr/conf/script_enum.xml";
  ASSERT_TRUE(tolva_test::InstallPackageFiles(utiltest::Root(), {rel}));
  std::string text;
  int number = -1;
  EXPECT_EQ(-1, ValueC2S(0x6F0001, "authmode", 1, text)) << "nothing open yet";
  EXPECT_EQ(nullptr, TEScriptEnumMgr::m_pInstance);

  std::vector<TEScriptEnumMgr*> got(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i) threads.emplace_back([&got, i] { got[i] = TEScriptEnumMgr::Instance(); });
  for (std::thread& t : threads) t.join();
  ASSERT_NE(nullptr, got[0]);
  for (TEScriptEnumMgr* m : got) EXPECT_EQ(got[0], m);
  EXPECT_EQ(got[0], TEScriptEnumMgr::m_pInstance);
  EXPECT_EQ(0, got[0]->GetResult());
  EXPECT_EQ(0, ValueC2S(0x6F0001, "authmode", 1, text));
  EXPECT_EQ("publickey", text);
  EXPECT_EQ(0, ValueS2C(0x6F0001, "protocoltype", "stelnet", number));
  EXPECT_EQ(1, number);
  {
    // An export's own description closes without taking the manager's.
    TEScriptEnumDataMgr during(rel);
  }
  EXPECT_EQ(0, ValueC2S(0x6F0001, "isenable", 0, text));
  EXPECT_EQ("disable", text);

  TEScriptEnumMgr::Destroy();
  EXPECT_EQ(nullptr, TEScriptEnumMgr::m_pInstance);
  EXPECT_EQ(-1, ValueC2S(0x6F0001, "authmode", 2, text));
  TEScriptEnumMgr::Destroy();  // none: nothing happens
  TEScriptEnumMgr* again = TEScriptEnumMgr::Instance();
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(0, ValueC2S(0x6F0001, "authmode", 2, text));
  EXPECT_EQ("password-and-publickey", text);
  TEScriptEnumMgr::Destroy();
}

// ---- gauge -----------------------------------------------------------------

std::vector<int> ReportedSince(size_t mark) {
  std::vector<int> out;
  const std::regex re(">>Script Guage: (\\d+)|>>Script Guage is 100 but report 99");
  for (const std::string& line : utiltest::Since(mark)) {
    std::smatch m;
    if (std::regex_search(line, m, re)) out.push_back(m[1].matched ? std::stoi(m[1]) : 99);
  }
  return out;
}

TEST(ScriptGauge, FourNeFilesReportQuartersOfTheNeShare) {
  TESCGuageMgr* g = TESCGuageMgr::Instance();
  ASSERT_NE(nullptr, g);
  g->Init();
  g->SetFileCount(4, 0);
  const size_t mark = utiltest::Mark();
  g->SendNeIncGuage(100, "ne 1");
  g->SendNeIncGuage(100, "ne 2");
  g->SendNeIncGuage(100, "ne 3");
  g->SendNeIncGuage(100, "ne 4");
  EXPECT_EQ((std::vector<int>{15, 30, 45, 60}), ReportedSince(mark));
  EXPECT_DOUBLE_EQ(60.0, g->GetTotalGuage());

  // Port increments before any port file count change nothing.
  g->SendPortIncGuage(100, "port");
  EXPECT_DOUBLE_EQ(60.0, g->GetTotalGuage());
  // The same text within the same second is not reported again.
  const size_t mark2 = utiltest::Mark();
  g->SendNetIncGuage(0, "same");
  g->SendNetIncGuage(0, "same");
  EXPECT_LE(ReportedSince(mark2).size(), 1u);
  g->SendMutiGuageToC(nullptr, "nothing");
  g->SendMutiNeIncGuage(nullptr, 100, "nothing");
  EXPECT_DOUBLE_EQ(60.0, g->GetTotalGuage());
}

TEST(ScriptGauge, ThePercentageIsCappedAt99) {
  struct Case {
    double total;
    int shown;
  };
  const Case cases[] = {{99.9, 99}, {100, 99}, {150, 99}, {300, 44}, {-5, 0}, {60.7, 60}};
  for (const Case& c : cases) EXPECT_EQ(c.shown, TESCGuageMgr::ReportedPercent(c.total)) << c.total;

  TESCGuageMgr* g = TESCGuageMgr::Instance();
  g->Init();
  const size_t mark = utiltest::Mark();
  g->SendStepPercent(150, "over");
  EXPECT_EQ(std::vector<int>{99}, ReportedSince(mark));
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), ">>Script Guage is 100 but report 99"));
}

TEST(ScriptGauge, StepsAndImportPercent) {
  TESCGuageMgr* g = TESCGuageMgr::Instance();
  g->Init();
  g->SetStepPercent(STEP_NET, 10);
  double step = 0;
  double net = 0;
  GetImportPercent(step, net);
  EXPECT_NEAR(2.1, step, 1e-9);
  EXPECT_DOUBLE_EQ(9.0, net);
  g->SetFileCount(5, 2);
  g->SetStepPercent(STEP_NE, 10);
  EXPECT_NEAR(10.0 / 5 * 0.6, g->GetStepPercent(), 1e-9);
  g->SetStepPercent(STEP_PORT, 10);
  EXPECT_NEAR(10.0 / 2 * 0.1, g->GetStepPercent(), 1e-9);
  EXPECT_FALSE(IsImportCancel()) << "outside a task nothing is cancelled";
}

// ---- file names --------------------------------------------------------------

struct ParseCase {
  const char* name;
  uint32_t type;
  int style;
  uint64_t neId;
  const char* neName;  // null: not set by the parse
  const char* nmName;
};

TEST(ScriptFileName, ParsesBothStyles) {
  TFileName* f = TFileName::Instance();
  ASSERT_NE(nullptr, f);
  const ParseCase cases[] = {
      {"nedata_0x1A_NE1.txt", ST_NECFG, 1, 0x1A, "NE1", nullptr},
      {"NEData_9437185_NE_A.txt", ST_NECFG, 2, 9437185, "NE_A", nullptr},
      {"NEPort_7_P.txt", ST_PORTNAME, 2, 7, "P", nullptr},
      {"NEMMLGET_0x2_x.txt", ST_NEMMLGET, 1, 2, "x", nullptr},
      {"NWCfg_Net1.txt", ST_NWCFG, 2, 0, nullptr, "Net1"},
      {"NetCfg_Net1.txt", ST_NWCFG, 1, 0, nullptr, "Net1"},
      {"NeList_N.txt", ST_NWNELIST, 1, 0, nullptr, "N"},
      {"NWNeList_N.txt", ST_NWNELIST, 2, 0, nullptr, "N"},
      {"nminfo_ab", ST_NMINFO, 2, 0, nullptr, "ab"},
      {"UserCfgParam_U.txt", ST_USERCFGPARAM, 2, 0, nullptr, "U"},
      {"NWTemplate_T.txt", ST_NWTEMPLATE, 2, 0, nullptr, "T"},
      {"NEData_12.txt", ST_UNKNOWN, 2, 0, nullptr, nullptr},
      {"readme.txt", ST_UNKNOWN, 2, 0, nullptr, nullptr},
      {"NWSvcData_X.txt", ST_UNKNOWN, 2, 0, nullptr, nullptr},
      {"Other_1_x.txt", ST_UNKNOWN, 2, 1, "x", nullptr},
      {"NEData_notanid_x.txt", ST_NECFG, 2, 0, nullptr, nullptr},
  };
  for (const ParseCase& c : cases) {
    f->SetFileName(1, 0, "");  // style back to 2 below; fields reset
    TFileName::ResetScriptFileNameStyle();
    EXPECT_TRUE(f->SetFileName(c.name)) << c.name;
    EXPECT_EQ(c.type, f->GetScriptType()) << c.name;
    EXPECT_EQ(c.style, TFileName::m_eFileNameStyle) << c.name;
    EXPECT_EQ(c.neId, f->GetNEId()) << c.name;
    if (c.neName != nullptr) {
      EXPECT_EQ(c.neName, f->GetNEName()) << c.name;
    }
    if (c.nmName != nullptr) {
      EXPECT_EQ(c.nmName, f->GetNMName()) << c.name;
    }
  }
  TFileName::ResetScriptFileNameStyle();
}

TEST(ScriptFileName, GeneratesBothStyles) {
  WriteScriptValues("scriptname.forcewithoutnename = 0\nencoding.curscriptencoding = 1\n");
  TFileName* f = TFileName::Instance();
  struct GenCase {
    int style;
    uint32_t type;
    bool byNe;
    uint64_t neId;
    const char* name;
    const char* file;
  };
  const GenCase cases[] = {
      {2, ST_NECFG, true, 9437185, "NE-1", "NEData_9437185_NE-1_(UTF-8).txt"},
      {1, ST_NECFG, true, 0x1A, "NE-1", "NEData_0X1A_NE-1_(UTF-8).txt"},
      {2, ST_PORTNAME, true, 5, "P", "NEPort_5_P_(UTF-8).txt"},
      {1, ST_PORTNAME, true, 0x100000005ull, "P", "NEPort_0X5_P_(UTF-8).txt"},
      {2, ST_NWCFG, false, 0, "Net", "NWCfg_Net_(UTF-8).txt"},
      {1, ST_NWCFG, false, 0, "Net", "NetCfg_Net_(UTF-8).txt"},
      {2, ST_NWNELIST, false, 0, "N", "NWNeList_N_(UTF-8).txt"},
      {1, ST_NWNELIST, false, 0, "N", "NeList_N_(UTF-8).txt"},
      {1, ST_NMINFO, false, 0, "M", "NMInfo_M_(UTF-8).txt"},
      {2, ST_NWSVCDATA, false, 0, "S", "NWSvcData_S_(UTF-8).txt"},
      {2, ST_NWMDCFG, false, 0, "X", "NWMDCfg.txt"},
      {2, ST_NWTEMPLATE, false, 0, "T", "NWTemplate_T_(UTF-8).txt"},
  };
  for (const GenCase& c : cases) {
    TFileName::m_eFileNameStyle = c.style;
    const bool ok = c.byNe ? f->SetFileName(c.type, c.neId, c.name) : f->SetFileName(c.type, c.name);
    EXPECT_TRUE(ok) << c.file;
    EXPECT_EQ(c.file, f->GetFileName()) << c.style << " " << c.type;
  }
  TFileName::ResetScriptFileNameStyle();

  // A generated name parses back.
  ASSERT_TRUE(f->SetFileName(ST_NECFG, 9437185, "NE1"));
  const std::string name = f->GetFileName();
  ASSERT_TRUE(f->SetFileName(name.c_str()));
  EXPECT_EQ(ST_NECFG, f->GetScriptType());
  EXPECT_EQ(9437185u, f->GetNEId());
  EXPECT_EQ("NE1_(UTF-8)", f->GetNEName());

  // An NE id with a network-wide type is refused.
  const size_t mark = utiltest::Mark();
  EXPECT_FALSE(f->SetFileName(ST_NWCFG, 1, "x"));
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "TFileName::SetFileName is not ST_NECFG or ST_PORTNAME."));
}

TEST(ScriptFileName, NameSettings) {
  TFileName* f = TFileName::Instance();
  TFileName::ResetScriptFileNameStyle();
  // A name that is neither GBK nor ISO 8859-1 (not UTF-8 at all) is dropped.
  WriteScriptValues("scriptname.forcewithoutnename = 0\nencoding.curscriptencoding = 0\n");
  ASSERT_TRUE(f->SetFileName(ST_NWCFG, "\xff\xfe"));
  EXPECT_EQ("_(GBK)", f->GetNMName());
  EXPECT_EQ("NWCfg__(GBK).txt", f->GetFileName());
  // Chinese text is kept.
  ASSERT_TRUE(f->SetFileName(ST_NWCFG, "\xe7\xbd\x91\xe7\xbb\x9c"));
  EXPECT_EQ("NWCfg_\xe7\xbd\x91\xe7\xbb\x9c_(GBK).txt", f->GetFileName());
  // Names left out, no encoding configured.
  WriteScriptValues("scriptname.forcewithoutnename = 1\n");
  ASSERT_TRUE(f->SetFileName(ST_NMINFO, "whatever"));
  EXPECT_EQ("NMInfo_Local NM.txt", f->GetFileName());
  WriteScriptValues("encoding.curscriptencoding = 2\n");
  EXPECT_EQ("A_(ISO8859-1)", f->ModifyToSupportName(ST_NWCFG, "A"));
  int enc = -1;
  EXPECT_EQ(0, GetCfgEncodingFlag(enc));
  EXPECT_EQ(2, enc);
  WriteScriptValues("");
  enc = 7;
  EXPECT_EQ(-1, GetCfgEncodingFlag(enc));
  EXPECT_EQ(7, enc);
}

std::string NoExport(uint32_t) { return "x.txt"; }

TEST(ScriptFileName, ExportNameFunctions) {
  TFileName* f = TFileName::Instance();
  TFileName::ExportNameFunc tmp = f->getGetExportFileNameFunc(ST_NWCFG);
  ASSERT_NE(nullptr, tmp);
  const std::string name = tmp(3);
  EXPECT_TRUE(name.empty() || std::regex_match(name, std::regex("Tmp_3_\\d+_\\d+\\.txt"))) << name;
  const size_t mark = utiltest::Mark();
  f->registerGetExportFileNameFunc(9, nullptr);
  EXPECT_EQ(nullptr, f->getGetExportFileNameFunc(9));
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), ">> Error:get transact function fail!! ScriptType = 9"));
  f->registerGetExportFileNameFunc(9, &NoExport);
  EXPECT_EQ(&NoExport, f->getGetExportFileNameFunc(9));
}

// ---- vote files ----------------------------------------------------------------

TEST(ProcVote, TheFirstNameIsElected) {
  tolva_test::TempDir ssl;
  setenv("SSL_ROOT", ssl.Path().c_str(), 1);
  ns_mantlekit::GetEnvValue("SSL_ROOT", true, true);
  ProcessFileMgr* m = ProcessFileMgr::Instance();
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(ssl.Path() + "/procvote", GetProcVoteDir());
  EXPECT_FALSE(m->CheckIfCurrentProcVoted(2, 1)) << "missing folder";

  EXPECT_EQ(-1, WriteProcFile(0, 5));
  EXPECT_FALSE(tolva_test::FileExists(ssl.File("procvote/error")));
  EXPECT_EQ(0, WriteProcFile(2, 1));
  EXPECT_EQ(0, WriteProcFile(10, 1));
  EXPECT_TRUE(tolva_test::FileExists(ssl.File("procvote/2_1.text")));
  EXPECT_TRUE(m->CheckIfCurrentProcVoted(10, 1)) << "10_1.text sorts before 2_1.text";
  EXPECT_FALSE(m->CheckIfCurrentProcVoted(2, 1));
  EXPECT_FALSE(m->CheckIfCurrentProcVoted(1, 1)) << "no file of its own";
  EXPECT_FALSE(tolva_test::FileExists(ssl.File("procvote/1_1.text")));
  mkdir(ssl.File("procvote/0_dir").c_str(), 0755);
  EXPECT_TRUE(m->CheckIfCurrentProcVoted(10, 1)) << "folders do not count";
  std::vector<std::string> names;
  EXPECT_EQ(PROCVOTE_ERR_OPENDIR, m->GetFilesInDir(names, ssl.File("none")));
  unsetenv("SSL_ROOT");
}

// ---- error list -----------------------------------------------------------------

TEST(ErrList, MatchesTheGoldenText) {
  tolva_test::TempDir dir;
  TScriptManagementResult r;
  r.m_vecNEExportErr.push_back({0x90001, 12, 0x4200AB01});
  r.m_vecPortExportErr.push_back({0x90002, 0, (3u << 16) | 7u, 40, 5, 255});
  r.m_vecImportErr.push_back({"NEData_1_a.txt", 17, "bad value", 0x1F});
  r.m_vecImportErr.push_back({"NEData_1_a.txt", 18, "", 2});
  const std::string file = dir.File("err.txt");
  WriteErrInfo(file.c_str(), r, "admin", 0x2010302);
  std::string text = tolva_test::ReadFile(file);
  // The time of writing varies: replace it.
  text = std::regex_replace(text, std::regex("// \\w{3} \\w{3} [ \\d]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n by admin"),
                            "// <time>\n by admin");
  const std::string golden =
      "//{{nm_version=unknown}}\n"
      "//{{script_version=2.1.3.2}}\n"
      "\n// Error List file\n// <time>\n by admin\n"
      "ErrList for export:(Total count 1)\n"
      "ErrorCode:1107340033 (0X4200AB01), NEId:9-1, ConfigItem(12)\n"
      "ErrList for export:(Total count 1)\n"
      "ErrorCode:255 (0XFF), NEId:9-2, ShelfID: 3, SlotID:7, PortID:40, ConfigItem(5)\n"
      "// Imported file version:0x2010302\n\n"
      "ErrList for import:(Total count 2)\n"
      "ErrorCode:31(1f), Filename:NEData_1_a.txt, Line(17), bad value\n"
      "ErrorCode:2(2), Filename:NEData_1_a.txt, Line(18)\n"
      "\n//End\n";
  EXPECT_EQ(golden, text);
}

TEST(ErrList, OnlyImportErrorsAndNothingAtAll) {
  tolva_test::TempDir dir;
  TScriptManagementResult r;
  WriteErrInfo(dir.File("none.txt").c_str(), r, "a", 1);
  EXPECT_FALSE(tolva_test::FileExists(dir.File("none.txt")));
  r.m_vecImportErr.push_back({"f", 1, "", 3});
  WriteErrInfo(dir.File("imp.txt").c_str(), r, "a", 1);
  const std::string text = tolva_test::ReadFile(dir.File("imp.txt"));
  EXPECT_EQ(std::string::npos, text.find("ErrList for export"));
  EXPECT_NE(std::string::npos, text.find("// Imported file version:0x1\n\nErrList for import:(Total count 1)\n"));
  const size_t mark = utiltest::Mark();
  WriteErrInfo(nullptr, r, "a", 1);
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "ERROR: filemgr:141, null, a"));
}

TEST(ErrList, AFileThatCannotBeMadeIsTracedWithItsCode) {
  tolva_test::TempDir dir;
  TScriptManagementResult r;
  r.m_vecImportErr.push_back({"f", 1, "", 3});
  const size_t mark = utiltest::Mark();
  WriteErrInfo(dir.Path().c_str(), r, "a", 1);
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "open ErrFile:" + dir.Path() + " fail!errCode:21!"));
  // The file's folder is made when it is missing.
  const std::string deep = dir.Path() + "/x/y/err.txt";
  WriteErrInfo(deep.c_str(), r, "a", 1);
  EXPECT_NE(std::string::npos, tolva_test::ReadFile(deep).find("ErrList for import:(Total count 1)\n"));
}

// ---- passwords ------------------------------------------------------------------

class Passwords : public ::testing::Test {
 protected:
  void SetUp() override {
    ZetoKeyStore::Instance().SetPath(dir.File("keys/tolva.key"));
    ZETOSetting::SecureSetting::Instance()->SetPath(dir.File("keys/secure-settings.conf"));
  }
  void TearDown() override {
    ZetoKeyStore::Instance().SetPath("");
    ZETOSetting::SecureSetting::Instance()->SetPath("");
  }
  tolva_test::TempDir dir;
};

TEST_F(Passwords, NewFormRoundTrips) {
  for (int alg : {1, 2}) {
    std::string pwd = "ne-login-Pass1";
    ASSERT_EQ(0, TEScriptEncryptPasswordEx(pwd, alg)) << alg;
    EXPECT_EQ(std::string::npos, pwd.find("ne-login"));
    ASSERT_EQ(0, TEScriptDecryptPasswordEx(pwd, alg)) << alg;
    EXPECT_EQ("ne-login-Pass1", pwd);
  }
  std::string empty;
  EXPECT_EQ(0, TEScriptEncryptPasswordEx(empty, 1));
  EXPECT_TRUE(empty.empty());
  std::string p = "x";
  const size_t mark = utiltest::Mark();
  EXPECT_EQ(-1, TEScriptEncryptPasswordEx(p, 3));
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "invalid script_algid 3"));
  std::string q = "Zzz";
  EXPECT_EQ(-1, TEScriptDecryptPasswordEx(q, 3));
  EXPECT_EQ(-1, TEScriptDecryptPasswordEx(empty, 1));
  // A text that is no cipher text fails and is emptied.
  std::string bad = "Znot-a-cipher";
  EXPECT_NE(0, TEScriptDecryptPasswordEx(bad, 2));
  EXPECT_TRUE(bad.empty());
}

TEST_F(Passwords, OldFormWithTheDefaultAndTheConfiguredKey) {
  for (const char* plain : {"secret", "exactly8", "a longer password"}) {
    std::string old = TEEncodeOldPassword(plain);
    ASSERT_EQ(0u, old.size() % 16);
    ASSERT_EQ(0, TEScriptDecryptPasswordEx(old, 1)) << plain;
    EXPECT_EQ(plain, old);
  }
  // Another key in the setting: texts made under it decode, the default's do not.
  const std::string underDefault = TEEncodeOldPassword("secret");
  ASSERT_EQ(0, ZETOSetting::SecureSetting::Instance()->SetParam(OLD_SCRIPT_PWD_KEY_SETTING, "K3y-0th3"));
  EXPECT_EQ("K3y-0th3", GetOldScriptPwdKey());
  std::string underNew = TEEncodeOldPassword("secret");
  EXPECT_NE(underDefault, underNew);
  ASSERT_EQ(0, TEScriptDecryptPasswordEx(underNew, 1));
  EXPECT_EQ("secret", underNew);
  std::string stale = underDefault;
  ASSERT_EQ(0, TEScriptDecryptPasswordEx(stale, 1));
  EXPECT_NE("secret", stale);
}

TEST_F(Passwords, OldFormEdgeCases) {
  std::string odd(24, '1');
  const size_t mark = utiltest::Mark();
  EXPECT_EQ(-1, TEScriptDecryptPasswordEx(odd, 1));
  EXPECT_EQ(std::string(24, '1'), odd);
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "string is not old one"));
  // A group that does not read as hex stays as it is.
  std::string g = "GG00000000000000";
  TEDecryptPassword(g);
  EXPECT_EQ("GG00000000000000", g);
  // A decoded 127 ends the group's text.
  const std::string key = GetOldScriptPwdKey();
  char hex[3];
  std::string grp;
  const unsigned char bytes[8] = {'a', 'b', 0x7F, 'c', 'd', 'e', 'f', 'g'};
  for (int i = 0; i < 8; ++i) {
    std::snprintf(hex, sizeof(hex), "%02X", static_cast<unsigned>(bytes[i] ^ static_cast<unsigned char>(key[i])));
    grp += hex;
  }
  TEDecryptPassword(grp);
  EXPECT_EQ("ab", grp);
}

TEST_F(Passwords, ImportedOldFormBecomesTheSystemsOwnForm) {
  std::string pwd = TEEncodeOldPassword("imported");
  std::string keyInfo = dir.File("cryptoInfo");
  ASSERT_EQ(0, TEScriptDecryptPasswordEx(pwd, keyInfo, 1));
  EXPECT_EQ(0u, pwd.find("Z18$"));
  std::string plain;
  ASSERT_EQ(0, ZETOAESCipher::decryptEx(pwd, plain, ZETOAESCipher::ALGID_AES128_ECB));
  EXPECT_EQ("imported", plain);
  // A new-form text whose key information cannot be read stays as it was.
  std::string foreign = "Z19$unknown$00";
  const size_t mark = utiltest::Mark();
  EXPECT_NE(0, TEScriptDecryptPasswordEx(foreign, keyInfo, 2));
  EXPECT_EQ("Z19$unknown$00", foreign);
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "TransformCiphera field!"));
}

TEST(StringSecGuard, OverwritesBothStrings) {
  std::string a = "abc";
  std::string b;
  { TEStringSecGuard g(&a, &b); }
  EXPECT_EQ("000", a);
  EXPECT_TRUE(b.empty());
}

// ---- backup wait -------------------------------------------------------------------

TEST(BackupWait, WaitsAtMost180TimesFortySeconds) {
  TEDBBackUpChecker checker("scriptimport");
  int sleeps = 0;
  int slept = 0;
  int asked = 0;
  checker.SetBlockedFn([&] {
    ++asked;
    return true;
  });
  checker.SetSleepFn([&](int s) {
    ++sleeps;
    slept += s;
  });
  ResetIncreaseGauge();
  checker.RunFirst(true);
  EXPECT_EQ(180, sleeps);
  EXPECT_EQ(181, asked) << "the guard is asked before the budget is looked at";
  EXPECT_EQ(7200, slept);
  EXPECT_EQ(99, GetIncreaseGauge()) << "raised once per wait, kept below 100";

  // Unblocked after three waits; without progress nothing is raised.
  int calls = 0;
  sleeps = 0;
  checker.SetBlockedFn([&] { return ++calls <= 3; });
  ResetIncreaseGauge();
  checker.RunFirst(false);
  EXPECT_EQ(3, sleeps);
  EXPECT_EQ(0, GetIncreaseGauge());
}

TEST(BackupWait, TheRealGuardDoesNotBlockWithoutABackup) {
  TEDBBackUpChecker checker("scriptimport");
  int sleeps = 0;
  checker.SetSleepFn([&](int) { ++sleeps; });
  checker.RunFirst(true);
  EXPECT_EQ(0, sleeps);
}

// ---- small helpers --------------------------------------------------------------------

TEST(ScriptHelpers, MmlDirectoryAndRestoreFlag) {
  tolva_test::TempDir cwd;
  char old[4096];
  ASSERT_NE(nullptr, getcwd(old, sizeof(old)));
  ASSERT_EQ(0, chdir(cwd.Path().c_str()));
  EXPECT_EQ("./trans/var/dump/nemmlscript", GetNeMmlScriptRootDirectory());
  EXPECT_TRUE(tolva_test::FileExists(cwd.File("trans/var/dump/nemmlscript")));
  utiltest::Write("etc/conf/ems.cfg", "nemmlscript_path = var\\mml\n");
  EXPECT_EQ("trans/var/mml", GetNeMmlScriptRootDirectory());
  EXPECT_TRUE(tolva_test::FileExists(cwd.File("trans/var/mml")));
  // A folder that cannot be made: the path is still returned, and the trace
  // carries the code of the failed make.
  tolva_test::WriteFile(cwd.File("trans/blocker"), "");
  utiltest::Write("etc/conf/ems.cfg", "nemmlscript_path = blocker/x\n");
  const size_t mark = utiltest::Mark();
  EXPECT_EQ("trans/blocker/x", GetNeMmlScriptRootDirectory());
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark),
                            "GetNeMmlScriptRootDirectory:mkdir_all failed, ret = " + std::to_string(ENOTDIR) + "."));
  ::unlink((utiltest::Root() + "/etc/conf/ems.cfg").c_str());
  ASSERT_EQ(0, chdir(old));

  EXPECT_FALSE(GetFlagNESciptFileToRestoreNEdata());
  {
    RestoreNEdataFlag outer(true);
    EXPECT_TRUE(RestoreNEdataFlag::GetFlagNESciptFileToRestoreNEdata());
    { RestoreNEdataFlag inner(true); }
    EXPECT_FALSE(GetFlagNESciptFileToRestoreNEdata()) << "the inner scope sets it back to false";
  }
}

}  // namespace
