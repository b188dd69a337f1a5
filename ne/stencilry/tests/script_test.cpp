// The "cfg-telnetemplate" script section on SQLite and PostgreSQL: the export
// lines, the import onto another installation (credentials re-keyed from the
// exporting key), the command cap, the built-in template, unknown owners and
// credentials that cannot be converted.
#include <gtest/gtest.h>

#include <fstream>

#include "DmfResChunnelParaDBOper.h"
#include "ScriptTelnetemplateparaIF.h"
#include "StencilryTestEnv.h"
#include "TemplateIdGenerator.h"
#include "VUDOScriptErrMgr.h"
#include "ZETOAESCipher.h"
#include "ZetoKeyStore.h"
#include "ZetoRes.h"
#include "dmf_res_asn.h"

using namespace stencilry;
using DB = DmfResChunnelParaDBOper;

namespace {

const std::map<uint32_t, std::string> kSections = {{SCRIPT_CMD_TELNET_TEMPLATE, "cfg-telnetemplate"}};

dmf_res_asn::AsnResTelnetTmpl Tmpl(const std::string& name, int type, const std::string& pwd) {
  dmf_res_asn::AsnResTelnetTmpl t;
  t.strTemplName = name;
  t.iTemplType.reset(new AsnInt(type));
  dmf_res_asn::AsnResTelnetPara& p = *t.oResTelnetPara;
  p.iAuthMode = 1;
  p.iIsEnable = 1;
  p.iProctocolType = 1;
  p.strLoginUser = "ops";
  p.strLoginPwd = pwd;
  p.strPrivilegePwd = pwd + "-e";
  p.strUsePrivateKey = "KEY-" + pwd;
  p.iPort = 2222;
  p.iLoginTimeout = 30;
  return t;
}

// The parameter names of one script line, in order.
std::vector<std::string> Keys(const std::string& line) {
  std::vector<std::string> out;
  size_t i = line.find("] ");
  if (i == std::string::npos) return out;
  i += 2;
  while (i < line.size()) {
    const size_t eq = line.find('=', i);
    out.push_back(line.substr(i, eq - i));
    size_t j = eq + 1;
    if (j < line.size() && line[j] == '"') {
      for (++j; j < line.size() && line[j] != '"'; ++j)
        if (line[j] == '\\') ++j;
      ++j;
    } else {
      while (j < line.size() && line[j] != ',') ++j;
    }
    i = j + 1;
  }
  return out;
}

class Script : public stentest::DbCase {
 protected:
  static void SetUpTestSuite() {
    auto& w = stentest::World::Get();
    const std::string conf = w.root.Path() + "/rtsp/InvConcordmgr/zod/concordmgr/conf";
    std::system(("mkdir -p '" + conf + "'").c_str());
    tolva_test::WriteFile(conf + "/script_enum.xml",
                          tolva_test::ReadFile(tolva_test::SourceDir() +
                                               "/package/rtsp/InvConcordmgr/zod/concordmgr/conf/script_enum.xml"));
    ZetoInitResMgr();
    ZetoAddResFileWithAbsolute(
        (tolva_test::SourceDir() + "/package/common/concordmgr/res/en_US/stencilry.res").c_str());
  }
  void SetUp() override {
    DbCase::SetUp();
    if (!Ready()) return;
    alice = db->AddUser("alice", false);
    TemplateIdGenerator::Instance().Seed(0);
    VUDO_script::TEScriptErrMgr::Instance()->Clear();
  }
  void TearDown() override {
    ZetoKeyStore::Instance().SetPath(stentest::World::Get().keyFile);
    ZetoKeyStore::Instance().Init();
  }
  std::string Export(const std::string& path) {
    VUDO_script::ScriptFile f(kSections);
    EXPECT_EQ(0, f.OpenForWrite(path));
    ScriptTelnetemplateparaIF s;
    EXPECT_EQ(0u, s.ExportFunc(0, SCRIPT_CMD_TELNET_TEMPLATE, &f).m_ulRetCode);
    EXPECT_EQ(0, f.Close());
    return tolva_test::ReadFile(path);
  }
  void Import(const std::string& path) {
    VUDO_script::ScriptFile f(kSections);
    ASSERT_EQ(0, f.OpenForRead(path));
    ScriptTelnetemplateparaIF s;
    EXPECT_EQ(0u, s.ImportFunc(0, SCRIPT_CMD_TELNET_TEMPLATE, &f).m_ulRetCode);
    f.Close();
  }
  std::vector<std::string> Names() {
    return db->Rows("select TemplateName from MCDB..tbl_TelnetTemplate order by TemplateID");
  }
  uint32_t alice = 0;
  tolva_test::TempDir dir;
};

TEST_P(Script, ExportWritesEveryTemplateInStoredForm) {
  ASSERT_EQ(0, DB::AddTelnetTmpl(Tmpl("shared", 0, "pw-s"), 0, true));
  ASSERT_EQ(0, DB::AddTelnetTmpl(Tmpl("alices", static_cast<int>(alice), "pw-a"), 0, true));
  ASSERT_EQ(0, DB::AddTelnetTmpl(Tmpl("orphan", 987654, "pw-o"), 0, true));  // no such user
  const std::string text = Export(dir.File("out.txt"));
  const auto lines = tolva_test::SplitLines(text);
  ASSERT_EQ(4u, lines.size()) << text;
  EXPECT_EQ("// TelnetTempl List (Total 3)", lines[0]);
  const std::vector<std::string> keys = {"templatename",    "authmode",        "loginuser",       "loginpwd",
                                         "protocolversion", "isenable",        "protocoltype",    "privilegelevel",
                                         "privilegepwd",    "logintimeout",    "responsetimeout", "port",
                                         "userprivatekey",  "useprivatekeypwd"};
  std::vector<std::string> withOwner = keys;
  withOwner.push_back("templatetype");
  EXPECT_EQ(keys, Keys(lines[1]));
  EXPECT_EQ(withOwner, Keys(lines[2]));
  EXPECT_EQ(keys, Keys(lines[3]));  // an owner without a name is left out
  EXPECT_NE(std::string::npos, lines[2].find("templatetype=\"alice\""));
  EXPECT_NE(std::string::npos, lines[1].find("authmode=\"publickey\",loginuser=\"ops\""));
  EXPECT_NE(std::string::npos, lines[1].find("isenable=\"enable\",protocoltype=\"stelnet\""));
  EXPECT_NE(std::string::npos, lines[1].find("port=2222"));
  EXPECT_EQ(std::string::npos, text.find("pw-"));  // no credential in clear
  EXPECT_NE(std::string::npos, text.find("loginpwd=\"Z19$"));
}

// A value the enumeration description has no text for is written as the
// description gives it: an empty text.
TEST_P(Script, ExportWritesAnUnknownEnumeratedValueAsAnEmptyText) {
  dmf_res_asn::AsnResTelnetTmpl t = Tmpl("odd", 0, "pw-x");
  t.oResTelnetPara->iAuthMode = 77;
  ASSERT_EQ(0, DB::AddTelnetTmpl(t, 0, true));
  const auto lines = tolva_test::SplitLines(Export(dir.File("odd.txt")));
  ASSERT_EQ(2u, lines.size());
  EXPECT_NE(std::string::npos, lines[1].find("authmode=\"\",loginuser=")) << lines[1];
}

TEST_P(Script, ImportOntoAnotherInstallationReKeysTheCredentials) {
  ASSERT_EQ(0, DB::AddTelnetTmpl(Tmpl("builtin", 0, "pw-b"), 0, true));
  ASSERT_EQ(0, DB::AddTelnetTmpl(Tmpl("alices", static_cast<int>(alice), "pw-a"), 0, true));
  const std::string script = dir.File("export/cfg.txt");
  std::system(("mkdir -p '" + dir.File("export") + "'").c_str());
  Export(script);
  ASSERT_EQ(0, ZETOAESCipher::WriteCryptoInfo(dir.File("export/cryptoInfo")));
  const std::string exportingKeys = stentest::World::Get().keyFile;

  // Another installation: its own key, which does not know the exporting key yet.
  db.reset(new stentest::Db(GetParam()));
  alice = db->AddUser("alice", false);
  TemplateIdGenerator::Instance().Seed(0);  // its start: an empty table
  ZetoKeyStore::Instance().SetPath(dir.File("keys-b/tolva.key"));
  ASSERT_EQ(0, ZetoKeyStore::Instance().Init());
  Import(script);
  EXPECT_TRUE(Names().empty());  // nothing stored that could not be read here
  auto results = VUDO_script::TEScriptErrMgr::Instance()->GetImportResults();
  ASSERT_EQ(2u, results.size());
  EXPECT_EQ(script, results[0].strFileName);
  EXPECT_EQ(2, results[0].iLine);
  EXPECT_EQ(3, results[1].iLine);

  // Once the exporting key is imported, the credentials are converted.
  VUDO_script::TEScriptErrMgr::Instance()->Clear();
  int added = 0;
  ASSERT_EQ(0, ZetoKeyStore::Instance().ImportKeys(exportingKeys, added));
  ASSERT_EQ(1, added);
  Import(script);
  EXPECT_TRUE(VUDO_script::TEScriptErrMgr::Instance()->GetImportResults().empty());
  EXPECT_EQ(Names(), (std::vector<std::string>{"builtin", "alices"}));
  std::string current;
  ASSERT_EQ(0, ZetoKeyStore::Instance().CurrentKeyId(current));
  const auto stored = db->Rows("select LoginPwd, TemplateType from MCDB..tbl_TelnetTemplate order by TemplateID");
  EXPECT_EQ(0u, stored[0].find("Z19$" + current + "$"));  // now under this installation's key
  EXPECT_EQ("|" + std::to_string(alice), stored[1].substr(stored[1].find('|')));
  dmf_res_asn::AsnResTelnetTmplLst list;
  TmplReadOptions o;
  o.decrypt = true;
  o.internal = true;
  ASSERT_EQ(0, DB::GetTelnetTmpl(list, o));
  EXPECT_EQ("pw-a", list.Last()->oResTelnetPara->strLoginPwd.str());
  EXPECT_EQ("KEY-pw-a", list.Last()->oResTelnetPara->strUsePrivateKey.str());
  EXPECT_EQ(1, list.Last()->oResTelnetPara->iAuthMode.Value());
  EXPECT_EQ(2222, list.Last()->oResTelnetPara->iPort.Value());

  // Importing again: the built-in template (id 1) is skipped silently, the
  // other name is reported as taken.
  VUDO_script::TEScriptErrMgr::Instance()->Clear();
  Import(script);
  results = VUDO_script::TEScriptErrMgr::Instance()->GetImportResults();
  ASSERT_EQ(1u, results.size());
  EXPECT_EQ(3, results[0].iLine);
  EXPECT_EQ(static_cast<uint64_t>(ERR_TEMPLATE_NAME_EXISTS), results[0].ulErrCode);
}

TEST_P(Script, ImportCapAndUnknownOwner) {
  const std::string path = dir.File("many.txt");
  {
    std::ofstream f(path);
    f << "// TelnetTempl List (Total 1005)\n";
    f << "[cfg-telnetemplate] templatename=\"ghosts\",templatetype=\"nobody\",port=23\n";
    f << "[cfg-telnetemplate] templatename=\"no-port\",authmode=\"unheard-of\"\n";
    for (int i = 3; i <= 1005; ++i) f << "[cfg-telnetemplate] templatename=\"t" << i << "\",port=" << i << "\n";
  }
  Import(path);
  // 1001 commands were handled: the unknown owner is reported, 1000 added.
  EXPECT_EQ(db->Rows("select count(*) from MCDB..tbl_TelnetTemplate"), (std::vector<std::string>{"1000"}));
  EXPECT_EQ(db->Rows("select max(Port) from MCDB..tbl_TelnetTemplate"), (std::vector<std::string>{"1001"}));
  EXPECT_EQ(db->Rows("select Port, AuthMode, LoginPwd from MCDB..tbl_TelnetTemplate where TemplateName = 'no-port'"),
            (std::vector<std::string>{"0|0| "}));
  const auto results = VUDO_script::TEScriptErrMgr::Instance()->GetImportResults();
  ASSERT_EQ(1u, results.size());
  EXPECT_EQ(2, results[0].iLine);
  EXPECT_EQ(static_cast<uint64_t>(0x4101F000), results[0].ulErrCode);
  EXPECT_NE(std::string::npos, results[0].strDesc.find("nobody")) << results[0].strDesc;
}

INSTANTIATE_TEST_SUITE_P(Backends, Script, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
