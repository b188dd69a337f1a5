#pragma once
// curl against the test web server on 127.0.0.1: status, head and body of
// one exchange, the body parsed when it is JSON.

#include <json/json.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "JsonUtils.h"
#include "TestSupport.h"

namespace web_test {

struct CurlAnswer {
  int exitCode = -1;
  int status = 0;
  std::string head;
  std::string body;
  Json::Value json;  // the body parsed, null when it is no JSON
};

// The curl program run against 127.0.0.1:port with extra arguments.
class CurlRun {
 public:
  CurlRun(const tolva_test::TempDir& dir, int port, const std::string& target, const std::vector<std::string>& extra) {
    static std::atomic<int> serial{0};
    std::string tag = std::to_string(++serial);
    m_body = dir.File("body" + tag);
    m_head = dir.File("head" + tag);
    m_log = dir.File("curl" + tag);
    std::vector<std::string> argv = {"curl", "-s",   "--noproxy", "*",    "--max-time", "20",
                                     "-o",   m_body, "-D",        m_head, "-w",         "\nCODE=%{http_code}\n"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back("http://127.0.0.1:" + std::to_string(port) + target);
    m_started = m_child.Start(argv, {}, m_log);
  }
  CurlAnswer Finish() {
    CurlAnswer a;
    if (!m_started) return a;
    a.exitCode = m_child.Wait(30000);
    std::string out = tolva_test::FileExists(m_log) ? tolva_test::ReadFile(m_log) : "";
    size_t code = out.rfind("CODE=");
    if (code != std::string::npos) a.status = std::atoi(out.c_str() + code + 5);
    if (tolva_test::FileExists(m_head)) a.head = tolva_test::ReadFile(m_head);
    if (tolva_test::FileExists(m_body)) a.body = tolva_test::ReadFile(m_body);
    if (JsonUtils::ParseToJson(a.json, a.body) != 0) a.json = Json::Value();
    return a;
  }

 private:
  tolva_test::ChildProcess m_child;
  bool m_started = false;
  std::string m_body, m_head, m_log;
};

inline CurlAnswer Curl(const tolva_test::TempDir& dir, int port, const std::string& target,
                       const std::vector<std::string>& extra) {
  return CurlRun(dir, port, target, extra).Finish();
}

}  // namespace web_test
