#include "WardenRsaKey.h"

#include <cstring>

#include "PlinthTrace.h"
#include "RsaKeyMsg.h"
#include "securec.h"
#include "ZetoPkcs8.h"
#include "ZetoSecErrors.h"
#include "SecureSetting.h"
#include "WardenSecurity.h"
#include "ZETOCommonUtils.h"
#include "ZETOAESCipher.h"

namespace Warden {

const char* const kRsaKeyPassPath = "/zeto/common/rsakey/keypass";
const char* const kRsaPemPath = "/zeto/common/rsakey/pemkey";

namespace {

constexpr const char* kPrefix = "privateKeyPassword=";

// A secret text overwritten with 0xCC before it is released.
struct Secret {
  std::string text;
  ~Secret() { SecureWipe(text); }
};

std::string Trim(const std::string& s) {
  const char* ws = " \t\r\n";
  const size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Steps shared by both commands: the settings, the password, the key.
int ReadKey(asn_security::AsnRsaKey* pub, asn_security::AsnRsaKey* priv, bool withPrivate) {
  ZETOSetting::SecureSetting* settings = ZETOSetting::SecureSetting::Instance();
  Secret pass;
  int rc = settings->GetParam(kRsaKeyPassPath, pass.text);
  if (rc != 0) {
    Plinth::Trace("[FRAME_CMD_GET_RSAKEY] get SETTING_PATH_RSA_KEYPASS failed.");
    return rc;
  }
  Secret pem64;
  rc = settings->GetParam(kRsaPemPath, pem64.text);
  if (rc != 0) {
    Plinth::Trace("[FRAME_CMD_GET_RSAKEY] get SETTING_PATH_RSA_PEM failed.");
    return rc;
  }
  // A value that is no Base64 text decodes to no PEM text, which the key
  // decoding refuses.
  Secret pem;
  if (!ZETOCommonUtils::base64Decode(pem64.text, pem.text)) pem.text.clear();
  Secret password;
  rc = ZETOAESCipher::decryptEx(KeyPasswordCipher(pass.text), password.text, ZETOAESCipher::ALGID_AES256_GCM);
  if (rc != 0) {
    Plinth::Trace("decrypt error!");
    return rc;
  }
  return ParsePemRsaKey(password.text, pub, priv, pem.text, withPrivate);
}

}  // namespace

std::string KeyPasswordCipher(const std::string& value) {
  const size_t at = value.rfind(kPrefix);
  return at == std::string::npos ? std::string() : Trim(value.substr(at + std::strlen(kPrefix)));
}

int RsaComponentToHex(const std::vector<uint8_t>& c, AsnOcts& out, bool isPublic) {
  static const char kHex[] = "0123456789abcdef";
  Secret hex;
  hex.text.reserve(2 * c.size());
  for (uint8_t b : c) {
    hex.text += kHex[b >> 4];
    hex.text += kHex[b & 0x0F];
  }
  if (isPublic) {
    out.Set(hex.text);
    return 0;
  }
  std::string enciphered;
  const int rc = ZETOAESCipher::encryptEx(hex.text, enciphered, ZETOAESCipher::ALGID_AES256_GCM);
  if (rc != 0) return rc;
  out.Set(enciphered);
  return 0;
}

int ParsePemRsaKey(const std::string& password, asn_security::AsnRsaKey* pub, asn_security::AsnRsaKey* priv,
                   const std::string& pem, bool withPrivate) {
  SEC_PKEY_S* encrypted = PEM_decode(pem, SEC_PEM_ENCRYPTED_PKCS8, password);
  if (encrypted == nullptr) {
    Plinth::Trace("pstSecPkey_decode is NULL.");
    return ZETO_SEC_ERR_FORMAT;
  }
  SEC_PKEY_S* key = PKCS8_decryptPrivKey(encrypted, password);
  SEC_PKEY_free(encrypted);
  SEC_RSA_PRIVKEY_S rsa;
  const bool ok = key != nullptr && PKCS8_extractPrivKey(key, rsa);
  SEC_PKEY_free(key);
  if (!ok) {
    Plinth::Trace("pstSecPkey is NULL.");
    return key == nullptr ? ZETO_SEC_ERR_AUTH : ZETO_SEC_ERR_FORMAT;
  }
  int rc = 0;
  if (pub != nullptr) {
    RsaComponentToHex(rsa.publicExponent, pub->exponent, true);
    RsaComponentToHex(rsa.modulus, pub->modulus, true);
  }
  if (withPrivate && priv != nullptr) {
    rc = RsaComponentToHex(rsa.privateExponent, priv->exponent, false);
    if (rc == 0) rc = RsaComponentToHex(rsa.modulus, priv->modulus, false);
    if (rc != 0) {
      // No half of a private key: both parts or neither.
      priv->exponent.Set("");
      priv->modulus.Set("");
      Plinth::Trace("[FRAME_CMD_GET_RSAKEY] encrypt private key part failed.");
    }
  }
  SecureWipe(rsa.privateExponent.data(), rsa.privateExponent.size(), 0);
  return rc;
}

void OnAsnCmd_4193198(AsnType*, AsnType* rsp, ZetoGnlTask*) {
  auto* s = dynamic_cast<asn_security::AsnGetRsaPublicKeyRsp*>(rsp);
  if (s == nullptr) return;
  s->result.Set(0);
  asn_security::AsnRsaKey pub;
  const int rc = ReadKey(&pub, nullptr, false);
  if (rc == 0) *s->publicKey = pub;
  s->result.Set(static_cast<long long>(static_cast<unsigned int>(rc)));
}

void OnAsnCmd_4193199(AsnType*, AsnType* rsp, ZetoGnlTask*) {
  auto* s = dynamic_cast<asn_security::AsnGetRsaKeyRsp*>(rsp);
  if (s == nullptr) return;
  s->result.Set(0);
  asn_security::AsnRsaKey pub, priv;
  const int rc = ReadKey(&pub, &priv, true);
  if (rc == 0) {
    *s->publicKey = pub;
    *s->privateKey = priv;
  }
  s->result.Set(static_cast<long long>(static_cast<unsigned int>(rc)));
}

}  // namespace Warden
