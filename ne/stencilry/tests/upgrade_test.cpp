// Take-over of private keys from the temporary key tables at start, on
// SQLite and PostgreSQL: no table, an empty table, a failing row, keys that
// do not decipher, database kind 2, and the NE table before the template
// table.
#include <gtest/gtest.h>

#include "DmfResChunnelParaDBOper.h"
#include "PriKeyUpgrader.h"
#include "StencilryTestEnv.h"
#include "TelnetCrypt.h"
#include "ZETOAESCipher.h"
#include "dmf_res_asn.h"

using namespace stencilry;
using DB = DmfResChunnelParaDBOper;

namespace {

std::string Enc(const std::string& plain, int alg = ZETOAESCipher::ALGID_AES256_GCM) {
  std::string out;
  EXPECT_EQ(0, ZETOAESCipher::encryptEx(plain, out, alg));
  return out;
}

class Upgrade : public stentest::DbCase {
 protected:
  void SetUp() override {
    DbCase::SetUp();
    if (!Ready()) return;
    for (int id : {1, 2, 3})
      ASSERT_EQ("", db->Sql("insert into MCDB..tbl_TelnetPara (DevID, LoginPwd, UserPrivateKey) values (" +
                            std::to_string(id) + ", ' ', '" + Enc("old-key") + "')"));
    ASSERT_EQ("", db->Sql("insert into MCDB..tbl_TelnetTemplate (TemplateID, TemplateName, UserPrivateKey, "
                          "TemplateType) values (4, 't4', '" +
                          Enc("old-key") + "', 0)"));
  }
  // The per-NE temporary table with rows (id, stored key text).
  void NeTmp(const std::vector<std::pair<int, std::string>>& rows) {
    ASSERT_EQ("", db->Sql("create table MCDB..tbl_TelnetPara_tmp (DevID int, UserPrivateKey text)"));
    for (const auto& r : rows)
      ASSERT_EQ("", db->Sql("insert into MCDB..tbl_TelnetPara_tmp values (" + std::to_string(r.first) + ", '" +
                            r.second + "')"));
  }
  bool Exists(const char* table) {
    return db->Rows(std::string("select count(*) from MCDB..") + table)[0].rfind("ERROR", 0) != 0;
  }
  // The key of an NE as the storage reads it (deciphered).
  std::string KeyOf(uint32_t ne) {
    TelnetParaRecord r;
    if (DB::GetTelnetParaOfNE(ne, r) != 0) return "<read failed>";
    return r.UserPrivateKey.str();
  }
};

TEST_P(Upgrade, NoTableChangesNothing) {
  UpgradePriKeys();
  EXPECT_EQ("old-key", KeyOf(1));
  EXPECT_FALSE(Exists("tbl_TelnetPara_tmp"));
}

TEST_P(Upgrade, EmptyTableIsDropped) {
  NeTmp({});
  UpgradePriKeys();
  EXPECT_FALSE(Exists("tbl_TelnetPara_tmp"));
  EXPECT_EQ("old-key", KeyOf(1));
}

TEST_P(Upgrade, KeysAreTakenOverAndTheTablesDroppedNeTableFirst) {
  // The upgrade step leaves the stored form enciphered once more.
  NeTmp({{1, Enc(Enc("new-key-1"))}, {2, Enc(Enc("new-key-2"), ZETOAESCipher::ALGID_AES128_ECB)}, {3, ""}});
  ASSERT_EQ("", db->Sql("create table MCDB..tbl_TelnetTemplate_tmp (TemplateID int, UserPrivateKey text)"));
  ASSERT_EQ("", db->Sql("insert into MCDB..tbl_TelnetTemplate_tmp values (4, '" + Enc(Enc("tmpl-key")) + "')"));
  UpgradePriKeys();
  EXPECT_EQ("new-key-1", KeyOf(1));
  EXPECT_EQ("new-key-2", KeyOf(2));  // taken over from algorithm 18
  EXPECT_EQ("old-key", KeyOf(3));    // an empty key has nothing to take over
  EXPECT_FALSE(Exists("tbl_TelnetPara_tmp"));
  EXPECT_FALSE(Exists("tbl_TelnetTemplate_tmp"));
  dmf_res_asn::AsnResTelnetTmplLst list;
  TmplReadOptions o;
  o.decrypt = true;
  o.internal = true;
  ASSERT_EQ(0, DB::GetTelnetTmpl(list, o));
  EXPECT_EQ("tmpl-key", list.First()->oResTelnetPara->strUsePrivateKey.str());
}

TEST_P(Upgrade, AFailingRowKeepsTheTableAndTheNextStartFinishes) {
  NeTmp({{1, Enc(Enc("k1"))}, {2, Enc(Enc("k2"))}, {3, Enc(Enc("k3"))}});
  std::string err;
  ASSERT_TRUE(db->backend->AddFailTrigger("MCDB", "tbl_TelnetPara", "update", "new.DevID = 2", &err)) << err;
  UpgradePriKeys();
  ASSERT_TRUE(db->backend->DropFailTrigger("MCDB", "tbl_TelnetPara", "update"));
  EXPECT_EQ("k1", KeyOf(1));
  EXPECT_EQ("old-key", KeyOf(2));
  EXPECT_EQ("k3", KeyOf(3));
  EXPECT_TRUE(Exists("tbl_TelnetPara_tmp"));
  UpgradePriKeys();  // the next start
  EXPECT_EQ("k1", KeyOf(1));
  EXPECT_EQ("k2", KeyOf(2));
  EXPECT_FALSE(Exists("tbl_TelnetPara_tmp"));
}

// A key that deciphers under neither algorithm is skipped (logged) and does
// not keep the table; one that the fall-back deciphers to nothing empties the
// stored key.
TEST_P(Upgrade, KeysThatDoNotDecipherAreSkippedAndTheTableDropped) {
  std::string emptyKey;  // deciphers to nothing under algorithm 18
  ASSERT_EQ(0, ZETOAESCipher::encryptEx("", emptyKey, ZETOAESCipher::ALGID_AES128_ECB));
  struct Case {
    std::string stored;
    std::string keyAfter;
    bool logged;
  };
  const std::vector<Case> cases = {{"Z19$nokey$00ff", "old-key", true},
                                   {"plain text", "old-key", true},
                                   {emptyKey, "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    db->Sql("drop table if exists MCDB..tbl_TelnetPara_tmp");
    ASSERT_EQ("", db->Sql("update MCDB..tbl_TelnetPara set UserPrivateKey = '" + Enc("old-key") + "'"));
    NeTmp({{1, Enc(Enc("good"))}, {2, c.stored}});
    const size_t before = stentest::World::ModuleLines().size();
    UpgradePriKeys();
    EXPECT_EQ("good", KeyOf(1));
    EXPECT_EQ(c.keyAfter, KeyOf(2));
    EXPECT_FALSE(Exists("tbl_TelnetPara_tmp"));
    bool logged = false;
    const auto lines = stentest::World::ModuleLines();
    for (size_t i = before; i < lines.size(); ++i)
      logged = logged || lines[i].find("[PriKeyUpgrader::DecryptKey] ZETOAESCipher::Decrypt fail: ") != std::string::npos;
    EXPECT_EQ(c.logged, logged);
  }
}

TEST_P(Upgrade, DatabaseKindTwoIsLeftAlone) {
  NeTmp({{1, Enc(Enc("k1"))}});
  UpgradePriKeys(2);
  EXPECT_EQ("old-key", KeyOf(1));
  EXPECT_TRUE(Exists("tbl_TelnetPara_tmp"));
}

INSTANTIATE_TEST_SUITE_P(Backends, Upgrade, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
