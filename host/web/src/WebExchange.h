#pragma once
// One request and its answer on a connection of the web server: the request
// as handlers see it (head and body received in full) and the answer they
// write, framed on the socket by its length, in chunks, or up to the close.

#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/SocketAddress.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "HttpFraming.h"
#include "TlsLayer.h"
#include "ZetoRestCaller.h"

namespace zetoweb {

using Clock = std::chrono::steady_clock;

// The socket of a connection (non-blocking) with waits bounded in time and
// ended early when the server stops.
struct Link {
  // The held bytes go in storage the thread keeps from one answer to the next.
  Link();
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  int fd = -1;
  SSL* ssl = nullptr;  // the connection's TLS session, if it has one
  int sendTimeoutSec = 30;
  const std::atomic<bool>* stopping = nullptr;
  bool broken = false;  // a send failed: the connection cannot be reused
  // Bytes of the answer held back to go out in one send with what follows
  // (the head with the body, the last chunk with the end of the body).
  std::string held;

  enum { kTimedOut = -2, kFailed = -1, kClosed = 0 };
  // Waits until data arrives or the deadline passes; returns the bytes read
  // (> 0), kClosed at the end of the stream, kFailed or kTimedOut.
  long Receive(char* buf, size_t size, Clock::time_point deadline);
  // Adds bytes to the held ones.
  void Hold(const char* data, size_t size) { held.append(data, size); }
  // Sends the held bytes and then these, each wait for the peer limited to
  // sendTimeoutSec.
  bool SendAll(const char* data, size_t size);
  // Sends the held bytes.
  bool SendHeld() { return SendAll(nullptr, 0); }

 private:
  bool SendRaw(const char* data, size_t size);
};

class BodyBuf;

class Response : public Poco::Net::HTTPServerResponse {
 public:
  Response(Link& link, bool headRequest);
  ~Response() override;

  void sendContinue() override;
  std::ostream& send() override;
  void sendFile(const std::string& path, const std::string& mediaType) override;
  void sendBuffer(const void* buffer, std::size_t length) override;
  void redirect(const std::string& uri, HTTPStatus status = HTTP_FOUND) override;
  void requireAuthentication(const std::string& realm) override;
  bool sent() const override { return m_sent; }

  // Ends the body. False when the answer is incomplete or the link failed,
  // so that the connection must be closed.
  bool Finish();

  // What ends the answer before the handler returns (set by the server).
  void OnEnd(std::function<void()> end) { m_end = std::move(end); }
  // Ends the answer now and hands the connection on; false when there is no
  // such hook or it ran already.
  bool EndNow();

 private:
  Link& m_link;
  bool m_headRequest;
  bool m_sent = false;
  std::unique_ptr<BodyBuf> m_buf;
  std::ostream* m_stream = nullptr;      // the body stream, once sent
  std::unique_ptr<std::ostream> m_own;  // when the thread's stream was taken
  std::function<void()> m_end;
};

// The head of an answer as it goes on the wire: status line, the date (unless
// `dated`: a field gives one), fields, empty line.
void AppendHead(const Poco::Net::HTTPResponse& resp, bool dated, std::string& out);
// The value of the first field of that name (given in lower case), what the
// collection's get() finds, with a cheaper compare; null when there is none.
const std::string* FindField(const Poco::Net::NameValueCollection& fields, std::string_view lower);
// What HTTPMessage::getKeepAlive() answers, by the same rule.
bool KeepsAlive(const Poco::Net::HTTPMessage& message);
// The time now as an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT").
const std::string& HttpDateNow();

// A read-only stream over a string the caller keeps alive.
class ViewBuf : public std::streambuf {
 public:
  explicit ViewBuf(const std::string& s) {
    char* p = const_cast<char*>(s.data());
    setg(p, p, p + s.size());
  }
};

class Request : public Poco::Net::HTTPServerRequest {
 public:
  // The addresses are those of the connection, read where they are until
  // KeepAddresses().
  Request(const RequestHead& head, std::string body, const Poco::Net::SocketAddress& client,
          const Poco::Net::SocketAddress& server, const Poco::Net::HTTPServerParams& params, Response& response);
  ~Request() override;

  std::istream& stream() override { return *m_stream; }
  const Poco::Net::SocketAddress& clientAddress() const override { return *m_client; }
  const Poco::Net::SocketAddress& serverAddress() const override { return *m_server; }
  // Copies the connection's addresses, before the connection is handed on
  // while the request lives.
  void KeepAddresses();
  const Poco::Net::HTTPServerParams& serverParams() const override { return m_params; }
  Poco::Net::HTTPServerResponse& response() const override { return m_response; }
  bool secure() const override { return m_secure; }
  void SetSecure(bool secure) { m_secure = secure; }
  // Who sent the request, worked out from its token headers on first ask.
  const ZetoRestCaller& Caller() const;
  // The command code of the resource's caller check (ZetoRestNoteCommand).
  void SetCmdCode(uint32_t code) { m_cmdCode = code; }
  uint32_t CmdCode() const { return m_cmdCode; }

 private:
  std::string m_body;
  ViewBuf m_buf;
  std::istream* m_stream = nullptr;      // the thread's request stream, or m_own
  std::unique_ptr<std::istream> m_own;
  const Poco::Net::SocketAddress* m_client;
  const Poco::Net::SocketAddress* m_server;
  std::optional<Poco::Net::SocketAddress> m_clientCopy;
  std::optional<Poco::Net::SocketAddress> m_serverCopy;
  const Poco::Net::HTTPServerParams& m_params;
  Response& m_response;
  bool m_secure = false;
  mutable std::once_flag m_callerOnce;
  mutable ZetoRestCaller m_caller;
  uint32_t m_cmdCode = 0;
};

// While one lives, the calling thread serves `request` (ZetoRestCurrent).
class ServingScope {
 public:
  explicit ServingScope(Request& request);
  ~ServingScope();
  ServingScope(const ServingScope&) = delete;
  ServingScope& operator=(const ServingScope&) = delete;

 private:
  Request* m_previous;
};

// The caller named by a request's token headers (ZetoRestCaller.h); `body`
// is the request's whole body, null when it is not at hand (a server
// process's signature then cannot be checked and the caller is Invalid).
ZetoRestCaller ReadCaller(const Poco::Net::HTTPServerRequest& req, const std::string* body);

// The server's own answers: a JSON body {"message": "..."} (a fixed text
// that needs no escaping).
std::string OwnBody(const char* message);
// Sends such an answer whole; keepAlive false closes the connection after it.
void SendOwnAnswer(Poco::Net::HTTPServerResponse& resp, int status, const char* message, bool keepAlive);
// The answer to GET / where no module serves "/": 200 with the process's
// name (PROCESS_NAME, else the program's), its number on the message
// transport (0 before it registers) and its state ("running", or "stopping"
// once the exit flag is up), {"process", "number", "state"}.
void SendProcessStatus(Poco::Net::HTTPServerResponse& resp, bool keepAlive);

}  // namespace zetoweb
