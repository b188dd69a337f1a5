// The RSA key commands against a key made by openssl: a password-protected
// PKCS#8 PEM in the secure settings, its password enciphered behind the
// prefix. The commands run through their registered entries, as a server
// process or with the token of a user of the install (SQLite).
#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "PlinthTrace.h"
#include "RsaKeyMsg.h"
#include "SecureSetting.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "WardenRsaKey.h"
#include "WardenSecurity.h"
#include "ZETOAESCipher.h"
#include "ZETOCommonUtils.h"
#include "ZetoKeyStore.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "ZetoTaskCreator.h"

namespace {

// The message the commands take as the current one. The fixture owns it: AsServer() deletes and
// replaces it, and TearDown() deletes the last one.
CmdMSG* g_current = nullptr;
// Registered once in SetUp(); it reads the global at each call, so a replaced message takes effect
// without registering again.
CmdMSG* Current() { return g_current; }

std::string Lower(std::string s) {
  // The lambda takes an unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// SetUp() leaves a fresh 2048-bit key stored with its right password and a server's message as the
// current one. Tests change one of these: AsClient() changes the caller, Store() the password.
class RsaKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both singletons are pointed into the temporary directory before anything is enciphered or
    // stored. They outlive the test, so TearDown() has to reset them.
    ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
    ZETOSetting::SecureSetting::Instance()->SetPath(m_dir.File("secure.conf"));
    const std::string deploy = m_dir.File("deploy.json");
    ASSERT_EQ("", tolva_test::WriteDbDeployFile(deploy, "sqlite", m_dir.Path() + "/db"));
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
    // No right is granted to this user; AsClient() only needs its id to issue a token.
    ASSERT_EQ(0, ZetoGetSecStore().AddUser("keyreader", m_user));
    ZetoMsgSetCurrentMsgProvider(&Current);
    AsServer();
    m_pem = m_dir.File("key.pem");
    std::string out;
    ASSERT_EQ(0, tolva_test::RunToEnd({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
                                       "-aes-256-cbc", "-pass", "pass:" + m_password, "-out", m_pem},
                                      {}, m_dir.File("openssl.out"), 60000, out))
        << out;
    // Proves that openssl wrote the encrypted PKCS#8 form; with a plain key the password would
    // never be put to use.
    ASSERT_NE(std::string::npos, tolva_test::ReadFile(m_pem).find("ENCRYPTED PRIVATE KEY"));
    Store(m_password);
  }
  void TearDown() override {
    delete g_current;
    g_current = nullptr;
    ZetoMsgSetCurrentMsgProvider(nullptr);
    ZETOSetting::SecureSetting::Instance()->SetPath("");
    ZetoKeyStore::Instance().SetPath("");
    ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  }
  // Writes the two settings the commands read: the enciphered password behind its prefix, and the
  // PEM file as base64. The PEM always stays under m_password, so passing any other text stores a
  // pair that does not fit together.
  void Store(const std::string& password) {
    std::string cipher;
    ASSERT_EQ(0, ZETOAESCipher::encryptEx(password, cipher, 19));
    auto* s = ZETOSetting::SecureSetting::Instance();
    ASSERT_EQ(0, s->SetParam(Warden::kRsaKeyPassPath, "privateKeyPassword=" + cipher));
    ASSERT_EQ(0, s->SetParam(Warden::kRsaPemPath, ZETOCommonUtils::base64Encode(tolva_test::ReadFile(m_pem))));
  }
  // A message without a token counts as coming from a server process.
  void AsServer() {
    delete g_current;
    g_current = ZetoMakeCmdMsg("x", 1);
  }
  void AsClient() {
    AsServer();
    std::string t;
    ASSERT_EQ(0, ZETOsm::IssueToken(m_user, "10.0.0.1", 3600, t));
    // From the client address the token was issued for.
    const uint8_t client[4] = {10, 0, 0, 1};
    std::memcpy(&g_current->m_ulEventId, client, sizeof client);
    ZetoMsgSetToken(g_current, t);
  }
  // Runs the registered entry of the code.
  void Run(uint32_t code, AsnType& req, AsnType& rsp) {
    // An unregistered code fails the assertion and returns before the handler is called, leaving
    // `rsp` as the caller made it.
    ZetoTaskCreator::Record r;
    ASSERT_TRUE(ZetoTaskCreator::Instance()->Find(code, r));
    r.entry.m_pfnHandler(&req, &rsp, nullptr);
  }
  // What openssl says of the key: "modulus" and "privateExponent" as hex.
  std::string OpensslPart(const std::string& name) {
    // Reads the key back through openssl's text output, which gives the tests values worked out
    // independently of the code under test.
    std::string out;
    EXPECT_EQ(0, tolva_test::RunToEnd({"openssl", "pkey", "-in", m_pem, "-passin", "pass:" + m_password, "-noout",
                                       "-text"},
                                      {}, m_dir.File("text.out"), 60000, out));
    std::istringstream in(out);
    std::string line, hex;
    bool on = false, done = false;
    // The first block of that name only.
    while (std::getline(in, line) && !done) {
      // Titles start in the first column and their hex lines are indented. For "modulus", the line
      // "modulus:" turns collecting on, "    00:c1:5e" adds 00c15e, and the next title, such as
      // "publicExponent:", ends it.
      if (!line.empty() && line[0] != ' ') {
        done = on;
        on = !done && line.rfind(name + ":", 0) == 0;
      } else if (on)
        for (char c : line)
          if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
    }
    while (hex.size() > 2 && hex.compare(0, 2, "00") == 0) hex.erase(0, 2);
    // The loop above has dropped leading zero bytes, which openssl prints when the top bit is set:
    // 00c15e becomes c15e.
    return Lower(hex);
  }
  // Deciphers with the same 19 that Store() enciphers with.
  std::string Plain(const AsnOcts& o) {
    std::string p;
    EXPECT_EQ(0, ZETOAESCipher::decryptEx(o.str(), p, 19));
    return p;
  }
  tolva_test::TempDir m_dir;
  uint32_t m_user = 0;
  std::string m_pem;
  std::string m_password = "k3y-pass word";
};

TEST_F(RsaKeys, PublicKeyIsTheModulusOpensslPrints) {
  std::string out;
  ASSERT_EQ(0, tolva_test::RunToEnd({"openssl", "rsa", "-in", m_pem, "-passin", "pass:" + m_password, "-noout",
                                     "-modulus"},
                                    {}, m_dir.File("mod.out"), 60000, out));
  // For "Modulus=C1...9F" and a line end, '=' is at 7 and the last digit at 519, so the text
  // starts at 8 and is 519 - 7 = 512 long.
  const std::string modulus = Lower(out.substr(out.find('=') + 1, out.find_last_not_of("\r\n") - out.find('=')));
  for (bool client : {false, true}) {
    // The first round runs as a server, the second as a client; both must get the same public key.
    if (client) AsClient();
    asn_security::AsnGetRsaPublicKeyReq req;
    asn_security::AsnGetRsaPublicKeyRsp rsp;
    Run(4193198, req, rsp);
    EXPECT_EQ(0, rsp.result.Value());
    EXPECT_EQ(modulus, rsp.publicKey->modulus.str());
    // 2048 bits are 256 bytes, two hex digits each.
    EXPECT_EQ(512u, rsp.publicKey->modulus.length());
    // 65537, openssl's default exponent, written as three whole bytes with the leading zero kept.
    EXPECT_EQ("010001", rsp.publicKey->exponent.str());
  }
}

TEST_F(RsaKeys, PrivatePartsAreEncipheredAndForServersOnly) {
  asn_security::AsnGetRsaKeyReq req;
  asn_security::AsnGetRsaKeyRsp rsp;
  Run(4193199, req, rsp);
  ASSERT_EQ(0, rsp.result.Value());
  // Position 0 means the text starts with this mark, which plain hex could not contain.
  EXPECT_EQ(0u, rsp.privateKey->modulus.str().find("Z19$"));
  EXPECT_EQ(rsp.publicKey->modulus.str(), Plain(rsp.privateKey->modulus));
  EXPECT_EQ(OpensslPart("privateExponent"), Plain(rsp.privateKey->exponent));
  EXPECT_EQ(OpensslPart("modulus"), rsp.publicKey->modulus.str());

  AsClient();
  asn_security::AsnGetRsaKeyRsp refused;
  Run(4193199, req, refused);
  // A client's request is not answered with an error code: the result is 0 and only the empty key
  // fields show that nothing was handed out.
  EXPECT_EQ(0, refused.result.Value());
  EXPECT_TRUE(refused.privateKey->modulus.empty());
  EXPECT_TRUE(refused.publicKey->modulus.empty());
}

TEST_F(RsaKeys, UnreadableKeysAnswerACode) {
  // Replaces the stored password while the PEM keeps its old one, so the key cannot be opened.
  Store("another password");
  asn_security::AsnGetRsaKeyReq req;
  asn_security::AsnGetRsaKeyRsp wrong;
  Run(4193199, req, wrong);
  EXPECT_NE(0, wrong.result.Value());
  EXPECT_TRUE(wrong.publicKey->modulus.empty());
  EXPECT_TRUE(wrong.privateKey->exponent.empty());
  // Now the PEM itself is gone, which the public key command has to report too.
  ASSERT_EQ(0, ZETOSetting::SecureSetting::Instance()->RemoveParam(Warden::kRsaPemPath));
  asn_security::AsnGetRsaPublicKeyReq preq;
  asn_security::AsnGetRsaPublicKeyRsp missing;
  Run(4193198, preq, missing);
  EXPECT_NE(0, missing.result.Value());
  EXPECT_TRUE(missing.publicKey->modulus.empty());
}

// The prefix is matched as a whole and its last occurrence counts, so "old" in the fourth case is
// dropped. White space around the cipher text is trimmed.
TEST(RsaKeyPassword, TheLiteralPrefixIsCutOff) {
  const std::pair<const char*, const char*> cases[] = {
      {"privateKeyPassword=Z19$k1$a0d9", "Z19$k1$a0d9"},  // letters of the prefix in the cipher text stay
      {" privateKeyPassword= Z19$x \r\n", "Z19$x"},
      {"Z19$only", ""},  // no prefix: no password
      {"privateKeyPassword=old privateKeyPassword=Z19$n", "Z19$n"},
      {"privateKeyPassword=", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.second, Warden::KeyPasswordCipher(c.first)) << c.first;
}

}  // namespace
