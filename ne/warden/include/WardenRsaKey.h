#pragma once
// The install's RSA key pair, kept in the secure settings: the private key as
// Base64 of a password-protected PKCS#8 PEM ("/zeto/common/rsakey/pemkey"),
// its password enciphered behind the prefix "privateKeyPassword="
// ("/zeto/common/rsakey/keypass"). 4193198 answers the public key, 4193199
// (server processes only) the public key and the private parts, these
// enciphered with ZETOAESCipher algorithm 19. Key parts travel as lower-case
// hex text. A key that cannot be read answers the failing step's code in
// `result` and no key parts.
#include <cstdint>
#include <string>
#include <vector>

class AsnOcts;
class AsnType;
class ZetoGnlTask;
namespace asn_security {
class AsnRsaKey;
}

namespace Warden {

extern const char* const kRsaKeyPassPath;
extern const char* const kRsaPemPath;

void OnAsnCmd_4193198(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_4193199(AsnType* req, AsnType* rsp, ZetoGnlTask* task);

// The enciphered password of a key-password setting: the text after the last
// prefix "privateKeyPassword=" (empty when the value lacks the prefix),
// blanks, tabs, CR and LF trimmed.
std::string KeyPasswordCipher(const std::string& value);
// 0, or the code of the failed step; `priv` may be null (public part only).
int ParsePemRsaKey(const std::string& password, asn_security::AsnRsaKey* pub, asn_security::AsnRsaKey* priv,
                   const std::string& pem, bool withPrivate);
// Writes the component as hex text; a private one enciphered: 0 or the
// cipher's code (the target then stays empty).
int RsaComponentToHex(const std::vector<uint8_t>& c, AsnOcts& out, bool isPublic);

}  // namespace Warden
