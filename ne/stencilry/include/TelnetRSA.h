#pragma once
// Transport form of the credential fields towards clients: the hexadecimal
// RSA-OAEP text of the system key pair (TRsaAlgorithm). A field that fails
// is emptied; the fields after it keep their form.

#include "StencilryErrors.h"

class AsnOcts;
namespace dmf_res_asn {
class AsnResTelnetPara;
}
namespace qconcordmgrtelnet {
class QAsnResTelnetPara;
}
namespace asndevproperties {
class AsnDevProperties;
}

namespace stencilry {

class TelnetRSA {
 public:
  // 0 or ERR_TRANSPORT (the field is then empty). An empty field stays empty.
  static int Decrypt(AsnOcts& field);
  static int Encrypt(AsnOcts& field);

  // The four credential fields in order; the first failure's code.
  static int DecryptFields(dmf_res_asn::AsnResTelnetPara& m);
  static int DecryptFields(qconcordmgrtelnet::QAsnResTelnetPara& m);
  static int DecryptFields(asndevproperties::AsnDevProperties& m);
  static int EncryptFields(dmf_res_asn::AsnResTelnetPara& m);
  static int EncryptFields(qconcordmgrtelnet::QAsnResTelnetPara& m);
  static int EncryptFields(asndevproperties::AsnDevProperties& m);
};

// Overwrites every byte of the four credential fields with 0xCC.
void WipeCredentialFields(dmf_res_asn::AsnResTelnetPara& m);
void WipeCredentialFields(qconcordmgrtelnet::QAsnResTelnetPara& m);
void WipeCredentialFields(asndevproperties::AsnDevProperties& m);

}  // namespace stencilry
