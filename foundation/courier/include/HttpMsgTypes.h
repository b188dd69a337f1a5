#pragma once
// Request, response and header records of the HTTP client, and its result
// codes. Callers own every record they pass.

#include <list>
#include <string>

namespace COURIER {

struct s_HttpHeader {
  std::string strName;
  std::string strValue;
};

struct s_HttpMsgReq {
  // 0: "text/plain", 1: "application/json", other: no default Content-Type.
  int iContentType = 1;
  std::string strReqBody;  // sent unchanged
  std::list<s_HttpHeader> lstHttpHeader;  // extra headers, sent in this order
};

struct s_HttpMsgRsp {
  long lStatusCode = 0;       // 0 when no answer was received
  std::string strRspHeader;   // raw header text, line ends included
  std::string strRspBody;
};

// Result codes of the request operations.
enum : int {
  HTTPMSG_OK = 0,
  HTTPMSG_INTERNAL = 0x42000030,       // no implementation, environment, handle or header list
  HTTPMSG_BAD_URL = 0x42000042,        // URL cannot be parsed; libcurl 51 or above 88
  HTTPMSG_TRANSFER = 0x41032196,       // transfer failed
  HTTPMSG_TIMEOUT = 0x4103219E,        // libcurl 12, 28
  HTTPMSG_SEND = 0x4103219F,           // libcurl 55, 65
  HTTPMSG_RECV = 0x410321A0,           // libcurl 10, 22, 56
  HTTPMSG_TLS = 0x410321A1,            // libcurl 35, 53, 54, 58, 59, 77, 82, 83
};

}  // namespace COURIER
