#include "WatchpostTestEnv.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "JsonUtils.h"
#include "MonitorRest.h"
#include "PgAdmin.h"
#include "SysConfReader.h"
#include "ZETOWebServer.h"
#include "ZetoKeyStore.h"
#include "ZetoRestCaller.h"
#include "ZetoServiceSeal.h"

namespace wptest {

namespace {

// The object is created on first use and deliberately not destroyed, so Root() stays usable while
// other statics are torn down at exit.
tolva_test::TempDir& Dir() {
  static tolva_test::TempDir* d = new tolva_test::TempDir();
  return *d;
}

// The PostgreSQL databases of the back ends used so far, dropped at exit.
std::vector<std::unique_ptr<tolva_test::PgScratchDb>>& PgDatabases() {
  static std::vector<std::unique_ptr<tolva_test::PgScratchDb>> dbs;
  return dbs;
}

// Creates each level in turn: for "/a/b" it makes "/a" and then "/a/b", and the empty prefix
// before the leading slash is skipped. Results are ignored because an existing directory is the
// normal case.
void MakeDirs(const std::string& path) {
  std::string cur;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (!cur.empty()) ::mkdir(cur.c_str(), 0755);
    }
    if (i < path.size()) cur += path[i];
  }
}

// Raised by each UseBackend call, so that every call gets its own data directory, deployment file
// and PostgreSQL database name.
int g_generation = 0;
int g_irPort = 0;

}  // namespace

const std::string& Root() { return Dir().Path(); }

// The port is written into the deployment file by UseBackend, so a call after that has no effect
// until the next UseBackend.
void SetIRPort(int port) { g_irPort = port; }

// Returns false with the reason in why when PostgreSQL is not configured or its database cannot be
// created. Any backend name other than "postgresql" gets the sqlite entry.
bool UseBackend(const std::string& backend, std::string& why) {
  std::string entry = R"({ "type": "sqlite", "user": "", "password": "" })";
  ++g_generation;
  if (backend == "postgresql") {
    const char* ci = std::getenv("TOLVA_TEST_PG_CONNINFO");
    if (ci == nullptr || *ci == '\0') {
      why = "TOLVA_TEST_PG_CONNINFO is not set";
      return false;
    }
    auto db = std::make_unique<tolva_test::PgScratchDb>();
    std::string e;
    // Process id and generation keep parallel runs and repeated calls apart: process 4711 in its
    // second call uses tolva_watchpost_4711_2.
    if (!db->Create(ci, "tolva_watchpost_" + std::to_string(getpid()) + "_" + std::to_string(g_generation), &e)) {
      why = "cannot create a database: " + e;
      return false;
    }
    // The entry must be read before the move, which leaves db empty. The list then keeps the
    // database alive for the rest of the run.
    entry = db->DeployEntry();
    PgDatabases().push_back(std::move(db));
  }
  std::string data = Root() + "/db" + std::to_string(g_generation);
  MakeDirs(data);
  std::string nats = tolva_test::NatsUrl();
  std::string conf = Root() + "/deploy" + std::to_string(g_generation) + ".json";
  tolva_test::WriteFile(conf, R"({ "dataDir": ")" + data + R"(", "defaultDatabase": "MCDB",
    "databases": { "*": [ )" + entry +
                                  R"( ] },
    "nats": { "url": ")" + (nats.empty() ? std::string("nats://127.0.0.1:4222") : nats) +
                                  R"(" },
    "web": { "bind": "127.0.0.1", "port": 0 },
    "processes": { "test_watchpost": { "IR": { "ip": "127.0.0.1", "port": )" +
                                  std::to_string(g_irPort) + R"( } } } })");
  setenv("APP_CONF_FILE", conf.c_str(), 1);
  if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf) != 0) {
    // FAIL() contains a return without a value, which a bool function cannot have, hence the void
    // lambda around it.
    [&] { FAIL() << "the deployment file " << conf << " does not load"; }();
    return false;
  }
  return true;
}

// The resources are registered before the server starts, and both happen once per process. The
// deployment file asks for port 0, so the real port has to be queried from the server.
int WebPort() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterMonitorResources();
    ZETOWebServer::Instance()->start();
  });
  return ZETOWebServer::Instance()->GetPort();
}

namespace {
// The header line of the service monitor's (3006) signature of one request,
// under the install key in use (one of the test's own unless a test chose
// one).
std::string ServiceHeader(const std::string& method, const std::string& path, const std::string& body) {
  static std::once_flag once;
  std::call_once(once, [] {
    // A key path that a test has set beforehand is left alone. The choice is made on the first
    // request and not repeated.
    if (ZetoKeyStore::Instance().ExplicitPath().empty()) ZetoKeyStore::Instance().SetPath(Root() + "/keys/tolva.key");
  });
  // The signature covers method, path and body, so these must be exactly what curl sends.
  const std::string signature = ZETOsm::SignRequest(method, path, body, 3006, 1);
  EXPECT_FALSE(signature.empty());
  return std::string(kZetoRestServiceTokenHeader) + ": " + signature;
}
}  // namespace

// Sends one request with the curl program and collects status, headers and body from files.
// Without withBody neither a body nor a content type is sent, and the signature is made over an
// empty body.
HttpAnswer Curl(const std::string& method, const std::string& path, const std::string& body, bool withBody) {
  // A new number per call keeps the files of different requests apart, also when several threads
  // send at once.
  static std::atomic<int> n{0};
  std::string base = Root() + "/curl" + std::to_string(++n);
  // The token goes in a header file, not on the command line.
  tolva_test::WriteFile(base + ".hdr", ServiceHeader(method, path, withBody ? body : std::string()) + "\n");
  std::vector<std::string> argv{"curl",
                                "-s",
                                "-D",
                                base + ".head",
                                "-o",
                                base + ".body",
                                "-w",
                                "%{http_code}",
                                "-H",
                                "@" + base + ".hdr",
                                "-X",
                                method,
                                "http://127.0.0.1:" + std::to_string(WebPort()) + path};
  if (withBody) {
    tolva_test::WriteFile(base + ".req", body);
    // --data-binary sends the file unchanged; plain --data would strip line breaks, and the body
    // would no longer match its signature.
    argv.insert(argv.end(), {"-H", "Content-Type: application/json", "--data-binary", "@" + base + ".req"});
  }
  tolva_test::ChildProcess p;
  HttpAnswer a;
  // If curl cannot start, fails or takes over 30 s, the answer keeps its default values. An HTTP
  // error such as 404 is not a failure here, because curl still exits with 0.
  if (!p.Start(argv, {}, base + ".out") || p.Wait(30000) != 0) return a;
  a.status = std::atoi(tolva_test::ReadFile(base + ".out").c_str());
  a.body = tolva_test::ReadFile(base + ".body");
  a.headers = tolva_test::ReadFile(base + ".head");
  // A body that does not parse leaves json null, while the raw text stays available in body.
  if (JsonUtils::ParseToJson(a.json, a.body) != 0) a.json = Json::Value();
  return a;
}

void WriteFiles(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [rel, text] : files) {
    std::string full = dir + "/" + rel;
    // The part up to the last slash is created first, so rel may name files in subdirectories that
    // do not exist yet.
    MakeDirs(full.substr(0, full.rfind('/')));
    tolva_test::WriteFile(full, text);
  }
}

}  // namespace wptest

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace wptest {

namespace {
bool Run(const std::vector<std::string>& argv) {
  tolva_test::ChildProcess p;
  return p.Start(argv) && p.Wait(60000) == 0;
}
}  // namespace

// Polls every 20 ms. The last call after the deadline catches a condition that came true during
// the final sleep, and means that a timeout of 0 still tests once.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return pred();
}

OwnerService::OwnerService() = default;

OwnerService::~OwnerService() {
  if (m_nginx.Pid() > 0) {
    // SIGQUIT asks nginx to finish its open requests and leave; it is killed if it has not done so
    // within 5 s.
    m_nginx.Signal(SIGQUIT);
    if (m_nginx.Wait(5000) < 0) m_nginx.Kill();
  }
  if (m_blackhole >= 0) close(m_blackhole);
}

// Prepares certificates, the silent peer and the nginx configuration in that order, because the
// configuration contains the paths and ports of the first two.
bool OwnerService::Start(std::string& why) {
  const std::string root = m_dir.Path();
  const std::string pki = root + "/pki";
  MakeDirs(pki);
  MakeDirs(root + "/nginx/logs");
  MakeDirs(root + "/mode");
  tolva_test::WriteFile(pki + "/srv.ext", "basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n");
  // Three steps that build on each other: a self-signed CA, a server key with its request, and the
  // request signed by the CA. The first failure skips the rest.
  if (!Run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
            pki + "/ca.key", "-out", pki + "/ca.pem", "-days", "2", "-subj", "/CN=Watchpost Test CA"}) ||
      !Run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
            pki + "/srv.key", "-out", pki + "/srv.csr", "-subj", "/CN=localhost"}) ||
      !Run({"openssl", "x509", "-req", "-in", pki + "/srv.csr", "-CA", pki + "/ca.pem", "-CAkey", pki + "/ca.key",
            "-CAcreateserial", "-out", pki + "/srv.pem", "-days", "2", "-extfile", pki + "/srv.ext"})) {
    why = "openssl cannot make the test certificates";
    return false;
  }
  // This socket listens but nothing accepts from it. The kernel still completes connections into
  // the backlog, so nginx connects and then waits for an answer that does not come.
  m_blackhole = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(m_blackhole, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  listen(m_blackhole, 64);
  // The bind used port 0, so the kernel picked the port and getsockname reads it back for the
  // nginx configuration.
  socklen_t len = sizeof(addr);
  getsockname(m_blackhole, reinterpret_cast<sockaddr*>(&addr), &len);
  const int blackhole = ntohs(addr.sin_port);
  m_port = tolva_test::FreePort();
  const std::string ngx = root + "/nginx";
  std::ostringstream conf;
  // Started as root, nginx would run its workers as an unprivileged user, who may be unable to
  // look into the temporary directory.
  if (geteuid() == 0) conf << "user root;\n";
  // The mode files are tested on each request, so SetMode works without a reload. The temp paths
  // lie in the test's own directory because the built-in ones may not be writable.
  conf << "worker_processes 1;\nerror_log " << ngx << "/logs/error.log;\npid " << ngx << "/nginx.pid;\n"
       << "events { worker_connections 128; }\nhttp {\n"
       << "  client_body_temp_path " << ngx << "/body;\n  proxy_temp_path " << ngx << "/proxy;\n"
       << "  fastcgi_temp_path " << ngx << "/fastcgi;\n  uwsgi_temp_path " << ngx << "/uwsgi;\n"
       << "  scgi_temp_path " << ngx << "/scgi;\n"
       << "  log_format refresh '$msec $status $request_method $uri';\n"
       << "  server {\n    listen 127.0.0.1:" << m_port << " ssl;\n"
       << "    ssl_certificate " << pki << "/srv.pem;\n    ssl_certificate_key " << pki << "/srv.key;\n"
       << "    access_log " << ngx << "/logs/access.log refresh;\n"
       << "    location = /rest/svc/neam/v2/owner/refresh {\n"
       // A silent owner: nginx waits 12 s for a peer that never answers, so
       // that a client with a 10 s time-out gives up first.
       << "      if (-f " << root << "/mode/silent) { proxy_pass http://127.0.0.1:" << blackhole << "; }\n"
       << "      if (-f " << root << "/mode/202) { return 202; }\n"
       << "      if (-f " << root << "/mode/201) { return 201; }\n"
       << "      proxy_read_timeout 12s;\n"
       << "      if (!-f " << root << "/mode/silent) { return 204; }\n    }\n"
       << "    location / { return 404; }\n  }\n}\n";
  tolva_test::WriteFile(ngx + "/nginx.conf", conf.str());
  // With "daemon off" nginx stays the direct child, so m_nginx holds the process that the
  // destructor signals.
  if (!m_nginx.Start(
          {"nginx", "-p", ngx, "-e", ngx + "/logs/error.log", "-c", ngx + "/nginx.conf", "-g", "daemon off;"}, {},
          ngx + "/logs/stdout.log") ||
      !tolva_test::WaitForPort(m_port, 10000)) {
    why = "nginx does not start: " + tolva_test::ReadFile(ngx + "/logs/error.log");
    return false;
  }
  return true;
}

// Old mode files are removed first so that one at most applies. An empty mode or "204" leaves
// none, and nginx then answers 204.
void OwnerService::SetMode(const std::string& mode) {
  for (const char* m : {"silent", "201", "202"}) ::unlink((m_dir.Path() + "/mode/" + m).c_str());
  if (!mode.empty() && mode != "204") tolva_test::WriteFile(m_dir.Path() + "/mode/" + mode, "");
}

// Reads the access log in the format set up in Start: "1700000000.5 204 PUT
// /rest/svc/neam/v2/owner/refresh" becomes the pair (1700000000.5, 204). Nginx logs a request when
// it ends, so the time is that of the end, and a pending silent request is not listed yet.
std::vector<std::pair<double, int>> OwnerService::Requests() const {
  std::vector<std::pair<double, int>> out;
  for (const auto& line : tolva_test::SplitLines(tolva_test::ReadFile(m_dir.Path() + "/nginx/logs/access.log"))) {
    std::istringstream in(line);
    double t = 0;
    int status = 0;
    std::string method, uri;
    if (in >> t >> status >> method >> uri && method == "PUT" && uri == "/rest/svc/neam/v2/owner/refresh")
      out.emplace_back(t, status);
  }
  return out;
}

// Writes a deployment file that points the named process's IR entry at this nginx, so Start must
// have set m_port before.
std::string OwnerService::DeployFile(const std::string& processName, const std::string& natsUrl) const {
  std::string path = m_dir.Path() + "/deploy-" + processName + ".json";
  tolva_test::WriteFile(path, R"({ "dataDir": ")" + m_dir.Path() + R"(/db", "defaultDatabase": "MCDB",
    "nats": { "url": ")" + natsUrl +
                                  R"(" }, "web": { "bind": "127.0.0.1", "port": 0 },
    "processes": { ")" + processName +
                                  R"(": { "IR": { "ip": "127.0.0.1", "port": )" + std::to_string(m_port) +
                                  R"( } } } })");
  MakeDirs(m_dir.Path() + "/db");
  return path;
}

}  // namespace wptest
