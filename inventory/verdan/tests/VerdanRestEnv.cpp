/*
 * Runs one simulator process per test suite in the place of the IR service, and lets tests fill
 * its tables and read back the requests it received. SetUpTestSuite makes the certificates, writes
 * the configuration and starts the simulator; the suite's tests share its directory, port and
 * process. SetUp resets the simulator and the collected lines before each test. The observer and
 * the readers of g_lines meet under g_mutex.
 */
#include "VerdanRestEnv.h"

#include <cstdlib>
#include <mutex>
#include <sstream>

#include "UtilTestHttps.h"
#include "VerdanDebug.h"

namespace vtest {

namespace {
tolva_test::TempDir* g_dir = nullptr;
tolva_test::ChildProcess* g_sim = nullptr;
std::mutex g_mutex;
std::vector<std::string> g_lines;

void Observe(const std::string& line) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_lines.push_back(line);
}

std::string MakeCert(const std::string& name) {
  const std::string cert = g_dir->File(name + "-cert.pem"), key = g_dir->File(name + "-key.pem");
  tolva_test::ChildProcess openssl;
  EXPECT_TRUE(openssl.Start({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                             "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                            {}, g_dir->File(name + "-openssl.log")));
  EXPECT_EQ(0, openssl.Wait(60000));
  return cert;
}
}  // namespace

std::string RestTest::s_cert, RestTest::s_otherCert;
int RestTest::s_port = 0;

void RestTest::SetUpTestSuite() {
  g_dir = new tolva_test::TempDir();
  s_port = tolva_test::FreePort();
  s_cert = MakeCert("ir");
  s_otherCert = MakeCert("other");
  CHttpClient::setTrustedCAFile(s_cert);
  tolva_test::WriteFile(g_dir->File("ir.json"),
                        "{\"processes\": {\"verdantest\": {\"IR\": {\"ip\": \"127.0.0.1\", "
                        "\"port\": " +
                            std::to_string(s_port) + "}}}}");
  setenv("APP_CONF_FILE", g_dir->File("ir.json").c_str(), 1);
  setenv("PROCESS_NAME", "verdantest", 1);
  g_sim = new tolva_test::ChildProcess();
  ASSERT_TRUE(g_sim->Start({tolva_test::BinaryPath("tolva-sim-ir"), "--port", std::to_string(s_port), "--network",
                            tolva_test::SourceDir() + "/package/etc/sample/sample-network.json", "--cert", s_cert,
                            "--key", g_dir->File("ir-key.pem")}));
  ASSERT_TRUE(tolva_test::WaitForPort(s_port, 10000));
  verdan::SetLineObserver(&Observe);
}

void RestTest::TearDownTestSuite() {
  verdan::SetLineObserver(nullptr);
  // The process is let go before the directory, since its certificate and key lie there.
  delete g_sim;
  g_sim = nullptr;
  CHttpClient::setTrustedCAFile("");
  delete g_dir;
  g_dir = nullptr;
}

void RestTest::SetUp() {
  // Set again for each test, so that one which switched to another CA file does not affect the
  // next.
  CHttpClient::setTrustedCAFile(s_cert);
  Sim("/sim/reset", "{}", HTTP_OPERATION_PUT);
  // The lock is taken only after the Sim call: a line written during that call would enter
  // Observe, which needs the same non-recursive mutex. Clearing last also drops such lines.
  std::lock_guard<std::mutex> l(g_mutex);
  g_lines.clear();
}

Json::Value RestTest::Parse(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errs;
  std::istringstream in(text);
  Json::parseFromStream(b, in, &v, &errs);
  return v;
}

Json::Value RestTest::Sim(const std::string& path, const std::string& body, HTTPOPERATIONTYPE verb) {
  return Parse(utiltest::HttpsCall(s_port, path, body, verb));
}

void RestTest::PutTable(const std::string& table, const Json::Value& rows) {
  Json::StreamWriterBuilder w;
  Sim("/sim/emf/" + table, Json::writeString(w, rows), HTTP_OPERATION_PUT);
}

std::vector<Json::Value> RestTest::Requests() {
  std::vector<Json::Value> out;
  // This control call must not show up in the log itself: the tests compare the number of requests
  // before and after, and expect none right after a reset.
  const Json::Value log = Sim("/sim/http-log", "", HTTP_OPERATION_GET);
  for (const auto& r : log["requests"]) out.push_back(r);
  return out;
}

Json::Value RestTest::LastRequest() {
  std::vector<Json::Value> all = Requests();
  return all.empty() ? Json::Value() : all.back();
}

std::vector<std::string> RestTest::Lines() {
  std::lock_guard<std::mutex> l(g_mutex);
  return g_lines;
}

bool RestTest::Logged(const std::string& text) {
  for (const auto& l : Lines())
    if (l.find(text) != std::string::npos) return true;
  return false;
}

Json::Value Obj(std::initializer_list<std::pair<const char*, Json::Value>> members) {
  Json::Value o(Json::objectValue);
  for (const auto& m : members) o[m.first] = m.second;
  return o;
}

Json::Value Arr(std::initializer_list<Json::Value> values) {
  Json::Value a(Json::arrayValue);
  for (const auto& v : values) a.append(v);
  return a;
}

}  // namespace vtest
