#pragma once
// A test resource for the web server: echoes what it received as JSON, and
// obeys a few request headers:
//   X-Answer-Status: n   answer with status n (default 200)
//   X-Sleep-Ms: n        wait n ms (at most 5000) before answering
//   X-Throw: std|int|poco|after-send
//                        throw instead of answering (after-send: after the
//                        head and part of the body are out)
//   X-Send-Nothing: 1    set the status and return without sending
//   X-Body-Text: 1       read the body as the REST handlers do
//                        (ZetoRestBodyText) instead of byte for byte
//   X-End-Then-Wait: 1   end the answer early (ZETOWebEndAnswer), write a
//                        little more, and wait (at most 5 s) for the next
//                        request to reach a handler before returning

#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "HandlerFactory.h"
#include "JsonUtils.h"
#include "ZETOWebServer.h"
#include "ZetoRestBody.h"

namespace web_test {

inline std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

inline std::string ThreadTag() {
  std::ostringstream os;
  os << std::this_thread::get_id();
  return os.str();
}

class EchoHandler : public Poco::Net::HTTPRequestHandler {
 public:
  explicit EchoHandler(std::string route) : m_route(std::move(route)) {}
  // Requests that have reached an echo handler so far.
  static std::atomic<int>& Entered() {
    static std::atomic<int> entered{0};
    return entered;
  }
  // What the last X-End-Then-Wait handler saw: its end taken, and another
  // request served before it returned.
  struct AfterEnd {
    std::atomic<bool> ended{false};
    std::atomic<bool> sawNext{false};
    std::atomic<bool> returned{false};
  };
  static AfterEnd& LastEnd() {
    static AfterEnd last;
    return last;
  }
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& resp) override {
    ++Entered();
    std::string body;
    if (req.has("X-Body-Text")) {
      body = ZetoRestBodyText(req);
    } else {
      std::ostringstream all;
      all << req.stream().rdbuf();
      body = all.str();
    }

    Json::Value answer;
    answer["route"] = m_route;
    answer["method"] = req.getMethod();
    answer["uri"] = req.getURI();
    answer["body"] = body;
    answer["contentLength"] = static_cast<Json::Int64>(req.getContentLength64());
    answer["thread"] = ThreadTag();
    answer["peer"] = req.clientAddress().toString();
    Json::Value headers(Json::objectValue);
    for (const auto& field : req) headers[Lower(field.first)] = field.second;
    answer["headers"] = headers;

    int status = 200;
    if (req.has("X-Answer-Status")) status = std::atoi(req.get("X-Answer-Status").c_str());
    if (req.has("X-Sleep-Ms")) {
      int ms = std::min(5000, std::max(0, std::atoi(req.get("X-Sleep-Ms").c_str())));
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    std::string mode = req.has("X-Throw") ? req.get("X-Throw") : "";
    if (mode == "std") throw std::runtime_error("handler failed on purpose");
    if (mode == "int") throw 42;
    if (mode == "poco") throw Poco::IllegalStateException("handler failed on purpose");

    resp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
    if (req.has("X-Send-Nothing")) return;
    resp.setChunkedTransferEncoding(true);
    resp.setContentType("application/json");
    std::string text;
    JsonUtils::ToString(text, answer);
    std::ostream& out = resp.send();
    if (mode == "after-send") {
      out << text.substr(0, text.size() / 2);
      out.flush();
      throw std::runtime_error("handler failed after sending");
    }
    out << text;
    if (!req.has("X-End-Then-Wait")) return;
    AfterEnd& last = LastEnd();
    last.returned = false;
    last.sawNext = false;
    const int before = Entered();
    last.ended = ZETOWebEndAnswer(resp);
    out << "late bytes";
    out.flush();
    for (int i = 0; i < 500 && Entered() == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    last.sawNext = Entered() != before;
    last.returned = true;
  }

 private:
  std::string m_route;
};

class EchoFactory : public HandlerFactory {
 public:
  explicit EchoFactory(std::string route, std::atomic<int>* deleted = nullptr)
      : m_route(std::move(route)), m_deleted(deleted) {}
  ~EchoFactory() override {
    if (m_deleted != nullptr) ++*m_deleted;
  }
  Poco::Net::HTTPRequestHandler* CreateHandler() override { return new EchoHandler(m_route); }

 private:
  std::string m_route;
  std::atomic<int>* m_deleted;
};

// A factory that makes no handler, or throws.
class BrokenFactory : public HandlerFactory {
 public:
  explicit BrokenFactory(bool throws) : m_throws(throws) {}
  Poco::Net::HTTPRequestHandler* CreateHandler() override {
    if (m_throws) throw std::runtime_error("factory failed on purpose");
    return nullptr;
  }

 private:
  bool m_throws;
};

}  // namespace web_test
