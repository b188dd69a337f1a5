// Transport form of the credential fields.
#include "TelnetRSA.h"

#include "AsnOcts.h"
#include "AutoPassword.h"
#include "securec.h"
#include "StencilryLog.h"
#include "TRsaAlgorithm.h"
#include "asndevproperties.h"
#include "dmf_res_asn.h"
#include "qconcordmgrtelnet.h"

namespace stencilry {

namespace {

void WipeOcts(AsnOcts& o) {
  refl::CBinary& b = o.GetBinary();
  SecureWipe(b.empty() ? nullptr : b.data(), b.length());
}

int Convert(AsnOcts& field, bool decrypt) {
  if (field.Len() == 0) return 0;
  AutoPassword in, out;
  const char* prefix = decrypt ? "[TelnetRSA::Decrypt] " : "";
  if (in.Set(field.data(), static_cast<uint32_t>(field.Len())) != 0) {
    Log(1, "%ssetBuffer failed\n", prefix);
    WipeOcts(field);
    field.Set("", 0);
    return ERR_TRANSPORT;
  }
  const int rc = decrypt ? TRsaAlgorithm::decrypt(in, out) : TRsaAlgorithm::encrypt(in, out);
  if (rc != 0) {
    Log(1, "%s%s failed\n", prefix, decrypt ? "Decrypt" : "Encrypt");
  } else if (out.GetData() == nullptr) {
    Log(1, "%sgetBuffer null\n", prefix);
  }
  WipeOcts(field);
  if (rc != 0 || out.GetData() == nullptr) {
    field.Set("", 0);
    return ERR_TRANSPORT;
  }
  field.Set(out.GetData(), out.GetLength());
  return 0;
}

template <class M>
int Fields(M& m, AsnOcts M::*a, AsnOcts M::*b, AsnOcts M::*c, AsnOcts M::*d, const char* type, const char* first,
           bool decrypt) {
  struct F {
    AsnOcts M::*field;
    const char* word;
  } fields[] = {{a, first}, {b, "pri"}, {c, "prikey"}, {d, "prikeypwd"}};
  for (const F& f : fields) {
    const int rc = Convert(m.*(f.field), decrypt);
    if (rc != 0) {
      const std::string text = std::string(type) + " " + f.word + " fail";
      LogError(text.c_str(), rc);
      return rc;
    }
  }
  return 0;
}

}  // namespace

int TelnetRSA::Decrypt(AsnOcts& field) { return Convert(field, true); }
int TelnetRSA::Encrypt(AsnOcts& field) { return Convert(field, false); }

using DmfPara = dmf_res_asn::AsnResTelnetPara;
using QPara = qconcordmgrtelnet::QAsnResTelnetPara;
using DevProp = asndevproperties::AsnDevProperties;

int TelnetRSA::DecryptFields(DmfPara& m) {
  return Fields(m, &DmfPara::strLoginPwd, &DmfPara::strPrivilegePwd, &DmfPara::strUsePrivateKey,
                &DmfPara::strUsePrivateKeyPwd, "AsnResTelnetPara", "log", true);
}
int TelnetRSA::EncryptFields(DmfPara& m) {
  return Fields(m, &DmfPara::strLoginPwd, &DmfPara::strPrivilegePwd, &DmfPara::strUsePrivateKey,
                &DmfPara::strUsePrivateKeyPwd, "AsnResTelnetPara", "log", false);
}
int TelnetRSA::DecryptFields(QPara& m) {
  return Fields(m, &QPara::strLoginPwd, &QPara::strPrivilegePwd, &QPara::strUsePrivateKey, &QPara::strUsePrivateKeyPwd,
                "QAsnResTelnetPara", "log", true);
}
int TelnetRSA::EncryptFields(QPara& m) {
  return Fields(m, &QPara::strLoginPwd, &QPara::strPrivilegePwd, &QPara::strUsePrivateKey, &QPara::strUsePrivateKeyPwd,
                "QAsnResTelnetPara", "log", false);
}
int TelnetRSA::DecryptFields(DevProp& m) {
  return Fields(m, &DevProp::strPassword, &DevProp::iPrivilegePwd, &DevProp::strUserPrivateKey,
                &DevProp::strUserPrivateKeyPwd, "AsnDevProperties", "pass", true);
}
int TelnetRSA::EncryptFields(DevProp& m) {
  return Fields(m, &DevProp::strPassword, &DevProp::iPrivilegePwd, &DevProp::strUserPrivateKey,
                &DevProp::strUserPrivateKeyPwd, "AsnDevProperties", "pass", false);
}

void WipeCredentialFields(DmfPara& m) {
  for (AsnOcts* o : {&m.strLoginPwd, &m.strPrivilegePwd, &m.strUsePrivateKey, &m.strUsePrivateKeyPwd}) WipeOcts(*o);
}
void WipeCredentialFields(QPara& m) {
  for (AsnOcts* o : {&m.strLoginPwd, &m.strPrivilegePwd, &m.strUsePrivateKey, &m.strUsePrivateKeyPwd}) WipeOcts(*o);
}
void WipeCredentialFields(DevProp& m) {
  for (AsnOcts* o : {&m.strPassword, &m.iPrivilegePwd, &m.strUserPrivateKey, &m.strUserPrivateKeyPwd}) WipeOcts(*o);
}

}  // namespace stencilry
