#pragma once
// The body of a REST request as the handlers read it.

#include <string>

namespace Poco {
namespace Net {
class HTTPServerRequest;
}  // namespace Net
}  // namespace Poco

// The request's body from its stream, its lines joined without their line
// ends (a line feed, and a carriage return before it): a JSON body reads the
// same, and a trace of it stays on one line. The web server has received the
// whole body before a handler runs and refused one above web.maxRequestBytes
// (413), so no more than that is read here.
std::string ZetoRestBodyText(Poco::Net::HTTPServerRequest& req);
