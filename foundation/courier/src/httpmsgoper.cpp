/*
 * Public face of the HTTP client: each send logs the call, passes it to the CHttpMsgOperImpl
 * behind m_pImpl and logs a failure with its code. The return value tells whether the exchange
 * worked; the server's own status is in the response, so callers need to look at both. EncodeParam
 * and DecodeParam stand apart and need no client object.
 */
#include "HttpMsgOper.h"

#include <new>

#include "CHttpRequest.h"
#include "HttpMsgOperImpl.h"
#include "LogProcess.h"

namespace COURIER {
namespace {

// The code is put at the end of the text as a decimal number, so callers pass a text that ends
// with a space.
void Failed(int rc, const char* text) {
  LogProcess::Error(static_cast<unsigned int>(rc), text + std::to_string(rc), LOG_LOCATION);
}

}  // namespace

// With nothrow a failed allocation gives null, not an exception, so each send method tests m_pImpl
// before using it. An exception from the implementation's constructor would still pass through.
CHttpMsgOper::CHttpMsgOper() : m_pImpl(new (std::nothrow) CHttpMsgOperImpl()) {
  if (!m_pImpl) LogProcess::Error(HTTPMSG_INTERNAL, "[CHttpMsgOper]m_pImpl is null.", LOG_LOCATION);
}

CHttpMsgOper::CHttpMsgOper(const std::string& certPath) : m_pImpl(new (std::nothrow) CHttpMsgOperImpl(certPath)) {
  if (!m_pImpl) LogProcess::Error(HTTPMSG_INTERNAL, "[CHttpMsgOper]m_pImpl with certpath is null.", LOG_LOCATION);
}

// Defined in this file, where CHttpMsgOperImpl is a complete type, so that the release of m_pImpl
// can see its destructor.
CHttpMsgOper::~CHttpMsgOper() = default;

int CHttpMsgOper::SendHttpMsg_Post(const std::string& url, const s_HttpMsgReq& req, s_HttpMsgRsp& rsp, long timeout) {
  LogProcess::Debug("[POST]url:" + url + ", timeout:" + std::to_string(timeout), LOG_LOCATION);
  if (!m_pImpl) {
    LogProcess::Error(HTTPMSG_INTERNAL, "[SendHttpMsg_Post]m_pImpl is null.", LOG_LOCATION);
    return HTTPMSG_INTERNAL;
  }
  // A non-zero code is returned unchanged, so callers can compare it with the HTTPMSG values.
  const int rc = m_pImpl->SendHttpMsg_Post(url, req, rsp, timeout);
  if (rc != 0) {
    Failed(rc, "[SendHttpMsg_Post]SendHttpMsg_Post failed ");
    return rc;
  }
  LogProcess::Debug("[POST]finish", LOG_LOCATION);
  return 0;
}

int CHttpMsgOper::SendHttpMsg_Get(const std::string& url, const std::list<s_HttpHeader>& headers, s_HttpMsgRsp& rsp,
                                  long timeout) {
  LogProcess::Debug("[GET] url:" + url + ", timeout:" + std::to_string(timeout), LOG_LOCATION);
  if (!m_pImpl) {
    LogProcess::Error(HTTPMSG_INTERNAL, "[SendHttpMsg_Get]m_pImpl is null.", LOG_LOCATION);
    return HTTPMSG_INTERNAL;
  }
  // The request has no body parameter here; the implementation builds one with an empty body
  // around these headers.
  const int rc = m_pImpl->SendHttpMsg_Get(url, headers, rsp, timeout);
  if (rc != 0) {
    Failed(rc, "[SendHttpMsg_Get]SendHttpMsg_Get failed ");
    return rc;
  }
  LogProcess::Debug("[GET] ", LOG_LOCATION);
  return 0;
}

int CHttpMsgOper::SendHttpMsg_Put(const std::string& url, const s_HttpMsgReq& req, s_HttpMsgRsp& rsp, long timeout) {
  LogProcess::Debug("[PUT]url:" + url + ", timeout:" + std::to_string(timeout), LOG_LOCATION);
  if (!m_pImpl) {
    LogProcess::Error(HTTPMSG_INTERNAL, "[SendHttpMsg_Put]m_pImpl is null.", LOG_LOCATION);
    return HTTPMSG_INTERNAL;
  }
  const int rc = m_pImpl->SendHttpMsg_Put(url, req, rsp, timeout);
  if (rc != 0) {
    Failed(rc, "[SendHttpMsg_Put]SendHttpMsg_Put failed ");
    return rc;
  }
  LogProcess::Debug("[PUT]", LOG_LOCATION);
  return 0;
}

int CHttpMsgOper::SendHttpMsg_Del(const std::string& url, const s_HttpMsgReq& req, s_HttpMsgRsp& rsp, long timeout) {
  LogProcess::Debug("[DEL]url:" + url + ", timeout:" + std::to_string(timeout), LOG_LOCATION);
  if (!m_pImpl) {
    LogProcess::Error(HTTPMSG_INTERNAL, "[SendHttpMsg_Del]m_pImpl is null.", LOG_LOCATION);
    return HTTPMSG_INTERNAL;
  }
  const int rc = m_pImpl->SendHttpMsg_Del(url, req, rsp, timeout);
  if (rc != 0) {
    Failed(rc, "[SendHttpMsg_Del]SendHttpMsg_Del failed ");
    return rc;
  }
  LogProcess::Debug("[DEL]", LOG_LOCATION);
  return 0;
}

int CHttpMsgOper::SendHttpMsg_Get(const std::string& url, s_HttpMsgRsp& rsp, long timeout) {
  LogProcess::Debug("[GET]url:" + url + ", timeout:" + std::to_string(timeout), LOG_LOCATION);
  if (!m_pImpl) {
    LogProcess::Error(HTTPMSG_INTERNAL, "[SendHttpMsg_Get1]m_pImpl is null.", LOG_LOCATION);
    return HTTPMSG_INTERNAL;
  }
  // An empty header list takes the same path as the other GET; the implementation adds its default
  // headers.
  const int rc = m_pImpl->SendHttpMsg_Get(url, std::list<s_HttpHeader>(), rsp, timeout);
  if (rc != 0) {
    // A timeout on a "/binlog/" URL is not logged at this level, but the caller still receives the
    // code. Other errors on such a URL are logged.
    if (!(rc == HTTPMSG_TIMEOUT && url.find("/binlog/") != std::string::npos)) {
      Failed(rc, "[SendHttpMsg_Get1]SendHttpMsg_Get failed ");
    }
    return rc;
  }
  return 0;
}

std::string EncodeParam(const std::string& value) {
  // A local request object gives access to the encoder; nothing is sent.
  CHttpRequest request;
  return request.encodeParam(value);
}

std::string DecodeParam(const std::string& value) {
  CHttpRequest request;
  return request.decodeParam(value);
}

}  // namespace COURIER
