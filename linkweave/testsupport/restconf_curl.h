#pragma once
// curl as the northbound client of the REST tests: one request, its status,
// body and headers.

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "ServerSignature.h"
#include "TestSupport.h"

namespace restconftest {

struct CurlAnswer {
  int status = 0;  // 0: curl did not get an answer
  std::string body;
  std::string headers;  // the answer head as received
};

// Sends `method` to http://127.0.0.1:<port><path> with the headers and the
// body (none when empty), working files in `dir`.
inline CurlAnswer Curl(const tolva_test::TempDir& dir, int port, const std::string& method, const std::string& path,
                       const std::string& body, const std::map<std::string, std::string>& headers = {}) {
  // Threads of one test call at once: each call its own working files.
  static std::atomic<int> runs{0};
  const std::string n = std::to_string(++runs);
  const std::string in = dir.File("curl-in-" + n), out = dir.File("curl-out-" + n), head = dir.File("curl-head-" + n);
  std::vector<std::string> argv{
      "curl", "-s", "--max-time", "60", "-X", method, "http://127.0.0.1:" + std::to_string(port) + path};
  // The answer: its body, its head and the status on the output.
  argv.insert(argv.end(), {"-o", out, "-D", head, "-w", "%{http_code}"});
  if (!body.empty()) {
    tolva_test::WriteFile(in, body);
    argv.insert(argv.end(), {"-H", "Content-Type: application/json", "--data-binary", "@" + in});
  }
  const ZETOsm::RequestHeaders fields(headers.begin(), headers.end());
  for (const auto& h : headers) {
    const std::string value =
        h.first == "x-service-token" ? tolva_test::SignedValue(h.second, method, path, body, fields) : h.second;
    argv.insert(argv.end(), {"-H", h.first + ": " + value});
  }
  std::string output;
  CurlAnswer a;
  tolva_test::RunToEnd(argv, {}, dir.File("curl-log-" + n), 70000, output);
  const size_t digits = output.find_last_not_of("0123456789");
  const std::string code = digits == std::string::npos ? output : output.substr(digits + 1);
  a.status = code.empty() ? 0 : std::stoi(code);
  if (tolva_test::FileExists(out)) a.body = tolva_test::ReadFile(out);
  if (tolva_test::FileExists(head)) a.headers = tolva_test::ReadFile(head);
  return a;
}

}  // namespace restconftest
