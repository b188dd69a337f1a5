#pragma once
// The HTTP(S) client. Each object sends over one reused libcurl handle
// (serialised by the object), with the TLS settings of its certificate
// directory; URLs under the IR service's base URL go through the platform
// HTTP client instead. Time-outs are in seconds.

#include <list>
#include <memory>
#include <string>

#include "HttpMsgTypes.h"

class CHttpMsgOperImpl;

namespace COURIER {

class CHttpMsgOper {
 public:
  // The default certificate directory (SSL root + "internal").
  CHttpMsgOper();
  // A directory not starting with "/" is taken under the SSL root directory.
  explicit CHttpMsgOper(const std::string& certPath);
  ~CHttpMsgOper();
  CHttpMsgOper(const CHttpMsgOper&) = delete;
  CHttpMsgOper& operator=(const CHttpMsgOper&) = delete;

  int SendHttpMsg_Post(const std::string& url, const s_HttpMsgReq& req, s_HttpMsgRsp& rsp, long timeout);
  int SendHttpMsg_Get(const std::string& url, const std::list<s_HttpHeader>& headers, s_HttpMsgRsp& rsp,
                      long timeout);
  int SendHttpMsg_Put(const std::string& url, const s_HttpMsgReq& req, s_HttpMsgRsp& rsp, long timeout);
  int SendHttpMsg_Del(const std::string& url, const s_HttpMsgReq& req, s_HttpMsgRsp& rsp, long timeout);
  int SendHttpMsg_Get(const std::string& url, s_HttpMsgRsp& rsp, long timeout);

 private:
  std::unique_ptr<CHttpMsgOperImpl> m_pImpl;
};

// URL parameter coding; DecodeParam(EncodeParam(v)) == v.
std::string EncodeParam(const std::string& value);
std::string DecodeParam(const std::string& value);

// Process-wide: libcurl handles created from now on send requests whose
// first URL is local through the proxy "OPEN_PROXY" of the frame
// configuration. Always 0.
int SetUseForwardProxy(bool use);

}  // namespace COURIER
