#pragma once
// The implementation behind COURIER::CHttpMsgOper.

#include <curl/curl.h>

#include <list>
#include <mutex>
#include <string>

#include "CertConfig.h"
#include "HttpMsgTypes.h"

enum HttpType { HTTP_TYPE_GET = 0, HTTP_TYPE_POST = 1, HTTP_TYPE_PUT = 2, HTTP_TYPE_DEL = 3 };

// One per process: libcurl's global initialisation and the default
// certificate directory.
class CCurlGlobalEnv {
 public:
  static CCurlGlobalEnv* Instance();
  const std::string& DefCertPath() const { return m_defCertPath; }

 private:
  CCurlGlobalEnv();
  std::string m_defCertPath;
};

class CHttpMsgOperImpl {
 public:
  CHttpMsgOperImpl();
  explicit CHttpMsgOperImpl(const std::string& certPath);
  ~CHttpMsgOperImpl();
  CHttpMsgOperImpl(const CHttpMsgOperImpl&) = delete;
  CHttpMsgOperImpl& operator=(const CHttpMsgOperImpl&) = delete;

  int Init(const std::string& certPath);
  int SendHttpMsg_Post(const std::string& url, const COURIER::s_HttpMsgReq& req, COURIER::s_HttpMsgRsp& rsp,
                       long timeout);
  int SendHttpMsg_Put(const std::string& url, const COURIER::s_HttpMsgReq& req, COURIER::s_HttpMsgRsp& rsp,
                      long timeout);
  int SendHttpMsg_Del(const std::string& url, const COURIER::s_HttpMsgReq& req, COURIER::s_HttpMsgRsp& rsp,
                      long timeout);
  int SendHttpMsg_Get(const std::string& url, const std::list<COURIER::s_HttpHeader>& headers,
                      COURIER::s_HttpMsgRsp& rsp, long timeout);

  const std::string& CertPath() const { return m_certPath; }

  static int MapCurlCode(CURLcode rc);
  static bool IsLocalUrl(const std::string& url);
  static bool IsIRBaseUrl(const std::string& url);
  static int GetHttpVerb(int httpType);
  // Splits scheme://host[:port][/path]; false without "://".
  static bool ParseHttpUrl(const std::string& url, std::string& scheme, std::string& host, int& port,
                           std::string& path);

 private:
  int Send(int httpType, const char* name, const char* failText, const std::string& url,
           const COURIER::s_HttpMsgReq& req, COURIER::s_HttpMsgRsp& rsp, long timeout);
  int SendHttpMsgWithBody(int httpType, const std::string& url, const COURIER::s_HttpMsgReq& req,
                          COURIER::s_HttpMsgRsp& rsp, long timeout, bool platform, bool local);
  int SendPlatform(int httpType, const std::string& url, const COURIER::s_HttpMsgReq& req,
                   COURIER::s_HttpMsgRsp& rsp, long timeout);
  int InitHttpBaseParam(bool local);
  int SetReqHttpTypeAndBody(int httpType, const std::string& body);
  // `target` is `url` parsed (ZetoUrl), the handle libcurl contacts.
  int SendHttpMsg(const std::string& url, CURLU* target, curl_slist* headers, COURIER::s_HttpMsgRsp& rsp, long timeout);
  int ResetCurlOptToNull();

  CURL* m_curl = nullptr;
  bool m_inited = false;
  std::string m_certPath;
  SslSettings m_ssl;
  std::mutex m_mutex;
};

// "RouteID-" + $PROCESS_INSTANCE_ID + "-" + seconds + "-" + sequence number.
std::string MakeRouteId();
std::string MakeHeaderLine(const std::string& name, const std::string& value);
// Low 16 bits of the process number and handle, "<id>_<handle>".
std::string DefaultUserAgent();
