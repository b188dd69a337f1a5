// The stand-ins' HTTP server under clients that keep their connections: each
// kept-alive connection holds a request thread of Poco's server while it is
// open, so one client more than the server has threads waits for an idle
// connection to time out.
#include "RestPeer.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SimHttpServer.h"
#include "TestSupport.h"

namespace {

// One GET on `s`; the answer's body, or "" when none came in time.
std::string Get(Poco::Net::HTTPClientSession& s, const std::string& path) {
  try {
    Poco::Net::HTTPRequest req(Poco::Net::HTTPRequest::HTTP_GET, path, Poco::Net::HTTPMessage::HTTP_1_1);
    req.setKeepAlive(true);
    s.sendRequest(req);
    Poco::Net::HTTPResponse rsp;
    std::ostringstream body;
    Poco::StreamCopier::copyStream(s.receiveResponse(rsp), body);
    return body.str();
  } catch (const Poco::Exception&) {
    return "";
  }
}

TEST(RestPeer, AsManyClientsAsItHasThreadsAreServedAtOnceWhileTheyKeepTheirConnections) {
  tolva_test::TempDir dir;
  tolva_sim::RestPeer peer(false, dir.Path());
  ASSERT_NE(peer.Port(), 0);
  peer.SetHandler([](const tolva_sim::RestPeer::Request& r) { return tolva_sim::RestPeer::Answer{200, r.path}; });

  // One client fewer than the server has threads, each keeping its
  // connection open (and on its thread until it idles out).
  // Each answered well before a kept connection would idle out and give
  // its thread to the next one.
  const Poco::Timespan inTime(tolva_sim::SimHttpServer::kIdleSec - 2, 0);
  std::vector<std::unique_ptr<Poco::Net::HTTPClientSession>> kept;
  for (int i = 0; i < tolva_sim::SimHttpServer::kThreads - 1; ++i) {
    kept.emplace_back(new Poco::Net::HTTPClientSession("127.0.0.1", peer.Port()));
    kept.back()->setKeepAlive(true);
    kept.back()->setTimeout(inTime);
    ASSERT_EQ(Get(*kept.back(), "/kept/" + std::to_string(i)), "/kept/" + std::to_string(i));
  }
  Poco::Net::HTTPClientSession next("127.0.0.1", peer.Port());
  next.setTimeout(inTime);
  EXPECT_EQ(Get(next, "/next"), "/next");
  // The kept connections still carry requests.
  EXPECT_EQ(Get(*kept.front(), "/again"), "/again");
}

}  // namespace
