#pragma once
// The installation's trust root and the certificates signed by it, made at
// installation under the SSL root (default: the install's etc/ssl/):
//   ca/ca.crt, ca/ca.key              the install's certificate authority
//   internal/trust.cer                its certificate, the trust file of the
//                                     processes' HTTP clients
//   internal/server.p12               the processes' client identity
//                                     (certificate and key, PKCS#12)
//   internal/manifest.json            its password, enciphered with the
//                                     install key ("filelist"/"server.p12"/
//                                     "keyPass")
//   server/<name>.crt, <name>.key     the server certificate of each named
//                                     HTTPS server (and of the NATS server,
//                                     "nats"), for the node's addresses
// Every file is written with mode 0600 (folders 0700). What exists is kept:
// an operator's own files stay as they are; a missing certificate is signed
// with ca/ca.key, so replacing the authority without its key leaves missing
// certificates unmade (an error).

#include <string>
#include <vector>

namespace ZETOsm {

// The node's addresses a server certificate names: 127.0.0.1, ::1,
// "localhost", and the deployment's service and web bind addresses.
std::vector<std::string> InstallTlsAddresses();

// Makes what is missing of the files above in `sslRoot` (with trailing
// "/"), a server certificate for each of `servers` (names of letters,
// digits, "-", "_" and "."), naming `addresses`. `made` lists the files
// written. 0 on success; else an errno value (EINVAL for a bad name or a
// missing authority key, EIO for a failed OpenSSL step), `error` saying
// what failed. The install key must exist (the password is enciphered).
// `clientIdentity` false leaves out the internal/ files (the authority and
// the server certificates only: no install key is needed).
int MakeInstallTls(const std::string& sslRoot, const std::vector<std::string>& servers,
                   const std::vector<std::string>& addresses, std::vector<std::string>& made, std::string& error,
                   bool clientIdentity = true);

}  // namespace ZETOsm
