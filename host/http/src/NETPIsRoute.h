#pragma once
// A resource of the IS service by URL id: the path the URL table gives for
// the id (else the resource's default path), one exchange sent to it.

#include <string>

#include "NETPHttpMsg.h"
#include "NETPUrlTable.h"

namespace NETP {

struct IsRoute {
  const char* id;
  const char* path;
};

// Sends `body` with `method` to the route's path with `query` appended;
// DirectSendTheHttpMsg's result, the path asked in `path`.
inline int SendToIsRoute(const IsRoute& r, const std::string& method, const std::string& query,
                         const std::string& body, SendHttpMsgRspStruct& rsp, std::string& path) {
  path = GetUrlByUrlID(r.id);
  if (path.empty()) path = r.path;
  if (!query.empty()) path += (path.find('?') == std::string::npos ? "?" : "&") + query;
  SendHttpMsgReqStruct req(method, r.id, GetTimeOutByUrlID(r.id));
  req.strURL = path;
  req.strReqBody = body;
  return DirectSendTheHttpMsg(req, rsp);
}

}  // namespace NETP
