#pragma once
// Makes the request handlers of a path registered with ZETOWebServer::regURI.

namespace Poco {
namespace Net {
class HTTPRequestHandler;
}
}  // namespace Poco

class HandlerFactory {
 public:
  // A new handler for one request; the server deletes it after the request.
  // A null handler is answered with 500.
  virtual Poco::Net::HTTPRequestHandler* CreateHandler() = 0;
  virtual ~HandlerFactory();
};
