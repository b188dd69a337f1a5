// The parameter blocks of a request and their container.
#include "HttpMsgHandler.h"
#include "HttpMsgOper.h"
#include "JsonUtils.h"
#include "NETPHttpMsg.h"
#include "VUDOText.h"
#include "VerdanDebug.h"

namespace UMINV_util {

namespace {
// "name=value" pairs of an object's members in name order, values encoded.
bool JoinQuery(const Json::Value& para, std::string& out) {
  // The loop stops at the first member that cannot be turned into text, and the caller then drops
  // whatever was joined so far.
  for (const auto& name : para.getMemberNames()) {
    const Json::Value& v = para[name];
    std::string value;
    // A string is taken as it is. Numbers, booleans and nested values go through
    // JsonUtils::ToString, which reports success with 0.
    if (v.isString()) {
      value = v.asString();
    } else if (JsonUtils::ToString(value, v) != 0) {
      verdan::Trace(1, "HttpMsgQueryPara::GenHttpMsgPara value of member: %s is invalid", name.c_str());
      return false;
    }
    // The separator goes in front of each pair but the first, so {"b": "2", "a": "x"} gives
    // a=x&b=2 with no stray "&" at either end.
    if (!out.empty()) out += "&";
    out += name + "=" + COURIER::EncodeParam(value);
  }
  return true;
}
}  // namespace

// Header values must be strings: a number is refused, not converted as in the path and query
// blocks. Members are checked and stored one by one, so after a failure the headers before the bad
// one are already in req.
bool HttpMsgHeaderPara::GenHttpMsgPara(NETP::SendHttpMsgReqStruct& req) {
  if (!m_jsonPara.isObject()) {
    verdan::Trace(1, "HttpMsgHeaderPara::GenHttpMsgPara jsonPara is not object");
    return false;
  }
  for (const auto& name : m_jsonPara.getMemberNames()) {
    const Json::Value& v = m_jsonPara[name];
    if (!v.isString()) {
      verdan::Trace(1, "HttpMsgHeaderPara::GenHttpMsgPara value of member: %s is not string", name.c_str());
      return false;
    }
    req.mapHttpHeader[name] = v.asString();
  }
  return true;
}

// A null block passes only for a URL without "{": "/nes" is fine, "/nes/{id}" is not. An object
// passes here even when it lacks a needed name; GenHttpMsgPara notices that later by the brace
// that remains.
bool HttpMsgPathPara::CheckHttpMsgPara(const NETP::SendHttpMsgReqStruct& req) const {
  if (req.strURL.empty()) {
    verdan::Trace(1, "HttpMsgPathPara::CheckHttpMsgPara URL is empty");
    return false;
  }
  if (m_jsonPara.isObject()) return true;
  if (m_jsonPara.isNull() && req.strURL.find('{') == std::string::npos) return true;
  verdan::Trace(1, "HttpMsgPathPara::CheckHttpMsgPara jsonPara is not object, URL: %s", req.strURL.c_str());
  return false;
}

// Each member replaces its mark in the URL: {"id": "7"} turns "/nes/{id}" into "/nes/7". The URL
// changes as the loop runs, so a later bad member leaves it half filled.
bool HttpMsgPathPara::GenHttpMsgPara(NETP::SendHttpMsgReqStruct& req) {
  if (!CheckHttpMsgPara(req)) return false;
  if (m_jsonPara.isObject()) {
    for (const auto& name : m_jsonPara.getMemberNames()) {
      const Json::Value& v = m_jsonPara[name];
      std::string value;
      if (v.isString()) {
        value = v.asString();
      } else if (JsonUtils::ToString(value, v) != 0) {
        value.clear();
      }
      // An empty value is refused like an unconvertible one, since "/nes/{id}/ports" would
      // otherwise become "/nes//ports".
      if (value.empty()) {
        verdan::Trace(1, "HttpMsgPathPara::GenHttpMsgPara value of member: %s is invalid", name.c_str());
        return false;
      }
      // Encoded, so that "/", "?", "#" or a brace in a value stay inside its
      // path segment.
      VUDO_util::ReplaceString(req.strURL, "{" + name + "}", COURIER::EncodeParam(value), 0, 0);
    }
  }
  // This has to follow the loop: only then does a remaining "{" mean a mark for which no member
  // was given.
  if (req.strURL.find('{') != std::string::npos) {
    verdan::Trace(1, "HttpMsgPathPara::GenHttpMsgPara URL: %s miss parameter", req.strURL.c_str());
    return false;
  }
  return true;
}

bool HttpMsgQueryPara::CheckHttpMsgPara(const NETP::SendHttpMsgReqStruct& req) const {
  if (req.strURL.empty()) {
    verdan::Trace(1, "HttpMsgQueryPara::CheckHttpMsgPara URL is empty");
    return false;
  }
  if (m_jsonPara.isNull() || m_jsonPara.isObject()) return true;
  verdan::Trace(1, "HttpMsgQueryPara::CheckHttpMsgPara jsonPara is not object");
  return false;
}

bool HttpMsgQueryPara::GenHttpMsgPara(NETP::SendHttpMsgReqStruct& req) {
  if (!CheckHttpMsgPara(req)) return false;
  if (m_jsonPara.isNull()) return true;
  std::string text;
  // The text is built apart from the URL, so an invalid member leaves req.strURL as it was.
  if (!JoinQuery(m_jsonPara, text)) return false;
  // An object without members adds nothing, not even a bare "?".
  if (text.empty()) return true;
  // A path that carries a fixed query already gets the parameters after "&".
  req.strURL += (req.strURL.find('?') == std::string::npos ? "?" : "&") + text;
  return true;
}

bool HttpMsgBodyPara::GenHttpMsgPara(NETP::SendHttpMsgReqStruct& req) {
  if (JsonUtils::ToString(req.strReqBody, m_jsonPara) != 0) {
    verdan::Trace(1, "HttpMsgBodyPara::GenHttpMsgPara JsonUtils::ToString error");
    return false;
  }
  return true;
}

HttpMsgPara::~HttpMsgPara() { ClearHttpMsgPara(); }

HttpMsgParaBase* HttpMsgPara::CreateHttpMsgPara(ENMHttpParaType type) {
  switch (type) {
    case HTTP_PARA_HEADER:
      return new HttpMsgHeaderPara();
    case HTTP_PARA_PATH:
      return new HttpMsgPathPara();
    case HTTP_PARA_QUERY:
      return new HttpMsgQueryPara();
    case HTTP_PARA_BODY:
      return new HttpMsgBodyPara();
  }
  verdan::Trace(1, "HttpMsgPara::GenHttpMsgPara error ParaType: %d", static_cast<int>(type));
  return nullptr;
}

// A block is created at the first request for its type and returned again afterwards, so
// parameters set earlier are kept. The container owns it: the pointer holds until ClearHttpMsgPara
// or the destructor runs. An unknown type gives nullptr and stores nothing.
HttpMsgParaBase* HttpMsgPara::GetHttpMsgPara(ENMHttpParaType type) {
  auto it = m_mapPara.find(type);
  if (it != m_mapPara.end() && it->second != nullptr) return it->second;
  HttpMsgParaBase* p = CreateHttpMsgPara(type);
  if (p != nullptr) m_mapPara[type] = p;
  return p;
}

// All blocks write into the same req, and the first failure ends the run, so a false answer can
// come with req partly filled. Without stored blocks it succeeds and adds nothing.
bool HttpMsgPara::GenHttpMsgPara(NETP::SendHttpMsgReqStruct& req) const {
  for (const auto& kv : m_mapPara) {
    if (kv.second == nullptr) {
      verdan::Trace(1, "HttpMsgPara::GenHttpMsgPara para is null");
      return false;
    }
    if (!kv.second->GenHttpMsgPara(req)) return false;
  }
  verdan::Trace(1, "HttpMsgPara::GenHttpMsgPara URL: %s, reqbody: %s, header.size: %d", req.strURL.c_str(),
                req.strReqBody.c_str(), static_cast<int>(req.mapHttpHeader.size()));
  return true;
}

// Emptying the map after the deletes keeps a second call, such as the one from the destructor,
// from deleting the blocks again.
void HttpMsgPara::ClearHttpMsgPara() {
  for (auto& kv : m_mapPara) delete kv.second;
  m_mapPara.clear();
}

}  // namespace UMINV_util
