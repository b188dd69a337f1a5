#pragma once
// Storage form of the credential fields (LoginPwd, PrivilegePwd,
// UserPrivateKey, UserPrivateKeyPwd): the install's AES cipher, algorithm 19
// on writing; on reading 19 first, then the older 18. The login user is not
// enciphered.
//
// A clear credential is 1 to 6144 bytes; an empty one is stored as the
// placeholder " ". A credential that is too long, or that the cipher refuses,
// is an error: nothing of it is stored.

#include <string>

#include "TelnetParaRecord.h"

namespace stencilry {

enum : size_t {
  kMaxCredentialLen = 6144,
  // The stored text of the longest credential: "Z19$<key id>$" and the hex of
  // nonce, cipher text and tag.
  kMaxStoredCredentialLen = 2 * (kMaxCredentialLen + 12 + 16) + 128,
};
extern const char* const kEmptyPlaceholder;  // " "

// Enciphers the four credential fields in place (an empty one becomes " ").
// 0, or ERR_READ_OR_INSERT when a field is too long or the cipher fails; the
// field that failed is named in the log and every field is then emptied, so
// that no clear text is left for a caller to store.
int ZetoEncrypt(TelnetParaRecord& record);

// Deciphers one stored field in place. " " and an empty field read as empty
// (0). A field that deciphers under neither algorithm is emptied and gives
// ERR_READ_OR_INSERT; the NE id and the field name only serve the log line.
int ZetoDecrypt(SecretText& field, int devId, const char* name);
// The four credential fields; the first failure's code (every field is tried).
int ZetoDecryptRecord(TelnetParaRecord& record);

// The listing placeholder of a field: empty for an empty field, else "-"
// followed by the record's TemplateID when it is not 0.
std::string MaskCredential(const TelnetParaRecord& record, const SecretText& field);

}  // namespace stencilry
