// A boot library that makes tolva-launch a small stand-in for the
// management-centre process (number 3001) in the tests of the port pool and
// the RSA credential library. Environment:
//   MCSTANDIN_READY    file written once the process serves: "<handle>\n"
//   MCSTANDIN_LOG      file each request is appended to, one line each:
//                      "4193219 <value> <sender number>/<sender handle>" or
//                      "4193199 <userID>"
//   MCSTANDIN_GROUPS   answers to successive 4193219 requests, comma
//                      separated; the last one repeats; "fail" answers with
//                      an error instead of a group number (default "-1")
//   MCSTANDIN_RSA_PEM  the RSA private key (PEM) whose parts 4193199 answers;
//                      the private parts enciphered with the install's AES
//                      cipher (TOLVA_KEY_FILE names the shared key file)
//   MCSTANDIN_RSA_FAIL how many 4193199 requests fail first (default 0)
//   MCSTANDIN_RSA_EMPTY how many 4193199 requests after those are answered
//                      with an error result and no key parts (default 0)
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "AsnCodec.h"
#include "AsnInt.h"
#include "CmdMSG.h"
#include "RsaKeyMsg.h"
#include "ZETOAESCipher.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

namespace {

std::mutex g_lock;
size_t g_groupIndex = 0;
std::atomic<int> g_rsaFailLeft{0};
std::atomic<int> g_rsaEmptyLeft{0};

std::string Env(const char* name, const char* def = "") {
  const char* v = std::getenv(name);
  return v != nullptr ? v : def;
}

void Append(const std::string& line) {
  std::string path = Env("MCSTANDIN_LOG");
  if (path.empty()) return;
  std::lock_guard<std::mutex> l(g_lock);
  if (FILE* f = std::fopen(path.c_str(), "a")) {
    std::fputs((line + "\n").c_str(), f);
    std::fclose(f);
  }
}

void WriteReady() {
  std::string path = Env("MCSTANDIN_READY");
  std::string tmp = path + ".tmp";
  if (FILE* f = std::fopen(tmp.c_str(), "w")) {
    std::fprintf(f, "%u\n", static_cast<unsigned>(ZetoGetProcHandle()));
    std::fclose(f);
    std::rename(tmp.c_str(), path.c_str());
  }
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= text.size()) {
    size_t comma = text.find(',', at);
    if (comma == std::string::npos) comma = text.size();
    out.push_back(text.substr(at, comma - at));
    at = comma + 1;
  }
  return out;
}

int PortGroup(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  AsnInt in;
  if (!AsnDecode(in, reinterpret_cast<const char*>(req->Body()), static_cast<long>(req->BodyLen()))) {
    return ZETO_ERR_DECODE;
  }
  Append("4193219 " + std::to_string(in.Value()) + " " + std::to_string(req->m_usSrcProcId) + "/" +
         std::to_string(req->m_usSrcHandle));
  std::vector<std::string> groups = Split(Env("MCSTANDIN_GROUPS", "-1"));
  std::string pick;
  {
    std::lock_guard<std::mutex> l(g_lock);
    pick = groups[std::min(g_groupIndex, groups.size() - 1)];
    ++g_groupIndex;
  }
  if (pick == "fail") return ZETO_ERR_UNKNOWN_CMD;
  AsnInt out(std::atoi(pick.c_str()));
  return AsnEncode(out, answer) ? 0 : static_cast<int>(ZETO_ERR_DECODE);
}

std::string Hex(EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) return std::string();
  char* hex = BN_bn2hex(bn);
  std::string out = hex != nullptr ? hex : "";
  OPENSSL_free(hex);
  BN_clear_free(bn);
  return out;
}

int RsaKeyPair(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  asn_security::AsnGetRsaKeyReq in;
  if (!AsnDecode(in, reinterpret_cast<const char*>(req->Body()), static_cast<long>(req->BodyLen()))) {
    return ZETO_ERR_DECODE;
  }
  Append("4193199 " + std::to_string(in.userID.Value()));
  if (g_rsaFailLeft.fetch_sub(1) > 0) return ZETO_ERR_UNKNOWN_CMD;
  if (g_rsaEmptyLeft.fetch_sub(1) > 0) {
    asn_security::AsnGetRsaKeyRsp none;
    none.result.Set(1);
    return AsnEncode(none, answer) ? 0 : static_cast<int>(ZETO_ERR_DECODE);
  }
  FILE* f = std::fopen(Env("MCSTANDIN_RSA_PEM").c_str(), "r");
  if (f == nullptr) return ZETO_ERR_UNKNOWN_CMD;
  EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  if (key == nullptr) return ZETO_ERR_UNKNOWN_CMD;
  std::string n = Hex(key, OSSL_PKEY_PARAM_RSA_N), e = Hex(key, OSSL_PKEY_PARAM_RSA_E),
              d = Hex(key, OSSL_PKEY_PARAM_RSA_D);
  EVP_PKEY_free(key);
  std::string encN, encD;
  if (ZETOAESCipher::encryptEx(n, encN, ZETOAESCipher::ALGID_AES256_GCM) != 0 ||
      ZETOAESCipher::encryptEx(d, encD, ZETOAESCipher::ALGID_AES256_GCM) != 0) {
    return ZETO_ERR_UNKNOWN_CMD;
  }
  asn_security::AsnGetRsaKeyRsp out;
  out.result.Set(0);
  out.publicKey->modulus.Set(n);
  out.publicKey->exponent.Set(e);
  out.privateKey->modulus.Set(encN);
  out.privateKey->exponent.Set(encD);
  return AsnEncode(out, answer) ? 0 : static_cast<int>(ZETO_ERR_DECODE);
}

}  // namespace

extern "C" int Bootstrap(int, char**) {
  g_rsaFailLeft = std::atoi(Env("MCSTANDIN_RSA_FAIL", "0").c_str());
  g_rsaEmptyLeft = std::atoi(Env("MCSTANDIN_RSA_EMPTY", "0").c_str());
  if (!InitProcessEnv(3001, nullptr, false, 0, nullptr, true)) {
    std::fprintf(stderr, "mcstandin: Fail to connect with MDP!\n");
    return -1;
  }
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  for (int id : {1, 200}) {
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), static_cast<uint8_t>(id), 2);
    if (mgr->InitEnv() == 0) return -1;
    app->TMInsertTaskMgr(mgr, false);
  }
  ZetoTaskCreator::Instance()->RegisterRawCmd(4193219, 200, nullptr, &PortGroup);
  ZetoTaskCreator::Instance()->RegisterRawCmd(4193199, 1, nullptr, &RsaKeyPair);
  WriteReady();
  app->Run();
  app->ExitThreads();
  ZetoWaitThreadExit();
  ZetoAppMgr::Destroy();
  return 0;
}

extern "C" int StopService() {
  ZetoSetExitFlag();
  return 0;
}
