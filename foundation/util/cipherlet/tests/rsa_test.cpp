// RSA credential encryption against the management-centre stand-in (over
// NATS) and the real openssl tool.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cctype>
#include <cstdlib>

#include "CipherLog.h"
#include "McStandIn.h"
#include "TRsaAlgorithm.h"

namespace {

const int kFail = TRsaAlgorithm::RSA_ALGORITHM_FAILED;

std::string Text(const AutoPassword& p) { return std::string(p.GetData() ? p.GetData() : "", p.GetLength()); }

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

int RunTool(const std::vector<std::string>& argv) {
  tolva_test::ChildProcess p;
  if (!p.Start(argv)) return -1;
  return p.Wait(60000);
}

class Rsa : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    h = new mcstandin::Harness();
    h->keyFile = h->dir.File("keys/tolva.key");
    setenv("TOLVA_KEY_FILE", h->keyFile.c_str(), 1);
    pem = h->dir.File("rsa.pem");
    ASSERT_EQ(RunTool({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", pem}), 0);
    // The stand-in fails the first key request.
    ASSERT_TRUE(h->Start(9301, {"MCSTANDIN_RSA_PEM=" + pem, "MCSTANDIN_RSA_FAIL=1", "MCSTANDIN_RSA_EMPTY=1"}))
        << tolva_test::ReadFile(h->procLog);
  }
  static void TearDownTestSuite() {
    ZetoAppMgr::Destroy();
    delete h;
    h = nullptr;
  }
  // The key of the PEM file as hexadecimal texts.
  static RsaKey KeyOfPem(bool withPrivate) {
    RsaKey k;
    FILE* f = std::fopen(pem.c_str(), "r");
    EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    auto hex = [&](const char* name) {
      BIGNUM* bn = nullptr;
      EVP_PKEY_get_bn_param(key, name, &bn);
      char* t = BN_bn2hex(bn);
      std::string s = t;
      OPENSSL_free(t);
      BN_clear_free(bn);
      return s;
    };
    k.m_strModulus = hex(OSSL_PKEY_PARAM_RSA_N);
    k.m_strPublicExponent = hex(OSSL_PKEY_PARAM_RSA_E);
    if (withPrivate) k.m_strPrivateExponent = hex(OSSL_PKEY_PARAM_RSA_D);
    EVP_PKEY_free(key);
    return k;
  }
  // openssl pkeyutl decrypts the hexadecimal text.
  static std::string OpensslDecrypt(const std::string& hex) {
    std::string in = h->dir.File("ct.bin"), out = h->dir.File("pt.bin");
    tolva_test::WriteFile(in, FromHex(hex));
    EXPECT_EQ(RunTool({"openssl", "pkeyutl", "-decrypt", "-inkey", pem, "-pkeyopt", "rsa_padding_mode:oaep", "-in", in,
                       "-out", out}),
              0);
    return tolva_test::ReadFile(out);
  }
  static mcstandin::Harness* h;
  static std::string pem;
};
mcstandin::Harness* Rsa::h = nullptr;
std::string Rsa::pem;

TEST_F(Rsa, SystemKeyIsFetchedAgainAfterAFailureAndOpensslDecrypts) {
  AutoPassword plain, out;
  plain.Assign("s3cret-Pa55");
  out.Assign("untouched");
  EXPECT_EQ(TRsaAlgorithm::encrypt(plain, out), kFail);  // the stand-in refuses the first fetch
  EXPECT_EQ(Text(out), "untouched");
  // Its error answer without key parts is no key: the call fails and the
  // next one asks again.
  EXPECT_EQ(TRsaAlgorithm::encrypt(plain, out), kFail);
  EXPECT_EQ(Text(out), "untouched");
  ASSERT_EQ(TRsaAlgorithm::encrypt(plain, out), 0);
  EXPECT_EQ(out.GetLength(), 512u);
  for (char c : Text(out)) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(c));
  EXPECT_EQ(OpensslDecrypt(Text(out)), "s3cret-Pa55");

  AutoPassword back;
  ASSERT_EQ(TRsaAlgorithm::decrypt(out, back), 0);
  EXPECT_EQ(Text(back), "s3cret-Pa55");
  // The key pair is fetched once: the two failed requests and the good one.
  EXPECT_EQ(h->Requests(), (std::vector<std::string>{"4193199 0", "4193199 0", "4193199 0"}));
  AutoPassword again;
  ASSERT_EQ(TRsaAlgorithm::encrypt(plain, again), 0);
  EXPECT_NE(Text(again), Text(out));  // OAEP is randomised
  EXPECT_EQ(h->Requests().size(), 3u);
}

TEST_F(Rsa, BlocksCaseRawCiphertextAndInPlace) {
  AutoPassword warm, sink;
  warm.Assign("x");
  ASSERT_EQ(TRsaAlgorithm::encrypt(warm, sink), 0);  // the system key is loaded from here on

  // Exactly two blocks of k - 42 bytes, zero bytes included.
  std::string two(2 * (256 - 42), 'a');
  two[7] = '\0';
  AutoPassword big, enc, dec;
  big.Set(two.data(), static_cast<uint32_t>(two.size()));
  ASSERT_EQ(TRsaAlgorithm::encrypt(big, enc), 0);
  EXPECT_EQ(enc.GetLength(), 4u * 256u);
  ASSERT_EQ(TRsaAlgorithm::decrypt(enc, dec), 0);
  EXPECT_EQ(Text(dec), two);

  // Upper-case hexadecimal text.
  std::string upper = Text(enc);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  AutoPassword up;
  up.Assign(upper.c_str());
  ASSERT_EQ(TRsaAlgorithm::decrypt(up, dec), 0);
  EXPECT_EQ(Text(dec), two);

  // An empty password is one block.
  AutoPassword empty;
  empty.Assign("");
  ASSERT_EQ(TRsaAlgorithm::encrypt(empty, enc), 0);
  EXPECT_EQ(enc.GetLength(), 512u);
  ASSERT_EQ(TRsaAlgorithm::decrypt(enc, dec), 0);
  EXPECT_EQ(dec.GetLength(), 0u);

  // Raw ciphertext made by openssl (one block, k bytes) decrypts directly.
  std::string in = h->dir.File("p.txt"), ct = h->dir.File("o.bin");
  tolva_test::WriteFile(in, "from-openssl");
  ASSERT_EQ(RunTool({"openssl", "pkeyutl", "-encrypt", "-inkey", pem, "-pkeyopt", "rsa_padding_mode:oaep", "-in", in,
                     "-out", ct}),
            0);
  std::string raw = tolva_test::ReadFile(ct);
  ASSERT_EQ(raw.size(), 256u);
  AutoPassword rawIn;
  rawIn.Set(raw.data(), static_cast<uint32_t>(raw.size()));
  ASSERT_EQ(TRsaAlgorithm::decrypt(rawIn, dec), 0);
  EXPECT_EQ(Text(dec), "from-openssl");

  // In place, both ways.
  AutoPassword same;
  same.Assign("in-place");
  ASSERT_EQ(TRsaAlgorithm::encrypt(same, same), 0);
  EXPECT_EQ(same.GetLength(), 512u);
  ASSERT_EQ(TRsaAlgorithm::decrypt(same, same), 0);
  EXPECT_EQ(Text(same), "in-place");
}

TEST_F(Rsa, CallersKeyAndFailures) {
  RsaKey key = KeyOfPem(true);
  AutoPassword plain, enc, dec;
  plain.Assign("callers-key");
  ASSERT_EQ(TRsaAlgorithm::encrypt(plain, enc, &key), 0);
  EXPECT_EQ(OpensslDecrypt(Text(enc)), "callers-key");
  ASSERT_EQ(TRsaAlgorithm::decrypt(enc, dec, &key), 0);
  EXPECT_EQ(Text(dec), "callers-key");

  std::vector<std::pair<unsigned, std::string>> lines;
  ns_cipherlet::SetLogTap([&](unsigned code, const std::string& text) { lines.push_back({code, text}); });
  AutoPassword none, out;
  out.Assign("kept");
  EXPECT_EQ(TRsaAlgorithm::encrypt(none, out, &key), kFail);  // no data
  EXPECT_EQ(TRsaAlgorithm::decrypt(none, out, &key), kFail);
  RsaKey noModulus;
  EXPECT_EQ(TRsaAlgorithm::encrypt(plain, out, &noModulus), kFail);
  RsaKey bad = key;
  bad.m_strPublicExponent = "not-hex!";
  EXPECT_EQ(TRsaAlgorithm::encrypt(plain, out, &bad), kFail);
  AutoPassword garbage;
  garbage.Assign(std::string(512, 'z').c_str());  // no hexadecimal text, and no ciphertext either
  EXPECT_EQ(TRsaAlgorithm::decrypt(garbage, out, &key), kFail);
  AutoPassword tampered;
  std::string t = Text(enc);
  t[10] = t[10] == '0' ? '1' : '0';
  tampered.Assign(t.c_str());
  EXPECT_EQ(TRsaAlgorithm::decrypt(tampered, out, &key), kFail);
  RsaKey publicOnly = KeyOfPem(false);
  // The key is built from all three parts: without the private exponent
  // neither way works.
  EXPECT_EQ(TRsaAlgorithm::encrypt(plain, out, &publicOnly), kFail);
  EXPECT_EQ(TRsaAlgorithm::decrypt(enc, dec, &publicOnly), kFail);
  EXPECT_EQ(Text(dec), "callers-key");
  ns_cipherlet::SetLogTap(nullptr);
  bool setKeyLogged = false, decryptLogged = false;
  for (const auto& l : lines) {
    setKeyLogged |= l.second == "[RSA_set0_key] failed";
    decryptLogged |= l.second == "[RSA_private_decrypt] failed";
    EXPECT_EQ(l.second.find("callers-key"), std::string::npos);  // no secret in the log
  }
  EXPECT_TRUE(setKeyLogged);
  EXPECT_TRUE(decryptLogged);
  EXPECT_EQ(Text(out), "kept");  // no failure touched the output
}

}  // namespace
