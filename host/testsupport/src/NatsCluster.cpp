#include "NatsCluster.h"

#include <signal.h>

#include <cstdio>
#include <regex>

namespace tolva_test {

NatsCluster::NatsCluster(const std::string& dir, int nodes) : m_dir(dir), m_nodes(static_cast<size_t>(nodes)) {}

NatsCluster::~NatsCluster() {
  for (Node& n : m_nodes)
    if (n.proc) n.proc->Kill();
}

std::string NatsCluster::Url(int i) const { return "tls://127.0.0.1:" + std::to_string(m_nodes[i].port); }

std::string NatsCluster::Urls() const {
  std::string urls;
  for (int i = 0; i < Nodes(); ++i) urls += (i == 0 ? "" : ",") + Url(i);
  return urls;
}

std::string NatsCluster::Log(int i) const { return FileText(m_dir + "/n" + std::to_string(i) + "/nats.log"); }

bool NatsCluster::Start() {
  for (Node& n : m_nodes) {
    n.port = FreePort();
    n.routePort = FreePort();
    n.monitorPort = FreePort();
  }
  for (int i = 0; i < Nodes(); ++i)
    if (!Launch(i)) return false;
  return WaitFor([&] { return JetStreamReady(); }, 60000, 200);
}

bool NatsCluster::StartNode(int i) { return Launch(i) && WaitFor([&] { return JetStreamReady(); }, 60000, 200); }

void NatsCluster::KillNode(int i) {
  if (m_nodes[i].proc) m_nodes[i].proc->Kill();
}

bool NatsCluster::Launch(int i) {
  const std::string auth = NatsAuthConf(m_dir);
  const std::string tls = NatsTlsConf(m_dir);
  if (auth.empty() || tls.empty()) return false;
  const std::string dir = m_dir + "/n" + std::to_string(i);
  if (std::system(("mkdir -p '" + dir + "/store'").c_str()) != 0) return false;
  std::string routes;
  for (int j = 0; j < Nodes(); ++j)
    if (j != i) routes += (routes.empty() ? "" : ", ") + std::string("nats-route://127.0.0.1:") +
                          std::to_string(m_nodes[j].routePort);
  const Node& n = m_nodes[i];
  // (The users copied in: nats-server resolves an include beside its own
  // configuration.)
  WriteFile(dir + "/nats.conf",
            "server_name: n" + std::to_string(i) + "\nlisten: 127.0.0.1:" + std::to_string(n.port) +
                "\nhttp: 127.0.0.1:" + std::to_string(n.monitorPort) +
                "\nmax_payload: 8388608\njetstream { store_dir: \"" + dir +
                "/store\" }\ncluster { name: tolva, listen: 127.0.0.1:" + std::to_string(n.routePort) + ", routes: [" +
                routes + "] }\n" + tls + ReadFile(auth));
  m_nodes[i].proc = std::make_unique<ChildProcess>();
  if (!m_nodes[i].proc->Start({"nats-server", "-c", dir + "/nats.conf"}, {}, dir + "/nats.log")) return false;
  if (WaitFor([&] { return Log(i).find("Server is ready") != std::string::npos || !m_nodes[i].proc->Running(); },
              20000) &&
      m_nodes[i].proc->Running())
    return true;
  std::fprintf(stderr, "nats-server n%d did not start; its log:\n%s\n", i, Log(i).c_str());
  return false;
}

std::string NatsCluster::Monitor(int i, const std::string& path) const {
  std::string out;
  const std::string file = m_dir + "/monitor.out";
  std::remove(file.c_str());  // (the output is appended)
  if (RunToEnd({"curl", "-s", "--max-time", "5", "http://127.0.0.1:" + std::to_string(m_nodes[i].monitorPort) + path},
               {}, file, 10000, out) != 0)
    return std::string();
  return out;
}

// Every running node sees the same JetStream leader, and so takes streams.
bool NatsCluster::JetStreamReady() const {
  std::string leader;
  for (int i = 0; i < Nodes(); ++i) {
    if (!m_nodes[i].proc || !m_nodes[i].proc->Running()) continue;
    std::smatch m;
    const std::string jsz = Monitor(i, "/jsz");
    if (!std::regex_search(jsz, m, std::regex(R"re("leader"\s*:\s*"([^"]+)")re"))) return false;
    if (!leader.empty() && leader != m[1].str()) return false;
    leader = m[1];
  }
  return !leader.empty();
}

int NatsCluster::BusiestNode(const std::string& prefix) const {
  int best = -1;
  size_t most = 0;
  for (int i = 0; i < Nodes(); ++i) {
    if (!m_nodes[i].proc || !m_nodes[i].proc->Running()) continue;
    const std::string connz = Monitor(i, "/connz?limit=1024");
    size_t count = 0;
    const std::string needle = "\"name\": \"" + prefix;
    const std::string tight = "\"name\":\"" + prefix;
    for (const std::string& n : {needle, tight})
      for (size_t at = connz.find(n); at != std::string::npos; at = connz.find(n, at + 1)) ++count;
    if (count > most) {
      most = count;
      best = i;
    }
  }
  return best;
}

}  // namespace tolva_test
