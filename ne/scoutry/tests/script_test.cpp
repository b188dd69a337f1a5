// The "cfg-scoutrypara" script section on SQLite and PostgreSQL: the export
// line, import back, an empty password, several commands in a row, partial
// commands, and the import onto another installation whose password is
// re-keyed from the exporting key (kept when that fails).
#include <gtest/gtest.h>

#include <filesystem>

#include "DbTestEnv.h"
#include "NEDectDataMgr.h"
#include "ScoutryNotifyMgr.h"
#include "ScoutryTestEnv.h"
#include "ScoutryUtil.h"
#include "ScriptScoutryParaIF.h"
#include "SysConfReader.h"
#include "TEScoutryDBOper.h"
#include "TestSupport.h"
#include "VUDOScriptErrMgr.h"
#include "ZETOAESCipher.h"
#include "ZetoKeyStore.h"
#include "udao.h"

namespace {

const char kSecret[] = "Cr3ation-Secret!";
constexpr uint32_t kOther = 0x6F0001;
const std::map<uint32_t, std::string> kSections = {{SCRIPT_CMD_SCOUTRY_PARA, "cfg-scoutrypara"},
                                                   {kOther, "cfg-telnetemplate"}};

class ScoutryScript : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    const char* root = std::getenv("APP_ROOT");
    ASSERT_NE(nullptr, root);
    const std::string rel = "rtsp/InvConcordmgr/zod/concordmgr/conf/script_enum.xml";
    std::filesystem::create_directories(std::filesystem::path(std::string(root) + "/" + rel).parent_path());
    tolva_test::WriteFile(std::string(root) + "/" + rel,
                          tolva_test::ReadFile(tolva_test::SourceDir() + "/package/" + rel));
  }
  void SetUp() override {
    scoutry_test::LoadDeployment(m_dir, GetParam(), KeyFile("a"));
    if (IsSkipped() || HasFatalFailure()) return;
    scoutry_test::EmptyTablesAndCaches({"tbl_scoutry_para"});
    if (HasFatalFailure()) return;
    NEDectDataMgr::instance().GetUsrPara();
    VUDO_script::TEScriptErrMgr::Instance()->Clear();
  }
  void TearDown() override {
    ZetoKeyStore::Instance().SetPath("");
    ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  }
  // The install key of installation `name`.
  void Install(const std::string& name) {
    ZetoKeyStore::Instance().SetPath(KeyFile(name));
    ASSERT_EQ(0, ZetoKeyStore::Instance().Init());
  }
  std::string KeyFile(const std::string& name) { return m_dir.File("keys-" + name + "/tolva.key"); }
  void Store(int enable, bool create, bool upload, bool ssl, const std::string& user, const std::string& pwd) {
    TEUserPara p;
    p.mEnableOld = (enable & 1) != 0;
    p.mEnableNew = (enable & 2) != 0;
    p.mPara.mCreate = create;
    p.mPara.mUpload = upload;
    p.mPara.mSSL = ssl;
    p.mPara.mUsrName = user;
    p.mPara.mPasswd = pwd;
    ASSERT_EQ(0, NEDectDataMgr::instance().SetUsrPara(p));
  }
  std::string Export(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    VUDO_script::ScriptFile f(kSections);
    EXPECT_EQ(0, f.OpenForWrite(path));
    ScriptScoutryParaIF s;
    EXPECT_EQ(0u, s.ExportFunc(0, SCRIPT_CMD_SCOUTRY_PARA, &f).m_ulRetCode);
    EXPECT_EQ(0, f.Close());
    return tolva_test::ReadFile(path);
  }
  // Imports; the code of the command the import stopped at (0 at the end).
  uint32_t Import(const std::string& path) {
    VUDO_script::ScriptFile f(kSections);
    EXPECT_EQ(0, f.OpenForRead(path));
    ScriptScoutryParaIF s;
    EXPECT_EQ(0u, s.ImportFunc(0, SCRIPT_CMD_SCOUTRY_PARA, &f).m_ulRetCode);
    const uint32_t next = f.GetNextCmdCode();
    f.Close();
    return next;
  }
  void WriteScript(const std::string& path, const std::vector<VUDO_script::TScriptCmdRef>& cmds) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    VUDO_script::ScriptFile f(kSections);
    ASSERT_EQ(0, f.OpenForWrite(path));
    for (const auto& c : cmds) ASSERT_TRUE(f.WriteCmd(c));
    ASSERT_EQ(0, f.Close());
  }
  tolva_test::TempDir m_dir;
};

VUDO_script::TScriptCmdRef Cmd(const std::vector<std::pair<std::string, std::string>>& params,
                               uint32_t code = SCRIPT_CMD_SCOUTRY_PARA) {
  VUDO_script::TScriptCmdRef c(code);
  for (const auto& p : params) c.AddPara(p.first, p.second, true, false);
  return c;
}

}  // namespace

TEST_P(ScoutryScript, ExportWritesOneCommandAndImportRestoresIt) {
  Store(3, true, false, true, "root", kSecret);
  const std::string text = Export(m_dir.File("x/cfg.txt"));
  EXPECT_EQ(0u, text.find("[cfg-scoutrypara] enable=\"old-and-new\",create=\"enable\",upload=\"disable\","
                          "linkmode=\"ssl\",neuser=\"root\",nepasswd=\"Z19$"))
      << text;
  EXPECT_EQ(std::string::npos, text.find(kSecret));
  ASSERT_EQ(0, ZETOAESCipher::WriteCryptoInfo(m_dir.File("x/cryptoInfo")));

  Store(0, false, true, false, "other", "other-pw");
  EXPECT_EQ(0u, Import(m_dir.File("x/cfg.txt")));
  const TEUserPara p = NEDectDataMgr::instance().GetUsrPara();
  EXPECT_TRUE(p.mEnableOld);
  EXPECT_TRUE(p.mEnableNew);
  EXPECT_TRUE(p.mPara.mCreate);
  EXPECT_FALSE(p.mPara.mUpload);
  EXPECT_TRUE(p.mPara.mSSL);
  EXPECT_EQ("root", p.mPara.mUsrName);
  EXPECT_EQ(kSecret, p.mPara.mPasswd);
  EXPECT_TRUE(VUDO_script::TEScriptErrMgr::Instance()->GetImportResults().empty());

  // No script file: -1 both ways.
  ScriptScoutryParaIF s;
  EXPECT_EQ(static_cast<uint64_t>(-1), s.ExportFunc(0, SCRIPT_CMD_SCOUTRY_PARA, nullptr).m_ulRetCode);
  EXPECT_EQ(static_cast<uint64_t>(-1), s.ImportFunc(0, SCRIPT_CMD_SCOUTRY_PARA, nullptr).m_ulRetCode);
}

TEST_P(ScoutryScript, EmptyPasswordAndPartialCommands) {
  Store(1, false, false, false, "u", "");
  const std::string text = Export(m_dir.File("e/cfg.txt"));
  EXPECT_NE(std::string::npos, text.find("enable=\"old\"")) << text;
  EXPECT_NE(std::string::npos, text.find("nepasswd=\"\"")) << text;
  Store(1, false, false, false, "u", "stored");
  ASSERT_EQ(0, ZETOAESCipher::WriteCryptoInfo(m_dir.File("e/cryptoInfo")));
  SetScoutryLineObserver(&scoutry_test::CatchLine);
  scoutry_test::Lines().Clear();
  Import(m_dir.File("e/cfg.txt"));
  SetScoutryLineObserver(nullptr);
  EXPECT_EQ("", NEDectDataMgr::instance().GetUsrPara().mPara.mPasswd);
  // The empty text is re-keyed like any other, which fails and is traced;
  // nothing is reported to the import's result.
  EXPECT_TRUE(scoutry_test::Lines().Has("ScriptScoutryParaIF::ImportFunc--TransformCiphera field!"));
  EXPECT_TRUE(VUDO_script::TEScriptErrMgr::Instance()->GetImportResults().empty());

  // A command of only "neuser" replaces everything: flags off, no password.
  Store(3, true, true, true, "root", kSecret);
  WriteScript(m_dir.File("p/cfg.txt"), {Cmd({{"neuser", "admin"}})});
  Import(m_dir.File("p/cfg.txt"));
  const TEUserPara p = NEDectDataMgr::instance().GetUsrPara();
  EXPECT_FALSE(p.mEnableOld || p.mEnableNew || p.mPara.mCreate || p.mPara.mUpload || p.mPara.mSSL);
  EXPECT_EQ("admin", p.mPara.mUsrName);
  EXPECT_EQ("", p.mPara.mPasswd);
}

TEST_P(ScoutryScript, CommandsInARowStopAtAnotherCode) {
  WriteScript(m_dir.File("r/cfg.txt"), {Cmd({{"enable", "new"}, {"neuser", "first"}}),
                                        Cmd({{"enable", "old-and-new"}, {"create", "enable"}, {"neuser", "second"}}),
                                        Cmd({{"templatename", "t"}}, kOther), Cmd({{"neuser", "third"}})});
  EXPECT_EQ(kOther, Import(m_dir.File("r/cfg.txt")));
  const TEUserPara p = NEDectDataMgr::instance().GetUsrPara();
  EXPECT_EQ("second", p.mPara.mUsrName);
  EXPECT_TRUE(p.mEnableOld);
  EXPECT_TRUE(p.mEnableNew);
  EXPECT_TRUE(p.mPara.mCreate);
}

TEST_P(ScoutryScript, AStoreThatFailsIsTracedReportedAndTheImportGoesOn) {
  // A password this installation can read but not store (over 4096
  // characters): the store is refused, traced and its line reported; the
  // stored parameters stay and the next command is still imported.
  Store(1, false, false, false, "kept", "kept-password");
  std::string cipher;
  ASSERT_EQ(0, ZETOAESCipher::encryptEx(std::string(SCOUTRY_MAX_PASSWD + 1, 'x'), cipher,
                                        ZETOAESCipher::ALGID_AES256_GCM));
  ASSERT_EQ(0, ZETOAESCipher::WriteCryptoInfo(m_dir.File("f/cryptoInfo")));
  WriteScript(m_dir.File("f/cfg.txt"),
              {Cmd({{"neuser", "too-long"}, {"nepasswd", cipher}}), Cmd({{"enable", "new"}, {"neuser", "next"}})});
  SetScoutryLineObserver(&scoutry_test::CatchLine);
  scoutry_test::Lines().Clear();
  Import(m_dir.File("f/cfg.txt"));
  SetScoutryLineObserver(nullptr);
  EXPECT_TRUE(
      scoutry_test::Lines().Has("ScriptScoutryParaIF::ImportFunc--oNEDectDataMgr::instance()->SetUsrPara field!"));
  EXPECT_FALSE(scoutry_test::Lines().Has("ScriptScoutryParaIF::ImportFunc--TransformCiphera field!"));
  const auto results = VUDO_script::TEScriptErrMgr::Instance()->GetImportResults();
  ASSERT_EQ(1u, results.size());
  EXPECT_EQ(1, results[0].iLine);
  EXPECT_NE(0u, results[0].ulErrCode);
  const TEUserPara p = NEDectDataMgr::instance().GetUsrPara();
  EXPECT_EQ("next", p.mPara.mUsrName);
  EXPECT_TRUE(p.mEnableNew);
}

TEST_P(ScoutryScript, ImportOntoAnotherInstallationReKeysThePassword) {
  Store(2, true, false, false, "root", kSecret);
  Export(m_dir.File("a/cfg.txt"));
  ASSERT_EQ(0, ZETOAESCipher::WriteCryptoInfo(m_dir.File("a/cryptoInfo")));

  // Installation b does not know a's key: the stored password stays, the
  // line is reported, the other values are taken.
  Install("b");
  Store(0, false, false, false, "b-user", "b-password");
  Import(m_dir.File("a/cfg.txt"));
  TEUserPara p = NEDectDataMgr::instance().GetUsrPara();
  EXPECT_EQ("b-password", p.mPara.mPasswd);
  EXPECT_EQ("root", p.mPara.mUsrName);
  EXPECT_TRUE(p.mEnableNew);
  const auto results = VUDO_script::TEScriptErrMgr::Instance()->GetImportResults();
  ASSERT_EQ(1u, results.size());
  EXPECT_EQ(1, results[0].iLine);
  EXPECT_NE(0u, results[0].ulErrCode);

  // Once a's key is imported into b, the password is converted and stored
  // under b's own key.
  VUDO_script::TEScriptErrMgr::Instance()->Clear();
  int added = 0;
  ASSERT_EQ(0, ZetoKeyStore::Instance().ImportKeys(KeyFile("a"), added));
  ASSERT_EQ(1, added);
  Import(m_dir.File("a/cfg.txt"));
  EXPECT_TRUE(VUDO_script::TEScriptErrMgr::Instance()->GetImportResults().empty());
  p = NEDectDataMgr::instance().GetUsrPara();
  EXPECT_EQ(kSecret, p.mPara.mPasswd);
  std::string current;
  ASSERT_EQ(0, ZetoKeyStore::Instance().CurrentKeyId(current));
  dao::CSqlSession s("MCDB");
  dao::CExecResult r;
  ASSERT_TRUE(
      s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_SELECT, "select sPwd from MCDB..tbl_scoutry_para", dao::no_param, r)
          .IsOK());
  ASSERT_TRUE(r.FetchNextRow());
  std::string stored;
  r >> stored;
  EXPECT_EQ(0u, stored.find("Z19$" + current + "$")) << stored;
}

INSTANTIATE_TEST_SUITE_P(Backends, ScoutryScript, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });
