#pragma once
// A stand-in for the management centre's REST service: HTTPS on a free
// loopback port with a certificate made for the test, scripted answers.

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace mtest {

class McServer {
 public:
  struct Answer {
    int status;
    std::string body;
  };
  struct Seen {
    std::string method, path, requestId, contentType, body;
    std::string forwardFilter;  // the "XX-Forward-Filter" header
  };

  // Makes the certificate in dir, starts listening. Check Port() != 0.
  explicit McServer(const tolva_test::TempDir& dir);
  ~McServer();
  int Port() const { return m_port; }
  std::string CertFile() const { return m_cert; }

  // Answers given in order; when none is queued, the default answer.
  void Queue(const Answer& a);
  void SetDefault(const Answer& a);
  std::vector<Seen> Requests();

  // Framework use.
  Answer Next(const Seen& s);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  int m_port = 0;
  std::string m_cert, m_key;
  std::mutex m_mutex;
  std::deque<Answer> m_queue;
  Answer m_default{200, R"({"ProcessEvent": []})"};
  std::vector<Seen> m_seen;
};

}  // namespace mtest
