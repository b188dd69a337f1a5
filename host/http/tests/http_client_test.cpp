/*
 * Drives CHttpClient against the echo server and compares what the server saw with what the caller
 * set. One int carries both outcomes of synSendRequest: the HTTP status once an answer has come,
 * or an HTTP_RESULT_ value, with the response's status code at 0, when none has. Failures are
 * provoked with a slow answer, a port without a listener, a peer that speaks no TLS and requests
 * that must not leave the client. The last test needs no server and checks the percent coding
 * alone.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "CHttpClient.h"
#include "TestServer.h"

namespace {

class HttpClientTest : public EchoServerTest {
 protected:
  // A single value serves both limits; the time-out test passes 1 second so that the server's
  // delay exceeds it.
  void Point(CHttpClient& client, unsigned int timeout = 10) {
    client.setDomain("127.0.0.1");
    client.setPort(m_port);
    client.setScheme("http");
    client.setSSLSupport();
    client.setConnectTimeout(timeout);
    client.setRequestTimeout(timeout);
  }
};

TEST_F(HttpClientTest, EveryVerbSendsItsBodyAndHeaders) {
  struct Case {
    HTTPOPERATIONTYPE verb;
    const char* method;
  } cases[] = {{HTTP_OPERATION_GET, "GET"},
               {HTTP_OPERATION_PUT, "PUT"},
               {HTTP_OPERATION_POST, "POST"},
               {HTTP_OPERATION_DEL, "DELETE"},
               {HTTP_OPERATION_GET, "GET"}};  // after the others on the same connection
  CHttpClient client;  // one client for all: nothing of one request leaks into the next
  Point(client);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    // The body names its verb, so a body left over from the previous request on this client would
    // not match the echo.
    std::string body = std::string("{\"verb\": \"") + c.method + "\"}";
    CHttpRequest req;
    req.setVerb(c.verb);
    // The path is already coded: the echoed uri must still hold %20, neither decoded nor coded
    // again as %2520.
    req.setUrlPath("/rest/echo/item?name=a%20b&n=1");
    req.setContentType("application/json");
    req.addRequestHeadEntry("X-Request-Id", "RouteID--1-7");
    // A header without a value must still arrive; isMember below tells present and empty from
    // absent.
    req.addRequestHeadEntry("X-Empty", "");
    req.setContent(body);
    CHttpResponse rsp;
    ASSERT_EQ(200, client.synSendRequest(req, rsp, true));
    EXPECT_EQ(200, rsp.getStatusCode());
    // Position 0 means that the kept head begins with the status line of the final answer.
    EXPECT_EQ(0u, rsp.getResponseHead().find("HTTP/1.1 200"));
    EXPECT_NE(std::string::npos, web_test::Lower(rsp.getResponseHead()).find("content-type: application/json"));
    Json::Value echo = Parse(rsp.getResponseBody());
    EXPECT_EQ(c.method, echo["method"].asString());
    EXPECT_EQ("/rest/echo/item?name=a%20b&n=1", echo["uri"].asString());
    EXPECT_EQ(body, echo["body"].asString());
    EXPECT_EQ("application/json", echo["headers"]["content-type"].asString());
    EXPECT_EQ("RouteID--1-7", echo["headers"]["x-request-id"].asString());
    EXPECT_TRUE(echo["headers"].isMember("x-empty"));
    // With "Expect: 100-continue" a client may hold its body back until an interim answer comes,
    // which would delay the request.
    EXPECT_FALSE(echo["headers"].isMember("expect"));
  }
}

// Without content, GET and DELETE must send no Content-Length, while POST and PUT must state 0 so
// that the server knows no body follows.
TEST_F(HttpClientTest, EmptyContentAndContentTypeRules) {
  CHttpClient client;
  Point(client);
  struct Case {
    HTTPOPERATIONTYPE verb;
    long long contentLength;  // as the server saw it; -1: no length sent
  } cases[] = {{HTTP_OPERATION_GET, -1}, {HTTP_OPERATION_DEL, -1}, {HTTP_OPERATION_POST, 0}, {HTTP_OPERATION_PUT, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.verb);
    CHttpRequest req;
    req.setVerb(c.verb);
    req.setUrlPath("/rest/echo");
    CHttpResponse rsp;
    ASSERT_EQ(200, client.synSendRequest(req, rsp, true));
    Json::Value echo = Parse(rsp.getResponseBody());
    EXPECT_EQ(c.contentLength, echo["contentLength"].asInt64());
    EXPECT_FALSE(echo["headers"].isMember("content-type"));  // none given, none sent
  }

  // A content type given both ways is sent once, the last one given; a
  // Content-Length of the caller is not sent.
  CHttpRequest req;
  req.setVerb(HTTP_OPERATION_POST);
  req.setUrlPath("/rest/echo");
  req.setContentType("text/plain");
  // The name is in lower case on purpose: header names are compared without regard to case, so
  // this replaces the type set above.
  req.addRequestHeadEntry("content-type", "application/json; charset=utf-8");
  // Sent as given, 999 would leave the server waiting for bytes that never come; the length must
  // be the 2 of "{}".
  req.addRequestHeadEntry("Content-Length", "999");
  req.setContent("{}");
  CHttpResponse rsp;
  ASSERT_EQ(200, client.synSendRequest(req, rsp, true));
  Json::Value echo = Parse(rsp.getResponseBody());
  EXPECT_EQ("application/json; charset=utf-8", echo["headers"]["content-type"].asString());
  EXPECT_EQ(2, echo["contentLength"].asInt64());
  EXPECT_EQ("{}", echo["body"].asString());
}

// Success here means that an answer arrived, not that its status is 2xx: 404, 500 and 590 pass
// HttpResultIsSuccess just as 201 does.
TEST_F(HttpClientTest, AnswersOfAnyStatusAreResultsAboveNinetyNine) {
  struct Case {
    const char* path;
    const char* status;  // asked of the echo resource; empty: none
    int expected;
  } cases[] = {{"/rest/nothing/here", "", 404}, {"/rest/echo", "590", 590}, {"/rest/echo", "500", 500},
               {"/rest/echo", "201", 201}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + std::string(" ") + c.status);
    CHttpClient client;
    Point(client);
    CHttpRequest req;
    req.setUrlPath(c.path);
    if (*c.status != '\0') req.addRequestHeadEntry("X-Answer-Status", c.status);
    CHttpResponse rsp;
    int result = client.synSendRequest(req, rsp, true);
    EXPECT_EQ(c.expected, result);
    EXPECT_TRUE(HttpResultIsSuccess(result));
    EXPECT_EQ(c.expected, rsp.getStatusCode());
    EXPECT_FALSE(rsp.getResponseBody().empty());  // the body of an error answer is kept
  }
}

// The last argument decides only about the body; status and head are filled in either way.
TEST_F(HttpClientTest, WithoutBodyFlagTheAnswerBodyIsDropped) {
  CHttpClient client;
  Point(client);
  CHttpRequest req;
  req.setUrlPath("/rest/echo");
  CHttpResponse rsp;
  EXPECT_EQ(200, client.synSendRequest(req, rsp, false));
  EXPECT_EQ(200, rsp.getStatusCode());
  EXPECT_EQ("", rsp.getResponseBody());
  EXPECT_FALSE(rsp.getResponseHead().empty());
}

TEST_F(HttpClientTest, TimeOutRefusedConnectionAndTlsFailureGiveTheirResults) {
  CHttpClient slow;
  // The server accepts the connection and then sleeps 2000 ms, so it is the request limit of 1
  // second that runs out, not the connect limit.
  Point(slow, 1);
  CHttpRequest req;
  req.setUrlPath("/rest/echo");
  req.addRequestHeadEntry("X-Sleep-Ms", "2000");
  CHttpResponse rsp;
  EXPECT_EQ(HTTP_RESULT_TIMEOUT, slow.synSendRequest(req, rsp, true));
  EXPECT_EQ(0, rsp.getStatusCode());

  CHttpClient refused;
  refused.setDomain("127.0.0.1");
  refused.setPort(tolva_test::FreePort());
  refused.setConnectTimeout(5);
  // Neither verb nor path is set. Getting as far as the connect shows that the defaults pass the
  // checks made before sending.
  CHttpRequest plain;
  EXPECT_EQ(HTTP_RESULT_CONNECT_FAILED, refused.synSendRequest(plain, rsp, true));
  EXPECT_EQ(0, rsp.getStatusCode());
  EXPECT_FALSE(HttpResultIsSuccess(HTTP_RESULT_CONNECT_FAILED));

  // https to a peer that answers the handshake with plain text: the
  // handshake fails at once (no waiting for a time-out).
  int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(lfd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port is still 0, so the system picks the port. Binding and listening come before the
  // client starts, so its connect cannot arrive too early.
  ASSERT_EQ(0, ::bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
  ASSERT_EQ(0, ::listen(lfd, 1));
  // On Linux this limit also applies to accept(), which then returns -1; without it join() could
  // block forever.
  timeval wait{20, 0};  // the peer gives up when the client never connects
  ::setsockopt(lfd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
  // getsockname() writes the chosen port into addr, in network byte order, hence the ntohs()
  // below.
  socklen_t alen = sizeof(addr);
  ::getsockname(lfd, reinterpret_cast<sockaddr*>(&addr), &alen);
  // The peer needs its own thread because synSendRequest blocks this one until the exchange is
  // over.
  std::thread peer([lfd] {
    int c = ::accept(lfd, nullptr, nullptr);
    if (c < 0) return;
    const char text[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    // The terminating zero of the literal is not part of the answer, hence the - 1.
    ssize_t n = ::write(c, text, sizeof(text) - 1);
    (void)n;
    ::shutdown(c, SHUT_RDWR);
    ::close(c);
  });
  CHttpClient tls;
  tls.setDomain("127.0.0.1");
  tls.setPort(ntohs(addr.sin_port));
  // Both limits are far longer than the failing handshake takes, so that the handshake and not a
  // time-out decides the result.
  tls.setConnectTimeout(10);
  tls.setRequestTimeout(30);
  tls.setScheme("https");
  tls.setSSLSupport();
  EXPECT_EQ(HTTP_RESULT_TLS_FAILED, tls.synSendRequest(plain, rsp, true));
  EXPECT_EQ(0, rsp.getStatusCode());
  // The thread still uses lfd in accept(), so it must have ended before the socket is closed.
  peer.join();
  ::close(lfd);
}

TEST_F(HttpClientTest, UnusableRequestsAreRefusedBeforeSending) {
  struct Case {
    const char* what;
    std::string domain;
    int port;
    std::string scheme;
    // Whether setSSLSupport() is called; it decides the outcome only in the row with https.
    bool ssl;
    std::string path;
    std::string headName;
    std::string headValue;
    HTTPOPERATIONTYPE verb;
  };
  const std::string host = "127.0.0.1";
  // Each row spoils one aspect of a request that would otherwise reach the running server, so a
  // missing check shows as a different result. Port 70000 lies above 65535, the highest there is.
  // Sent unchecked, the value "1\r\nX-B: 2" would end its line and add a header X-B of its own.
  std::vector<Case> cases = {
      {"no domain", "", m_port, "http", true, "/rest/echo", "X-A", "1", HTTP_OPERATION_GET},
      {"domain with path", "127.0.0.1/x", m_port, "http", true, "/rest/echo", "X-A", "1", HTTP_OPERATION_GET},
      {"domain with user", "u@127.0.0.1", m_port, "http", true, "/rest/echo", "X-A", "1", HTTP_OPERATION_GET},
      {"port out of range", host, 70000, "http", true, "/rest/echo", "X-A", "1", HTTP_OPERATION_GET},
      {"other scheme", host, m_port, "ftp", true, "/rest/echo", "X-A", "1", HTTP_OPERATION_GET},
      {"https without TLS", host, m_port, "https", false, "/rest/echo", "X-A", "1", HTTP_OPERATION_GET},
      {"relative path", host, m_port, "http", true, "rest/echo", "X-A", "1", HTTP_OPERATION_GET},
      {"blank in path", host, m_port, "http", true, "/rest/echo x", "X-A", "1", HTTP_OPERATION_GET},
      {"line break in path", host, m_port, "http", true, "/rest/echo\r\nX-B: 1", "X-A", "1", HTTP_OPERATION_GET},
      {"line break in value", host, m_port, "http", true, "/rest/echo", "X-A", "1\r\nX-B: 2", HTTP_OPERATION_GET},
      {"blank in name", host, m_port, "http", true, "/rest/echo", "X A", "1", HTTP_OPERATION_GET},
      {"other verb", host, m_port, "http", true, "/rest/echo", "X-A", "1", HTTP_OPERATION_OTHER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CHttpClient client;
    client.setDomain(c.domain);
    client.setPort(c.port);
    client.setScheme(c.scheme);
    if (c.ssl) client.setSSLSupport();
    client.setConnectTimeout(5);
    CHttpRequest req;
    req.setVerb(c.verb);
    req.setUrlPath(c.path);
    req.addRequestHeadEntry(c.headName, c.headValue);
    CHttpResponse rsp;
    // The setters report nothing here; a bad domain, port or scheme comes to light only in this
    // result.
    EXPECT_EQ(HTTP_RESULT_BAD_REQUEST, client.synSendRequest(req, rsp, true));
    EXPECT_EQ(0, rsp.getStatusCode());
  }
}

TEST(HttpRequestCoding, EncodeParamAndDecodeParamAreInverse) {
  CHttpRequest req;
  // Letters, digits and - . _ ~ stay as they are; other bytes become % and two upper-case hex
  // digits. Coding goes by byte, not by character: the two UTF-8 bytes C3 A9 give two escapes.
  struct Case {
    const char* plain;
    const char* coded;
  } cases[] = {
      {"abcXYZ019-._~", "abcXYZ019-._~"},
      {"a b", "a%20b"},
      {"x=1&y=2", "x%3D1%26y%3D2"},
      {"/path?q#f", "%2Fpath%3Fq%23f"},
      {"100%", "100%25"},
      {"caf\xC3\xA9", "caf%C3%A9"},
      {"+", "%2B"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(c.coded, req.encodeParam(c.plain));
    EXPECT_EQ(c.plain, req.decodeParam(c.coded));
  }
  std::string every;
  // Byte 0 is among them, so both directions must go by the string's length and not stop at a
  // zero.
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  EXPECT_EQ(every, req.decodeParam(req.encodeParam(every)));
  // Decoding takes lower-case digits and leaves what is not an escape.
  EXPECT_EQ("\xC3\xA9", req.decodeParam("%c3%a9"));
  // zz are no hex digits and %4 is cut off by the end of the text, so both stay as they are.
  EXPECT_EQ("%zz%4", req.decodeParam("%zz%4"));
  // A plus is no blank here, which fits the encoder: it writes a blank as %20 and a plus as %2B.
  EXPECT_EQ("a+b", req.decodeParam("a+b"));
}

}  // namespace
