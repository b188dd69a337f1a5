#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "SMInfoCheckMgr.h"
#include "SecTestEnv.h"
#include "SecureSetting.h"
#include "SysConfReader.h"
#include "ZETOAESCipher.h"
#include "ZETOCheckAccess.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoKeyStore.h"
#include "ZetoSecErrors.h"
#include "ZetoSecurityToken.h"

using ZETOSetting::SecureSetting;
using SettingsTest = SecTest;

TEST_F(SettingsTest, SecureSettingsAreStoredEnciphered) {
  SecureSetting* s = SecureSetting::Instance();
  const std::string pem = "LS0tLS1CRUdJTiBFTkNSWVBURUQgUFJJVkFURSBLRVktLS0tLQ==";
  ASSERT_EQ(0, s->SetParam("/zeto/common/rsakey/pemkey", pem));
  ASSERT_EQ(0, s->SetParam("/zeto/common/rsakey/keypass", "privateKeyPassword=first"));
  ASSERT_EQ(0, s->SetParam("/zeto/common/rsakey/keypass", "privateKeyPassword=second"));
  std::string v;
  ASSERT_EQ(0, s->GetParam("/zeto/common/rsakey/pemkey", v));
  EXPECT_EQ(pem, v);
  ASSERT_EQ(0, s->GetParam("/zeto/common/rsakey/keypass", v));
  EXPECT_EQ("privateKeyPassword=second", v);
  EXPECT_EQ(ZETO_SEC_ERR_NOT_FOUND, s->GetParam("/zeto/none", v));

  const std::string file = tolva_test::ReadFile(s->GetPath());
  EXPECT_EQ(std::string::npos, file.find(pem));
  EXPECT_EQ(std::string::npos, file.find("second"));
  struct stat st;
  ASSERT_EQ(0, stat(s->GetPath().c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);

  for (const char* bad : {"", "a=b", "line\nbreak", " padded", "#comment"})
    EXPECT_EQ(ZETO_SEC_ERR_PARAM, s->SetParam(bad, "x")) << bad;
  ASSERT_EQ(0, s->RemoveParam("/zeto/common/rsakey/pemkey"));
  EXPECT_EQ(ZETO_SEC_ERR_NOT_FOUND, s->GetParam("/zeto/common/rsakey/pemkey", v));

  // A value made under a key this install lacks cannot be read.
  UseKeyFile("other/tolva.key");
  EXPECT_NE(0, s->GetParam("/zeto/common/rsakey/keypass", v));
}

TEST_F(SettingsTest, NoKeyTokenOrPlainTextReachesTheLog) {
  const std::vector<std::string> secrets = {"Sup3r-Secret-Password", "another plain text 42"};
  std::vector<std::string> texts;
  // Successful and failing operations alike.
  for (const std::string& p : secrets) {
    for (int alg : {18, 19}) {
      std::string enc, dec;
      ASSERT_EQ(0, ZETOAESCipher::encryptEx(p, enc, alg));
      ASSERT_EQ(0, ZETOAESCipher::decryptEx(enc, dec, alg));
      std::string bad = enc;
      bad[bad.size() - 3] ^= 1;
      ZETOAESCipher::decryptEx(bad, dec, alg);
      ZETOAESCipher::decryptEx(enc, dec, alg == 18 ? 19 : 18);
      ZETOAESCipher::decryptEx(p, dec, alg);  // plain text handed in by mistake
      texts.push_back(enc);
      std::string none;
      ZETOAESCipher::encryptEx(p, none, 7);
    }
    SecureSetting::Instance()->SetParam("/zeto/test/secret", p);
    std::string v;
    SecureSetting::Instance()->GetParam("/zeto/test/secret", v);
  }
  uint32_t uid = AddUser("carol");
  std::string token, expired;
  ASSERT_EQ(0, ZETOsm::IssueToken(uid, "10.9.9.9", 600, token));
  ASSERT_EQ(0, ZETOsm::IssueToken(uid, "10.9.9.9", 600, expired, 1000));
  std::string tampered = token;
  tampered[tampered.size() - 1] = tampered.back() == '0' ? '1' : '0';
  for (const std::string& t : {token, expired, tampered}) {
    ZETOCheckAccess::isValidToken(t, true);
    std::vector<int> r;
    ZETOCheckAccess::checkAccess(t, 999, {{1, 2, 3, 4}}, r);
    ZETOsm::SMInfoCheckMgr::verifyTokenACL(t, "10.0.0.1");
  }
  std::string newId;
  ASSERT_EQ(0, ZetoKeyStore::Instance().Rotate(newId));
  chmod(KeyFile().c_str(), 0640);
  ZetoKeyStore::Instance().Forget();
  std::string enc;
  ZETOAESCipher::encryptEx(secrets[0], enc, 19);
  chmod(KeyFile().c_str(), 0600);

  // The secrets the log must never show: plain texts, the key bytes, tokens.
  std::vector<std::string> forbidden = secrets;
  const std::string keyText = tolva_test::ReadFile(KeyFile());
  for (size_t pos = keyText.find("key."); pos != std::string::npos; pos = keyText.find("key.", pos + 1))
    forbidden.push_back(keyText.substr(keyText.find('=', pos) + 1, 64));
  ASSERT_GE(forbidden.size(), secrets.size() + 2);
  for (const std::string& t : {token, expired, tampered}) {
    forbidden.push_back(t);
    forbidden.push_back(t.substr(t.rfind(':') + 1));  // the signature alone
  }
  const std::string log = LogText();
  ASSERT_FALSE(log.empty()) << "the failures above are logged";
  for (const std::string& f : forbidden) EXPECT_EQ(std::string::npos, log.find(f)) << f << "\n" << log;
  for (const std::string& t : texts) EXPECT_EQ(std::string::npos, log.find(t)) << t;
}

TEST(AdminUser, TheSettingNamesTheAdministrator) {
  tolva_test::TempDir dir;
  struct Case {
    const char* setting;
    unsigned int admin;
  } cases[] = {{"", 1}, {R"("security": {"adminUserID": "7"},)", 7}, {R"("security": {"adminUserID": "x7"},)", 1}};
  for (const Case& c : cases) {
    tolva_test::WriteFile(dir.File("deploy.json"),
                          std::string("{ ") + c.setting + R"( "dataDir": ")" + dir.Path() + R"(" })");
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(dir.File("deploy.json")));
    EXPECT_EQ(c.admin, ZetoCommonDBUtility::GetAdminID()) << c.setting;
    EXPECT_TRUE(ZetoCommonDBUtility::isAdmin(c.admin));
    EXPECT_FALSE(ZetoCommonDBUtility::isAdmin(c.admin + 1));
  }
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();
}
