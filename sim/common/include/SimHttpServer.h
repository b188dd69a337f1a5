// The HTTP(S) server of a stand-in. Poco's server keeps each kept-alive
// connection on a request thread of its own until the connection idles out,
// so a small pool lets a few clients that keep their connections (every
// process of a run, every client of a bench) hold all of it while the others
// wait in the queue. This one has a thread for every client a run or a bench
// opens, and an idle connection gives its thread back after a few seconds.
// Link Poco::Net (and Poco::NetSSL for a secure socket).
#pragma once

#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/ThreadPool.h>
#include <Poco/Timespan.h>

namespace tolva_sim {

class SimHttpServer {
 public:
  static constexpr int kThreads = 64;
  static constexpr int kIdleSec = 5;

  SimHttpServer(Poco::Net::HTTPRequestHandlerFactory::Ptr factory, const Poco::Net::ServerSocket& socket)
      : m_server(factory, m_pool, socket, Params()) {}
  // Stops accepting, closes the open connections and ends the threads.
  ~SimHttpServer() {
    m_server.stopAll(true);
    m_pool.joinAll();
  }
  SimHttpServer(const SimHttpServer&) = delete;
  SimHttpServer& operator=(const SimHttpServer&) = delete;

  void start() { m_server.start(); }

 private:
  static Poco::Net::HTTPServerParams::Ptr Params() {
    Poco::Net::HTTPServerParams::Ptr p = new Poco::Net::HTTPServerParams;
    p->setMaxThreads(kThreads);
    p->setMaxQueued(4 * kThreads);
    p->setKeepAlive(true);
    p->setKeepAliveTimeout(Poco::Timespan(kIdleSec, 0));
    return p;
  }

  // Declared before the server, whose threads it holds, so it outlives it.
  Poco::ThreadPool m_pool{2, kThreads};
  Poco::Net::HTTPServer m_server;
};

}  // namespace tolva_sim
