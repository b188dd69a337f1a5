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

// The lines of a failed conversion step.
struct ConvertTexts {
  const char* setBuffer;
  const char* failed;
  const char* noBuffer;
};
const ConvertTexts kDecryptTexts{"[TelnetRSA::Decrypt] setBuffer failed", "[TelnetRSA::Decrypt] Decrypt failed",
                                 "[TelnetRSA::Decrypt] getBuffer null"};
const ConvertTexts kEncryptTexts{"setBuffer failed", "Encrypt failed", "getBuffer null"};

int Convert(AsnOcts& field, bool decrypt) {
  if (field.Len() == 0) return 0;
  AutoPassword in, out;
  const ConvertTexts& texts = decrypt ? kDecryptTexts : kEncryptTexts;
  if (in.Set(field.data(), static_cast<uint32_t>(field.Len())) != 0) {
    Log(1, "%s\n", texts.setBuffer);
    WipeOcts(field);
    field.Set("", 0);
    return ERR_TRANSPORT;
  }
  const int rc = decrypt ? TRsaAlgorithm::decrypt(in, out) : TRsaAlgorithm::encrypt(in, out);
  if (rc != 0) {
    Log(1, "%s\n", texts.failed);
  } else if (out.GetData() == nullptr) {
    Log(1, "%s\n", texts.noBuffer);
  }
  WipeOcts(field);
  if (rc != 0 || out.GetData() == nullptr) {
    field.Set("", 0);
    return ERR_TRANSPORT;
  }
  field.Set(out.GetData(), out.GetLength());
  return 0;
}

// The line of a failed field, per message type in field order.
using FieldTexts = const char* const[4];
FieldTexts kDmfTexts = {"AsnResTelnetPara log fail", "AsnResTelnetPara pri fail", "AsnResTelnetPara prikey fail",
                        "AsnResTelnetPara prikeypwd fail"};
FieldTexts kQTexts = {"QAsnResTelnetPara log fail", "QAsnResTelnetPara pri fail", "QAsnResTelnetPara prikey fail",
                      "QAsnResTelnetPara prikeypwd fail"};
FieldTexts kDevTexts = {"AsnDevProperties pass fail", "AsnDevProperties pri fail", "AsnDevProperties prikey fail",
                        "AsnDevProperties prikeypwd fail"};

template <class M>
int Fields(M& m, AsnOcts M::*a, AsnOcts M::*b, AsnOcts M::*c, AsnOcts M::*d, FieldTexts& texts, bool decrypt) {
  AsnOcts M::*const fields[] = {a, b, c, d};
  for (int i = 0; i < 4; ++i) {
    const int rc = Convert(m.*(fields[i]), decrypt);
    if (rc != 0) {
      LogError(texts[i], rc);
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
                &DmfPara::strUsePrivateKeyPwd, kDmfTexts, true);
}
int TelnetRSA::EncryptFields(DmfPara& m) {
  return Fields(m, &DmfPara::strLoginPwd, &DmfPara::strPrivilegePwd, &DmfPara::strUsePrivateKey,
                &DmfPara::strUsePrivateKeyPwd, kDmfTexts, false);
}
int TelnetRSA::DecryptFields(QPara& m) {
  return Fields(m, &QPara::strLoginPwd, &QPara::strPrivilegePwd, &QPara::strUsePrivateKey, &QPara::strUsePrivateKeyPwd,
                kQTexts, true);
}
int TelnetRSA::EncryptFields(QPara& m) {
  return Fields(m, &QPara::strLoginPwd, &QPara::strPrivilegePwd, &QPara::strUsePrivateKey, &QPara::strUsePrivateKeyPwd,
                kQTexts, false);
}
int TelnetRSA::DecryptFields(DevProp& m) {
  return Fields(m, &DevProp::strPassword, &DevProp::iPrivilegePwd, &DevProp::strUserPrivateKey,
                &DevProp::strUserPrivateKeyPwd, kDevTexts, true);
}
int TelnetRSA::EncryptFields(DevProp& m) {
  return Fields(m, &DevProp::strPassword, &DevProp::iPrivilegePwd, &DevProp::strUserPrivateKey,
                &DevProp::strUserPrivateKeyPwd, kDevTexts, false);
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
