// tolva-sim-ir started on the shipped sample network knows the network's
// subnets without being told: found by name with their resource ids, and
// their parents from the nearest up to the root.
#include <gtest/gtest.h>
#include <json/json.h>

#include <csignal>
#include <sstream>
#include <string>

#include "TestSupport.h"

namespace {

// Runs the built gateway as a child process with a throwaway certificate and questions it through
// curl, so the checks cross real TLS and HTTP. The one test makes the key pair, starts the server,
// waits for its port, then sends two queries whose bodies pass through Parse. Parse does not
// report a malformed body itself; the expectations on names and ids have to catch it.
Json::Value Parse(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errs;
  std::istringstream in(text);
  Json::parseFromStream(b, in, &v, &errs);
  return v;
}

TEST(SimIrSubnets, TheSampleNetworksSubnetsAreServed) {
  tolva_test::TempDir dir;
  const std::string cert = dir.File("cert.pem"), key = dir.File("key.pem");
  tolva_test::ChildProcess openssl;
  // The certificate is its own authority and carries the loopback IP as a subject alternative
  // name, so curl can verify it with --cacert alone.
  ASSERT_TRUE(openssl.Start({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                             "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                            {}, dir.File("openssl.log")));
  ASSERT_EQ(0, openssl.Wait(60000));
  const int port = tolva_test::FreePort();
  tolva_test::ChildProcess ir;
  ASSERT_TRUE(ir.Start({tolva_test::BinaryPath("tolva-sim-ir"), "--port", std::to_string(port), "--network",
                        tolva_test::SourceDir() + "/package/etc/sample/sample-network.json", "--cert", cert, "--key",
                        key},
                       {}, dir.File("ir.out")));
  ASSERT_TRUE(tolva_test::WaitForPort(port, 10000)) << tolva_test::ReadFile(dir.File("ir.out"));
  auto curl = [&](const std::vector<std::string>& extra) {
    // Each call overwrites the same body file, so it is parsed before the next one. Without -f
    // curl exits 0 on an HTTP error status too; only the body tells.
    std::vector<std::string> argv = {"curl", "-s", "--cacert", cert, "-o", dir.File("body")};
    argv.insert(argv.end(), extra.begin(), extra.end());
    tolva_test::ChildProcess c;
    EXPECT_TRUE(c.Start(argv, {}, dir.File("curl.log")));
    EXPECT_EQ(0, c.Wait(30000));
    return Parse(tolva_test::ReadFile(dir.File("body")));
  };
  const std::string base = "https://127.0.0.1:" + std::to_string(port);

  // -G moves the encoded conditions into the query string of a GET.
  const Json::Value found =
      curl({"-G", base + "/rest/resource/v1/subnets/instances", "--data-urlencode",
            R"(conditions=[{"limit": 10}, {"simple": {"name": "name", "value": ["PTN-Access", "SDH-Ring"]}}])"});
  // Keyed by name, so the order of the answer does not matter here.
  std::map<std::string, std::string> ids;
  for (const Json::Value& s : found["objList"]) ids[s["name"].asString()] = s["resId"].asString();
  EXPECT_EQ((std::map<std::string, std::string>{{"PTN-Access", "203"}, {"SDH-Ring", "201"}}), ids)
      << found.toStyledString();

  const Json::Value parents =
      curl({"-X", "POST", "-H", "Content-Type: application/json", "--data-binary",
            R"([{"nativeId": "SUBNET=203", "ownerId": 100}])",
            base + "/rest/resource/v2/nodes/action/query-parent-by-native-ids"});
  ASSERT_TRUE(parents.isArray() && parents.size() == 1) << parents.toStyledString();
  // A vector this time, because the order is checked: nearest parent first.
  std::vector<std::string> names;
  for (const Json::Value& p : parents[0]["parent"]) names.push_back(p["name"].asString());
  EXPECT_EQ((std::vector<std::string>{"PTN-Metro", "Root"}), names) << parents.toStyledString();
  ir.Signal(SIGTERM);
  ir.Wait(10000);
}

}  // namespace
