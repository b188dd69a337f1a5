// Calls run one at a time, the first fetch of the system key pair included:
// while the management centre (this process on the in-process transport)
// holds back its answer, a call with the caller's own key and a second call
// needing the system key both wait; once the key comes all succeed, with one
// fetch.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "RsaKeyMsg.h"
#include "TRsaAlgorithm.h"
#include "TestSupport.h"
#include "ZETOAESCipher.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

namespace {

tolva_test::TempDir g_dir;
std::string g_pem;
std::mutex g_mu;
std::condition_variable g_cv;
// g_mu guards this count and g_release; g_cv announces changes to either.
int g_asked = 0;
bool g_release = false;

// One number of the key as hexadecimal text, empty when the key lacks it. The number is wiped on
// release because it can be the private exponent.
std::string Hex(EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) return std::string();
  char* hex = BN_bn2hex(bn);
  std::string out = hex != nullptr ? hex : "";
  OPENSSL_free(hex);
  BN_clear_free(bn);
  return out;
}

// The parts stay empty when the file cannot be read; RsaKeyPair checks the modulus for that.
RsaKey KeyOfPem() {
  RsaKey k;
  FILE* f = std::fopen(g_pem.c_str(), "r");
  EVP_PKEY* key = f != nullptr ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
  if (f != nullptr) std::fclose(f);
  if (key == nullptr) return k;
  k.m_strModulus = Hex(key, OSSL_PKEY_PARAM_RSA_N);
  k.m_strPublicExponent = Hex(key, OSSL_PKEY_PARAM_RSA_E);
  k.m_strPrivateExponent = Hex(key, OSSL_PKEY_PARAM_RSA_D);
  EVP_PKEY_free(key);
  return k;
}

// 4193199 as the management centre answers it, once the test lets it go.
int RsaKeyPair(CmdMSG*, std::string& answer, ZetoGnlTask*) {
  {
    std::unique_lock<std::mutex> l(g_mu);
    ++g_asked;
    // Wakes the test, which waits to learn that the fetch has begun. The wait below gives up g_mu
    // while it sleeps, so the test can look at the count and set g_release. Its limit of 120
    // seconds keeps a broken run from hanging here.
    g_cv.notify_all();
    g_cv.wait_for(l, std::chrono::seconds(120), [] { return g_release; });
  }
  const RsaKey k = KeyOfPem();
  std::string encN, encD;
  // LoadSystemKey deciphers the modulus and exponent of the private part, so these two are
  // enciphered here. The public exponent is sent as it is.
  if (k.m_strModulus.empty() || ZETOAESCipher::encryptEx(k.m_strModulus, encN, ZETOAESCipher::ALGID_AES256_GCM) != 0 ||
      ZETOAESCipher::encryptEx(k.m_strPrivateExponent, encD, ZETOAESCipher::ALGID_AES256_GCM) != 0) {
    return ZETO_ERR_UNKNOWN_CMD;
  }
  asn_security::AsnGetRsaKeyRsp out;
  out.result.Set(0);
  out.publicKey->modulus.Set(k.m_strModulus);
  out.publicKey->exponent.Set(k.m_strPublicExponent);
  out.privateKey->modulus.Set(encN);
  out.privateKey->exponent.Set(encD);
  return AsnEncode(out, answer) ? 0 : static_cast<int>(ZETO_ERR_DECODE);
}

std::string Text(const AutoPassword& p) { return std::string(p.GetData() ? p.GetData() : "", p.GetLength()); }

TEST(SystemKeyFetch, CallsWaitForTheFetchRunning) {
  setenv("TOLVA_KEY_FILE", g_dir.File("keys/tolva.key").c_str(), 1);
  g_pem = g_dir.File("rsa.pem");
  {
    tolva_test::ChildProcess p;
    ASSERT_TRUE(p.Start({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", g_pem}));
    ASSERT_EQ(0, p.Wait(60000));
  }
  // Taking the management centre's process number makes this process the addressee of its own key
  // request, which RsaKeyPair then answers.
  ASSERT_TRUE(InitProcessEnv(TRsaAlgorithm::MC_PROC_TYPE, nullptr, false, 0, nullptr, true));
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 1, 2);
  ASSERT_NE(0, mgr->InitEnv());
  app->TMInsertTaskMgr(mgr, true);
  ZetoTaskCreator::Instance()->RegisterRawCmd(TRsaAlgorithm::CMD_GET_RSAKEY, 1, nullptr, &RsaKeyPair);

  AutoPassword plain;
  plain.Assign("s3cret-Pa55");
  std::atomic<int> done{0};
  AutoPassword first, second;
  // The value -2 is neither success nor the failure code, so a result that was never stored shows
  // up.
  int firstRc = -2, secondRc = -2;
  std::thread one([&] {
    firstRc = TRsaAlgorithm::encrypt(plain, first);
    ++done;
  });
  {
    // Once the request has been counted, the first call is inside encrypt and holds the call lock.
    // Starting the other threads before that could let one of them take the lock first.
    std::unique_lock<std::mutex> l(g_mu);
    EXPECT_TRUE(g_cv.wait_for(l, std::chrono::seconds(120), [] { return g_asked > 0; }));
  }
  std::thread two([&] {
    secondRc = TRsaAlgorithm::encrypt(plain, second);
    ++done;
  });
  // The caller's own key: the call waits for the fetch running.
  RsaKey own = KeyOfPem();
  AutoPassword enc, dec;
  int encRc = -2, decRc = -2;
  std::thread three([&] {
    encRc = TRsaAlgorithm::encrypt(plain, enc, &own);
    decRc = TRsaAlgorithm::decrypt(enc, dec, &own);
    {
      // Counting under g_mu prevents a lost wake-up: the change cannot fall between the main
      // thread's check of done and its going to sleep.
      std::lock_guard<std::mutex> l(g_mu);
      ++done;
    }
    g_cv.notify_all();
  });
  {
    std::unique_lock<std::mutex> l(g_mu);
    // The expected outcome is the timeout, so a passing run spends two seconds here. The first two
    // threads do not notify, but done is checked once more when the time is up, so their finishing
    // would be noticed too.
    EXPECT_FALSE(g_cv.wait_for(l, std::chrono::seconds(2), [&] { return done.load() > 0; }))
        << "a call went on while the fetch of the key pair held the call lock";
    // Reached even when the expectation above failed, because it does not end the test. The
    // threads need the release to finish, and destroying a thread that was not joined would
    // terminate the program.
    g_release = true;
  }
  g_cv.notify_all();
  // Each result is read only after its thread has been joined.
  three.join();
  EXPECT_EQ(0, encRc);
  EXPECT_EQ(0, decRc);
  EXPECT_EQ("s3cret-Pa55", Text(dec));
  one.join();
  two.join();
  EXPECT_EQ(0, firstRc);
  EXPECT_EQ(0, secondRc);
  // Decrypting without a key argument uses the system key that is now loaded, so these calls add
  // no request.
  for (const AutoPassword* c : {&first, &second}) {
    AutoPassword back;
    EXPECT_EQ(0, TRsaAlgorithm::decrypt(*c, back));
    EXPECT_EQ("s3cret-Pa55", Text(back));
  }
  std::lock_guard<std::mutex> l(g_mu);
  // Four calls used the system key, two to encrypt and two to decrypt, yet the handler ran once.
  EXPECT_EQ(1, g_asked) << "the second call took the outcome of the fetch running";
}

}  // namespace
