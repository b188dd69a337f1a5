/*
 * Reads the request body as text, joining its lines without their LF or CRLF endings.
 */
#include "ZetoRestBody.h"

#include <Poco/Net/HTTPServerRequest.h>

#include <istream>

std::string ZetoRestBodyText(Poco::Net::HTTPServerRequest& req) {
  std::string body, line;
  std::istream& in = req.stream();
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    body += line;
  }
  return body;
}
