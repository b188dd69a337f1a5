/*
 * Builds what the HTTP client tests talk to and clears it away afterwards. Google Test runs SetUp
 * of the global environment before the first test: it fills g_peers, sets environment variables,
 * makes the certificates, then configures and starts the two servers. Env() hands the result out
 * read-only and MakeManifestDir builds certificate directories from it, so both need a finished
 * SetUp. Echo requests end in an nginx log, from which TakeEchoLog returns the part not yet handed
 * out.
 */
#include "CourierTestEnv.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "CHttpClient.h"
#include "TestSupport.h"
#include "ZETOAESCipher.h"
#include "ZetoKeyStore.h"

using tolva_test::ChildProcess;
using tolva_test::WriteFile;

namespace courier_test {
namespace {

Peers g_peers;
// Byte position in echo.log up to which lines were already returned; shared by all callers of
// TakeEchoLog, so one test's call also uses up lines another test left behind.
size_t g_echoOffset = 0;

bool MakeDirs(const std::string& path) { return Run({"mkdir", "-p", path}); }

// An EC key and a certificate signed by the test CA (or self-signed CA).
bool MakeCert(const std::string& dir, const std::string& name, const std::string& cn, const std::string& san,
              const std::string& ca) {
  const std::string key = dir + "/" + name + ".key";
  const std::string pem = dir + "/" + name + ".pem";
  // Without an issuer the certificate signs itself. Otherwise ca is the base name of an issuer in
  // the same folder, whose .pem and .key must exist by now.
  if (ca.empty()) {
    return Run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", key, "-out", pem, "-days", "2", "-subj", "/CN=" + cn});
  }
  const std::string csr = dir + "/" + name + ".csr";
  const std::string ext = dir + "/" + name + ".ext";
  // The extensions go into a file of their own because "openssl x509 -req" does not by default
  // take them over from the request; without it the alternative names would be lost.
  WriteFile(ext, san.empty() ? "basicConstraints=CA:FALSE\n" : "basicConstraints=CA:FALSE\nsubjectAltName=" + san + "\n");
  return Run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key,
              "-out", csr, "-subj", "/CN=" + cn}) &&
         Run({"openssl", "x509", "-req", "-in", csr, "-CA", dir + "/" + ca + ".pem", "-CAkey", dir + "/" + ca + ".key",
              "-CAcreateserial", "-out", pem, "-days", "2", "-extfile", ext});
}

// The kernel completes connections into the backlog, so a peer connects but never gets an answer.
// Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. The
// caller owns fd and must keep it open as long as the port is needed.
int ListenWithoutAccept(int& fd) {
  fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  listen(fd, 16);
  socklen_t len = sizeof(addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

// Returns one server block as text. ECHOLOG and HTTPPORT are placeholders that SetUp replaces once
// the whole file is put together. extra is inserted verbatim, so it must hold complete directives
// with their line ends; body may use nginx variables. /echo is proxied to /ok because nginx fills
// $request_body when it passes a request on, not for a plain return.
std::string TlsServer(int port, const std::string& pki, const std::string& cert, const std::string& extra,
                      const std::string& body) {
  std::ostringstream s;
  s << "  server {\n    listen 127.0.0.1:" << port << " ssl;\n"
    << "    ssl_certificate " << pki << "/" << cert << ".pem;\n"
    << "    ssl_certificate_key " << pki << "/" << cert << ".key;\n"
    << "    ssl_client_certificate " << pki << "/ca.pem;\n" << extra
    << "    location = /echo { access_log ECHOLOG echo; proxy_pass http://127.0.0.1:HTTPPORT/ok; }\n"
    << "    location = /missing { return 404 \"none\"; }\n"
    << "    location / { return 200 \"" << body << "\"; }\n  }\n";
  return s.str();
}

class PeersEnvironment : public ::testing::Environment {
 public:
  // The order matters: the folders and key store come before the certificates and the cipher, and
  // all ports before the nginx file that names them. A failed ASSERT leaves SetUp at once, with
  // the later fields of g_peers still at their defaults.
  void SetUp() override {
    Peers& p = g_peers;
    p.root = m_dir.Path();
    p.appRoot = p.root + "/app";
    p.sslRoot = p.root + "/ssl/";
    p.pki = p.root + "/pki";
    ASSERT_TRUE(MakeDirs(p.appRoot + "/rtsp/DIVUdavu/zod/frame/conf"));
    ASSERT_TRUE(MakeDirs(p.pki));
    ASSERT_TRUE(MakeDirs(p.sslRoot));
    setenv("APP_ROOT", p.appRoot.c_str(), 1);
    setenv("SSL_ROOT", p.sslRoot.c_str(), 1);
    setenv("PROCESS_NAME", "courier_test", 1);
    setenv("PROCESS_INSTANCE_ID", "inst7", 1);
    ZetoKeyStore::Instance().SetPath(p.root + "/keys/tolva.key");
    ASSERT_EQ(0, ZetoKeyStore::Instance().Init());

    // Test PKI: a CA, server certificates, a client certificate as PKCS#12
    // and an unrelated CA.
    ASSERT_TRUE(MakeCert(p.pki, "ca", "Tolva Test CA", "", ""));
    ASSERT_TRUE(MakeCert(p.pki, "rogue", "Rogue CA", "", ""));
    ASSERT_TRUE(MakeCert(p.pki, "server", "localhost", "DNS:localhost,IP:127.0.0.1", "ca"));
    ASSERT_TRUE(MakeCert(p.pki, "other", "other.example", "DNS:other.example", "ca"));
    ASSERT_TRUE(MakeCert(p.pki, "client", "tolva-client", "", "ca"));
    p.clientPassword = "p12-Pass";
    ASSERT_TRUE(Run({"openssl", "pkcs12", "-export", "-in", p.pki + "/client.pem", "-inkey", p.pki + "/client.key",
                     "-out", p.pki + "/client.p12", "-passout", "pass:" + p.clientPassword}));
    // This ciphertext, not the plain password, is what MakeManifestDir writes as keyPass.
    ASSERT_EQ(0, ZETOAESCipher::encryptEx(p.clientPassword, p.clientPasswordCipher, ZETOAESCipher::ALGID_AES256_GCM));

    p.httpPort = tolva_test::FreePort();
    p.httpsPort = tolva_test::FreePort();
    p.mtlsPort = tolva_test::FreePort();
    p.tls12Port = tolva_test::FreePort();
    p.otherNamePort = tolva_test::FreePort();
    p.irPort = tolva_test::FreePort();
    p.proxyPort = tolva_test::FreePort();
    const int blackhole = ListenWithoutAccept(m_blackholeFd);

    const std::string ngx = p.root + "/nginx";
    ASSERT_TRUE(MakeDirs(ngx + "/logs"));
    std::ostringstream conf;
    // Started as root, nginx would otherwise switch its workers to an unprivileged account, which
    // may have no access to the scratch folder.
    if (geteuid() == 0) conf << "user root;\n";
    // All temporary paths lie in the scratch folder, so nginx needs no write access to its
    // built-in ones. Access logging is off here and turned on again by the /echo locations alone,
    // so the inner request to /ok adds no second line.
    conf << "worker_processes 1;\nerror_log " << ngx << "/logs/error.log;\npid " << ngx << "/nginx.pid;\n"
         << "events { worker_connections 128; }\nhttp {\n  access_log off;\n"
         << "  client_body_temp_path " << ngx << "/body;\n  proxy_temp_path " << ngx << "/proxy;\n"
         << "  fastcgi_temp_path " << ngx << "/fastcgi;\n  uwsgi_temp_path " << ngx << "/uwsgi;\n"
         << "  scgi_temp_path " << ngx << "/scgi;\n"
         << "  ssl_protocols TLSv1.2 TLSv1.3;\n  ssl_session_cache shared:TLS:1m;\n"
         << "  log_format echo '$request_method|$request_uri|$http_x_test|$content_type|$http_user_agent|"
            "$http_x_request_id|$http_via|$request_body';\n"
         << "  server {\n    listen 127.0.0.1:" << p.httpPort << ";\n"
         << "    location = /echo { access_log ECHOLOG echo; proxy_pass http://127.0.0.1:HTTPPORT/ok; }\n"
         << "    location = /ok { return 200 \"ok\"; }\n"
         << "    location = /slow { proxy_pass http://127.0.0.1:" << blackhole << "; proxy_read_timeout 60s; }\n"
         << "    location = /headers { add_header X-Answer forty-two; return 200 \"with headers\"; }\n"
         << "    location / { return 404 \"no such resource\"; }\n  }\n"
         << TlsServer(p.httpsPort, p.pki, "server", "    ssl_verify_client optional;\n",
                      "$ssl_client_verify $ssl_client_s_dn $ssl_session_reused")
         << TlsServer(p.mtlsPort, p.pki, "server", "    ssl_verify_client on;\n", "client $ssl_client_s_dn")
         << TlsServer(p.tls12Port, p.pki, "server", "    ssl_protocols TLSv1.2;\n", "$ssl_protocol")
         << TlsServer(p.otherNamePort, p.pki, "other", "", "other")
         << TlsServer(p.irPort, p.pki, "server", "", "ir")
         << "}\n";
    std::string text = conf.str();
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"ECHOLOG", ngx + "/logs/echo.log"},
          std::pair<std::string, std::string>{"HTTPPORT", std::to_string(p.httpPort)}}) {
      // The search goes on behind the inserted text, so a replacement is never scanned again. With
      // HTTPPORT found at 20 and replaced by 40123, it resumes at 25.
      for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
      }
    }
    WriteFile(ngx + "/nginx.conf", text);
    // "daemon off" keeps nginx in the foreground, so that the child started here is the master
    // process which TearDown signals and waits for.
    ASSERT_TRUE(m_nginx.Start({"nginx", "-p", ngx, "-e", ngx + "/logs/error.log", "-c", ngx + "/nginx.conf", "-g",
                               "daemon off;"},
                              {}, ngx + "/logs/stdout.log"));
    for (int port : {p.httpPort, p.httpsPort, p.mtlsPort, p.tls12Port, p.otherNamePort, p.irPort}) {
      ASSERT_TRUE(tolva_test::WaitForPort(port, 10000)) << "nginx: " << tolva_test::ReadFile(ngx + "/logs/error.log");
    }

    const std::string tp = p.root + "/tinyproxy";
    ASSERT_TRUE(MakeDirs(tp));
    WriteFile(tp + "/tinyproxy.conf", "Port " + std::to_string(p.proxyPort) +
                                          "\nListen 127.0.0.1\nTimeout 30\nLogFile \"" + tp +
                                          "/tinyproxy.log\"\nPidFile \"" + tp +
                                          "/tinyproxy.pid\"\nLogLevel Info\nMaxClients 20\nAllow 127.0.0.1\n"
                                          "ViaProxyName \"tolvaproxy\"\n");
    // The -d switch keeps tinyproxy in the foreground for the same reason. Its ViaProxyName is the
    // mark by which the proxy tests recognise a request that came through it.
    ASSERT_TRUE(m_proxy.Start({"tinyproxy", "-d", "-c", tp + "/tinyproxy.conf"}, {}, tp + "/stdout.log"));
    ASSERT_TRUE(tolva_test::WaitForPort(p.proxyPort, 10000)) << tolva_test::ReadFile(tp + "/stdout.log");
    WriteFile(p.appRoot + "/rtsp/DIVUdavu/zod/frame/conf/frame.cfg",
              "OPEN_PROXY = 127.0.0.1:" + std::to_string(p.proxyPort) + "\n");

    // The IR service of this process, reached by the platform client, which
    // trusts the test CA.
    CHttpClient::setTrustedCAFile(p.pki + "/ca.pem");
    // The key courier_test is the value given to PROCESS_NAME above; change both together.
    WriteFile(p.root + "/app.json", R"({"processes": {"courier_test": {"IR": {"ip": "127.0.0.1", "port": )" +
                                        std::to_string(p.irPort) + "}}}}");
    setenv("APP_CONF_FILE", (p.root + "/app.json").c_str(), 1);
  }

  // Google Test calls this even after a failed SetUp, hence the check of the descriptor. SIGQUIT
  // lets nginx finish open requests, and one to /slow may last up to 60 seconds, so after 5
  // seconds it is killed.
  void TearDown() override {
    m_proxy.Signal(SIGTERM);
    m_proxy.Wait(5000);
    m_nginx.Signal(SIGQUIT);
    if (m_nginx.Wait(5000) < 0) m_nginx.Kill();
    if (m_blackholeFd >= 0) close(m_blackholeFd);
    ZetoKeyStore::Instance().SetPath("");
  }

 private:
  // Declared first and so destroyed last, after the two children that keep their files in it.
  tolva_test::TempDir m_dir;
  ChildProcess m_nginx;
  ChildProcess m_proxy;
  int m_blackholeFd = -1;
};

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new PeersEnvironment());

}  // namespace

const Peers& Env() { return g_peers; }

// With lines at 0 the first pass ends the loop, which simply uses up what is there; tests do this
// before sending. Otherwise it polls up to 300 times at 10 ms, about 3 seconds, and then returns
// what it has, even if that is fewer lines.
std::string TakeEchoLog(int lines) {
  // nginx writes the access line after the answer has gone out: wait a
  // little for the lines a caller expects.
  std::string all = tolva_test::ReadFile(g_peers.root + "/nginx/logs/echo.log");
  for (int i = 0; i < 300; ++i) {
    const std::string fresh = all.size() >= g_echoOffset ? all.substr(g_echoOffset) : all;
    if (std::count(fresh.begin(), fresh.end(), '\n') >= lines) break;
    usleep(10 * 1000);
    all = tolva_test::ReadFile(g_peers.root + "/nginx/logs/echo.log");
  }
  // A log shorter than the offset has been started anew and is read from its beginning; substr
  // would throw for a position past the end. With offset 120 and 180 bytes in the file, 60 bytes
  // are returned and the offset becomes 180.
  if (all.size() < g_echoOffset) g_echoOffset = 0;
  std::string fresh = all.substr(g_echoOffset);
  g_echoOffset = all.size();
  return fresh;
}

// Output goes to run.log once the scratch folder is known, before that to /dev/null. A program
// that cannot be started, or whose wait of up to 30 seconds yields anything but 0, gives false.
bool Run(const std::vector<std::string>& argv) {
  ChildProcess child;
  if (!child.Start(argv, {}, g_peers.root.empty() ? "/dev/null" : g_peers.root + "/run.log")) return false;
  return child.Wait(30000) == 0;
}

// The lines are inserted without escaping, which lets a test plant a parameter that lacks its
// name.
std::string OptionXml(const std::string& paraLines) {
  return "<?xml version=\"1.0\"?>\n<config>\n  <DESC name=\"options\">\n    <PARAS>\n" + paraLines +
         "    </PARAS>\n  </DESC>\n</config>\n";
}

// An existing directory is reused, and an empty optionParams does not remove an earlier
// option.xml, so a test that wants none needs a fresh name.
std::string MakeManifestDir(const std::string& name, const std::string& optionParams) {
  const Peers& p = g_peers;
  const std::string dir = p.sslRoot + name;
  MakeDirs(dir);
  WriteFile(dir + "/manifest.json", R"({"filelist": {"server.p12": {"keyPass": ")" + p.clientPasswordCipher +
                                        R"(", "storePass": "unused"}}})");
  Run({"cp", p.pki + "/client.p12", dir + "/server.p12"});
  Run({"cp", p.pki + "/ca.pem", dir + "/trust.cer"});
  if (!optionParams.empty()) WriteFile(dir + "/option.xml", OptionXml(optionParams));
  return dir;
}

std::string Url(int port, const std::string& path, const std::string& scheme, const std::string& host) {
  return scheme + "://" + host + ":" + std::to_string(port) + path;
}

}  // namespace courier_test
