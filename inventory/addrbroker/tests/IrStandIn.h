#pragma once
// tolva-sim-ir as the IR services of a test program (HTTPS, a certificate made
// for the run): the deployment file names it as the IR address of the
// process name given, which the program takes as its own.
#include <gtest/gtest.h>
#include <json/json.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "AddrbrokerTestEnv.h"
#include "CHttpClient.h"
#include "CHttpRequest.h"
#include "CHttpResponse.h"
#include "JsonTestSupport.h"
#include "TestSupport.h"
#include "UtilTestHttps.h"

namespace addrbroker_test {

struct Ir {
  tolva_test::TempDir dir;
  tolva_test::ChildProcess sim;
  int port = 0;
  std::string cert;
  bool ok = false;
  ~Ir() {
    if (sim.Pid() > 0) {
      sim.Signal(SIGTERM);
      sim.Wait(10000);
    }
  }
  explicit Ir(const std::string& processName) {
    port = tolva_test::FreePort();
    cert = dir.File("ir-cert.pem");
    tolva_test::ChildProcess openssl;
    if (!openssl.Start({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir.File("ir-key.pem"),
                        "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                       {}, dir.File("openssl.log")) ||
        openssl.Wait(60000) != 0)
      return;
    tolva_test::WriteFile(dir.File("ir.json"), R"({"processes": {")" + processName +
                                                   R"(": {"IR": {"ip": "127.0.0.1", "port": )" + std::to_string(port) +
                                                   "}}}}");
    setenv("APP_CONF_FILE", dir.File("ir.json").c_str(), 1);
    setenv("PROCESS_NAME", processName.c_str(), 1);
    if (!sim.Start({tolva_test::BinaryPath("tolva-sim-ir"), "--port", std::to_string(port), "--network",
                    tolva_test::SourceDir() + "/package/etc/sample/sample-network.json", "--cert", cert, "--key",
                    dir.File("ir-key.pem")},
                   {}, dir.File("ir.out")))
      return;
    ok = tolva_test::WaitForPort(port, 10000);
  }
  Json::Value Call(const std::string& path, const std::string& body, HTTPOPERATIONTYPE verb) {
    CHttpClient::setTrustedCAFile(cert);
    return tolva_test::ParseJson(utiltest::HttpsCall(port, path, body, verb));
  }
};

// A database test of the module against the program's stand-in
// (StandIn()): the test fails when the stand-in did not start; once the
// database is ready the module trusts the stand-in's certificate and the
// stand-in is reset.
class IrDbTest : public abtest::DbTest {
 protected:
  virtual Ir& StandIn() = 0;
  void SetUp() override {
    ASSERT_TRUE(StandIn().ok) << tolva_test::ReadFile(StandIn().dir.File("ir.out"));
    abtest::DbTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    CHttpClient::setTrustedCAFile(StandIn().cert);
    StandIn().Call("/sim/reset", "{}", HTTP_OPERATION_PUT);
  }
};

}  // namespace addrbroker_test
