#pragma once
// A NATS cluster on loopback for tests: nodes routed to each other, each
// with JetStream on a store of its own, free ports picked at start, with the
// authorisation and TLS the single test server has (NatsServer). A node can be
// killed (SIGKILL) and started again on its ports and store.
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace tolva_test {

// The users part of a NATS server's configuration: the identities of the
// test run (TOLVA_NATS_IDENTITY, made by scripts/test) when they are there,
// else new ones under `dir`, which this process and its children then use.
// Empty when none could be made.
std::string NatsAuthConf(const std::string& dir);
// The TLS part of a NATS server's configuration (clients check the server;
// the identities prove the clients): the certificate of the test run
// (beside TOLVA_NATS_CA, made by scripts/test) when it is there, else one
// of a new authority under `dir`, which TOLVA_NATS_CA then names for this
// process and its children. Empty when none could be made.
std::string NatsTlsConf(const std::string& dir);

class NatsCluster {
 public:
  NatsCluster(const std::string& dir, int nodes = 3);
  ~NatsCluster();
  NatsCluster(const NatsCluster&) = delete;
  NatsCluster& operator=(const NatsCluster&) = delete;

  // Starts every node; true once each serves and JetStream has a leader.
  bool Start();
  // Starts node `i` again (after KillNode) and waits until it serves and
  // JetStream has a leader.
  bool StartNode(int i);
  void KillNode(int i);
  int Nodes() const { return static_cast<int>(m_nodes.size()); }
  std::string Url(int i) const;
  // Every node's URL, separated by commas.
  std::string Urls() const;
  // A monitoring page of node `i` ("/connz", "/jsz?streams=true"); empty
  // when it does not answer.
  std::string Monitor(int i, const std::string& path) const;
  // The node whose clients are most numerous among those named with
  // `prefix` (natsOptions_SetName), -1 when none has one.
  int BusiestNode(const std::string& prefix) const;
  std::string Log(int i) const;

 private:
  struct Node {
    int port = 0, routePort = 0, monitorPort = 0;
    std::unique_ptr<ChildProcess> proc;
  };
  bool Launch(int i);
  bool JetStreamReady() const;
  std::string m_dir;
  std::vector<Node> m_nodes;
};

}  // namespace tolva_test
