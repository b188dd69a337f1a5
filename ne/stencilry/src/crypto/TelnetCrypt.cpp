// Storage form of the credential fields.
#include "TelnetCrypt.h"

#include "securec.h"
#include "StencilryErrors.h"
#include "StencilryLog.h"
#include "ZETOAESCipher.h"

namespace stencilry {

const char* const kEmptyPlaceholder = " ";

void WipeText(std::string& text) { SecureWipe(text); }

namespace {

// Enciphers one field; `invalid` is the line logged for a field too long to
// encipher, the field name only serves the log.
int EncryptField(SecretText& field, const char* name, const char* invalid) {
  if (field.empty()) {
    field = kEmptyPlaceholder;
    return 0;
  }
  if (field.size() > kMaxCredentialLen) {
    Log(1, "%s", invalid);
    return ERR_READ_OR_INSERT;
  }
  // The cipher stops at an embedded zero byte, as the stored text does.
  SecretText plain(std::string(field.str().c_str()));
  SecretText out;
  const int rc = ZETOAESCipher::encryptEx(plain.str(), out.mutable_str(), ZETOAESCipher::ALGID_AES256_GCM);
  if (rc != 0 || out.empty()) {
    Log(1, "[ ZetoEncrypt]%s encryption failed, err=%d\n", name, rc);
    return ERR_READ_OR_INSERT;
  }
  field = out.str();
  return 0;
}

}  // namespace

int ZetoEncrypt(TelnetParaRecord& record) {
  struct F {
    SecretText* field;
    const char* name;
    const char* invalid;
  } fields[] = {{&record.LoginPwd, "LoginPwd", "[ ZetoEncrypt]LoginPwd invalid"},
                {&record.PrivilegePwd, "PrivilegePwd", "[ ZetoEncrypt]PrivilegePwd invalid"},
                {&record.UserPrivateKey, "UsePrivateKey", "[ ZetoEncrypt]UsePrivateKey invalid"},
                {&record.UserPrivateKeyPwd, "UsePrivateKeyPwd", "[ ZetoEncrypt]UsePrivateKeyPwd invalid"}};
  for (F& f : fields) {
    const int rc = EncryptField(*f.field, f.name, f.invalid);
    if (rc != 0) {
      // Nothing half-enciphered may be stored: every field is emptied.
      for (F& g : fields) g.field->clear();
      return rc;
    }
  }
  return 0;
}

int ZetoDecrypt(SecretText& field, int devId, const char* name) {
  const size_t len = field.size();
  if (len == 0) {
    Log(3, "[ZetoDecrypt]%s.len=%d", name, static_cast<int>(len));
    return 0;
  }
  // The placeholder of an empty credential: its decryption fails and is
  // logged like any other, but the field is empty, not unreadable.
  const bool placeholder = len == 1 && field.str() == kEmptyPlaceholder;
  if (len > kMaxStoredCredentialLen) {
    Log(3, "[ZetoDecrypt]%s.len=%d", name, static_cast<int>(len));
    field.clear();
    return ERR_READ_OR_INSERT;
  }
  SecretText cipher(std::string(field.str().c_str()));
  SecretText out;
  int rc = ZETOAESCipher::decryptEx(cipher.str(), out.mutable_str(), ZETOAESCipher::ALGID_AES256_GCM);
  if (rc != 0 || out.empty()) {
    out.clear();
    rc = ZETOAESCipher::decryptEx(cipher.str(), out.mutable_str(), ZETOAESCipher::ALGID_AES128_ECB);
  }
  if (rc != 0 || out.empty()) {
    Log(3, "[ZetoDecrypt]%s.len=%d, devid=%d, err=%d", name, static_cast<int>(len), devId, rc);
    field.clear();
    return placeholder ? 0 : ERR_READ_OR_INSERT;
  }
  field = std::string(out.str().c_str());
  return 0;
}

int ZetoDecryptRecord(TelnetParaRecord& record) {
  int first = 0;
  auto one = [&](SecretText& f, const char* name) {
    const int rc = ZetoDecrypt(f, record.DevID, name);
    if (first == 0) first = rc;
  };
  one(record.LoginPwd, "LoginPwd");
  one(record.PrivilegePwd, "strPrivilegePwd");
  one(record.UserPrivateKey, "strUsePrivateKey");
  one(record.UserPrivateKeyPwd, "strUsePrivateKeyPwd");
  return first;
}

std::string MaskCredential(const TelnetParaRecord& record, const SecretText& field) {
  if (field.empty()) return std::string();
  std::string out = "-";
  if (record.TemplateID != 0) out += std::to_string(record.TemplateID);
  return out;
}

}  // namespace stencilry
