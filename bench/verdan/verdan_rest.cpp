// GETs per second through the NM module's request layer
// (HttpMsgHandler::Send: request built from a JSON value, sent, answer
// checked and parsed) against the stand-in topology service over HTTPS, next
// to raw libcurl GETs of the same URLs on one reused handle in the same run.
//
//   TOLVA_SOURCE_DIR=$PWD TOLVA_BINARY_DIR=$PWD/build build/bench/verdan_rest

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "CHttpClient.h"
#include "HttpMsgHandler.h"
#include "TestSupport.h"

namespace {

struct Stand {
  tolva_test::TempDir dir;
  tolva_test::ChildProcess sim;
  int port = 0;
  std::string cert;
  bool ok = false;

  Stand() {
    port = tolva_test::FreePort();
    cert = dir.File("cert.pem");
    const std::string key = dir.File("key.pem");
    tolva_test::ChildProcess openssl;
    if (!openssl.Start({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                       {}, dir.File("openssl.log")) ||
        openssl.Wait(60000) != 0)
      return;
    CHttpClient::setTrustedCAFile(cert);
    tolva_test::WriteFile(dir.File("ir.json"),
                          "{\"processes\": {\"verdanbench\": {\"IR\": {\"ip\": \"127.0.0.1\", "
                          "\"port\": " +
                              std::to_string(port) + "}}}}");
    setenv("APP_CONF_FILE", dir.File("ir.json").c_str(), 1);
    setenv("PROCESS_NAME", "verdanbench", 1);
    ok = sim.Start({tolva_test::BinaryPath("tolva-sim-ir"), "--port", std::to_string(port), "--network",
                    tolva_test::SourceDir() + "/package/etc/sample/sample-network.json", "--cert", cert, "--key",
                    key}) &&
         tolva_test::WaitForPort(port, 10000);
  }
};

Stand& TheStand() {
  static Stand s;
  return s;
}

Json::Value Query() {
  Json::Value q(Json::objectValue);
  q["conditions"] = "[]";
  q["content-selector"] = "[\"nativeId\",\"objId\"]";
  return q;
}

void BM_HttpMsgHandlerGet(benchmark::State& state) {
  if (!TheStand().ok) return state.SkipWithError("no stand-in service");
  const Json::Value q = Query();
  for (auto _ : state) {
    Json::Value answer;
    if (UMINV_util::HttpMsgHandler(UMINV_util::HttpMsgHandler::HTTP_REQ_GET, "/rest/topology/v3/nodes", 60)
            .Send(q, answer) != 0)
      return state.SkipWithError("request failed");
    benchmark::DoNotOptimize(answer);
  }
  state.counters["GETs/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

size_t Sink(char* p, size_t s, size_t n, void* out) {
  static_cast<std::string*>(out)->append(p, s * n);
  return s * n;
}

void BM_RawCurlGet(benchmark::State& state) {
  if (!TheStand().ok) return state.SkipWithError("no stand-in service");
  CURL* curl = curl_easy_init();
  // The same URL the request layer sends.
  const std::string url =
      "https://127.0.0.1:" + std::to_string(TheStand().port) +
      "/rest/topology/v3/nodes?conditions=%5B%5D&content-selector=%5B%22nativeId%22%2C%22objId%22%5D";
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, TheStand().cert.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Sink);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  for (auto _ : state) {
    body.clear();
    if (curl_easy_perform(curl) != CURLE_OK) {
      curl_easy_cleanup(curl);
      return state.SkipWithError("curl failed");
    }
    benchmark::DoNotOptimize(body);
  }
  curl_easy_cleanup(curl);
  state.counters["GETs/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_HttpMsgHandlerGet)->UseRealTime();
BENCHMARK(BM_RawCurlGet)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
