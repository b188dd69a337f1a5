// The resource service: NE and product-name reads, resource ids, device
// positions, and NE creation, update and deletion.
#include "HttpMsgOper.h"
#include "InvEmfRestAgent.h"
#include "JsonUtils.h"
#include "VerdanDebug.h"
#include "asnemsif.h"

namespace UMINV_util {

const std::string InvEmfRestAgentRspHandler::m_strRestRetCodeSuccess = "RET_CODE_SUCCESS";
const std::string InvEmfRestAgentRspHandler::m_strRestRetCodePartSuccess = "RET_CODE_PART_SUCCESS";
const std::string InvEmfRestAgentRspHandler::m_strRestRetCodeFailed = "RET_CODE_FAILED";
const std::string InvEmfRestAgentRspHandler::m_strRestRetCodeException = "RET_CODE_EXCEPTION";

namespace {
constexpr unsigned long kAllOnes = 0xFFFFFFFFFFFFFFFFUL;
constexpr long kTimeOut = 60;
constexpr long kCreateTimeOut = 120;

bool IsInt(const Json::Value& v) { return emfdetail::IsJsonInt(v); }
bool HasString(const Json::Value& e, const char* name) {
  return e.isObject() && e.isMember(name) && e[name].isString();
}
std::string Text(const AsnOcts& o) { return std::string(o.c_str(), ::strnlen(o.c_str(), o.length())); }
std::string NativeId(long long devId) {
  std::string n;
  InvEmfRestUtil::EmfDevID2NativeID(static_cast<uint32_t>(devId), n);
  return n;
}
Json::Value NameValue(const std::string& name, const std::string& value) {
  Json::Value v(Json::objectValue);
  v["name"] = name;
  v["value"] = value;
  return v;
}

// Walks the features of a product-name record; the value of the first
// "DevTypeName" feature into `name` (unchanged when there is none);
// `notArray` is traced when the features are no list.
unsigned long WalkFeatures(const Json::Value& rec, const char* notArray, std::string& name) {
  if (!rec.isObject() || !rec.isMember("feature")) {
    VERDAN_NO_MEMBER("feature");
    return 3;
  }
  if (!rec["feature"].isArray()) {
    verdan::Trace(1, "%s", notArray);
    return 3;
  }
  for (const auto& f : rec["feature"]) {
    if (!HasString(f, "featureName")) {
      VERDAN_NO_MEMBER("featureName");
      return 3;
    }
    if (f["featureName"].asString() != "DevTypeName") continue;
    if (!HasString(f, "featureValue")) {
      VERDAN_NO_MEMBER("featureValue");
      return 3;
    }
    name = f["featureValue"].asString();
    break;
  }
  return 0;
}
}  // namespace

unsigned long InvEmfRestAgentRspHandler::HanldeRestRsp(const Json::Value& rsp) {
  if (!HasString(rsp, "retCode")) {
    VERDAN_NO_MEMBER("retCode");
    return 3;
  }
  const std::string code = rsp["retCode"].asString();
  if (code == m_strRestRetCodeSuccess) {
    verdan::Trace(2, "rest success");
    return 0;
  }
  if (code == m_strRestRetCodePartSuccess) {
    verdan::Trace(2, "rest part success");
    return 1;
  }
  verdan::Trace(2, "rsp exception");
  return 3;
}

unsigned long InvEmfRestAgent::GetProductNameInfos(const std::string& featureName, const std::string& featureValue,
                                                   Json::Value& list) {
  Json::Value query;
  if (!featureName.empty() && !featureValue.empty()) {
    query["feature-name"] = featureName;
    query["feature-value"] = featureValue;
  }
  Json::Value answer, out;
  unsigned long rc =
      HttpMsgHandler(HttpMsgHandler::HTTP_REQ_GET, m_strProductNameInfoURI, kTimeOut).Send(query, answer);
  if (rc != 0) return rc;
  rc = GetEmfGeneralListResult("productNames", answer, out);
  if (rc == 0) list = out;
  return rc;
}

unsigned long InvEmfRestAgent::GetDevTypeNameByTypeID(uint16_t devTypeId, std::string& name) {
  Json::Value recs;
  unsigned long rc = GetProductNameInfos("DevTypeID", std::to_string(devTypeId), recs);
  if (rc != 0) return rc;
  for (const auto& rec : recs) {
    rc = WalkFeatures(rec, "InvEmfRestAgent::GetDevTypeNameByTypeID feature is not array", name);
    if (rc != 0) return rc;
    if (!name.empty()) return 0;
  }
  return 0;
}

unsigned long InvEmfRestAgent::GetDevTypeInfo(std::list<DevTypeInfo>& types) {
  Json::Value recs;
  unsigned long rc = GetProductNameInfos("", "", recs);
  if (rc != 0) return rc;
  for (const auto& rec : recs) {
    if (!HasString(rec, "typeId")) {
      VERDAN_NO_MEMBER("typeId");
      return 3;
    }
    const uint32_t typeId = emfdetail::TextToUInt(rec["typeId"].asString());
    DevTypeInfo info;
    info.uiVersionID = InvEmfRestUtil::GetEmfDevVersionID(typeId);
    info.uiDevTypeID = InvEmfRestUtil::GetEmfDevTypeID(typeId);
    rc = WalkFeatures(rec, "InvEmfRestAgent::GetDevTypeInfo feature is not array", info.strTypeName);
    if (rc != 0) return rc;
    types.push_back(info);
  }
  return 0;
}

unsigned long InvEmfRestAgent::GetTypeIDByDevTypeID(uint16_t devTypeId, std::set<std::string>& typeIds) {
  Json::Value recs;
  unsigned long rc = GetProductNameInfos("DevTypeID", std::to_string(devTypeId), recs);
  if (rc != 0) return rc;
  for (const auto& rec : recs) {
    if (!HasString(rec, "typeId")) {
      VERDAN_NO_MEMBER("typeId");
      return 3;
    }
    typeIds.insert(rec["typeId"].asString());
  }
  return 0;
}

unsigned long InvEmfRestAgent::GetNetworkElements(const std::string& condName, const std::set<std::string>& values,
                                                  const Selector& selector, std::map<std::string, Json::Value>& out) {
  if (condName.empty()) {
    verdan::Trace(1, "InvEmfRestAgent::GetNetworkElements condName is empty");
    return kAllOnes;
  }
  Json::Value list;
  for (const auto& v : values) list.append(v);
  std::map<std::string, Json::Value> lists{{"objList", Json::Value()}};
  unsigned long rc =
      GetEmfGeneralInfos(HttpMsgHandler::HTTP_REQ_GET, m_strNetworkElementsURI, {{condName, list}}, selector, lists);
  if (rc != 0) return rc;
  for (const auto& e : lists["objList"]) {
    if (!HasString(e, condName.c_str())) {
      VERDAN_NO_MEMBER(condName);
      return 3;
    }
    out.emplace(e[condName].asString(), e);
  }
  return 0;
}

unsigned long InvEmfRestAgent::GetNetworkElements(const std::string& condName, const std::string& value,
                                                  const Selector& selector, Json::Value& element) {
  std::map<std::string, Json::Value> found;
  unsigned long rc = GetNetworkElements(condName, std::set<std::string>{value}, selector, found);
  if (rc != 0) return rc;
  auto it = found.find(value);
  if (it == found.end()) {
    verdan::Trace(1, "InvEmfRestAgent::GetNetworkElements error(%s)", value.c_str());
    return kAllOnes;
  }
  element = it->second;
  return 0;
}

unsigned long InvEmfRestAgent::GetTypeIDByDevID(uint32_t devId, uint32_t& typeId) {
  Json::Value e;
  unsigned long rc = GetNetworkElements("nativeId", NativeId(devId), {"nativeId", "typeId"}, e);
  if (rc != 0) return rc;
  if (!e.isMember("typeId") || !IsInt(e["typeId"])) {
    VERDAN_NO_MEMBER("typeId");
    return 3;
  }
  typeId = static_cast<uint32_t>(e["typeId"].asInt64());
  return 0;
}

unsigned long InvEmfRestAgent::GetDevVersionID(uint32_t devId, int& versionId) {
  uint32_t typeId = 0;
  unsigned long rc = GetTypeIDByDevID(devId, typeId);
  if (rc == 0) versionId = static_cast<int>(InvEmfRestUtil::GetEmfDevVersionID(typeId));
  return rc;
}

unsigned long InvEmfRestAgent::GetDevTypeIDByDevID(uint32_t devId, uint16_t& devTypeId) {
  uint32_t typeId = 0;
  unsigned long rc = GetTypeIDByDevID(devId, typeId);
  if (rc == 0) devTypeId = static_cast<uint16_t>(InvEmfRestUtil::GetEmfDevTypeID(typeId));
  return rc;
}

unsigned long InvEmfRestAgent::GetDevIDByDevIP(const std::string& ip, uint32_t& devId) {
  Json::Value e;
  unsigned long rc = GetNetworkElements("ipAddress", ip, {"nativeId", "ipAddress"}, e);
  if (rc != 0) return rc;
  if (!HasString(e, "nativeId")) {
    VERDAN_NO_MEMBER("nativeId");
    return 3;
  }
  return InvEmfRestUtil::EmfNativeID2DevID(e["nativeId"].asString(), devId);
}

unsigned long InvEmfRestAgent::ListForm(const std::list<uint32_t>& devIds, const std::string& member,
                                        std::map<uint32_t, std::string>& out) {
  std::set<std::string> natives;
  for (uint32_t id : devIds) natives.insert(NativeId(id));
  std::map<std::string, Json::Value> found;
  unsigned long rc = GetNetworkElements("nativeId", natives, {"nativeId", member}, found);
  if (rc != 0) {
    if (member == "name") verdan::Trace(1, "InvEmfRestAgent::GetDevName GetNetworkElements error: %lu", rc);
    return rc;
  }
  for (const auto& f : found) {
    const Json::Value& e = f.second;
    if (e.isMember(member) && !e[member].isString()) {
      VERDAN_ERROR_TYPE(member);
      return 3;
    }
    const std::string value = e.get(member, "").asString();
    if (value.empty()) continue;
    uint32_t devId = 0;
    InvEmfRestUtil::EmfNativeID2DevID(f.first, devId);
    out.emplace(devId, value);
  }
  return 0;
}

unsigned long InvEmfRestAgent::GetDevIPByDevID(const std::list<uint32_t>& devIds,
                                               std::map<uint32_t, std::string>& ips) {
  return ListForm(devIds, "ipAddress", ips);
}

unsigned long InvEmfRestAgent::GetDevIPByDevID(uint32_t devId, std::string& ip) {
  std::map<uint32_t, std::string> found;
  GetDevIPByDevID(std::list<uint32_t>{devId}, found);
  auto it = found.find(devId);
  if (it == found.end()) {
    verdan::Trace(1, "InvEmfRestAgent::GetDevIPByDevID cannot be found: %u", devId);
    return kAllOnes;
  }
  ip = it->second;
  return 0;
}

unsigned long InvEmfRestAgent::GetDevName(const std::list<uint32_t>& devIds, std::map<uint32_t, std::string>& names) {
  return ListForm(devIds, "name", names);
}

unsigned long InvEmfRestAgent::GetDevName(uint32_t devId, std::string& name) {
  std::map<uint32_t, std::string> found;
  GetDevName(std::list<uint32_t>{devId}, found);
  auto it = found.find(devId);
  if (it == found.end()) {
    verdan::Trace(1, "InvEmfRestAgent::GetDevName cannot be found: %u", devId);
    return kAllOnes;
  }
  name = it->second;
  return 0;
}

unsigned long InvEmfRestAgent::GetDevIDByDevTypeID(uint16_t devTypeId, std::list<uint32_t>& devIds) {
  std::set<std::string> typeIds;
  unsigned long rc = GetTypeIDByDevTypeID(devTypeId, typeIds);
  if (rc != 0) return rc;
  std::map<std::string, Json::Value> found;
  rc = GetNetworkElements("typeId", typeIds, {"typeId", "nativeId"}, found);
  if (rc != 0) return rc;
  for (const auto& f : found) {
    const Json::Value& e = f.second;
    if (e.isMember("nativeId") && !e["nativeId"].isString()) {
      VERDAN_ERROR_TYPE("nativeId");
      return 3;
    }
    uint32_t devId = 0;
    const std::string nativeId = e.get("nativeId", "").asString();
    if (!nativeId.empty() && InvEmfRestUtil::EmfNativeID2DevID(nativeId, devId) == 0) devIds.push_back(devId);
  }
  return 0;
}

unsigned long InvEmfRestAgent::GetResIdByNativeId(const std::string& objType, const std::string& nativeId,
                                                  std::string& resId) {
  Json::Value simple(Json::objectValue);
  simple["name"] = "nativeId";
  simple["operator"] = "equal";
  simple["value"] = nativeId;
  Json::Value filter(Json::objectValue);
  filter["filter"]["logOp"] = "and";
  filter["filter"]["simple"].append(simple);
  std::string condition;
  JsonUtils::ToString(condition, filter);
  Json::Value query(Json::objectValue);
  query["condition"] = condition;
  query["content-selector"] = "[\"nativeId\",\"resId\"]";
  Json::Value answer;
  // The object type is one path segment.
  unsigned long rc =
      HttpMsgHandler(HttpMsgHandler::HTTP_REQ_GET, m_strResourceURIPrefix + COURIER::EncodeParam(objType), kTimeOut)
          .Send(query, answer);
  if (rc != 0) return rc;
  if (!answer.isObject() || !answer.isMember("objList")) {
    VERDAN_NO_MEMBER("objList");
    return 3;
  }
  const Json::Value& list = answer["objList"];
  if (!list.isArray() || list.empty()) {
    verdan::Trace(1, "InvEmfRestAgent::GetResIdByNativeId failed! nativeId: %s, resId is null.", nativeId.c_str());
    return kAllOnes;
  }
  if (!HasString(list[0], "resId")) {
    VERDAN_NO_MEMBER("resId");
    return 3;
  }
  resId = list[0]["resId"].asString();
  return 0;
}

unsigned long InvEmfRestAgent::GetBulkDevInfo(const std::list<uint32_t>& devIds,
                                              std::map<uint32_t, stDevProperty>& devs) {
  if (devIds.empty()) return 0;
  Json::Value natives(Json::arrayValue), list;
  for (uint32_t id : devIds) natives.append(NativeId(id));
  unsigned long rc = GetTopoTsnodes({{"nativeId", natives}}, {"nativeId", "posX", "posY", "parentId"}, list);
  if (rc != 0) return rc;
  for (const auto& e : list) {
    if (!e.isObject()) {
      VERDAN_NOT_OBJECT();
      return 3;
    }
    if (e.isMember("nativeId") && !e["nativeId"].isString()) {
      VERDAN_ERROR_TYPE("nativeId");
      return 3;
    }
    uint32_t devId = 0;
    InvEmfRestUtil::EmfNativeID2DevID(e.get("nativeId", "").asString(), devId);
    stDevProperty& dev = devs[devId];
    dev.uiDevID = devId;
    NodeStruct node;
    for (const char* m : {"posX", "posY", "parentId"}) {
      if (e.isMember(m) && !IsInt(e[m])) {
        VERDAN_ERROR_TYPE(m);
        return 3;
      }
    }
    node.iPosX = static_cast<int32_t>(e.get("posX", 0).asInt64());
    node.iPosY = static_cast<int32_t>(e.get("posY", 0).asInt64());
    InvEmfRestUtil::GetEmfSubmapID(static_cast<uint32_t>(e.get("parentId", 0).asInt64()), node.strParentSubmapID);
    node.uiDevID = devId;
    dev.vecNodes.push_back(node);
  }
  return 0;
}

int InvEmfRestAgent::GetOwnIdByNativeId(const std::string& nativeId) { return nativeId == "OS=1" ? 0 : 100; }

std::string InvEmfRestAgent::GetDeleteDevPolicy(int policy) {
  switch (policy) {
    case DELETE_NORMAL:
      return "normal";
    case DELETE_AFFIRM:
      return "affirm";
    case DELETE_RECURSIVE:
      return "recursive";
    default:
      return "";
  }
}

std::string InvEmfRestAgent::GenNodeExtInfo(const AsnEmsIfCreateDevReq& req) {
  const AsnEmsIfCreateNodeReq* node = req.aNodeList.First();
  if (node == nullptr) {
    verdan::Trace(1, "InvAsnRestAgent::GenNodeExtInfo asnCreateNEReq.aNodeList is empty");
    return "";
  }
  if (node->iDaemoniProcID.IsNull()) {
    verdan::Trace(1, "InvAsnRestAgent::GenNodeExtInfo has no ProcID");
    return "";
  }
  std::string roles = "0";
  if (!req.oDevInfoEx.IsNull() && !req.oDevInfoEx.get()->oRoleLst.IsNull()) {
    roles.clear();
    for (const auto& r : *req.oDevInfoEx.get()->oRoleLst.get()) {
      if (!roles.empty()) roles += ":";
      roles += std::to_string(r.Value());
    }
  }
  return InvEmfRestUtil::GenNodeExtInfo(roles, Text(node->strNodeType),
                                        static_cast<int>(node->iDaemoniProcID.get()->Value()));
}

unsigned long InvEmfRestAgent::GetJsonValueByNode(const AsnEmsIfCreateDevReq& req, const AsnEmsIfCreateNodeReq& node,
                                                  const std::map<std::string, std::string>& parents, Json::Value& ne) {
  const std::string parent = Text(node.strParentSubmapID);
  auto it = parents.find(parent);
  if (it == parents.end()) {
    verdan::Trace(1, "find %s nativeId fail", parent.c_str());
    return kAllOnes;
  }
  ne["parentSnNativeId"] = it->second;
  if (!node.iDaemoniProcID.IsNull()) ne["owner"] = std::to_string(node.iDaemoniProcID.get()->Value());
  ne["paras"] = Text(node.strSymbolType);
  ne["remark"] = Text(node.strComment);
  ne["extendParams"].append(NameValue("posX", std::to_string(static_cast<int>(node.iPosX.Value()))));
  ne["extendParams"].append(NameValue("posY", std::to_string(static_cast<int>(node.iPosY.Value()))));
  const std::string ext = GenNodeExtInfo(req);
  if (ext.empty()) return kAllOnes;
  ne["extendParams"].append(NameValue("exInfo", ext));
  return 0;
}

unsigned long InvEmfRestAgent::CreateDevByEms(const AsnEmsIfCreateDevReq& req,
                                              const std::map<std::string, std::string>& parents, Json::Value& answer) {
  HttpMsgPara para;
  HttpMsgParaBase* query = para.GetHttpMsgPara(HTTP_PARA_QUERY);
  HttpMsgParaBase* body = para.GetHttpMsgPara(HTTP_PARA_BODY);
  if (query == nullptr || body == nullptr) return kAllOnes;
  query->m_jsonPara["user-id"] = static_cast<Json::Int64>(req.iUserID.Value());
  const AsnEmsIfCreateNodeReq* node = req.aNodeList.First();
  if (node == nullptr) {
    verdan::Trace(1, "aNodeList is empty");
    return kAllOnes;
  }
  Json::Value ne(Json::objectValue);
  if (GetJsonValueByNode(req, *node, parents, ne) != 0) return kAllOnes;
  ne["nativeId"] = NativeId(req.iDevID.Value());
  ne["typeId"] = std::to_string(InvEmfRestUtil::GetEmfTypeID(static_cast<uint16_t>(req.iDevTypeID.Value()),
                                                             static_cast<int>(req.iDevVersionID.Value())));
  ne["name"] = Text(req.strDevName);
  ne["ipAddress"] = Text(req.strDevIPAddr);
  ne["secu_class"] = req.strSecuClass.IsNull() ? std::string() : Text(*req.strSecuClass.get());
  body->m_jsonPara.append(ne);
  return HttpMsgHandler(HttpMsgHandler::HTTP_REQ_POST, m_strResourceNesURI, kCreateTimeOut).Send(para, answer);
}

unsigned long InvEmfRestAgent::UpdateDevByEms(const AsnEmsIfUpdateDevReq& req, Json::Value& answer) {
  HttpMsgPara para;
  HttpMsgParaBase* query = para.GetHttpMsgPara(HTTP_PARA_QUERY);
  HttpMsgParaBase* body = para.GetHttpMsgPara(HTTP_PARA_BODY);
  if (query == nullptr || body == nullptr) return kAllOnes;
  Json::Value change(Json::objectValue);
  const std::string nativeId = NativeId(req.iDevID.Value());
  change["eamObject"]["nativeId"] = nativeId;
  change["eamObject"]["ownerId"] = GetOwnIdByNativeId(nativeId);
  Json::Value attrs;
  if (!req.iDevTypeID.IsNull() && !req.iDevVersion.IsNull())
    attrs.append(NameValue(
        "typeId", std::to_string(InvEmfRestUtil::GetEmfTypeID(static_cast<uint16_t>(req.iDevTypeID.get()->Value()),
                                                              static_cast<int>(req.iDevVersion.get()->Value())))));
  if (!req.strDevName.IsNull()) attrs.append(NameValue("name", Text(*req.strDevName.get())));
  if (!req.strDevIPAddr.IsNull()) attrs.append(NameValue("ipAddress", Text(*req.strDevIPAddr.get())));
  if (!req.aNodeAttr.IsNull() && !req.aNodeAttr.get()->strComment.IsNull())
    attrs.append(NameValue("remark", Text(*req.aNodeAttr.get()->strComment.get())));
  change["attributes"] = attrs;
  body->m_jsonPara.append(change);
  return HttpMsgHandler(HttpMsgHandler::HTTP_REQ_PUT, m_strResourceNesURI, kTimeOut).Send(para, answer);
}

unsigned long InvEmfRestAgent::DeleteDevbyEms(const AsnEmsIfDelDevReq& req, Json::Value& answer,
                                              EUMDeleteDevType policy) {
  HttpMsgPara para;
  HttpMsgParaBase* query = para.GetHttpMsgPara(HTTP_PARA_QUERY);
  HttpMsgParaBase* body = para.GetHttpMsgPara(HTTP_PARA_BODY);
  if (query == nullptr || body == nullptr) return kAllOnes;
  query->m_jsonPara["user-id"] = static_cast<Json::Int64>(req.iUserID.Value());
  query->m_jsonPara["policy"] = GetDeleteDevPolicy(policy);
  Json::Value ne(Json::objectValue);
  ne["nativeId"] = NativeId(req.iDevID.Value());
  ne["ownerId"] = 100;
  body->m_jsonPara.append(ne);
  return HttpMsgHandler(HttpMsgHandler::HTTP_REQ_PUT, m_strResourceNesDeleteURI, kTimeOut).Send(para, answer);
}

}  // namespace UMINV_util
