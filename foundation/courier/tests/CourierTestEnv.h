#pragma once
// Shared peers of the HTTP client tests: a test PKI made with the openssl
// command line, one nginx and one tinyproxy on free loopback ports, and the
// process environment (APP_ROOT, SSL_ROOT, key file, IR base URL). Started
// once for the test binary, stopped at its end.

#include <string>
#include <vector>

#include "HttpMsgTypes.h"

namespace courier_test {

struct Peers {
  std::string root;        // scratch folder of this run
  std::string appRoot;     // $APP_ROOT
  std::string sslRoot;     // $SSL_ROOT (path form, ends with "/")
  std::string pki;         // generated keys and certificates
  std::string clientPassword;         // plain password of client.p12
  std::string clientPasswordCipher;   // the same, enciphered (algorithm 19)
  int httpPort = 0;        // plain HTTP
  int httpsPort = 0;       // TLS, client certificate optional
  int mtlsPort = 0;        // TLS, client certificate required
  int tls12Port = 0;       // TLS 1.2 only
  int otherNamePort = 0;   // certificate for "other.example" only
  int irPort = 0;          // named as the IR service of this process
  int proxyPort = 0;       // tinyproxy
};

const Peers& Env();

// The lines nginx logged for /echo since the last call: method|uri|x-test|
// content-type|user-agent|x-request-id|via|body, one per request; waits
// (bounded) until at least `lines` new lines are there.
std::string TakeEchoLog(int lines = 0);

// Runs a program (argv vector); true on exit status 0.
bool Run(const std::vector<std::string>& argv);

// A certificate directory under the SSL root holding manifest.json,
// server.p12 (the client certificate) and trust.cer (the test CA), plus an
// option.xml with the given "options" parameters (none: no option.xml).
std::string MakeManifestDir(const std::string& name, const std::string& optionParams = "");
// An option.xml with one DESC "options" holding the given PARA lines.
std::string OptionXml(const std::string& paraLines);

std::string Url(int port, const std::string& path, const std::string& scheme = "http",
                const std::string& host = "127.0.0.1");

}  // namespace courier_test
