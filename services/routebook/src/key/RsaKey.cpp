// Command 4193199: the system RSA key pair from the secure settings. The
// public key goes out as plain hexadecimal text, the private modulus and
// exponent enciphered (AES, selector 19). Only server processes (messages
// without a client token) get an answer with the key; every failure answers
// a non-zero result and no key.
#include <string>

#include "OnAsnCmdRecvLog.h"
#include "SatchelCaller.h"
#include "PlinthTrace.h"
#include "Routebook.h"
#include "RsaKeyMsg.h"
#include "securec.h"
#include "SecureSetting.h"
#include "VUDOText.h"
#include "ZETOAESCipher.h"
#include "ZETOCommonUtils.h"
#include "ZetoPkcs8.h"

namespace ROUTEBOOK {

namespace {

// The password setting is text with a mark in it, the PEM setting is base64. Only what follows the
// mark is cipher text, and the same selector deciphers the password and enciphers the private
// numbers sent out.
const char* const kKeyPassSetting = "/zeto/common/rsakey/keypass";
const char* const kPemSetting = "/zeto/common/rsakey/pemkey";
const char* const kPassMark = "privateKeyPassword=";
constexpr int kCipherId = 19;

// Overwrites a secret before its storage goes back.
void Wipe(std::string& s) {
  // The bytes are overwritten while the string still has its length; clear() alone would only
  // shorten it and leave the secret in the buffer.
  SecureWipe(s);
  s.clear();
}

// Owns one key handle, so that every return of FillKey after the guards are declared gives both
// keys back.
struct KeyGuard {
  SEC_PKEY_S* key = nullptr;
  ~KeyGuard() { SEC_PKEY_free(key); }
};

// Returns 0 or the code of the first step that failed. The response is filled only after the last
// step that can fail, so a failure leaves its key fields untouched.
int FillKey(asn_security::AsnGetRsaKeyRsp& rsp) {
  ZETOSetting::SecureSetting* settings = ZETOSetting::SecureSetting::Instance();
  std::string keypass, pem;
  if (settings->GetParam(kKeyPassSetting, keypass) != 0) {
    Plinth::Trace("[FRAME_CMD_GET_RSAKEY] get SETTING_PATH_RSA_KEYPASS failed.");
    Plinth::Trace("GetPasswdEnc exec error!");
    return kErrNoKey;
  }
  if (settings->GetParam(kPemSetting, pem) != 0) {
    Plinth::Trace("[FRAME_CMD_GET_RSAKEY] get SETTING_PATH_RSA_PEM failed.");
    Plinth::Trace("GetPasswdEnc exec error!");
    return kErrNoKey;
  }
  std::string pemText;
  if (!ZETOCommonUtils::base64Decode(pem, pemText)) {
    Plinth::Trace("pstSecPkey_decode is NULL.");
    return kErrBadKey;
  }
  // The last mark counts and text before it is ignored. Without a mark, as in "password=abc", an
  // empty text goes on to decryptEx and the request ends later, when the key does not open.
  const size_t mark = keypass.rfind(kPassMark);
  std::string enciphered =
      mark == std::string::npos ? std::string() : keypass.substr(mark + std::string(kPassMark).size());
  VUDO_util::Trim(enciphered);
  std::string password;
  int rc = ZETOAESCipher::decryptEx(enciphered, password, kCipherId);
  // Wiped before rc is looked at, so that success and failure are both covered.
  Wipe(keypass);
  if (rc != 0) {
    Plinth::Trace("decrypt error!");
    Wipe(password);
    return rc;
  }
  KeyGuard encrypted, plain;
  // Opening the key takes two steps with the same password: the PEM text becomes a still encrypted
  // PKCS #8 key, which is then decrypted. The password is therefore wiped only after the second
  // step, or in the branch that leaves early.
  encrypted.key = PEM_decode(pemText, SEC_PEM_ENCRYPTED_PKCS8, password);
  if (encrypted.key == nullptr) {
    Plinth::Trace("pstSecPkey_decode is NULL.");
    Wipe(password);
    return kErrBadKey;
  }
  plain.key = PKCS8_decryptPrivKey(encrypted.key, password);
  Wipe(password);
  SEC_RSA_PRIVKEY_S parts;
  if (plain.key == nullptr || !PKCS8_extractPrivKey(plain.key, parts)) {
    Plinth::Trace("pstSecPkey is NULL.");
    return kErrBadKey;
  }
  std::string modulus = HexText(parts.modulus), privExp = HexText(parts.privateExponent);
  std::string encModulus, encPrivExp;
  rc = ZETOAESCipher::encryptEx(modulus, encModulus, kCipherId);
  // Runs only if the modulus was enciphered, so rc keeps the first error. The plain exponent is
  // wiped below before rc is tested.
  if (rc == 0) rc = ZETOAESCipher::encryptEx(privExp, encPrivExp, kCipherId);
  Wipe(privExp);
  SecureWipe(parts.privateExponent.data(), parts.privateExponent.size());
  if (rc != 0) {
    Plinth::Trace("[FRAME_CMD_GET_RSAKEY] encryptEx failed, errCode=0x%X", static_cast<unsigned>(rc));
    return rc;
  }
  rsp.publicKey->modulus = modulus;
  rsp.publicKey->exponent = HexText(parts.publicExponent);
  rsp.privateKey->modulus = encModulus;
  rsp.privateKey->exponent = encPrivExp;
  return 0;
}

}  // namespace

// The caller is checked before FillKey runs, so a refused request reads no setting and deciphers
// nothing.
void ProcGetRsaKey(AsnType*, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(kGetRsaKey);
  auto* response = static_cast<asn_security::AsnGetRsaKeyRsp*>(rsp);
  response->result = 0;
  // The private key goes only to server processes.
  if (ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kServer) != 0) {
    Plinth::TraceWarn("CMD:%d not from server,please Check !", static_cast<int>(kGetRsaKey));
    response->result = kErrNotServer;
    return;
  }
  response->result = FillKey(*response);
}

}  // namespace ROUTEBOOK
