#pragma once
// What the soak benchmarks share: the trees they run from, the install they
// start processes from, waiting on a
// condition, a process's VmRSS, a pool of clients repeating their requests
// while the soak samples each second, and the RSS figures of a series.
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CHttpClient.h"
#include "DbTestEnv.h"
#include "TestSupport.h"
#include "asninventorymgr.h"

namespace soak {

using Clock = std::chrono::steady_clock;

// The source and build trees: TOLVA_SOURCE_DIR and TOLVA_BINARY_DIR, or the
// ones the benchmark was built from; TOLVA_BINARY_DIR is set for the test
// helpers that read it.
struct Trees {
  std::string source, build;
};
inline Trees FindTrees() {
  const char* src = std::getenv("TOLVA_SOURCE_DIR");
  const char* bin = std::getenv("TOLVA_BINARY_DIR");
  Trees t{src != nullptr ? src : TOLVA_SOURCE_DIR_DEFAULT, bin != nullptr ? bin : TOLVA_BINARY_DIR_DEFAULT};
  if (bin == nullptr) setenv("TOLVA_BINARY_DIR", t.build.c_str(), 1);
  return t;
}

// SOAK_SECONDS, 60 when unset.
// The install a benchmark starts its processes from: the scratch folder (its
// key file, its NATS server's folder), the package tree, the deploy file and
// its web port.
struct Install {
  tolva_test::TempDir* dir = nullptr;
  tolva_test::NatsServer* nats = nullptr;
  std::string root, conf;
  int web = 0;
  Trees trees;

  // The environment of a process of the install.
  std::vector<std::string> Env() const {
    return {"APP_ROOT=" + root, "APP_CONF_FILE=" + conf, "_APP_LOG_DIR=" + root + "var/log",
            "TOLVA_KEY_FILE=" + dir->File("keys/tolva.key")};
  }

  // Makes the install in a new scratch folder: the package tree, its NATS
  // server, a deploy file for the back end with a free web port (named by
  // APP_CONF_FILE from then on) and its tables; false, said why (after
  // `who`), on a failure.
  bool Make(const char* who, const std::string& backend) {
    dir = new tolva_test::TempDir();
    root = dir->Path() + "/inst/";
    trees = FindTrees();
    if (!tolva_test::InstallPackageTree(root, {dir->Path() + "/nats"})) return false;
    nats = new tolva_test::NatsServer(dir->Path() + "/nats", true);
    if (!nats->Start()) {
      std::fprintf(stderr, "%s: nats-server does not start\n", who);
      return false;
    }
    conf = dir->File("deploy.json");
    web = tolva_test::FreePort();
    const std::string why = tolva_test::WriteDbDeployFile(
        conf, backend, root + "var/db",
        R"("defaultDatabase": "MCDB", "nats": { "url": ")" + nats->Url() +
            R"(" }, "web": { "bind": "127.0.0.1", "port": )" + std::to_string(web) + " }");
    if (!why.empty()) {
      std::fprintf(stderr, "%s: %s\n", who, why.c_str());
      return false;
    }
    setenv("APP_CONF_FILE", conf.c_str(), 1);
    std::string output;
    if (tolva_test::RunToEnd(
            {tolva_test::BinaryPath("tolva-dbinit"), "--conf", conf, "--sql", tolva_test::LibraryDir() + "/sql"}, Env(),
            dir->File("dbinit.out"), 60000, output) != 0) {
      std::fprintf(stderr, "%s: tolva-dbinit failed: %s\n", who, output.c_str());
      return false;
    }
    return true;
  }
};

inline int Seconds() { return std::getenv("SOAK_SECONDS") != nullptr ? std::atoi(std::getenv("SOAK_SECONDS")) : 60; }

inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs, int stepMs = 20) {
  for (int waited = 0; waited < timeoutMs; waited += stepMs) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
  }
  return pred();
}

// A file's text, empty when there is none.
inline std::string Contents(const std::string& f) { return tolva_test::FileExists(f) ? tolva_test::ReadFile(f) : ""; }

// A process's VmRSS in kB, -1 when it is gone.
inline long RssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// A kept-alive HTTP client to 127.0.0.1:port, 10 s for each request.
inline void LocalHttp(CHttpClient& client, int port) {
  client.setScheme("http");
  client.setDomain("127.0.0.1");
  client.setPort(port);
  client.setRequestTimeout(10);
}

// A site query of the inventory process (11534646) by a user: the sites
// whose name matches `pattern` ("*" for every one).
inline void SiteQuery(asninventorymgr::AsnInventorySiteQueryReq& req, int user, const std::string& pattern) {
  req.iUserID = user;
  auto* f = req.oAsnFilterCondlst.Append();
  f->strField = "strSiteName";
  f->iOper = 3;
  *f->plstValue.Append()->Select_strIVal() = pattern;
}

// Client threads, each repeating its requests until the pool stops them.
class Clients {
 public:
  ~Clients() { Stop(); }
  // Starts a client: it runs on its own thread and returns once `stop` is set.
  void Add(std::function<void(const std::atomic<bool>& stop)> client) {
    m_threads.emplace_back([this, client = std::move(client)] { client(m_stop); });
  }
  // Calls tick(1 … seconds) at each full second from now, then stops and
  // joins the clients; the seconds that passed until they ended.
  double RunFor(int seconds, const std::function<void(int second)>& tick) {
    const auto t0 = Clock::now();
    for (int s = 1; s <= seconds; ++s) {
      std::this_thread::sleep_until(t0 + std::chrono::seconds(s));
      tick(s);
    }
    Stop();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  }
  void Stop() {
    m_stop.store(true);
    for (auto& t : m_threads) t.join();
    m_threads.clear();
  }

 private:
  std::atomic<bool> m_stop{false};
  std::vector<std::thread> m_threads;
};

// The RSS of a series sampled each second: after 10 s (or at its last
// sample if shorter), at the end, and the growth in between.
struct RssFigures {
  long at10 = 0, end = 0, growth = 0;
};
inline RssFigures Figures(const std::vector<long>& series) {
  RssFigures f;
  if (series.empty()) return f;
  f.at10 = series[std::min<size_t>(9, series.size() - 1)];
  f.end = series.back();
  f.growth = f.end - f.at10;
  return f;
}

}  // namespace soak
