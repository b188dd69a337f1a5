// The agent's paths, its general query form and the topology service.
#include "InvEmfRestAgent.h"
#include "JsonUtils.h"
#include "VerdanDebug.h"
#include "asnglobal.h"
#include "asntopo.h"

namespace UMINV_util {

const std::string InvEmfRestAgent::m_strProductNameInfoURI = "/rest/resource/v3/productnameInfos";
const std::string InvEmfRestAgent::m_strNetworkElementsURI = "/rest/resource/v1/networkelements/instances";
const std::string InvEmfRestAgent::m_strTopologyTopoviewsURI = "/rest/topology/v3/topoviews";
const std::string InvEmfRestAgent::m_strTopologyLinksURI = "/rest/topology/v3/links";
const std::string InvEmfRestAgent::m_strTopologyNodesURI = "/rest/topology/v3/nodes";
const std::string InvEmfRestAgent::m_strTopologyTsnodesURI = "/rest/topology/v3/tsnodes?need-path=true";
const std::string InvEmfRestAgent::m_strTopologyTsnodesRecursiveURI = "/rest/topology/v3/tsnodes/query-recursive";
const std::string InvEmfRestAgent::m_strTopologyStatesURI = "/rest/topology/v3/states";
const std::string InvEmfRestAgent::m_strResourceURIPrefix = "/rest/resource/v3/instances/objects/";
const std::string InvEmfRestAgent::m_strResourceNesURI = "/rest/resource/v2/nes";
const std::string InvEmfRestAgent::m_strResourceNesDeleteURI = "/rest/resource/v2/nes/action/delete";

namespace {
constexpr unsigned long kAllOnes = 0xFFFFFFFFFFFFFFFFUL;
constexpr long kTimeOut = 60;

Json::Value OneValue(const Json::Value& v) {
  Json::Value a(Json::arrayValue);
  a.append(v);
  return a;
}

// An optional member of an element, which must be an object: absent is
// fine, present must pass `is`.
template <typename Is>
bool Optional(const Json::Value& e, const char* name, Is is) {
  if (!e.isObject()) {
    VERDAN_NOT_OBJECT();
    return false;
  }
  if (!e.isMember(name) || is(e[name])) return true;
  VERDAN_ERROR_TYPE(name);
  return false;
}
bool IsInt(const Json::Value& v) { return emfdetail::IsJsonInt(v); }
bool IsStr(const Json::Value& v) { return v.isString(); }
std::string Str(const Json::Value& e, const char* name) { return e.isMember(name) ? e[name].asString() : ""; }
long long Int(const Json::Value& e, const char* name) { return e.isMember(name) ? e[name].asInt64() : 0; }
}  // namespace

unsigned long InvEmfRestAgent::GenEmfGeneralSimplePara(const Conditions& conds, const Selector& selector,
                                                       Json::Value& filter) {
  std::vector<Json::Value> filters;
  for (const auto& c : conds) {
    if (!c.second.isArray()) {
      verdan::Trace(1, "InvEmfRestAgent::GenEmfGeneralSimplePara invalid cond: %s", c.first.c_str());
      return kAllOnes;
    }
    for (const auto& e : c.second) {
      const bool plain = !e.isObject();
      Json::Value values;
      int op = InvEmfRestUtil::EMF_OP_IN;
      if (plain) {
        values = c.second;
      } else {
        if (!e.isMember("condVal")) {
          VERDAN_NO_MEMBER("condVal");
          return 3;
        }
        if (!e.isMember("operator") || !IsInt(e["operator"])) {
          VERDAN_NO_MEMBER("operator");
          return 3;
        }
        values = e["condVal"];
        op = static_cast<int>(e["operator"].asInt64());
      }
      Json::Value f = InvEmfRestUtil::GenEmfFilterSimplePara("and", c.first, values, op, true);
      if (!f.isNull()) filters.push_back(f);
      if (plain) break;
    }
  }
  InvEmfRestUtil::GenEmfFilterPara(filters, selector, filter);
  return 0;
}

unsigned long InvEmfRestAgent::GetEmfGeneralListResult(const std::string& name, const Json::Value& answer,
                                                       Json::Value& list) {
  if (!answer.isObject() || !answer.isMember(name)) {
    VERDAN_NO_MEMBER(name);
    return 3;
  }
  list = answer[name];
  if (list.isArray()) return 0;
  verdan::Trace(1, "InvEmfRestAgent::GetEmfGeneralListResult %s lstResult is not array", name.c_str());
  return 3;
}

unsigned long InvEmfRestAgent::GetEmfGeneralInfos(HttpMsgHandler::ENMHttpReqType type, const std::string& path,
                                                  const Conditions& conds, const Selector& selector,
                                                  std::map<std::string, Json::Value>& lists) {
  Json::Value filter;
  unsigned long rc = GenEmfGeneralSimplePara(conds, selector, filter);
  if (rc != 0) return rc;
  Json::Value answer;
  rc = HttpMsgHandler(type, path, kTimeOut).Send(filter, answer);
  if (rc != 0) return rc;
  for (auto& l : lists) {
    rc = GetEmfGeneralListResult(l.first, answer, l.second);
    if (rc != 0) return rc;
  }
  return 0;
}

unsigned long InvEmfRestAgent::GetTopoInfos(HttpMsgHandler::ENMHttpReqType type, const std::string& path,
                                            const Conditions& conds, const Selector& selector, Json::Value& dataList) {
  std::map<std::string, Json::Value> lists{{"dataList", Json::Value()}};
  const unsigned long rc = GetEmfGeneralInfos(type, path, conds, selector, lists);
  if (rc == 0) dataList = lists["dataList"];
  return rc;
}

unsigned long InvEmfRestAgent::GetTopoNodes(const Conditions& conds, const Selector& selector, Json::Value& dataList) {
  return GetTopoInfos(HttpMsgHandler::HTTP_REQ_GET, m_strTopologyNodesURI, conds, selector, dataList);
}

unsigned long InvEmfRestAgent::GetTopoViews(const std::string& condName, uint32_t value, const Selector& selector,
                                            Json::Value& dataList) {
  return GetTopoInfos(HttpMsgHandler::HTTP_REQ_GET, m_strTopologyTopoviewsURI,
                      {{condName, OneValue(Json::UInt(value))}}, selector, dataList);
}

unsigned long InvEmfRestAgent::GetTopoLinks(const std::string& condName, uint32_t value, const Selector& selector,
                                            Json::Value& dataList) {
  return GetTopoInfos(HttpMsgHandler::HTTP_REQ_GET, m_strTopologyLinksURI, {{condName, OneValue(Json::UInt(value))}},
                      selector, dataList);
}

unsigned long InvEmfRestAgent::GetTopoTsnodes(const Conditions& conds, const Selector& selector,
                                              Json::Value& dataList) {
  Json::Value filter;
  unsigned long rc = GenEmfGeneralSimplePara(conds, selector, filter);
  if (rc != 0) return rc;
  Json::Value body;
  std::string text;
  if (filter.isMember("conditions")) {
    JsonUtils::ToString(text, filter["conditions"]);
    body["conditions"] = text;
  }
  if (filter.isMember("content-selector")) {
    JsonUtils::ToString(text, filter["content-selector"]);
    body["contentSelector"] = text;
  }
  Json::Value answer, list;
  rc = HttpMsgHandler(HttpMsgHandler::HTTP_REQ_POST, m_strTopologyTsnodesURI, kTimeOut).Send(body, answer);
  if (rc != 0) return rc;
  rc = GetEmfGeneralListResult("dataList", answer, list);
  if (rc == 0) dataList = list;
  return rc;
}

unsigned long InvEmfRestAgent::GetPhyMainViewID(uint32_t& viewId) {
  Json::Value list;
  unsigned long rc = GetTopoViews("topoClassId", 3001, {"objId", "topoClassId"}, list);
  if (rc != 0) return rc;
  if (list.empty()) {
    verdan::Trace(1, "InvEmfRestAgent::GetPhyMainViewID not found, %lu", static_cast<unsigned long>(list.size()));
    return kAllOnes;
  }
  if (!list[0].isObject() || !list[0].isMember("objId") || !IsInt(list[0]["objId"])) {
    VERDAN_NO_MEMBER("objId");
    return 3;
  }
  viewId = static_cast<uint32_t>(list[0]["objId"].asInt64());
  return 0;
}

unsigned long InvEmfRestAgent::GetPhyLinksByViewID(uint32_t viewId, std::list<LinkStruct>& links) {
  Json::Value list;
  unsigned long rc = GetTopoLinks("topoId", viewId, {"topoId", "typeId", "nativeId"}, list);
  if (rc != 0) return rc;
  for (const auto& e : list) {
    if (!Optional(e, "nativeId", IsStr) || !Optional(e, "typeId", IsStr)) return 3;
    const std::string nativeId = Str(e, "nativeId"), typeId = Str(e, "typeId");
    if (nativeId.empty() || typeId.empty()) continue;
    LinkStruct link;
    link.strNativeID = nativeId;
    link.iTypeID = emfdetail::TextToInt(typeId);
    links.push_back(link);
  }
  return 0;
}

unsigned long InvEmfRestAgent::AdpNativeID2SubmapID(const std::string& nativeId, uint32_t topoId,
                                                    std::string& submapId) {
  Json::Value list;
  unsigned long rc = GetTopoNodes({{"nativeId", OneValue(nativeId)}, {"topoId", OneValue(Json::UInt(topoId))}},
                                  {"nativeId", "topoId", "objId"}, list);
  if (rc != 0) return rc;
  if (list.empty()) {
    verdan::Trace(1, "InvEmfRestAgent::AdpNativeID2SubmapID not found, %lu, %s, %u",
                  static_cast<unsigned long>(list.size()), nativeId.c_str(), topoId);
    return kAllOnes;
  }
  if (!list[0].isObject() || !list[0].isMember("objId") || !IsInt(list[0]["objId"])) {
    VERDAN_NO_MEMBER("objId");
    return 3;
  }
  InvEmfRestUtil::GetEmfSubmapID(static_cast<uint32_t>(list[0]["objId"].asInt64()), submapId);
  return 0;
}

unsigned long InvEmfRestAgent::AdpSubmapID2NativeID(const std::string& submapId, std::string& nativeId,
                                                    uint32_t& topoId) {
  Json::Value list;
  unsigned long rc = GetTopoNodes({{"objId", OneValue(Json::UInt(InvEmfRestUtil::GetEmfObjID(submapId)))}},
                                  {"nativeId", "topoId", "objId"}, list);
  if (rc != 0) return rc;
  if (list.empty()) {
    verdan::Trace(1, "InvEmfRestAgent::AdpSubmapID2NativeID not found, %lu, %s",
                  static_cast<unsigned long>(list.size()), submapId.c_str());
    return kAllOnes;
  }
  const Json::Value& e = list[0];
  if (!e.isObject() || !e.isMember("topoId") || !IsInt(e["topoId"])) {
    VERDAN_NO_MEMBER("topoId");
    return 3;
  }
  topoId = static_cast<uint32_t>(e["topoId"].asInt64());
  if (!e.isMember("nativeId") || !e["nativeId"].isString()) {
    VERDAN_NO_MEMBER("nativeId");
    return 3;
  }
  nativeId = e["nativeId"].asString();
  return 0;
}

namespace {
// The submap records of a tree-node answer; `full` reads the view and path.
unsigned long FillSubmaps(const Json::Value& list, bool full, std::map<std::string, SubmapStruct>& submaps) {
  for (const auto& e : list) {
    if (!Optional(e, "objId", IsInt)) return 3;
    std::string key;
    InvEmfRestUtil::GetEmfSubmapID(static_cast<uint32_t>(Int(e, "objId")), key);
    SubmapStruct& rec = submaps[key];
    rec.strSubmapID = key;
    if (!Optional(e, "label", IsStr)) return 3;
    rec.strLabel = Str(e, "label");
    if (!full) continue;
    if (!Optional(e, "topoId", IsInt)) return 3;
    rec.iViewID = static_cast<int32_t>(Int(e, "topoId"));
    if (!Optional(e, "parentIdPath", [](const Json::Value& v) { return v.isArray(); })) return 3;
    for (const auto& p : e.get("parentIdPath", Json::Value(Json::arrayValue))) {
      if (!IsInt(p)) {
        verdan::Error(3, "element should be an integer.", __FILE__, __func__, __LINE__);
        return 3;
      }
      std::string parent;
      InvEmfRestUtil::GetEmfSubmapID(static_cast<uint32_t>(p.asInt64()), parent);
      rec.lstParentSubmapID.push_back(parent);
    }
  }
  return 0;
}

Json::Value ObjIds(const std::list<std::string>& submapIds) {
  Json::Value a(Json::arrayValue);
  for (const auto& s : submapIds) a.append(Json::UInt(InvEmfRestUtil::GetEmfObjID(s)));
  return a;
}
}  // namespace

unsigned long InvEmfRestAgent::GetBulkSubmapInfo(const std::list<std::string>& submapIds,
                                                 std::map<std::string, SubmapStruct>& submaps) {
  Conditions conds;
  if (!submapIds.empty()) conds["objId"] = ObjIds(submapIds);
  Json::Value list;
  unsigned long rc = GetTopoTsnodes(conds, {"objId", "topoId", "label"}, list);
  if (rc != 0) return rc;
  return FillSubmaps(list, true, submaps);
}

unsigned long InvEmfRestAgent::GetSubmapsBySubmapID(const std::list<std::string>& submapIds,
                                                    std::map<std::string, SubmapStruct>& submaps) {
  if (submapIds.empty()) return 0;
  Json::Value list;
  unsigned long rc = GetTopoTsnodes({{"objId", ObjIds(submapIds)}}, {"objId", "label"}, list);
  if (rc != 0) return rc;
  return FillSubmaps(list, false, submaps);
}

unsigned long InvEmfRestAgent::GetNodesByNativeID(const std::list<std::string>& nativeIds,
                                                  std::map<std::string, NodeStruct>& nodes) {
  if (nativeIds.empty()) return 0;
  Json::Value ids(Json::arrayValue), list;
  for (const auto& n : nativeIds) ids.append(n);
  unsigned long rc = GetTopoTsnodes({{"nativeId", ids}}, {"nativeId", "label"}, list);
  if (rc != 0) return rc;
  for (const auto& e : list) {
    if (!Optional(e, "nativeId", IsStr)) return 3;
    NodeStruct& n = nodes[Str(e, "nativeId")];
    n.strNativeID = Str(e, "nativeId");
    if (!Optional(e, "label", IsStr)) return 3;
    n.strLabel = Str(e, "label");
  }
  return 0;
}

unsigned long InvEmfRestAgent::GetQueryNodes(const Conditions& conds, std::list<NodeStruct>& nodes) {
  Json::Value list;
  unsigned long rc = GetTopoTsnodes(conds, {"topoId", "origin", "nativeId", "parentId", "parentLabel"}, list);
  if (rc != 0) return rc;
  for (const auto& e : list) {
    NodeStruct n;
    if (!Optional(e, "parentId", IsInt)) return 3;
    InvEmfRestUtil::GetEmfSubmapID(static_cast<uint32_t>(Int(e, "parentId")), n.strParentSubmapID);
    if (!Optional(e, "nativeId", IsStr)) return 3;
    n.strNativeID = Str(e, "nativeId");
    if (!Optional(e, "parentLabel", IsStr)) return 3;
    n.mapExtAttr["PLABEL"] = Str(e, "parentLabel");
    nodes.push_back(n);
  }
  return 0;
}

unsigned long InvEmfRestAgent::GetNodesBySubmapIDRecursive(const std::string& submapId, std::list<NodeStruct>& nodes) {
  Json::Value list;
  unsigned long rc = GetTopoTsnodes({{"objId", OneValue(Json::UInt(InvEmfRestUtil::GetEmfObjID(submapId)))}},
                                    {"objId", "nativeId", "topoId", "exInfo", "label", "ipAddr"}, list);
  if (rc != 0) return rc;
  for (const auto& e : list) {
    NodeStruct n;
    if (!Optional(e, "nativeId", IsStr)) return 3;
    n.strNativeID = Str(e, "nativeId");
    uint32_t devId = 0;
    if (InvEmfRestUtil::EmfNativeID2DevID(n.strNativeID, devId) == 0) n.uiDevID = devId;
    if (!Optional(e, "topoId", IsInt)) return 3;
    n.uiTopoID = static_cast<int32_t>(Int(e, "topoId"));
    if (!Optional(e, "exInfo", IsStr)) return 3;
    InvEmfRestUtil::GetNodeExtInfo(Str(e, "exInfo"), "NodeType", n.strNodeType);
    if (!Optional(e, "label", IsStr) || !Optional(e, "ipAddr", IsStr)) return 3;
    n.strLabel = Str(e, "label");
    n.strIPAddr = Str(e, "ipAddr");
    nodes.push_back(n);
  }
  return 0;
}

unsigned long InvEmfRestAgent::GetTopoUpdateStatePara(const AsnTopoStatusInfoReq& req, Json::Value& body) {
  Json::Value states;
  for (const auto& info : req) {
    const std::string resId(info.strObjID.c_str(), info.strObjID.length());
    const AsnSeviceState* state = info.oStatus.First();
    if (state == nullptr) {
      verdan::Trace(1, "InvEmfRestAgent::GetTopoUpdateStatePara pAsnState is null! resId: %s", resId.c_str());
      return kAllOnes;
    }
    const std::string type = InvEmfRestUtil::GetStateTypeByMask(static_cast<uint32_t>(state->iPos.Value()),
                                                                static_cast<uint32_t>(state->iStatusMask.Value()));
    if (type.empty()) {
      verdan::Trace(1,
                    "InvEmfRestUtil::GetTopoUpdateStatePara GetStateTypeByMask failed! resId: %s, stateType is null.",
                    resId.c_str());
      return kAllOnes;
    }
    Json::Value s(Json::objectValue);
    s["resId"] = resId;
    s["stateType"] = type;
    s["stateValue"] = static_cast<Json::Int64>(state->iStatus.Value());
    states.append(s);
  }
  body = Json::Value(Json::objectValue);
  body["objectStates"] = states;
  return 0;
}

unsigned long InvEmfRestAgent::TopoUpdateState(const AsnTopoStatusInfoReq& req, AsnEmsObjResp& rsp) {
  Json::Value body, answer;
  unsigned long rc = GetTopoUpdateStatePara(req, body);
  if (rc != 0) return rc;
  rc = HttpMsgHandler(HttpMsgHandler::HTTP_REQ_POST, m_strTopologyStatesURI, kTimeOut).Send(body, answer);
  if (rc != 0) {
    rsp.iReturnCode = static_cast<long long>(rc);
    return rc;
  }
  return FillTopoUpdateStateResult(answer, rsp);
}

unsigned long InvEmfRestAgent::FillTopoUpdateStateResult(const Json::Value& answer, AsnEmsObjResp& rsp) {
  if (!answer.isObject() || !answer.isMember("objectStates") || !answer["objectStates"].isArray()) {
    VERDAN_NO_MEMBER("objectStates");
    return 3;
  }
  for (const auto& e : answer["objectStates"]) {
    if (!e.isObject() || !e.isMember("resId") || !e["resId"].isString()) {
      VERDAN_NO_MEMBER("resId");
      return 3;
    }
    rsp.lstRet.Append()->strObjID = e["resId"].asString();
  }
  rsp.iReturnCode = 0;
  return 0;
}

}  // namespace UMINV_util
