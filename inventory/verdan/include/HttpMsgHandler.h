#pragma once
// The REST request layer of the NM module and of the IP allocation module:
// one synchronous request below the IR base URL, built from a JSON value or
// from typed parameter blocks (header, path, query, body), with the answer
// checked and parsed into a JSON value.

#include <json/json.h>

#include <map>
#include <string>

namespace NETP {
struct SendHttpMsgReqStruct;
struct SendHttpMsgRspStruct;
}  // namespace NETP

namespace UMINV_util {

// The kind of a parameter block; also the order in which blocks are applied.
enum ENMHttpParaType { HTTP_PARA_HEADER = 1, HTTP_PARA_PATH = 2, HTTP_PARA_QUERY = 3, HTTP_PARA_BODY = 4 };

class HttpMsgParaBase {
 public:
  virtual ~HttpMsgParaBase() = default;
  // Applies the block to the request; false when it cannot.
  virtual bool GenHttpMsgPara(NETP::SendHttpMsgReqStruct& req) = 0;

  Json::Value m_jsonPara;  // null until the caller fills it
};

// Request headers: an object of string members.
class HttpMsgHeaderPara : public HttpMsgParaBase {
 public:
  bool GenHttpMsgPara(NETP::SendHttpMsgReqStruct& req) override;
};

// Values of the "{name}" placeholders of the URL. Each value is
// percent-encoded before it replaces its placeholder, so that it cannot change
// the resource path.
class HttpMsgPathPara : public HttpMsgParaBase {
 public:
  bool GenHttpMsgPara(NETP::SendHttpMsgReqStruct& req) override;
  bool CheckHttpMsgPara(const NETP::SendHttpMsgReqStruct& req) const;
};

// The query string: the members in name order, values URL-encoded.
class HttpMsgQueryPara : public HttpMsgParaBase {
 public:
  bool GenHttpMsgPara(NETP::SendHttpMsgReqStruct& req) override;
  bool CheckHttpMsgPara(const NETP::SendHttpMsgReqStruct& req) const;
};

// The request body: the JSON text of the value.
class HttpMsgBodyPara : public HttpMsgParaBase {
 public:
  bool GenHttpMsgPara(NETP::SendHttpMsgReqStruct& req) override;
};

// The blocks of one request, at most one per kind, owned by the container.
class HttpMsgPara {
 public:
  HttpMsgPara() = default;
  ~HttpMsgPara();
  HttpMsgPara(const HttpMsgPara&) = delete;
  HttpMsgPara& operator=(const HttpMsgPara&) = delete;

  // A new empty block of the kind (the caller owns it); null for a kind
  // outside 1 to 4.
  static HttpMsgParaBase* CreateHttpMsgPara(ENMHttpParaType type);
  // The container's block of the kind, made on first request; null only for
  // a kind outside 1 to 4.
  HttpMsgParaBase* GetHttpMsgPara(ENMHttpParaType type);
  // Applies every block in ascending kind order; the first failure ends it.
  bool GenHttpMsgPara(NETP::SendHttpMsgReqStruct& req) const;
  void ClearHttpMsgPara();

 private:
  std::map<ENMHttpParaType, HttpMsgParaBase*> m_mapPara;
};

class HttpMsgHandler {
 public:
  enum ENMHttpReqType { HTTP_REQ_GET = 1, HTTP_REQ_POST = 2, HTTP_REQ_PUT = 3, HTTP_REQ_DEL = 4 };

  // An answer body above this size is refused as unparsable.
  static constexpr size_t kMaxRspBodyBytes = 32u << 20;
  // The code of a request that could not be built or has an invalid type.
  static constexpr unsigned long kInvalid = 0xFFFFFFFFFFFFFFFFUL;

  // How a module's handler traces an answer: its body, the URL and the
  // request body. A handler made with one calls it for every answer in
  // place of the success line of the NM module's handler.
  using AnswerTrace = void (*)(const std::string& rspBody, const std::string& url, const std::string& reqBody);

  HttpMsgHandler(ENMHttpReqType type, const std::string& url, long timeOut, AnswerTrace answerTrace = nullptr)
      : m_strURL(url), m_enmReqType(type), m_lTimeOut(timeOut), m_answerTrace(answerTrace) {}

  // "GET", "POST", "PUT" or "DEL"; empty for an invalid type.
  std::string GetReqTypeString() const;

  // 0; kInvalid when the request type is invalid or the request cannot be
  // built (nothing is sent); the transport code; the HTTP status of an
  // unsuccessful answer; or the JSON parser's code sign-extended. The answer
  // is written only when the exchange succeeded with a 2xx status.
  template <typename T>
  unsigned long Send(const T& para, Json::Value& rsp);

  bool GetHttpMsgRequest(const HttpMsgPara& para, NETP::SendHttpMsgReqStruct& req);
  bool GetHttpMsgRequest(const Json::Value& para, NETP::SendHttpMsgReqStruct& req);
  bool GetHttpMsgReqPara(const Json::Value& para, std::string& url, std::string& body);
  static bool GenURLParaFromJson(const Json::Value& para, std::string& query);
  unsigned long GetHttpRspResult(const NETP::SendHttpMsgReqStruct& req, NETP::SendHttpMsgRspStruct& rsp,
                                 Json::Value& out);

 private:
  std::string m_strURL;
  ENMHttpReqType m_enmReqType;
  long m_lTimeOut;
  AnswerTrace m_answerTrace;
};

extern template unsigned long HttpMsgHandler::Send<Json::Value>(const Json::Value&, Json::Value&);
extern template unsigned long HttpMsgHandler::Send<HttpMsgPara>(const HttpMsgPara&, Json::Value&);

}  // namespace UMINV_util
