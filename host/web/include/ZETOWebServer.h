#pragma once
// The embedded web server of a process: one HTTP server whose routes hand
// every request at or below a registered path (query string included) to the
// factory of the longest such path. Handlers run on the server's threads.
//
// Bind address and port come from the deployment file (web.bind, and
// processes.<PROCESS_NAME>.web.port else web.port; port 0 takes any free
// port). Limits, also from the deployment file: web.maxRequestBytes (request
// body, default 8 MiB; larger bodies are answered 413),
// web.headerTimeout (seconds to receive a request head, default 10) and
// web.requestTimeout (seconds to receive a request body, default 30), 408
// when exceeded, and web.maxThreads (default 32). Malformed framing is
// answered 400, overload 503 with Retry-After; both close the connection.
// With web.tls.certificate and web.tls.privateKey (PEM files) the port speaks
// HTTPS only.

#include <string>

class HandlerFactory;

namespace Poco {
namespace Net {
class HTTPServerResponse;
}
}  // namespace Poco

// Ends the answer of the request a handler serves: what it holds of the body
// goes out now, and the connection carries the client's next request while
// the handler goes on with work that needs neither (writing an operation log
// after the answer, say). The handler writes nothing more to the response.
// False for a response that is not one of this server's, or one ended
// already; such an answer ends as usual when the handler returns.
bool ZETOWebEndAnswer(Poco::Net::HTTPServerResponse& response);

enum ZETOWebResult {
  ZETOWEB_OK = 0,
  ZETOWEB_ERR_PARAM = 1,      // null factory, or a path that is not "/..." text
  ZETOWEB_ERR_DUPLICATE = 2,  // the path is registered already
  ZETOWEB_ERR_CONFIG = 3,     // bind address or port of the deployment file unusable
  ZETOWEB_ERR_BIND = 4,       // the address cannot be bound (port in use, ...)
  ZETOWEB_ERR_INTERNAL = 5,   // the server could not be started
};

class ZETOWebServer {
 public:
  // The process-wide server, made on first use. Null once the web services of
  // the process have been finished (ZETOHttpUtils::GlobalWebServiceFini).
  static ZETOWebServer* Instance();
  // Stops the server, waits for the requests in progress, deletes every
  // registered factory and the server. Must not be called from a handler.
  // A later Instance() makes a new server.
  static void Destroy();

  // Registers a path ("/rest/x"; a trailing "/" is ignored). The server owns
  // the factory from now on, whatever the result, and deletes it in Destroy;
  // one factory may serve several paths. Works before and after start().
  int regURI(const std::string& path, HandlerFactory* factory);
  // Whether this very path is registered (a trailing "/" ignored), so that a
  // module can leave a path another module of the process serves.
  bool hasURI(const std::string& path) const;

  // Starts listening. Idempotent: once started, further calls return 0.
  // After a failure a later call tries again.
  int start();

  // The port listened on; 0 before a successful start().
  int GetPort() const;

  ZETOWebServer(const ZETOWebServer&) = delete;
  ZETOWebServer& operator=(const ZETOWebServer&) = delete;

 private:
  ZETOWebServer();
  ~ZETOWebServer();

  struct Impl;
  Impl* m_impl;
};
