// The transport form of credentials against the management-centre stand-in
// (which hands out the system key pair) and the real openssl tool.
#include <gtest/gtest.h>

#include <cstdlib>

#include "McStandIn.h"
#include "StencilryErrors.h"
#include "StencilryTestEnv.h"
#include "TelnetRSA.h"
#include "asndevproperties.h"
#include "dmf_res_asn.h"
#include "qconcordmgrtelnet.h"

using namespace stencilry;

namespace {

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}
std::string ToHex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

int RunTool(const std::vector<std::string>& argv) {
  tolva_test::ChildProcess p;
  if (!p.Start(argv)) return -1;
  return p.Wait(60000);
}

class Transport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    stentest::World::Get();
    h = new mcstandin::Harness();
    h->keyFile = stentest::World::Get().keyFile;  // the install key this process uses
    pem = h->dir.File("rsa.pem");
    ASSERT_EQ(0, RunTool({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", pem}));
    ASSERT_TRUE(h->Start(9302, {"MCSTANDIN_RSA_PEM=" + pem})) << tolva_test::ReadFile(h->procLog);
  }
  static void TearDownTestSuite() {
    ZetoAppMgr::Destroy();
    delete h;
    h = nullptr;
  }
  static std::string OpensslDecrypt(const std::string& hex) {
    std::string in = h->dir.File("ct.bin"), out = h->dir.File("pt.bin");
    tolva_test::WriteFile(in, FromHex(hex));
    EXPECT_EQ(0, RunTool({"openssl", "pkeyutl", "-decrypt", "-inkey", pem, "-pkeyopt", "rsa_padding_mode:oaep", "-in",
                          in, "-out", out}));
    return tolva_test::ReadFile(out);
  }
  static std::string OpensslEncrypt(const std::string& plain) {
    std::string in = h->dir.File("pt2.bin"), out = h->dir.File("ct2.bin");
    tolva_test::WriteFile(in, plain);
    EXPECT_EQ(0, RunTool({"openssl", "pkeyutl", "-encrypt", "-inkey", pem, "-pkeyopt", "rsa_padding_mode:oaep", "-in",
                          in, "-out", out}));
    return ToHex(tolva_test::ReadFile(out));
  }
  static mcstandin::Harness* h;
  static std::string pem;
};
mcstandin::Harness* Transport::h = nullptr;
std::string Transport::pem;

TEST_F(Transport, FieldsRoundTripAndOpensslReadsThem) {
  dmf_res_asn::AsnResTelnetPara p;
  p.strLoginUser = "ops";
  p.strLoginPwd = "login-pw";
  p.strPrivilegePwd = "enable-pw";
  p.strUsePrivateKey = std::string("key\0with\0zeros", 14);
  p.strUsePrivateKeyPwd = "";
  ASSERT_EQ(0, TelnetRSA::EncryptFields(p));
  EXPECT_EQ("ops", p.strLoginUser.str());      // never enciphered
  EXPECT_EQ("", p.strUsePrivateKeyPwd.str());  // empty stays empty
  EXPECT_EQ("login-pw", OpensslDecrypt(p.strLoginPwd.str()));
  EXPECT_EQ(std::string("key\0with\0zeros", 14), OpensslDecrypt(p.strUsePrivateKey.str()));
  ASSERT_EQ(0, TelnetRSA::DecryptFields(p));
  EXPECT_EQ("enable-pw", p.strPrivilegePwd.str());
  EXPECT_EQ(14u, p.strUsePrivateKey.Len());  // zero bytes kept

  // What a client enciphered with the public key (openssl) reads back.
  qconcordmgrtelnet::QAsnResTelnetPara q;
  q.strLoginPwd = OpensslEncrypt("from-client");
  ASSERT_EQ(0, TelnetRSA::DecryptFields(q));
  EXPECT_EQ("from-client", q.strLoginPwd.str());
  asndevproperties::AsnDevProperties d;
  d.strPassword = "dev-pw";
  d.iPrivilegePwd = "dev-priv";
  ASSERT_EQ(0, TelnetRSA::EncryptFields(d));
  EXPECT_EQ("dev-priv", OpensslDecrypt(d.iPrivilegePwd.str()));
  ASSERT_EQ(0, TelnetRSA::DecryptFields(d));
  EXPECT_EQ("dev-pw", d.strPassword.str());
}

TEST_F(Transport, ABadFieldEmptiesOnlyItselfAndStopsThere) {
  dmf_res_asn::AsnResTelnetPara p;
  p.strLoginPwd = OpensslEncrypt("good");
  p.strPrivilegePwd = "not transport form";
  p.strUsePrivateKey = "still-clear-key";
  p.strUsePrivateKeyPwd = "still-clear-pwd";
  const size_t before = stentest::World::ModuleLines().size();
  EXPECT_EQ(ERR_TRANSPORT, TelnetRSA::DecryptFields(p));
  EXPECT_EQ("good", p.strLoginPwd.str());
  EXPECT_EQ("", p.strPrivilegePwd.str());
  EXPECT_EQ("still-clear-key", p.strUsePrivateKey.str());
  EXPECT_EQ("still-clear-pwd", p.strUsePrivateKeyPwd.str());
  const auto lines = stentest::World::ModuleLines();
  std::string logged;
  for (size_t i = before; i < lines.size(); ++i) logged += lines[i];
  EXPECT_NE(std::string::npos, logged.find("[TelnetRSA::Decrypt] Decrypt failed"));
  EXPECT_NE(std::string::npos, logged.find("AsnResTelnetPara pri fail"));
  // Wiping leaves no byte of any field in clear.
  WipeCredentialFields(p);
  for (const AsnOcts* f : {&p.strLoginPwd, &p.strUsePrivateKey, &p.strUsePrivateKeyPwd}) {
    ASSERT_GT(f->Len(), 0u);
    EXPECT_EQ(std::string(f->Len(), static_cast<char>(0xCC)), f->str());
  }
  // All empty: nothing to do.
  dmf_res_asn::AsnResTelnetPara empty;
  EXPECT_EQ(0, TelnetRSA::DecryptFields(empty));
  EXPECT_EQ(0, TelnetRSA::EncryptFields(empty));
}

}  // namespace
