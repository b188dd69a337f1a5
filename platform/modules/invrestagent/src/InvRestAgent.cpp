#include "InvRestAgent.h"

#include <json/json.h>

#include <sstream>

#include "CHttpClient.h"
#include "MantlePaths.h"
#include "ZetoHostLog.h"
#include "asnglobal.h"
#include "asntopo.h"

namespace NsInvRestAgent {

namespace {

const char* const kLog = "invrestagent";

bool ParseJson(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder b;
  std::string errs;
  std::istringstream in(text);
  return Json::parseFromStream(b, in, &out, &errs);
}

std::string Write(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

// scheme://host[:port]; false when the text is not such a URL.
bool SplitURL(const std::string& url, std::string& scheme, std::string& host, int& port) {
  size_t p = url.find("://");
  if (p == std::string::npos) return false;
  scheme = url.substr(0, p);
  if (scheme != "http" && scheme != "https") return false;
  std::string rest = url.substr(p + 3);
  size_t slash = rest.find('/');
  if (slash != std::string::npos) rest = rest.substr(0, slash);
  port = 0;
  size_t colon = rest.rfind(':');
  if (colon != std::string::npos && rest.find(']', colon) == std::string::npos) {
    std::string digits = rest.substr(colon + 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 5)
      return false;
    port = std::stoi(digits);
    if (port < 1 || port > 65535) return false;
    rest = rest.substr(0, colon);
  }
  host = rest;
  return !host.empty();
}

NodeStruct ReadNode(const Json::Value& n) {
  NodeStruct s;
  s.m_strNodeID = n.get("id", "").asString();
  s.m_strParentID = n.get("parentId", "").asString();
  s.m_strNativeID = n.get("nativeId", "").asString();
  s.m_strLabel = n.get("label", "").asString();
  s.m_iType = n.get("type", 0).asInt();
  s.m_ulDevID = n.get("devId", 0).asUInt64();
  s.m_strIP = n.get("ip", "").asString();
  const Json::Value& props = n["properties"];
  if (props.isObject())
    for (const auto& key : props.getMemberNames()) s.m_mapProperty[key] = props[key].asString();
  return s;
}

// The answer's list member, or false when the answer is not an object with it.
bool AnswerList(const std::string& answer, const char* member, Json::Value& list) {
  Json::Value doc;
  if (!ParseJson(answer, doc) || !doc.isObject() || !doc[member].isArray()) return false;
  list = doc[member];
  return true;
}

std::string JoinEncoded(const std::list<std::string>& items) {
  CHttpRequest enc;
  std::string s;
  for (const auto& i : items) s += (s.empty() ? "" : ",") + enc.encodeParam(i);
  return s;
}

Json::Value LinkBody(const AsnMapIfUpdateLinkPropertyReq& req) {
  Json::Value body(Json::objectValue);
  body["userId"] = static_cast<Json::Int64>(req.iUserID.Value());
  Json::Value links(Json::arrayValue);
  for (const auto& l : req.lstLink) {
    Json::Value e(Json::objectValue);
    e["linkId"] = l.strLinkID.str();
    if (l.strLabel.get() != nullptr) e["label"] = l.strLabel.get()->str();
    if (l.iLineWidth.get() != nullptr) e["lineWidth"] = static_cast<Json::Int64>(l.iLineWidth.get()->Value());
    if (l.iLineType.get() != nullptr) e["lineType"] = static_cast<Json::Int64>(l.iLineType.get()->Value());
    if (l.iDirection.get() != nullptr) e["direction"] = static_cast<Json::Int64>(l.iDirection.get()->Value());
    if (l.iViewID.get() != nullptr) e["viewId"] = static_cast<Json::Int64>(l.iViewID.get()->Value());
    if (l.strComment.get() != nullptr) e["comment"] = l.strComment.get()->str();
    links.append(e);
  }
  body["links"] = links;
  return body;
}

}  // namespace

InvRestBase::InvRestBase() = default;
InvRestBase::~InvRestBase() = default;

void InvRestBase::SetBaseURL(const std::string& url) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_strBaseURL = url;
}

std::string InvRestBase::GetBaseURL() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_strBaseURL.empty()) return ns_mantlekit::GetIRBaseURL();
  return m_strBaseURL;
}

int InvRestBase::Exchange(int verb, const std::string& path, const std::string& body, std::string& answer) {
  std::string base = GetBaseURL(), scheme, host;
  int port = 0;
  if (base.empty()) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "no base URL for %s", path.c_str());
    return INVREST_ERR_NO_BASE_URL;
  }
  if (!SplitURL(base, scheme, host, port)) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "unusable base URL \"%s\"", base.c_str());
    return INVREST_ERR_NO_BASE_URL;
  }
  CHttpClient client;
  client.setScheme(scheme);
  if (scheme == "https") client.setSSLSupport();
  client.setDomain(host);
  client.setPort(port);
  client.setRequestTimeout(60);
  CHttpRequest req;
  req.setVerb(static_cast<HTTPOPERATIONTYPE>(verb));
  req.setUrlPath(path);
  req.addRequestHeadEntry("Accept", "application/json");
  if (!body.empty()) {
    req.setContentType("application/json");
    req.setContent(body);
  }
  CHttpResponse rsp;
  int rc = client.synSendRequest(req, rsp, true);
  if (!HttpResultIsSuccess(rc)) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "%s %s: no answer (result %d)", base.c_str(), path.c_str(), rc);
    return rc;
  }
  answer = rsp.getResponseBody();
  if (rc < 200 || rc > 299) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "%s %s answered %d", base.c_str(), path.c_str(), rc);
    return rc;
  }
  return 0;
}

InvEmfRestAgent::InvEmfRestAgent()
    : InvEmfRestAgent({"/rest/resource/v3/productnameInfos", "/rest/resource/v1/networkelements/instances",
                       "/rest/topology/v3/topoviews", "/rest/topology/v3/links", "/rest/topology/v3/nodes",
                       "/rest/topology/v3/tsnodes", "/rest/topology/v3/tsnodes/query-recursive",
                       "/rest/topology/v3/states"}) {}

InvEmfRestAgent::InvEmfRestAgent(const std::vector<std::string>& paths) : m_paths(paths) { m_paths.resize(8); }

int InvEmfRestAgent::GetPhyLinksByViewID(int viewID, std::list<LinkStruct>& links) {
  std::string answer;
  int rc = Exchange(HTTP_OPERATION_GET, m_paths[3] + "?view-id=" + std::to_string(viewID), "", answer);
  if (rc != 0) return rc;
  Json::Value list;
  if (!AnswerList(answer, "links", list)) return INVREST_ERR_BAD_ANSWER;
  for (const auto& l : list) {
    LinkStruct s;
    s.m_strTopoLinkID = l.get("linkId", "").asString();
    s.m_iFiberID = l.get("fiberId", 0).asInt();
    s.m_strLinkName = l.get("name", "").asString();
    s.m_iLinkType = l.get("type", 0).asInt();
    s.m_iDirection = l.get("direction", 0).asInt();
    const Json::Value& a = l["src"];
    const Json::Value& z = l["snk"];
    s.m_ulSrcOneID = a.get("oneId", 0).asUInt64();
    s.m_ulSrcNeID = a.get("neId", 0).asUInt64();
    s.m_ulSrcSlotID = a.get("slot", 0).asUInt64();
    s.m_ulSrcPortID = a.get("port", 0).asUInt64();
    s.m_strSrcText = a.get("text", "").asString();
    s.m_ulSnkOneID = z.get("oneId", 0).asUInt64();
    s.m_ulSnkNeID = z.get("neId", 0).asUInt64();
    s.m_ulSnkSlotID = z.get("slot", 0).asUInt64();
    s.m_ulSnkPortID = z.get("port", 0).asUInt64();
    s.m_strSnkText = z.get("text", "").asString();
    links.push_back(s);
  }
  return 0;
}

InvEmfRestAgent& InvEmfRestAgent::Instance() {
  static InvEmfRestAgent agent;
  return agent;
}

int InvEmfRestAgent::GetQueryNodes(const std::map<std::string, std::string>& condMap, std::list<NodeStruct>& nodes) {
  Json::Value conds(Json::objectValue);
  for (const auto& c : condMap) {
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string errs;
    std::istringstream in(c.second);
    if (!Json::parseFromStream(b, in, &v, &errs) || !v.isArray()) return INVREST_ERR_BAD_ANSWER;
    conds[c.first] = v;
  }
  Json::Value body(Json::objectValue);
  body["conditions"] = conds;
  std::string answer;
  int rc = Exchange(HTTP_OPERATION_POST, m_paths[5] + "/query", Write(body), answer);
  if (rc != 0) return rc;
  Json::Value list;
  if (!AnswerList(answer, "nodes", list)) return INVREST_ERR_BAD_ANSWER;
  for (const auto& n : list) nodes.push_back(ReadNode(n));
  return 0;
}

int InvEmfRestAgent::GetNodesBySubmapIDRecursive(const std::string& objID, std::list<NodeStruct>& nodes) {
  Json::Value body(Json::objectValue);
  body["submapId"] = objID;
  std::string answer;
  int rc = Exchange(HTTP_OPERATION_POST, m_paths[6], Write(body), answer);
  if (rc != 0) return rc;
  Json::Value list;
  if (!AnswerList(answer, "nodes", list)) return INVREST_ERR_BAD_ANSWER;
  for (const auto& n : list) nodes.push_back(ReadNode(n));
  return 0;
}

int InvEmfRestAgent::GetNodesByNativeID(const std::list<std::string>& nativeIDs,
                                        std::map<std::string, NodeStruct>& nodes) {
  if (nativeIDs.empty()) return 0;
  std::string answer;
  int rc = Exchange(HTTP_OPERATION_GET, m_paths[1] + "?native-ids=" + JoinEncoded(nativeIDs), "", answer);
  if (rc != 0) return rc;
  Json::Value list;
  if (!AnswerList(answer, "nes", list)) return INVREST_ERR_BAD_ANSWER;
  for (const auto& n : list) {
    NodeStruct s = ReadNode(n);
    nodes[s.m_strNativeID] = s;
  }
  return 0;
}

int InvEmfRestAgent::GetDevIDByDevIP(const std::string& ip, unsigned long& devID) {
  std::string answer;
  int rc = Exchange(HTTP_OPERATION_GET, m_paths[1] + "?ips=" + JoinEncoded({ip}), "", answer);
  if (rc != 0) return rc;
  Json::Value list;
  if (!AnswerList(answer, "nes", list)) return INVREST_ERR_BAD_ANSWER;
  for (const auto& n : list)
    if (n.get("ip", "").asString() == ip) {
      devID = n.get("devId", 0).asUInt64();
      return 0;
    }
  return INVREST_ERR_NOT_FOUND;
}

int InvEmfRestAgent::GetDevIPByDevID(const std::list<unsigned long>& devIDs,
                                     std::map<unsigned long, std::string>& ips) {
  std::string ids;
  for (unsigned long id : devIDs) ids += (ids.empty() ? "" : ",") + std::to_string(id);
  std::string answer;
  int rc = Exchange(HTTP_OPERATION_GET, m_paths[1] + (ids.empty() ? "" : "?dev-ids=" + ids), "", answer);
  if (rc != 0) return rc;
  Json::Value list;
  if (!AnswerList(answer, "nes", list)) return INVREST_ERR_BAD_ANSWER;
  for (const auto& n : list) {
    std::string ip = n.get("ip", "").asString();
    ips[n.get("devId", 0).asUInt64()] = ip.empty() ? "NOIP" : ip;
  }
  return 0;
}

int InvEmfRestAgent::GetDevName(unsigned long devID, std::string& name) {
  std::string answer;
  int rc = Exchange(HTTP_OPERATION_GET, m_paths[1] + "?dev-ids=" + std::to_string(devID), "", answer);
  if (rc != 0) return rc;
  Json::Value list;
  if (!AnswerList(answer, "nes", list)) return INVREST_ERR_BAD_ANSWER;
  for (const auto& n : list)
    if (n.get("devId", 0).asUInt64() == devID) {
      name = n.get("label", "").asString();
      return 0;
    }
  return INVREST_ERR_NOT_FOUND;
}

int InvEmfRestAgent::TopoUpdateState(const AsnTopoStatusInfoReq& req, AsnEmsObjResp& rsp) {
  Json::Value states(Json::arrayValue);
  for (const auto& info : req) {
    Json::Value e(Json::objectValue);
    e["objId"] = info.strObjID.str();
    Json::Value st(Json::arrayValue);
    for (const auto& s : info.oStatus) {
      Json::Value v(Json::objectValue);
      v["status"] = static_cast<Json::Int64>(s.iStatus.Value());
      v["mask"] = static_cast<Json::Int64>(s.iStatusMask.Value());
      v["pos"] = static_cast<Json::Int64>(s.iPos.Value());
      st.append(v);
    }
    e["status"] = st;
    states.append(e);
  }
  Json::Value body(Json::objectValue);
  body["states"] = states;
  std::string answer;
  int rc = Exchange(HTTP_OPERATION_PUT, m_paths[7], Write(body), answer);
  if (rc != 0) return rc;
  Json::Value doc;
  if (!ParseJson(answer, doc) || !doc.isObject() || !doc["returnCode"].isInt()) return INVREST_ERR_BAD_ANSWER;
  rsp.iReturnCode = doc["returnCode"].asInt();
  for (const auto& f : doc["failed"]) {
    AsnEmsObjRet* r = rsp.lstRet.Append();
    r->strObjID = f.get("objId", "").asString();
    r->iRet = f.get("ret", 0).asInt();
    if (f.isMember("errInfo")) *r->strErrInfo = f["errInfo"].asString();
  }
  return 0;
}

InvAsnRestAgent::InvAsnRestAgent()
    : InvAsnRestAgent({"/rest/resource/v2/nes", "/rest/resource/v2/nes/action/delete", "/rest/resource/v2/links",
                       "/rest/resource/v2/links/action/delete"},
                      "/rest/topology/v3/links") {}

InvAsnRestAgent::InvAsnRestAgent(const std::vector<std::string>& resourcePaths, const std::string& topoLinkPath)
    : m_resourcePaths(resourcePaths), m_strTopoLinkPath(topoLinkPath) {
  m_resourcePaths.resize(4);
}

int InvAsnRestAgent::ModifyLinkTopoAttr(const AsnMapIfUpdateLinkPropertyReq& req, std::string& answer) {
  return Exchange(HTTP_OPERATION_PUT, m_strTopoLinkPath, Write(LinkBody(req)), answer);
}

int InvAsnRestAgent::ModifyLinkEAMAttr(const AsnMapIfUpdateLinkPropertyReq& req, std::string& answer) {
  return Exchange(HTTP_OPERATION_PUT, m_resourcePaths[2], Write(LinkBody(req)), answer);
}

InvAsnRestAgentRspHandler::InvAsnRestAgentRspHandler()
    : InvAsnRestAgentRspHandler(
          {"RET_CODE_SUCCESS", "RET_CODE_PART_SUCCESS", "RET_CODE_FAILED", "RET_CODE_EXCEPTION"}) {}

InvAsnRestAgentRspHandler::InvAsnRestAgentRspHandler(const std::vector<std::string>& resultTexts)
    : m_texts(resultTexts) {}

int InvAsnRestAgentRspHandler::HandleRestTopoRsp(const std::string& answer) { return Handle("topology", answer); }

int InvAsnRestAgentRspHandler::HandleRestResouceRsp(const std::string& answer) { return Handle("resource", answer); }

int InvAsnRestAgentRspHandler::Handle(const char* side, const std::string& answer) {
  Json::Value doc;
  if (!ParseJson(answer, doc) || !doc.isObject() || !doc["retCode"].isString()) {
    ZetoHostLog(ZETO_HLOG_ERROR, kLog, "the %s service's answer has no result text", side);
    return -1;
  }
  std::string code = doc["retCode"].asString();
  for (const auto& f : doc["failed"])
    ZetoHostLog(ZETO_HLOG_WARN, kLog, "the %s service refused link %s: %s", side,
                f.get("linkId", "").asString().c_str(), f.get("reason", "").asString().c_str());
  for (size_t i = 0; i < m_texts.size(); ++i)
    if (code == m_texts[i]) return static_cast<int>(i);
  ZetoHostLog(ZETO_HLOG_ERROR, kLog, "the %s service answered the unknown result \"%s\"", side, code.c_str());
  return -1;
}

}  // namespace NsInvRestAgent
