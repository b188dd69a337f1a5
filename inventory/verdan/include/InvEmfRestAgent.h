#pragma once
// The client of the platform's resource and topology REST services: filter
// queries, topology views, links, nodes and states, id translation, NE
// reads, and NE creation, update and deletion. All static; every call is
// synchronous on the calling thread (60 s a request, 120 s for a creation).
//
// Results: 0; 3 for a missing or mistyped member of an answer; all ones for
// invalid input or an object not found; otherwise the request layer's code.

#include <json/json.h>

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "HttpMsgHandler.h"
#include "InvEmfRestUtil.h"

class AsnTopoStatusInfoReq;
class AsnEmsObjResp;
class AsnEmsIfCreateDevReq;
class AsnEmsIfCreateNodeReq;
class AsnEmsIfUpdateDevReq;
class AsnEmsIfDelDevReq;

namespace UMINV_util {

// One topology (tree) object, keyed by its submap id.
struct SubmapStruct {
  std::string strReserved1;
  std::string strSubmapID;
  std::string strReserved2;
  std::string strLabel;
  std::string strReserved3, strReserved4, strReserved5;
  int32_t iReserved1 = 0, iReserved2 = 0;
  int32_t iViewID = 0;  // "topoId"
  uint16_t usReserved[5] = {0, 0, 0, 0, 0};
  std::list<std::string> lstParentSubmapID;  // ancestors, as "parentIdPath" gives them
  std::map<std::string, std::string> mapReserved;
};

// One topology node.
struct NodeStruct {
  int64_t lReserved = 0;
  int32_t iReserved = 0;
  std::string strParentSubmapID;
  std::string strNativeID;
  uint32_t uiDevID = 0;
  std::string strReserved1;
  std::string strNodeType;  // "NodeType" of the node's "exInfo"
  std::string strLabel;
  std::string strIPAddr;
  uint16_t usReserved[4] = {0, 0, 0, 0};
  int32_t iPosX = 0, iPosY = 0;
  std::string strReserved2;
  int32_t uiTopoID = 0;
  std::list<int> lstReserved;
  std::string strReserved3;
  std::map<std::string, std::string> mapExtAttr;  // "PLABEL": the parent's label
};

// One topology link.
struct LinkStruct {
  int64_t lReserved = 0;
  std::string strNativeID;
  std::string strReserved1;
  int32_t iTypeID = 0;
  std::string strReserved2;
  uint16_t usReserved1 = 0;
  std::string strReserved3;
  uint16_t usReserved2 = 0;
  std::string strReserved4;
  uint16_t usReserved3 = 0;
  std::string strReserved5;
  uint16_t usReserved4 = 0, usReserved5 = 0;
  std::string strReserved6;
  int32_t iReserved[6] = {0, 0, 0, 0, 0, 0};
};

// One device type of the product-name records.
struct DevTypeInfo {
  uint32_t uiVersionID = 0;
  uint32_t uiDevTypeID = 0;
  std::string strTypeName;
  std::string strReserved1, strReserved2;
  uint32_t uiReserved = 0;
};

// One device with its topology nodes.
struct stDevProperty {
  uint32_t uiDevID = 0;
  std::string strReserved1, strReserved2;
  uint32_t uiReserved = 0;
  std::vector<NodeStruct> vecNodes;
};

// The service's "retCode" of a create, update or delete answer.
class InvEmfRestAgentRspHandler {
 public:
  static const std::string m_strRestRetCodeSuccess;      // "RET_CODE_SUCCESS"
  static const std::string m_strRestRetCodePartSuccess;  // "RET_CODE_PART_SUCCESS"
  static const std::string m_strRestRetCodeFailed;       // "RET_CODE_FAILED"
  static const std::string m_strRestRetCodeException;    // "RET_CODE_EXCEPTION"
  // 0 success, 1 part success, 3 otherwise.
  static unsigned long HanldeRestRsp(const Json::Value& rsp);
};

class InvEmfRestAgent {
 public:
  enum EUMDeleteDevType { DELETE_NORMAL = 1, DELETE_AFFIRM = 2, DELETE_RECURSIVE = 3 };

  using Conditions = std::map<std::string, Json::Value>;
  using Selector = std::set<std::string>;

  static const std::string m_strProductNameInfoURI;
  static const std::string m_strNetworkElementsURI;
  static const std::string m_strTopologyTopoviewsURI;
  static const std::string m_strTopologyLinksURI;
  static const std::string m_strTopologyNodesURI;
  static const std::string m_strTopologyTsnodesURI;
  static const std::string m_strTopologyTsnodesRecursiveURI;
  static const std::string m_strTopologyStatesURI;
  static const std::string m_strResourceURIPrefix;
  static const std::string m_strResourceNesURI;
  static const std::string m_strResourceNesDeleteURI;

  // The general query form.
  static unsigned long GenEmfGeneralSimplePara(const Conditions& conds, const Selector& selector, Json::Value& filter);
  static unsigned long GetEmfGeneralListResult(const std::string& name, const Json::Value& answer, Json::Value& list);
  static unsigned long GetEmfGeneralInfos(HttpMsgHandler::ENMHttpReqType type, const std::string& path,
                                          const Conditions& conds, const Selector& selector,
                                          std::map<std::string, Json::Value>& lists);

  // Topology.
  static unsigned long GetTopoInfos(HttpMsgHandler::ENMHttpReqType type, const std::string& path,
                                    const Conditions& conds, const Selector& selector, Json::Value& dataList);
  static unsigned long GetTopoNodes(const Conditions& conds, const Selector& selector, Json::Value& dataList);
  static unsigned long GetTopoViews(const std::string& condName, uint32_t value, const Selector& selector,
                                    Json::Value& dataList);
  static unsigned long GetTopoLinks(const std::string& condName, uint32_t value, const Selector& selector,
                                    Json::Value& dataList);
  static unsigned long GetTopoTsnodes(const Conditions& conds, const Selector& selector, Json::Value& dataList);
  static unsigned long GetPhyMainViewID(uint32_t& viewId);
  static unsigned long GetPhyLinksByViewID(uint32_t viewId, std::list<LinkStruct>& links);
  static unsigned long AdpNativeID2SubmapID(const std::string& nativeId, uint32_t topoId, std::string& submapId);
  static unsigned long AdpSubmapID2NativeID(const std::string& submapId, std::string& nativeId, uint32_t& topoId);
  static unsigned long GetBulkSubmapInfo(const std::list<std::string>& submapIds,
                                         std::map<std::string, SubmapStruct>& submaps);
  static unsigned long GetSubmapsBySubmapID(const std::list<std::string>& submapIds,
                                            std::map<std::string, SubmapStruct>& submaps);
  static unsigned long GetNodesByNativeID(const std::list<std::string>& nativeIds,
                                          std::map<std::string, NodeStruct>& nodes);
  static unsigned long GetQueryNodes(const Conditions& conds, std::list<NodeStruct>& nodes);
  static unsigned long GetNodesBySubmapIDRecursive(const std::string& submapId, std::list<NodeStruct>& nodes);
  static unsigned long GetTopoUpdateStatePara(const AsnTopoStatusInfoReq& req, Json::Value& body);
  static unsigned long TopoUpdateState(const AsnTopoStatusInfoReq& req, AsnEmsObjResp& rsp);
  static unsigned long FillTopoUpdateStateResult(const Json::Value& answer, AsnEmsObjResp& rsp);

  // Resource queries.
  static unsigned long GetProductNameInfos(const std::string& featureName, const std::string& featureValue,
                                           Json::Value& list);
  static unsigned long GetDevTypeNameByTypeID(uint16_t devTypeId, std::string& name);
  static unsigned long GetDevTypeInfo(std::list<DevTypeInfo>& types);
  static unsigned long GetTypeIDByDevTypeID(uint16_t devTypeId, std::set<std::string>& typeIds);
  static unsigned long GetNetworkElements(const std::string& condName, const std::set<std::string>& values,
                                          const Selector& selector, std::map<std::string, Json::Value>& out);
  static unsigned long GetNetworkElements(const std::string& condName, const std::string& value,
                                          const Selector& selector, Json::Value& element);
  static unsigned long GetTypeIDByDevID(uint32_t devId, uint32_t& typeId);
  static unsigned long GetDevVersionID(uint32_t devId, int& versionId);
  static unsigned long GetDevTypeIDByDevID(uint32_t devId, uint16_t& devTypeId);
  static unsigned long GetDevIDByDevIP(const std::string& ip, uint32_t& devId);
  static unsigned long GetDevIPByDevID(const std::list<uint32_t>& devIds, std::map<uint32_t, std::string>& ips);
  static unsigned long GetDevIPByDevID(uint32_t devId, std::string& ip);
  static unsigned long GetDevName(const std::list<uint32_t>& devIds, std::map<uint32_t, std::string>& names);
  static unsigned long GetDevName(uint32_t devId, std::string& name);
  static unsigned long GetDevIDByDevTypeID(uint16_t devTypeId, std::list<uint32_t>& devIds);
  static unsigned long GetResIdByNativeId(const std::string& objType, const std::string& nativeId, std::string& resId);
  static unsigned long GetBulkDevInfo(const std::list<uint32_t>& devIds, std::map<uint32_t, stDevProperty>& devs);

  // NE creation, update and deletion. The parent map gives the native id of
  // each parent submap id.
  static unsigned long CreateDevByEms(const AsnEmsIfCreateDevReq& req,
                                      const std::map<std::string, std::string>& parents, Json::Value& answer);
  static unsigned long UpdateDevByEms(const AsnEmsIfUpdateDevReq& req, Json::Value& answer);
  static unsigned long DeleteDevbyEms(const AsnEmsIfDelDevReq& req, Json::Value& answer, EUMDeleteDevType policy);
  static unsigned long GetJsonValueByNode(const AsnEmsIfCreateDevReq& req, const AsnEmsIfCreateNodeReq& node,
                                          const std::map<std::string, std::string>& parents, Json::Value& ne);
  static std::string GenNodeExtInfo(const AsnEmsIfCreateDevReq& req);
  static int GetOwnIdByNativeId(const std::string& nativeId);
  static std::string GetDeleteDevPolicy(int policy);

 private:
  static unsigned long ListForm(const std::list<uint32_t>& devIds, const std::string& member,
                                std::map<uint32_t, std::string>& out);
};

}  // namespace UMINV_util
