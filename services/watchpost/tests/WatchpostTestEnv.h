#pragma once
// The service monitor in the test process: a deployment file naming the
// test NATS server, a database (SQLite in a temporary folder or a PostgreSQL
// database of the test cluster) and the web server on a free port; helpers
// for curl requests and publication folders.
#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace wptest {

// The root of this process's test files.
const std::string& Root();
// Writes the deployment file for a back end ("sqlite" or "postgresql") and
// loads it; false (with the reason) when that back end cannot be tested.
bool UseBackend(const std::string& backend, std::string& why);
// Names an IR service (the owner service) in the deployment files written
// from now on, for the process name "test_watchpost".
void SetIRPort(int port);
// The web server's port (started on first use).
int WebPort();

struct HttpAnswer {
  int status = 0;
  std::string body;
  Json::Value json;  // null unless the body is JSON
  std::string headers;
};
// curl against the test web server: method, path, body (not sent when empty
// and `withBody` is false). The request carries a service token of this
// install: the test stands in for the server processes that call these
// resources (the callers' checks are shown against the real process, in
// boot/wardtower).
HttpAnswer Curl(const std::string& method, const std::string& path, const std::string& body, bool withBody = true);

// Writes "app_info.json"-style files: path relative to the folder -> text.
void WriteFiles(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace wptest

#define WATCHPOST_BOTH_BACKENDS(suite)                                                 \
  INSTANTIATE_TEST_SUITE_P(Backends, suite, ::testing::Values("sqlite", "postgresql"), \
                           [](const ::testing::TestParamInfo<std::string>& i) { return i.param; })

namespace wptest {

// The owner service: nginx on a free loopback TLS port, with a test CA. The
// refresh resource answers 204, or what the mode file asks: "201", "202" or
// "silent" (a peer that accepts and never answers).
class OwnerService {
 public:
  OwnerService();
  ~OwnerService();
  bool Start(std::string& why);
  int Port() const { return m_port; }
  std::string CaFile() const { return m_dir.Path() + "/pki/ca.pem"; }
  void SetMode(const std::string& mode);
  // The refresh PUTs received so far: their times (seconds since the epoch)
  // and statuses, in order.
  std::vector<std::pair<double, int>> Requests() const;
  // Writes a deployment file naming NATS, the databases and this service as
  // the IR service of `processName`, returns its path.
  std::string DeployFile(const std::string& processName, const std::string& natsUrl) const;

 private:
  tolva_test::TempDir m_dir;
  tolva_test::ChildProcess m_nginx;
  int m_port = 0;
  int m_blackhole = -1;
};

// Waits until pred() holds, at most timeoutMs.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs);

}  // namespace wptest
