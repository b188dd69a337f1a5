// Posting ranges to the IP pool service as new pools, with their subnets
// resolved into resource ids and full paths through the resource service.
#include <json/json.h>

#include "CIPRangeCfg.h"
#include "HttpMsgHandler.h"
#include "InvGetJsonValue.h"
#include "IpAllocErrors.h"
#include "IpAllocRestAgent.h"
#include "IpAllocUtil.h"
#include "PlinthPaging.h"
#include "PlinthText.h"
#include "VUDOProgress.h"
#include "VUDOText.h"
#include "VUDOTrace.h"
#include "ZetoRes.h"

namespace {

// Turns address ranges into JSON pool entries and sends them to add, change or delete pools. A
// range's subnet text is split into paths that key one map. A query by name fills a second map
// keyed by resource id, a parent query gives those entries their full paths, and a merge joins the
// two maps by path. That order matters, because names alone can fit several subnets and the path
// is what tells them apart. The three request kinds meet in SendIPPools, where 0 means that the
// service answered and reported no error.
const char* const kPoolPath = "/rest/ippoolservice/v1/ipv4pools";
const char* const kPoolDeletePath = "/rest/ippoolservice/v1/ipv4pools/actions/delete";
const char* const kSubnetPath = "/rest/resource/v1/subnets/instances";
const char* const kParentPath = "/rest/resource/v2/nodes/action/query-parent-by-native-ids";

// An entry already under the key stays as it is, since emplace does not overwrite. A subnet named
// twice in a range, or returned on two pages, is thus held once with its first values.
void AddSubnet(SubnetMap& map, const std::string& key, const CSubnetInfo& info) { map.emplace(key, info); }

}  // namespace

// Cuts the ranges into batches and posts them in turn. A failed batch does not stop the later
// ones; the result is the first nonzero code, so batches ending in 0, 7 and 9 give 7.
unsigned long CIPRangeCfg::CreatIPPools(const std::vector<CIPRangeDtlInfo>& ranges) {
  VUDO_util::TESimpleTimeGuard guard("IPPOOL_TM:CreatIPPools():");
  if (ranges.empty()) return 0;
  float progress = 5.0f;
  VUDO_util::SendProgress(static_cast<int>(progress));
  // Cancellation is looked at here, before the first request; once posting has begun, the loop
  // runs through to the last batch.
  if (VUDO_util::IsTaskCanceled()) {
    IpAllocLog("the task of add iprange is canlced!!");
    return IPALLOC_ERR_CANCELED;
  }
  // The division must stay behind the empty check above, which keeps the divisor from being 0. It
  // drops the fraction: 3 ranges give a share of 33.
  const uint16_t share = static_cast<uint16_t>(100 / ranges.size());
  unsigned long first = 0;
  std::vector<CIPRangeDtlInfo> batch;
  // Works on the locals by reference: it keeps the first failure and empties the batch, so that
  // the next ranges start a new request.
  auto post = [&]() {
    const unsigned long rc = CreatIPPool(batch, share, progress);
    if (first == 0) first = rc;
    batch.clear();
  };
  for (const CIPRangeDtlInfo& r : ranges) {
    batch.push_back(r);
    if (batch.size() == kPoolBatch) post();
  }
  // Posts the remainder that did not fill a whole batch. Without this, a list shorter than
  // kPoolBatch would not be sent at all.
  if (!batch.empty()) post();
  return first;
}

unsigned long CIPRangeCfg::CreatIPPool(const std::vector<CIPRangeDtlInfo>& batch, uint16_t share, float& progress) {
  // Each request waits its own 60 s; subnets a failed query left unresolved
  // are posted with their names and empty resource ids.
  Json::Value pools(Json::arrayValue);
  for (const CIPRangeDtlInfo& r : batch) {
    Json::Value pool(Json::objectValue);
    FillIPPoolJson(r, pool);
    pools.append(pool);
  }
  bool answered = false;
  const unsigned long rc = SendIPPools(PoolRequest::kAdd, pools, &answered);
  if (answered) {  // taken or refused: the batch is done
    // With a share of 33 and a progress of 5, this adds 26.4 and reports 31. The float keeps the
    // fraction for the next batch through the reference.
    progress += static_cast<float>(share) * 0.8f;
    VUDO_util::SendProgress(static_cast<int>(progress));
  }
  return rc;
}

// Wraps the pools into one body and sends it in the way the kind selects. The result is the send
// error, the error of reading the answer, or the service's own code. The optional answered flag
// lets a caller tell a refusal from a request that got no answer.
unsigned long CIPRangeCfg::SendIPPools(PoolRequest kind, const Json::Value& pools, bool* answered) {
  // The send failure is an error line, the refusal a plain one; both with
  // the code.
  struct Way {
    UMINV_util::HttpMsgHandler::ENMHttpReqType method;
    const char* path;
    const char* tag;
    // Both texts are used as format strings with the code as their single argument, so each needs
    // exactly one %lu.
    const char* sendFailed;
    const char* refused;
  };
  static const Way kWays[] = {
      {UMINV_util::HttpMsgHandler::HTTP_REQ_POST, kPoolPath, "[CreatIPPool]", "[CreatIPPool]Send httpMsg failed, %lu",
       "[CreatIPPool]Creat IP pool failed, %lu"},
      {UMINV_util::HttpMsgHandler::HTTP_REQ_PUT, kPoolPath, "[ChangeIPPool]", "[ChangeIPPool]Send httpMsg failed, %lu",
       "[ChangeIPPool]Change IP pool failed, %lu"},
      {UMINV_util::HttpMsgHandler::HTTP_REQ_POST, kPoolDeletePath, "[DeleteIPPool]",
       "[DeleteIPPool]Send httpMsg failed, %lu", "[DeleteIPPool]Delete IP pool failed, %lu"},
  };
  // The kind is used as the row index, so the rows above must stay in the order of the PoolRequest
  // values. A new kind needs its row at the matching place.
  const Way& way = kWays[static_cast<int>(kind)];
  Json::Value body(Json::objectValue);
  body["ipv4Pools"] = pools;
  UMINV_util::HttpMsgPara para;
  UMINV_util::HttpMsgParaBase* part = para.GetHttpMsgPara(UMINV_util::HTTP_PARA_BODY);
  if (part == nullptr) return IPALLOC_REST_FAILED;
  part->m_jsonPara = body;
  UMINV_util::HttpMsgHandler handler(way.method, way.path, IpAllocRestAgent::kServiceSeconds, IpAllocHttpAnswerTrace);
  Json::Value rsp;
  const unsigned long rc = handler.Send(para, rsp);
  if (rc != 0) {
    IpAllocErrFmt(static_cast<long long>(rc), way.sendFailed, rc);
    return rc;
  }
  // Set before the return code is read, so a refusal or an unreadable answer also counts as
  // answered. The early returns above leave the caller's value untouched.
  if (answered != nullptr) *answered = true;
  const unsigned long ret = GetIPPoolRetCode(rsp);
  if (ret != 0) IpAllocLog(way.refused, ret);
  return ret;
}

// Stricter than the batch path: if the subnets cannot be resolved, nothing is sent and that error
// is returned, so the pool is not created with empty resource ids.
unsigned long CIPRangeCfg::AddPoolOfRange(const CIPRangeDtlInfo& range) {
  Json::Value pool(Json::objectValue);
  const unsigned long rc = FillIPPoolJson(range, pool);
  if (rc != 0) return rc;
  Json::Value pools(Json::arrayValue);
  pools.append(pool);
  return SendIPPools(PoolRequest::kAdd, pools);
}

// Sends the new state of the range together with the addresses the pool has now. As in
// AddPoolOfRange, a failed subnet lookup stops the change before it is sent.
unsigned long CIPRangeCfg::ChangePoolOfRange(const CIPRangeDtlInfo& present, const CIPRangeDtlInfo& changed) {
  Json::Value pool(Json::objectValue);
  const unsigned long rc = FillIPPoolJson(changed, pool);
  if (rc != 0) return rc;
  // The present addresses go under originPoolInfo, while poolInfo holds the new ones. For a range
  // grown from .10-.20 to .10-.50, the origin end is .20 and the pool end .50.
  pool["originPoolInfo"]["startIP"] = VUDO_util::TEIP2Str(present.m_dwInitIP);
  pool["originPoolInfo"]["endIP"] = VUDO_util::TEIP2Str(present.m_dwEndIP);
  Json::Value pools(Json::arrayValue);
  pools.append(pool);
  return SendIPPools(PoolRequest::kChange, pools);
}

// Sends just the name and both addresses. Leaving out the subnets avoids the resource service, so
// a deletion does not depend on its answering.
unsigned long CIPRangeCfg::DeletePoolOfRange(const CIPRangeDtlInfo& range) {
  Json::Value pool(Json::objectValue);
  pool["rangeName"] = range.m_strName;
  pool["poolInfo"]["startIP"] = VUDO_util::TEIP2Str(range.m_dwInitIP);
  pool["poolInfo"]["endIP"] = VUDO_util::TEIP2Str(range.m_dwEndIP);
  Json::Value pools(Json::arrayValue);
  pools.append(pool);
  return SendIPPools(PoolRequest::kDelete, pools);
}

unsigned long CIPRangeCfg::GetIPPoolRetCode(const Json::Value& rsp) {
  std::string result;
  // The text itself is not used, but it must be readable: otherwise the read error is returned and
  // retCode is not looked at.
  unsigned long rc = InvGetJsonValue(rsp, "result", result);
  if (rc != 0) return rc;
  int64_t code = 0;
  rc = InvGetJsonValue(rsp, "retCode", code);
  if (rc != 0) return rc;
  return static_cast<unsigned long>(code);
}

// Fills the entry completely even when the subnet lookup fails, and returns the lookup's code. The
// caller thereby decides whether an entry with unresolved subnets may be sent.
unsigned long CIPRangeCfg::FillIPPoolJson(const CIPRangeDtlInfo& range, Json::Value& pool) {
  pool["rangeName"] = range.m_strName;
  pool["isAutoAlloc"] = static_cast<Json::UInt>(range.m_isAutoAlloc);
  pool["poolInfo"]["startIP"] = VUDO_util::TEIP2Str(range.m_dwInitIP);
  pool["poolInfo"]["endIP"] = VUDO_util::TEIP2Str(range.m_dwEndIP);
  Json::Value& subnets = pool["subnets"];  // null until a subnet is added
  SubnetMap wanted;
  const unsigned long rc = GetRangeSubnets(range, wanted);
  for (const auto& kv : wanted) {
    Json::Value s(Json::objectValue);
    s["resId"] = kv.second.m_strResId;
    s["name"] = kv.second.m_strName;
    subnets.append(s);
  }
  return rc;
}

// Two steps: the text becomes map entries keyed by path, then the entries get their resource ids.
// A range without subnets ends with 0 and sends no query.
unsigned long CIPRangeCfg::GetRangeSubnets(const CIPRangeDtlInfo& range, SubnetMap& wanted) {
  std::vector<std::string> pieces;
  SplitString(range.m_subnet, ";", pieces);
  for (const std::string& p : pieces) AddSubnetPath(p, wanted);
  return ResolveSubnets(wanted);
}

// Replaces the content of out. An empty text gives no pieces, and a text without the delimiter
// gives itself as the one piece.
void CIPRangeCfg::SplitString(const std::string& text, const std::string& delimiter, std::vector<std::string>& out) {
  out.clear();
  if (text.empty()) return;
  if (text.find_first_of(delimiter) == std::string::npos) {
    out.push_back(text);
    return;
  }
  Plinth::Split(out, text, delimiter);
}

// Puts the root's name in place of the first occurrence of the product's root name and adds a
// leading slash. With root "ROOT" and product root "P", "P/east/b1" becomes "/ROOT/east/b1". A
// path without the product root stays unchanged.
void CIPRangeCfg::ReplaceRootSubnet(const std::string& root, const std::string& productRoot, std::string& path) {
  if (productRoot.empty()) return;
  const size_t at = path.find(productRoot);
  if (at == std::string::npos) return;
  path.replace(at, productRoot.size(), root);
  path = "/" + path;
}

// Adds one subnet under its normalized path, with its name but, except for the root, no resource
// id yet. Empty pieces, such as one behind a trailing semicolon, are dropped. If a root name
// cannot be read, the subnet is logged and left out.
void CIPRangeCfg::AddSubnetPath(const std::string& subnet, SubnetMap& wanted) {
  if (subnet.empty()) return;
  const char* root = ZetoGetResString("ROOT_SUBNET");
  if (root == nullptr) {
    IpAllocLog("[ZetoGetResString] Get ROOT_SUBNET failed.");
    return;
  }
  const char* productRoot = ZetoGetResString("Tolva_ROOT_SUBNET");
  if (productRoot == nullptr) {
    IpAllocLog("[ZetoGetResString] Get Tolva_ROOT_SUBNET failed.");
    return;
  }
  std::string path = subnet;
  ReplaceRootSubnet(root, productRoot, path);
  CSubnetInfo info;
  info.m_strPath = path;
  // The root gets its resource id right here, so it has one even when the later query does not
  // return it.
  if (path == std::string("/") + root) {
    info.m_strName = root;
    info.m_strResId = "3";
    AddSubnet(wanted, path, info);
    return;
  }
  std::vector<std::string> pieces;
  SplitString(path, "/", pieces);
  if (pieces.empty()) return;
  // The last path element is the subnet's own name, which the query searches for: "/ROOT/east/b1"
  // gives "b1". The full path remains the key for the merge.
  info.m_strName = pieces.back();
  AddSubnet(wanted, path, info);
}

// Fills the resource ids in wanted by way of a second map. Entries for which no subnet with the
// same path turns up keep what AddSubnetPath gave them.
unsigned long CIPRangeCfg::ResolveSubnets(SubnetMap& wanted) {
  if (wanted.empty()) return 0;
  // The subnets found before a query stopped are still resolved; the query's
  // failure is the result.
  SubnetMap found;
  const unsigned long queried = QuerySubnetsByName(wanted, found);
  if (!found.empty()) {
    const int rc = GetsubnetPathsOnTopo(found);
    if (rc != 0) {
      IpAllocLog("GetsubnetPathsOnTopo failed: %lu", static_cast<unsigned long>(rc));
      // Without paths the found subnets cannot be matched, so wanted is left as it was. This code
      // also replaces an earlier failure of the name query.
      return IPALLOC_REST_FAILED;
    }
  }
  MergeSubnetInfo(found, wanted);
  return queried;
}

// Asks for all wanted names in one "in" filter, case-sensitively. Paging and filter travel as two
// elements of the same conditions array.
int CIPRangeCfg::FillGetSubnetReq(const SubnetMap& wanted, const std::string& marker, Json::Value& query) {
  Json::Value paging(Json::objectValue);
  paging["limit"] = kSubnetPageLimit;
  // The first page is asked for without a marker; later pages carry the one the previous answer
  // handed out.
  if (!marker.empty()) paging["marker"] = marker;
  Json::Value names(Json::arrayValue);
  for (const auto& kv : wanted) names.append(kv.second.m_strName);
  Json::Value filter(Json::objectValue);
  filter["logOp"] = "or";
  filter["simple"]["name"] = "name";
  filter["simple"]["operator"] = "in";
  filter["simple"]["caseSensitive"] = true;
  filter["simple"]["value"] = names;
  Json::Value conditions(Json::arrayValue);
  conditions.append(paging);
  conditions.append(filter);
  query = Json::Value(Json::objectValue);
  query["conditions"] = conditions;
  return 0;
}

// Collects the pages into found. When it fails midway, the subnets of the earlier pages remain
// there, and ResolveSubnets still uses them.
unsigned long CIPRangeCfg::QuerySubnetsByName(const SubnetMap& wanted, SubnetMap& found) {
  // A page without a marker ends the query; one that hands out a marker a
  // second time, or a query not ended within the page cap, fails like a send.
  Plinth::PageMarkers paging;
  for (;;) {
    std::string marker = paging.Marker();
    bool truncated = false;
    UMINV_util::HttpMsgPara para;
    UMINV_util::HttpMsgParaBase* part = para.GetHttpMsgPara(UMINV_util::HTTP_PARA_QUERY);
    if (part == nullptr || FillGetSubnetReq(wanted, marker, part->m_jsonPara) != 0) {
      IpAllocLog("FillGetSubnetReq failed, result: %lu, marker: %s", static_cast<unsigned long>(-1), marker.c_str());
      return IPALLOC_REST_FAILED;
    }
    UMINV_util::HttpMsgHandler handler(UMINV_util::HttpMsgHandler::HTTP_REQ_GET, kSubnetPath,
                                       IpAllocRestAgent::kServiceSeconds, IpAllocHttpAnswerTrace);
    Json::Value rsp;
    const unsigned long rc = handler.Send(para, rsp);
    if (rc != 0) {
      IpAllocLog("Send GetSubnetReq failed, result: %lu, marker: %s", rc, marker.c_str());
      return rc;
    }
    // The marker just sent is dropped, so that an old value cannot pass for the one this answer
    // hands out.
    marker.clear();
    // A page whose marker, flag or list cannot be read ends the query.
    if (const unsigned long bad = ParseSubnetRsp(rsp, marker, truncated, found); bad != 0) return bad;
    const Plinth::PageMarkers::Step step = paging.After(truncated, marker);
    if (step == Plinth::PageMarkers::Step::kNext) continue;
    if (step == Plinth::PageMarkers::Step::kEnd || step == Plinth::PageMarkers::Step::kNoMarker) return 0;
    IpAllocLog("GetSubnetReq paging stopped, result: %lu, marker: %s: %s after %d pages", IPALLOC_REST_FAILED,
               marker.c_str(), Plinth::PageMarkers::Why(step), paging.Pages());
    return IPALLOC_REST_FAILED;
  }
}

// Reads the paging members before the list, so a page with an empty list can still lead on to the
// next one. Returns an error just for these three members; a bad list element is no error.
unsigned long CIPRangeCfg::ParseSubnetRsp(const Json::Value& rsp, std::string& marker, bool& truncated,
                                          SubnetMap& found) {
  Json::Value list;
  unsigned long rc = 0;
  if ((rc = InvGetJsonValue(rsp, "marker", marker)) != 0 || (rc = InvGetJsonValue(rsp, "isTruncated", truncated)) != 0 ||
      (rc = InvGetJsonValue(rsp, "objList", list)) != 0) {
    truncated = false;
    return rc;
  }
  if (!list.isArray() || list.empty()) {
    IpAllocLog("subnetObjList empty.");
    return 0;
  }
  // The first element with a member missing ends the page; the truncated
  // flag as read decides whether the query goes on.
  for (const Json::Value& e : list) {
    CSubnetInfo s;
    if ((rc = InvGetJsonValue(e, "name", s.m_strName)) != 0 || (rc = InvGetJsonValue(e, "resId", s.m_strResId)) != 0 ||
        (rc = InvGetJsonValue(e, "nativeId", s.m_strNativeId)) != 0 ||
        (rc = InvGetJsonValue(e, "ownerId", s.m_iOwnerId)) != 0)
      break;
    // Keyed by resource id, since several subnets may share a name and the parent answer is
    // matched by this id.
    AddSubnet(found, s.m_strResId, s);
  }
  return 0;
}

// Identifies each found subnet by native id and owner id in the body; the flags that shape the
// answer go into the query part.
int CIPRangeCfg::FillGetParentNodeReq(const SubnetMap& found, Json::Value& query, Json::Value& body) {
  query = Json::Value(Json::objectValue);
  query["recursive"] = true;
  query["is-need-container"] = false;
  body = Json::Value(Json::arrayValue);
  for (const auto& kv : found) {
    Json::Value e(Json::objectValue);
    e["nativeId"] = kv.second.m_strNativeId;
    e["ownerId"] = kv.second.m_iOwnerId;
    body.append(e);
  }
  return 0;
}

// Sends one parent request for the whole map and writes the resulting paths into its entries. A
// failure to build or send it gives -1.
int CIPRangeCfg::GetsubnetPathsOnTopo(SubnetMap& found) {
  UMINV_util::HttpMsgPara para;
  UMINV_util::HttpMsgParaBase* query = para.GetHttpMsgPara(UMINV_util::HTTP_PARA_QUERY);
  UMINV_util::HttpMsgParaBase* body = para.GetHttpMsgPara(UMINV_util::HTTP_PARA_BODY);
  if (query == nullptr || body == nullptr || FillGetParentNodeReq(found, query->m_jsonPara, body->m_jsonPara) != 0) {
    IpAllocLog("FillGetParentNodeReq failed, result: %lu", static_cast<unsigned long>(-1));
    return -1;
  }
  UMINV_util::HttpMsgHandler handler(UMINV_util::HttpMsgHandler::HTTP_REQ_POST, kParentPath,
                                     IpAllocRestAgent::kServiceSeconds, IpAllocHttpAnswerTrace);
  Json::Value rsp;
  const unsigned long rc = handler.Send(para, rsp);
  if (rc != 0) {
    IpAllocLog("Send GetParentNodeReq failed, result: %lu", rc);
    return -1;
  }
  if (ParseParentNodeRsp(rsp, found) != 0) return -1;
  return 0;
}

// An empty answer counts as success: the entries then keep their empty paths, and the merge passes
// over them.
unsigned long CIPRangeCfg::ParseParentNodeRsp(const Json::Value& rsp, SubnetMap& found) {
  if (!rsp.isArray() || rsp.empty()) {
    IpAllocLog("jsonRsp empty, %u", rsp.isArray() ? rsp.size() : 0u);
    return 0;
  }
  // A bad element is left out: the others keep their paths.
  for (const Json::Value& e : rsp) {
    const unsigned long rc = ParseSubnetFromRsp(e, found);
    if (rc != 0) IpAllocLog("ParseSubnetFromRsp failed, %lu", rc);
  }
  return 0;
}

unsigned long CIPRangeCfg::ParseSubnetFromRsp(const Json::Value& element, SubnetMap& found) {
  std::string resId;
  unsigned long rc = InvGetJsonValue(element, "resId", resId);
  if (rc != 0) return rc;
  auto it = found.find(resId);
  // An element for a subnet that was not asked for is ignored without an error.
  if (it == found.end()) return 0;
  Json::Value parents;
  rc = InvGetJsonValue(element, "parent", parents);
  if (rc != 0) return rc;
  return GenSubnetPath(parents, it->second);
}

// Builds the path from the subnet upwards, so the parents must come nearest first. If a parent's
// name cannot be read, the path is not set, and a partial path cannot match a wrong subnet.
unsigned long CIPRangeCfg::GenSubnetPath(const Json::Value& parents, CSubnetInfo& subnet) {
  std::string path = subnet.m_strName;
  if (parents.isArray()) {
    for (const Json::Value& p : parents) {
      std::string name;
      const unsigned long rc = InvGetJsonValue(p, "name", name);
      if (rc != 0) return rc;
      // Each parent goes in front: name "c" with parents "b", "a" grows to "b/c", then "a/b/c",
      // and is stored as "/a/b/c".
      path = name + "/" + path;
    }
  }
  subnet.m_strPath = "/" + path;
  return 0;
}

// Joins the maps by full path, the key of wanted. Found subnets that share just the name with a
// wanted one, but lie elsewhere in the tree, are dropped here.
void CIPRangeCfg::MergeSubnetInfo(const SubnetMap& found, SubnetMap& wanted) {
  for (const auto& kv : found) {
    auto it = wanted.find(kv.second.m_strPath);
    if (it == wanted.end()) continue;
    it->second = kv.second;
  }
}
