#pragma once
// Database passwords in the deployment file are enciphered. The security
// library installs the function that deciphers them; the layer calls it when
// it opens a connection and wipes the plain text afterwards. Without one, only
// an empty password can be used: a non-empty one makes the connection fail
// with a clear message instead of being sent as it stands.

#include <string>

namespace dao {

// Returns 0 and the plain text, or a non-zero code.
using PasswordDecipherFn = int (*)(const std::string& enciphered, std::string& plain);

void SetPasswordDecipher(PasswordDecipherFn fn);
PasswordDecipherFn GetPasswordDecipher();

}  // namespace dao
