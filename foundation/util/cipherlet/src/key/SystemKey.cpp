#include "SystemKey.h"

#include <mutex>

#include "CAsnCmd.h"
#include "CProcID.h"
#include "CipherLog.h"
#include "RsaKeyMsg.h"
#include "ZETOAESCipher.h"
#include "rsa/AutoPasswordEx.h"

namespace ns_cipherlet {
namespace {

std::mutex g_keyLock;
RsaKey* g_systemKey = nullptr;

// Wipes a text that held a secret.
void WipeText(std::string& s) {
  if (!s.empty()) AutoPasswordEx::Wipe(&s[0], s.size());
  s.clear();
}

}  // namespace

RsaKey* GetSystemKey() {
  std::lock_guard<std::mutex> l(g_keyLock);
  if (g_systemKey == nullptr) g_systemKey = new RsaKey();
  return g_systemKey;
}

bool LoadSystemKey(RsaKey* key) {
  std::lock_guard<std::mutex> l(g_keyLock);
  if (key->m_bLoaded) return true;
  asn_security::AsnGetRsaKeyReq req;
  req.userID.Set(0);
  asn_security::AsnGetRsaKeyRsp rsp;
  int rc = CAsnPhyCmd::Exec(TRsaAlgorithm::CMD_GET_RSAKEY, req, rsp, CProcID(TRsaAlgorithm::MC_PROC_TYPE, 0), 60, 0, 0);
  if (rc != 0) {
    LogError(static_cast<unsigned int>(rc), "FRAME_CMD_GET_RSAKEY error.", "LoadSystemKey", __LINE__);
    return false;
  }
  std::string modulus, exponent;
  rc = ZETOAESCipher::decryptEx(rsp.privateKey->modulus.str(), modulus, ZETOAESCipher::ALGID_AES256_GCM);
  if (rc != 0) {
    LogError(static_cast<unsigned int>(rc), "decryptEx privateKey->modulus error.", "LoadSystemKey", __LINE__);
    return false;
  }
  rc = ZETOAESCipher::decryptEx(rsp.privateKey->exponent.str(), exponent, ZETOAESCipher::ALGID_AES256_GCM);
  if (rc != 0) {
    WipeText(modulus);
    LogError(static_cast<unsigned int>(rc), "decryptEx privateKey->exponent error.", "LoadSystemKey", __LINE__);
    return false;
  }
  std::string publicExponent = rsp.publicKey->exponent.str();
  // An answer without key parts (the centre's error answer) is no key: keep
  // asking on later calls instead of holding an empty key for the life of
  // the process, which would fail every call.
  if (modulus.empty() || exponent.empty() || publicExponent.empty()) {
    WipeText(modulus);
    WipeText(exponent);
    LogError(0xFFFFFFFF, "FRAME_CMD_GET_RSAKEY error.", "LoadSystemKey", __LINE__);
    return false;
  }
  key->m_strModulus = modulus;
  key->m_strPrivateExponent = exponent;
  key->m_strPublicExponent = publicExponent;
  key->m_bLoaded = true;
  WipeText(modulus);
  WipeText(exponent);
  return true;
}

}  // namespace ns_cipherlet
