// The platform FTP service and the FTP accounts read from a deployment file.

#include <gtest/gtest.h>

#include "FTPAccountIF.h"
#include "FTPConfigure.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZETOAESCipher.h"
#include "ZetoKeyStore.h"

namespace {

class FtpConfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
    ASSERT_EQ(0, ZetoKeyStore::Instance().Init());
  }
  void TearDown() override {
    ZETOcommon::SysConfReader::Instance()->LoadDefaults();
    ZetoKeyStore::Instance().SetPath("");
  }
  void Load(const std::string& json) {
    tolva_test::WriteFile(m_dir.File("deploy.json"), json);
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_dir.File("deploy.json")));
  }
  static std::string Cipher(const std::string& plain) {
    std::string out;
    EXPECT_EQ(0, ZETOAESCipher::encryptEx(plain, out, ZETOAESCipher::ALGID_AES256_GCM));
    return out;
  }
  tolva_test::TempDir m_dir;
};

TEST_F(FtpConfTest, PlatformServiceWithItsPasswordDeciphered) {
  Load(R"({"ftp": {"user": "ftpuser", "password": ")" + Cipher("S3cret!") +
       R"(", "root": "/srv/ftp", "ftpPort": 2121, "sftpPort": 2222}})");
  std::string user, pwd, root;
  int ftp = -1, sftp = -1;
  ASSERT_EQ(0, ZETOcommon::FTPConfigure::instance()->getFtpPara(user, pwd, root, ftp, sftp));
  EXPECT_EQ("ftpuser", user);
  EXPECT_EQ("S3cret!", pwd);
  EXPECT_EQ("/srv/ftp", root);
  EXPECT_EQ(2121, ftp);
  EXPECT_EQ(2222, sftp);
}

TEST_F(FtpConfTest, MissingOrBrokenSettingsGiveCodesAndLeaveOutputs) {
  for (const std::string& json : {std::string(R"({"system": {}})"), std::string(R"({"ftp": "x"})")}) {
    Load(json);
    std::string user = "u", pwd = "p", root = "r";
    int ftp = 1, sftp = 2;
    EXPECT_EQ(ZETOcommon::FTPCONF_ERR_MISSING,
              ZETOcommon::FTPConfigure::instance()->getFtpPara(user, pwd, root, ftp, sftp))
        << json;
    EXPECT_EQ("u", user);
    EXPECT_EQ(1, ftp);
  }
  Load(R"({"ftp": {"user": "a", "password": "not-a-cipher"}})");
  std::string user = "u", pwd = "p", root = "r";
  int ftp = 1, sftp = 2;
  EXPECT_EQ(ZETOcommon::FTPCONF_ERR_CIPHER,
            ZETOcommon::FTPConfigure::instance()->getFtpPara(user, pwd, root, ftp, sftp));
  EXPECT_EQ("p", pwd);
}

TEST_F(FtpConfTest, AccountsInFileOrderPlainOrAsStored) {
  const std::string stored = Cipher("sftp-pass");
  Load(R"({"ftp": {"accounts": [
      {"accountName": "Local SFTP Account", "sftpUserName": "nes", "sftpPassword": ")" +
       stored + R"(", "sftpPort": 2022, "path": "/ftp", "workPath": "pnp", "localServer": true},
      {"accountName": "other", "ftpUserName": "x", "ftpPort": 21}]}})");
  std::list<FTPAccountInfo> accounts;
  ASSERT_EQ(0, FTPAccountIF::GetAllFTPAccountInfo(accounts, false));
  ASSERT_EQ(2u, accounts.size());
  const FTPAccountInfo& first = accounts.front();
  EXPECT_EQ("Local SFTP Account", first.accountName);
  EXPECT_EQ("nes", first.sftpUserName);
  EXPECT_EQ("sftp-pass", first.sftpPassword);
  EXPECT_EQ(2022, first.sftpPort);
  EXPECT_EQ("/ftp", first.path);
  EXPECT_EQ("pnp", first.workPath);
  EXPECT_TRUE(first.localServer);
  EXPECT_EQ("other", accounts.back().accountName);
  ASSERT_EQ(0, FTPAccountIF::GetAllFTPAccountInfo(accounts, true));
  EXPECT_EQ(stored, accounts.front().sftpPassword);

  Load(R"({"ftp": {"user": "a"}})");
  EXPECT_EQ(0, FTPAccountIF::GetAllFTPAccountInfo(accounts, false));
  EXPECT_TRUE(accounts.empty());
  Load(R"({"ftp": {"accounts": [{"accountName": "b", "sftpPassword": "garbage"}]}})");
  EXPECT_EQ(ZETOcommon::FTPCONF_ERR_CIPHER, FTPAccountIF::GetAllFTPAccountInfo(accounts, false));
  EXPECT_TRUE(accounts.empty());
}

}  // namespace
