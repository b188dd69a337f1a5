#include "WardenRsaKey.h"

#include <cstring>

#include "PlinthTrace.h"
#include "RsaKeyMsg.h"
#include "SecPkcs8.h"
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
  ~Secret() {
    if (!text.empty()) std::memset(&text[0], 0xCC, text.size());
  }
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
  Secret pem;
  if (!ZETOCommonUtils::base64Decode(pem64.text, pem.text)) {
    Plinth::Trace("[FRAME_CMD_GET_RSAKEY] SETTING_PATH_RSA_PEM is no Base64 text.");
    return ZETO_SEC_ERR_FORMAT;
  }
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
  const size_t at = value.find(kPrefix);
  return Trim(at == std::string::npos ? value : value.substr(at + std::strlen(kPrefix)));
}

int RsaComponentToHex(const seclib::SEC_RsaComponent& c, AsnOcts& out, bool isPublic) {
  static const char kHex[] = "0123456789abcdef";
  Secret hex;
  const uint32_t n = c.len <= sizeof c.data ? c.len : 0;
  hex.text.reserve(2 * n);
  for (uint32_t i = 0; i < n; ++i) {
    hex.text += kHex[c.data[i] >> 4];
    hex.text += kHex[c.data[i] & 0x0F];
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
  int err = 0;
  seclib::SEC_PemObject* obj =
      seclib::PEM_decode(pem, seclib::SEC_PEM_ENCRYPTED_PKCS8, password.data(), password.size(), &err);
  if (obj == nullptr) {
    Plinth::Trace("pstSecPkey_decode is NULL.");
    return err != 0 ? err : ZETO_SEC_ERR_FORMAT;
  }
  seclib::SEC_Pkcs8Priv* decrypted = nullptr;
  int rc = seclib::PKCS8_decryptPrivKey(obj, password.data(), password.size(), &decrypted);
  seclib::SEC_freePemObject(obj);
  seclib::SEC_PrivKey* key = rc == 0 ? seclib::PKCS8_extractPrivKey(decrypted) : nullptr;
  seclib::SEC_freePkcs8Priv(decrypted);
  if (key == nullptr) {
    Plinth::Trace("pstSecPkey is NULL.");
    return rc != 0 ? rc : ZETO_SEC_ERR_FORMAT;
  }
  rc = key->hasRsa ? 0 : ZETO_SEC_ERR_FORMAT;
  if (rc == 0 && pub != nullptr) {
    RsaComponentToHex(key->rsa[seclib::SEC_RSA_PUBLIC_EXPONENT], pub->exponent, true);
    RsaComponentToHex(key->rsa[seclib::SEC_RSA_MODULUS], pub->modulus, true);
  }
  if (rc == 0 && withPrivate && priv != nullptr) {
    rc = RsaComponentToHex(key->rsa[seclib::SEC_RSA_PRIVATE_EXPONENT], priv->exponent, false);
    if (rc == 0) rc = RsaComponentToHex(key->rsa[seclib::SEC_RSA_MODULUS], priv->modulus, false);
    if (rc != 0) {
      // No half of a private key: both parts or neither.
      priv->exponent.Set("");
      priv->modulus.Set("");
      Plinth::Trace("[FRAME_CMD_GET_RSAKEY] encrypt private key part failed.");
    }
  }
  seclib::SEC_freePrivKey(key);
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
