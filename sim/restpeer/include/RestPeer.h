#pragma once
// A stand-in REST service on a free loopback port, plain HTTP or HTTPS with a
// self-signed certificate made for the test (its file is the CA to trust).
// Every request is recorded; the answer comes from the handler the test sets
// (the default answers 404).

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tolva_sim {

class RestPeer {
 public:
  struct Request {
    std::string method;
    std::string uri;    // path and query as sent
    std::string path;   // without the query
    std::string query;  // after "?", still encoded
    std::string body;
    std::string contentType;
  };
  struct Answer {
    int status = 200;
    std::string body;
  };
  using Handler = std::function<Answer(const Request&)>;

  // Starts listening; Port() is 0 when the server could not start. With tls,
  // the certificate and key are written into workDir, unless certFile and
  // keyFile name a pair to serve (an installation's, say).
  RestPeer(bool tls, const std::string& workDir, const std::string& certFile = "", const std::string& keyFile = "");
  ~RestPeer();
  RestPeer(const RestPeer&) = delete;
  RestPeer& operator=(const RestPeer&) = delete;

  int Port() const { return m_port; }
  // "http[s]://127.0.0.1:<port>"
  std::string BaseUrl() const;
  std::string CertFile() const { return m_cert; }

  void SetHandler(Handler handler);
  std::vector<Request> Requests();
  void ClearRequests();

  // Framework use.
  Answer Serve(const Request& req);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  bool m_tls;
  int m_port = 0;
  std::string m_cert, m_key;
  std::mutex m_mutex;
  Handler m_handler;
  std::vector<Request> m_seen;
};

// The query parameter `name` of a query text, decoded; empty when missing.
std::string QueryParam(const std::string& query, const std::string& name);

}  // namespace tolva_sim
