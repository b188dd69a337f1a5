// The stored credential form without a database: lengths, placeholders, the
// older algorithm, cipher failures, listing placeholders and their
// recognition.
#include <gtest/gtest.h>

#include "StencilryErrors.h"
#include "StencilryTestEnv.h"
#include "TelnetCrypt.h"
#include "ZETOAESCipher.h"
#include "ZetoKeyStore.h"

using namespace stencilry;

namespace {

// Leaves UserPrivateKeyPwd empty so that the placeholder path is taken too. The key is built with
// its explicit length of 3 + 1 + 4 = 8 bytes; without it the text would already end at the zero
// byte.
TelnetParaRecord Rec(const std::string& pwd) {
  TelnetParaRecord r;
  r.LoginPwd = pwd;
  r.PrivilegePwd = "enable";
  r.UserPrivateKey = std::string("key\0tail", 8);
  return r;
}

class Crypto : public ::testing::Test {
 protected:
  // The ciphers need the install key, which World sets up once for the process.
  static void SetUpTestSuite() { stentest::World::Get(); }
};

// Encrypts a record at the longest allowed length and reads it back, then goes one byte over the
// limit, then feeds single stored texts to the reader and checks code, clear text and log line.
TEST_F(Crypto, LengthsPlaceholdersAndAlgorithms) {
  TelnetParaRecord r = Rec(std::string(kMaxCredentialLen, 'p'));
  ASSERT_EQ(0, ZetoEncrypt(r));
  EXPECT_EQ(0u, r.LoginPwd.str().find("Z19$"));
  EXPECT_EQ(kEmptyPlaceholder, r.UserPrivateKeyPwd.str());  // empty: the placeholder
  ASSERT_EQ(0, ZetoDecryptRecord(r));
  EXPECT_EQ(std::string(kMaxCredentialLen, 'p'), r.LoginPwd.str());
  EXPECT_EQ("enable", r.PrivilegePwd.str());
  EXPECT_EQ("key", r.UserPrivateKey.str());  // a text: it ends at a zero byte
  EXPECT_EQ("", r.UserPrivateKeyPwd.str());

  // One byte more is refused and no field keeps anything, in clear or not.
  TelnetParaRecord over = Rec(std::string(kMaxCredentialLen + 1, 'p'));
  EXPECT_EQ(ERR_READ_OR_INSERT, ZetoEncrypt(over));
  for (const SecretText* f : {&over.LoginPwd, &over.PrivilegePwd, &over.UserPrivateKey, &over.UserPrivateKeyPwd})
    EXPECT_TRUE(f->empty());

  struct Case {
    const char* what;
    std::string stored;
    int rc;
    std::string clear;
    std::string line;  // how the level-3 line the read logs begins, or empty
  };
  std::string old;
  // Made at run time, because a text of the older algorithm can be read only with the key of this
  // run.
  ASSERT_EQ(0, ZETOAESCipher::encryptEx("legacy", old, ZETOAESCipher::ALGID_AES128_ECB));
  // The lengths in the expected lines are those of the stored texts: for the unknown key 4 + 8 + 1
  // + 4 = 17. In each failing case the field has to end up empty.
  for (const Case& c : std::vector<Case>{
           {"placeholder", " ", 0, "", "3 [ZetoDecrypt]LoginPwd.len=1, devid=7, err="},
           {"empty", "", 0, "", "3 [ZetoDecrypt]LoginPwd.len=0"},
           {"algorithm 18", old, 0, "legacy", ""},
           {"not a cipher text", "hello", ERR_READ_OR_INSERT, "", "3 [ZetoDecrypt]LoginPwd.len=5, devid=7, err="},
           {"unknown key", "Z19$00000000$00ff", ERR_READ_OR_INSERT, "", "3 [ZetoDecrypt]LoginPwd.len=17, devid=7"},
           {"too long to be stored", std::string(kMaxStoredCredentialLen + 1, 'a'), ERR_READ_OR_INSERT, "",
            "3 [ZetoDecrypt]LoginPwd.len=" + std::to_string(kMaxStoredCredentialLen + 1)}}) {
    SecretText f(c.stored);
    // The line list grows over the whole process, so its size before the call marks where this
    // read's lines begin.
    const size_t before = stentest::World::ModuleLines().size();
    EXPECT_EQ(c.rc, ZetoDecrypt(f, 7, "LoginPwd")) << c.what;
    EXPECT_EQ(c.clear, f.str()) << c.what;
    const std::vector<std::string> lines = stentest::World::ModuleLines();
    std::vector<std::string> logged(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
    if (c.line.empty()) {
      EXPECT_TRUE(logged.empty()) << c.what;
    } else {
      ASSERT_EQ(1u, logged.size()) << c.what;
      EXPECT_EQ(0u, logged[0].find(c.line)) << c.what << ": " << logged[0];
    }
  }
}

TEST_F(Crypto, AFailingCipherIsAnError) {
  ZetoKeyStore::Instance().SetPath("/proc/no-such-folder/tolva.key");  // no key can be had
  TelnetParaRecord r = Rec("pw");
  EXPECT_EQ(ERR_READ_OR_INSERT, ZetoEncrypt(r));
  EXPECT_TRUE(r.LoginPwd.empty());
  EXPECT_TRUE(r.PrivilegePwd.empty());
  // The key store is shared by the process, so the good path and key are put back for the tests
  // that follow. The checks above are EXPECTs, which do not leave the test early and so cannot
  // skip this.
  ZetoKeyStore::Instance().SetPath(stentest::World::Get().keyFile);
  ASSERT_EQ(0, ZetoKeyStore::Instance().Init());
}

TEST_F(Crypto, ListingPlaceholders) {
  TelnetParaRecord tmpl = Rec("pw");
  tmpl.TemplateID = 12;
  // A template's credential is shown as a dash and the template's id, an NE's as a dash alone, and
  // an empty credential stays empty in the listing.
  EXPECT_EQ("-12", MaskCredential(tmpl, tmpl.LoginPwd));
  EXPECT_EQ("", MaskCredential(tmpl, tmpl.UserPrivateKeyPwd));
  TelnetParaRecord ne = Rec("pw");
  ne.DevID = 5;
  EXPECT_EQ("-", MaskCredential(ne, ne.LoginPwd));
}

}  // namespace
