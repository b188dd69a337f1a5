// The key rotation handler on SQLite and PostgreSQL: every stored credential
// moves to the new key, binary ones included, and failures put back what was
// written.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "ConcordmgrKeyChangeHandler.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "ZETOAESCipher.h"
#include "ZetoHostLog.h"
#include "ZetoKeyStore.h"
#include "udao.h"

namespace {

std::mutex g_mutex;
std::vector<std::string> g_lines;
void Capture(int level, const char* component, const char* text) {
  if (std::string(component) != "trace3022") return;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.push_back(std::to_string(level) + " " + text);
}

struct Table {
  const char* name;
  const char* key;
  std::vector<std::pair<const char*, bool>> columns;  // name, binary
};
const std::vector<Table> kTables = {
    {"tbl_Remote_dbback_param", "taskId", {{"taskInfo", true}, {"password", true}}},
    {"tbl_TelnetPara",
     "DevID",
     {{"LoginPwd", false}, {"PrivilegePwd", false}, {"UserPrivateKey", true}, {"UserPrivateKeyPwd", false}}},
    {"tbl_TelnetTemplate",
     "TemplateID",
     {{"LoginPwd", false}, {"PrivilegePwd", false}, {"UserPrivateKey", true}, {"UserPrivateKeyPwd", false}}},
    {"tbl_scoutry_para", "id", {{"sPwd", false}}},
};

class RekeyTest : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    static tolva_test::TempDir root;
    setenv("APP_ROOT", root.Path().c_str(), 1);
    std::string conf = root.Path() + "/common/concordmgr/conf";
    for (std::string d : {"/common", "/common/concordmgr", "/common/concordmgr/conf"})
      ::mkdir((root.Path() + d).c_str(), 0755);
    tolva_test::WriteFile(conf + "/udao.xml",
                          tolva_test::ReadFile(tolva_test::SourceDir() + "/package/common/concordmgr/conf/udao.xml"));
  }

  void SetUp() override {
    auto& b = Backend();
    if (tolva_test::ServiceMissing(b.SkipReason())) return;
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(b.DeployFile()));
    ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
    ASSERT_EQ(0, ZetoKeyStore::Instance().Init());
    const char* bin = b.IsPostgres() ? "bytea" : "blob";
    for (const Table& t : kTables) {
      Sql(std::string("drop table if exists MCDB..") + t.name);
      std::string ddl = std::string("create table MCDB..") + t.name + " (" + t.key + " int";
      for (auto& c : t.columns) ddl += std::string(", ") + c.first + " " + (c.second ? bin : "varchar(400)");
      Sql(ddl + ")");
    }
    m_handler.reset(static_cast<ConcordmgrKeyChangeHandler*>(_make_KeyChangeHandler()));
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_lines.clear();
    }
    ZetoHostLogSetSink(&Capture);
  }

  void TearDown() override {
    ZetoHostLogSetSink(nullptr);
    ZetoKeyStore::Instance().SetPath("");
  }

  tolva_test::DbBackend& Backend() { return tolva_test::DbBackend::Get(GetParam()); }

  static std::string Enc(const std::string& plain) {
    std::string out;
    EXPECT_EQ(0, ZETOAESCipher::encryptEx(plain, out, ZETOAESCipher::ALGID_AES256_GCM));
    return out;
  }
  static std::string Dec(const std::string& text) {
    std::string out;
    EXPECT_EQ(0, ZETOAESCipher::decryptEx(text, out, ZETOAESCipher::ALGID_AES256_GCM)) << text;
    return out;
  }

  void Sql(const std::string& sql, const std::map<std::string, dao::CDbValue>& params = {}) {
    dao::CSqlSession s;
    dao::CExecResult r;
    dao::CExecStatus st = params.empty() ? s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, dao::no_param, r)
                                         : s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, params, r);
    ASSERT_TRUE(st.IsOK()) << sql << ": " << st.GetErrMsg();
  }

  // Every stored value of every table, as "table key column=value".
  std::vector<std::string> Snapshot() {
    std::vector<std::string> out;
    for (const Table& t : kTables) {
      dao::CSqlSession s;
      dao::CExecResult r;
      std::string cols = t.key;
      for (auto& c : t.columns) cols += std::string(", ") + c.first;
      dao::CExecStatus st = s.ExecSql_OnlyForFrame(
          "test", 0, "select " + cols + " from MCDB.." + t.name + " order by " + t.key, dao::no_param, r);
      if (!st.IsOK()) {
        out.push_back(std::string(t.name) + " missing");
        continue;
      }
      while (r.FetchNextRow()) {
        std::string row = std::string(t.name) + " " + r.GetValue(0).AsText();
        for (size_t i = 0; i < t.columns.size(); ++i)
          row += std::string(" ") + t.columns[i].first + "=" + r.GetValue(i + 1).Bytes();
        out.push_back(row);
      }
    }
    return out;
  }

  // Values of one column, by key.
  std::map<int, std::string> Column(const std::string& table, const std::string& key, const std::string& col) {
    dao::CSqlSession s;
    dao::CExecResult r;
    s.ExecSql_OnlyForFrame("test", 0, "select " + key + ", " + col + " from MCDB.." + table, dao::no_param, r);
    std::map<int, std::string> out;
    while (r.FetchNextRow()) out[std::stoi(r.GetValue(0).AsText())] = r.GetValue(1).Bytes();
    return out;
  }

  // Two parameter rows, one template, one auto-detection password.
  void Fill() {
    auto blob = [](const std::string& s) { return dao::CDbValue::Blob(s); };
    auto text = [](const std::string& s) { return dao::CDbValue::Text(s); };
    const std::string sharedLogin = Enc("login shared"), sharedKey = Enc("private key shared");
    Sql("insert into MCDB..tbl_Remote_dbback_param (taskId, taskInfo, password) values ({k}, {a}, {b})",
        {{"k", dao::CDbValue::Int(1)}, {"a", blob(Enc("task one"))}, {"b", blob(Enc("backup one"))}});
    Sql("insert into MCDB..tbl_Remote_dbback_param (taskId, taskInfo, password) values ({k}, {a}, {b})",
        {{"k", dao::CDbValue::Int(2)}, {"a", blob("")}, {"b", blob(Enc("backup two"))}});
    for (int dev : {1, 2}) {
      Sql("insert into MCDB..tbl_TelnetPara (DevID, LoginPwd, PrivilegePwd, UserPrivateKey, UserPrivateKeyPwd) "
          "values ({k}, {a}, {b}, {c}, {d})",
          {{"k", dao::CDbValue::Int(dev)},
           {"a", text(sharedLogin)},
           {"b", text(dev == 1 ? Enc("privilege one") : "")},
           {"c", blob(sharedKey)},
           {"d", text(Enc("key password " + std::to_string(dev)))}});
    }
    Sql("insert into MCDB..tbl_TelnetTemplate (TemplateID, LoginPwd, PrivilegePwd, UserPrivateKey, "
        "UserPrivateKeyPwd) values ({k}, {a}, {b}, {c}, {d})",
        {{"k", dao::CDbValue::Int(7)},
         {"a", text(Enc("template login"))},
         {"b", text(Enc("template privilege"))},
         {"c", blob(Enc("template key"))},
         {"d", text(Enc("template key password"))}});
    Sql("insert into MCDB..tbl_scoutry_para (id, sPwd) values (1, {a})", {{"a", text(Enc("detect"))}});
  }

  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_lines;
  }
  bool Traced(const std::string& text) {
    for (const auto& l : Lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  tolva_test::TempDir m_dir;
  std::unique_ptr<ConcordmgrKeyChangeHandler> m_handler;
};

TEST(RekeyColumns, SpecsReadAsNameAndKind) {
  struct Case {
    const char* spec;
    const char* name;
    int kind;
  };
  for (Case c :
       {Case{"UserPrivateKey:I", "UserPrivateKey", 3}, Case{"sPwd", "sPwd", 1}, Case{"a:D", "a", 0},
        Case{"a:S", "a", 1}, Case{"a:T", "a", 2}, Case{"a:", "a", 1}, Case{"a:Q", "a", 1}, Case{"a:I:x", "a", 3}}) {
    EXPECT_EQ(GetColumnName(c.spec), c.name) << c.spec;
    EXPECT_EQ(GetColumnKind(c.spec), c.kind) << c.spec;
  }
  ASSERT_EQ(g_keyChangeColumns.size(), 11u);
  EXPECT_EQ(g_keyChangeColumns[4].column, "UserPrivateKey:I");
  EXPECT_EQ(g_keyChangeColumns[4].key, "DevID");
  EXPECT_EQ(KeyChangeTableName("", "tbl_TelnetPara"), "tbl_TelnetPara");
}

TEST_P(RekeyTest, EveryValueMovesToTheNewKeyAndRollbackPutsTheOldOnesBack) {
  Fill();
  const auto before = Snapshot();
  EXPECT_EQ(KeyChangeTableName("MCDB", "tbl_TelnetPara"), "MCDB.tbl_TelnetPara");
  std::string newId;
  ASSERT_EQ(0, ZetoKeyStore::Instance().Rotate(newId));

  ASSERT_EQ(m_handler->Update(), 0);
  const std::string prefix = "Z19$" + newId + "$";
  const std::map<std::string, std::vector<std::pair<std::string, std::map<int, std::string>>>> want = {
      {"tbl_Remote_dbback_param",
       {{"taskInfo", {{1, "task one"}, {2, ""}}}, {"password", {{1, "backup one"}, {2, "backup two"}}}}},
      {"tbl_TelnetPara",
       {{"LoginPwd", {{1, "login shared"}, {2, "login shared"}}},
        {"PrivilegePwd", {{1, "privilege one"}, {2, ""}}},
        {"UserPrivateKey", {{1, "private key shared"}, {2, "private key shared"}}},
        {"UserPrivateKeyPwd", {{1, "key password 1"}, {2, "key password 2"}}}}},
      {"tbl_TelnetTemplate",
       {{"LoginPwd", {{7, "template login"}}},
        {"PrivilegePwd", {{7, "template privilege"}}},
        {"UserPrivateKey", {{7, "template key"}}},
        {"UserPrivateKeyPwd", {{7, "template key password"}}}}},
      {"tbl_scoutry_para", {{"sPwd", {{1, "detect"}}}}},
  };
  for (const Table& t : kTables) {
    for (const auto& col : want.at(t.name)) {
      auto stored = Column(t.name, t.key, col.first);
      for (const auto& row : col.second) {
        const std::string& v = stored[row.first];
        if (row.second.empty()) {
          EXPECT_EQ(v, "") << t.name << "." << col.first << " " << row.first << ": empty values stay empty";
          continue;
        }
        EXPECT_EQ(v.substr(0, prefix.size()), prefix) << t.name << "." << col.first << " " << row.first;
        EXPECT_EQ(Dec(v), row.second) << t.name << "." << col.first << " " << row.first;
      }
    }
  }
  EXPECT_TRUE(Traced("ConcordmgrKeyChangeHandler::Update UpdateDB success"));

  ASSERT_EQ(m_handler->Rollback(), 0);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(Traced("3 ConcordmgrKeyChangeHandler::Update Rollback success"));
}

TEST_P(RekeyTest, AFailedFifthWriteRestoresTheFourBeforeIt) {
  Fill();
  const auto before = Snapshot();
  std::string newId;
  ASSERT_EQ(0, ZetoKeyStore::Instance().Rotate(newId));
  // Writes go in table and column order: dbback password (two rows), its
  // task data, the shared login password, then the privilege password.
  std::string cond = Backend().IsPostgres() ? "new.PrivilegePwd is distinct from old.PrivilegePwd"
                                            : "new.PrivilegePwd is not old.PrivilegePwd";
  ASSERT_TRUE(Backend().AddFailTrigger("MCDB", "tbl_TelnetPara", "update", cond));
  int rc = m_handler->Update();
  Backend().DropFailTrigger("MCDB", "tbl_TelnetPara", "update");
  EXPECT_NE(rc, 0);
  EXPECT_EQ(m_handler->RollbackMap().at("MCDB").size(), 2u) << "four writes in two tables were made";
  EXPECT_EQ(Snapshot(), before) << "the self-rollback restored them";
  EXPECT_TRUE(Traced("5 ConcordmgrKeyChangeHandler::Update UpdateDB failed! ret = "));
  EXPECT_TRUE(Traced("5 ConcordmgrKeyChangeHandler::Update Self-Rollback success"));
}

TEST_P(RekeyTest, AValueThatCannotBeMovedStopsThePassBeforeAnyWrite) {
  // An enciphered text under a key this install does not hold.
  Fill();
  Sql("update MCDB..tbl_scoutry_para set sPwd = 'Z19$00000000$0badc0ffee0badc0ffee0badc0ffee0badc0ffee'");
  const auto before = Snapshot();
  std::string newId;
  ASSERT_EQ(0, ZetoKeyStore::Instance().Rotate(newId));
  EXPECT_NE(m_handler->Update(), 0) << "a credential left under the old key is a failure";
  EXPECT_EQ(Snapshot(), before);
  for (const auto& l : Lines()) EXPECT_EQ(l.find("0badc0ffee"), std::string::npos) << "no value in the log: " << l;
}

// Texts that are not in enciphered form hold no credential (the built-in
// template's " " placeholders): they stay as they are, the rest moves.
TEST_P(RekeyTest, PlaceholdersStayAndTheRestMoves) {
  Fill();
  Sql("insert into MCDB..tbl_TelnetTemplate (TemplateID, LoginPwd, PrivilegePwd, UserPrivateKey, UserPrivateKeyPwd) "
      "values (1, ' ', ' ', {c}, ' ')",
      {{"c", dao::CDbValue::Blob(" ")}});
  std::string newId;
  ASSERT_EQ(0, ZetoKeyStore::Instance().Rotate(newId));
  ASSERT_EQ(m_handler->Update(), 0);
  for (const char* col : {"LoginPwd", "PrivilegePwd", "UserPrivateKey", "UserPrivateKeyPwd"}) {
    auto stored = Column("tbl_TelnetTemplate", "TemplateID", col);
    EXPECT_EQ(stored[1], " ") << col;
    EXPECT_EQ(stored[7].substr(0, 13), "Z19$" + newId + "$") << col;
  }
  EXPECT_EQ(Dec(Column("tbl_scoutry_para", "id", "sPwd")[1]), "detect");
}

TEST_P(RekeyTest, AFailedReadWritesNothing) {
  Fill();
  Sql("drop table MCDB..tbl_TelnetTemplate");
  const auto before = Snapshot();
  std::string newId;
  ASSERT_EQ(0, ZetoKeyStore::Instance().Rotate(newId));
  EXPECT_EQ(m_handler->Update(), -1);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(Traced("ConcordmgrKeyChangeHandler::varBulkread is not Valid"));
  EXPECT_TRUE(Traced("ConcordmgrKeyChangeHandler::GetDBData MCDB..tbl_TelnetTemplate.LoginPwd failed."));
  EXPECT_FALSE(Traced("MCDB..tbl_TelnetTemplate.PrivilegePwd")) << "later columns are not read";
}

TEST_P(RekeyTest, RollbackOfAFreshHandlerSucceeds) {
  EXPECT_EQ(m_handler->Rollback(), 0);
  EXPECT_TRUE(Traced("ConcordmgrKeyChangeHandler::Update Rollback success"));
  EXPECT_EQ(m_handler->CheckEnv(), 0);
  EXPECT_EQ(m_handler->Finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, RekeyTest, ::testing::ValuesIn(tolva_test::DbBackendNames()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
