// The two port-IP REST resources: "batch-query" (may each port take an
// allocated address, which address it holds) and "assign" (client-chosen
// address pairs checked against the IP pool and the NEs, set, and the
// unused ones given back), with the assign algorithm the apply command
// shares.

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/StreamCopier.h>
#include <json/json.h>

#include <set>
#include <sstream>

#include "FiberDebug.h"
#include "FiberInventAccessIF.h"
#include "FiberPortIPRest.h"
#include "JsonUtils.h"
#include "StrUID.h"
#include "TNFiberAdapter.h"
#include "ZETOWebServer.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoSecurityToken.h"

using Poco::Net::HTTPResponse;
using Poco::Net::HTTPServerRequest;
using Poco::Net::HTTPServerResponse;

namespace {

// Prepares the JSON answer; a method other than the expected one (exact
// text) is answered 405 here.
bool CheckMethod(HTTPServerRequest& req, HTTPServerResponse& rsp, const std::string& method) {
  rsp.setChunkedTransferEncoding(true);
  rsp.setContentType("application/json");
  rsp.setStatus(HTTPResponse::HTTP_OK);
  FiberTrace(3, "[CheckRequest] recieve rest request: URI: %s, Method: %s", req.getURI().c_str(),
             req.getMethod().c_str());
  if (req.getMethod() == method) return true;
  FiberTrace(1, "[CheckRequest] RegRequestHandler %s,%s,%d,%d does not support!", req.getURI().c_str(),
             req.getVersion().c_str(), static_cast<int>(req.size()), static_cast<int>(req.getContentLength()));
  rsp.setStatus(HTTPResponse::HTTP_METHOD_NOT_ALLOWED);
  rsp.send();
  return false;
}

void Status(HTTPServerResponse& rsp, HTTPResponse::HTTPStatus status) {
  rsp.setStatus(status);
  rsp.send();
}

void SendJson(HTTPServerResponse& rsp, const Json::Value& v) {
  std::string text;
  JsonUtils::ToString(text, v);
  rsp.send() << text;
}

int ReadBody(HTTPServerRequest& req, Json::Value& body) {
  std::string text;
  Poco::StreamCopier::copyToString(req.stream(), text);
  return JsonUtils::ParseToJson(body, text);
}

unsigned long NeOfFdn(const std::string& fdn) {
  Plinth::StrUIDParser parser;
  unsigned long ne = 0;
  if (parser.Parse(fdn.c_str())) parser.GetValue(ne, "NE");
  return ne;
}

// The user of the request: the "userId" header counts only for a request
// whose "x-user-token" the security service accepts as that user's. 0 when
// the request is not authenticated.
unsigned int AuthenticatedUser(HTTPServerRequest& req) {
  const std::string token = req.get("x-user-token", "");
  if (token.empty()) return 0;
  ZETOsm::TokenClaims claims;
  if (ZETOsm::VerifyToken(token, claims) != 0) return 0;
  const std::string header = req.get("userId", "");
  if (!header.empty() && header != std::to_string(claims.userId)) return 0;
  return claims.userId;
}

// Whether the request's user may act on every NE of the FDNs (fails closed).
bool CheckDomainRight(HTTPServerRequest& req, const std::list<std::string>& fdns) {
  const unsigned int user = AuthenticatedUser(req);
  if (user == 0) {
    FiberTrace(1, "[CheckDomainRight] request not authenticated");
    return false;
  }
  if (ZetoCommonDBUtility::isAdmin(user)) return true;
  if (fdns.empty()) return false;
  std::list<unsigned long> nes;
  for (const std::string& f : fdns) nes.push_back(NeOfFdn(f));
  FiberInventAccessIF* itf = TNFiberAdapter::GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "Failed to get the pointer of fiberInvtIf!");
    return false;
  }
  std::list<TNNEInfo> infos;
  const unsigned long rc = itf->GetNeInfo(nes, infos);
  if (rc != 0) {
    FiberTrace(1, "[GetNEInfoByNEID] failed: %d!", static_cast<int>(rc));
    return false;
  }
  if (infos.empty()) {
    FiberTrace(1, "[GetNEInfoByNEID] Get no NE to check!");
    return false;
  }
  std::set<uint32_t> ids;
  for (const TNNEInfo& i : infos) {
    ids.insert(static_cast<uint32_t>(i.m_ulOneID == 0 || i.m_ulOneID == 2 ? i.m_ulNeID : i.m_ulOneID));
    FiberTrace(3, "[GetONEIDFromNEInfo] OneID: %d, NEID:%d!", static_cast<int>(i.m_ulOneID),
               static_cast<int>(i.m_ulNeID));
  }
  std::list<uint32_t> managed;
  const int got = ZetoCommonDBUtility::ZetoGetMngDevice(user, &ids, &managed, 0, false);
  const unsigned int code = got != 1 ? static_cast<unsigned int>(got == 0 ? 0x42005079 : got)
                                     : (managed.size() < ids.size() ? 0x42005079u : 0u);
  if (code != 0) FiberTrace(1, "[CheckDomainRight] wrong right: %d!", static_cast<int>(code));
  return code == 0;
}

}  // namespace

int FillQueryIPAllocInfoList(const Json::Value& body, std::list<std::string>& fdns) {
  if (!body.isObject() || !body["ports"].isArray()) return 3;
  for (const Json::Value& p : body["ports"]) {
    if (!p.isObject() || !p["fdn"].isString()) return 3;
    fdns.push_back(p["fdn"].asString());
  }
  if (fdns.empty()) {
    FiberTrace(1, "[FillQueryIPAllocInfoList] The fdn list should not be empty!");
    return -1;
  }
  return 0;
}

int FillAllocPortInfoList(const Json::Value& body, std::list<AllocPortInfo>& pairs, std::list<std::string>& fdns) {
  if (!body.isObject() || !body["allocateObjs"].isArray()) return 3;
  for (const Json::Value& pair : body["allocateObjs"]) {
    if (!pair.isArray() || pair.size() < 2) return 3;
    const Json::Value& a = pair[0];
    const Json::Value& b = pair[1];
    for (const Json::Value* e : {&a, &b})
      if (!e->isObject() || !(*e)["fdn"].isString() || !(*e)["ip"].isString()) return 3;
    AllocPortInfo info;
    info.m_strFdn1 = a["fdn"].asString();
    info.m_strIp1 = a["ip"].asString();
    info.m_strFdn2 = b["fdn"].asString();
    info.m_strIp2 = b["ip"].asString();
    fdns.push_back(info.m_strFdn1);
    fdns.push_back(info.m_strFdn2);
    pairs.push_back(info);
  }
  if (pairs.empty()) {
    FiberTrace(1, "[FillAllocPortInfoList] Failed!");
    return -1;
  }
  return 0;
}

namespace VUDO_fiber {

void PortIPAllocateRestHandler::ApplyBatch(const std::list<AllocPortInfo>& batch, PortIPAddrMap& success,
                                           PortIPResultMap& results, PortIPCodeMap& codes) {
  PortIPAddrMap addrs;
  std::list<std::string> fdns;
  for (const AllocPortInfo& p : batch) {
    addrs[p.m_strFdn1] = p.m_strIp1;
    addrs[p.m_strFdn2] = p.m_strIp2;
    fdns.push_back(p.m_strFdn1);
    fdns.push_back(p.m_strFdn2);
  }
  const PortIPAddrMap requested = addrs;
  std::list<std::string> release;
  auto drop = [&](const AllocPortInfo& p) {
    release.push_back(p.m_strFdn1);
    release.push_back(p.m_strFdn2);
    addrs.erase(p.m_strFdn1);
    addrs.erase(p.m_strFdn2);
  };
  // A port that already holds an address refuses the pair.
  PortIPValueMap has;
  SendGetPortCmd(fdns, UM_PORT_WHETHER_HAVE_IP, has, results);
  for (const AllocPortInfo& p : batch) {
    auto v1 = has.find(p.m_strFdn1), v2 = has.find(p.m_strFdn2);
    if (v1 == has.end() || v2 == has.end()) {
      drop(p);
    } else if (v1->second != 0) {
      drop(p);
      results[p.m_strFdn2] = PortIPItem{FIBER_ERR_PORT_HAS_IP, std::string(), std::string()};
      codes[p.m_strFdn2] = FIBER_ERR_PORT_HAS_IP;
    } else if (v2->second != 0) {
      drop(p);
      results[p.m_strFdn1] = PortIPItem{FIBER_ERR_PORT_HAS_IP, std::string(), std::string()};
      codes[p.m_strFdn1] = FIBER_ERR_PORT_HAS_IP;
    }
  }
  for (const AllocPortInfo& p : batch)
    if (results.count(p.m_strFdn1) != 0 || results.count(p.m_strFdn2) != 0) drop(p);
  const unsigned int rc = SetPortIPList(batch, 0, addrs, results);
  if (rc != 0) FiberTrace(1, "[SetPortIPList] Failed, result:%d!", static_cast<int>(rc));
  for (const auto& [fdn, ip] : addrs) {
    auto r = results.find(fdn);
    if (r == results.end())
      success[fdn] = ip;
    else
      codes[fdn] = r->second.m_iCode;
  }
  // A pair with one end refused: the other end's address comes off again,
  // and both addresses go back to the pool.
  PortIPAddrMap rollback;
  for (const AllocPortInfo& p : batch) {
    const bool bad1 = codes.count(p.m_strFdn1) != 0 && addrs.count(p.m_strFdn1) != 0;
    const bool bad2 = codes.count(p.m_strFdn2) != 0 && addrs.count(p.m_strFdn2) != 0;
    if (bad1 && success.count(p.m_strFdn2) != 0) rollback[p.m_strFdn2] = success[p.m_strFdn2];
    if (bad2 && success.count(p.m_strFdn1) != 0) rollback[p.m_strFdn1] = success[p.m_strFdn1];
    if (bad1 || bad2) {
      release.push_back(p.m_strFdn1);
      release.push_back(p.m_strFdn2);
    }
  }
  if (!rollback.empty()) {
    PortIPResultMap rollbackResults;
    const unsigned int rb = SetPortIPList(batch, 1, rollback, rollbackResults);
    if (rb != 0) FiberTrace(1, "[SetPortIPList]Rollback Port IP Failed, result:%d", static_cast<int>(rb));
    // A rolled-back port holds no address: it is not reported as set.
    for (const auto& r : rollback)
      if (rollbackResults.count(r.first) == 0) success.erase(r.first);
  }
  release.sort();
  release.unique();
  const unsigned int rel = GetAndReleasePortIP(*this, release, requested);
  if (rel != 0) FiberTrace(1, "[GetAndReleasePortIP] Failed, result:%d!", static_cast<int>(rel));
}

unsigned int PortIPAllocateRestHandler::CheckAndApplicatePortIP(const std::list<AllocPortInfo>& pairs,
                                                                PortIPAddrMap& success, PortIPResultMap& results) {
  if (pairs.empty()) return 0;
  PortIPCodeMap codes;
  PortIPAddrMap failedPairs;
  std::list<AllocPortInfo> batch;
  for (const AllocPortInfo& p : pairs) {
    PortIPAddrMap two{{p.m_strFdn1, p.m_strIp1}, {p.m_strFdn2, p.m_strIp2}};
    PortIPCodeMap pairCodes;
    PortIPResultMap pairResults;
    const unsigned int rc = GetIPUseStatusPara(two, pairCodes, pairResults);
    if (rc == 0 && pairCodes.empty()) {
      batch.push_back(p);
      if (batch.size() >= FIBER_PORTIP_BATCH) {
        ApplyBatch(batch, success, results, codes);
        batch.clear();
      }
      continue;
    }
    // The pool holds one of the addresses (or could not be asked): the pair
    // is not set and its addresses are given back.
    failedPairs.insert(two.begin(), two.end());
    for (const auto& [fdn, item] : pairResults) {
      results[fdn] = item;
      codes[fdn] = item.m_iCode;
    }
  }
  if (!batch.empty()) ApplyBatch(batch, success, results, codes);
  if (failedPairs.empty()) return 0;
  return ReleasePortIPAddr(failedPairs);
}

void PortIPAllocateRestHandler::handleRequest(HTTPServerRequest& req, HTTPServerResponse& rsp) {
  if (!CheckMethod(req, rsp, "POST")) return;
  Json::Value body;
  std::list<AllocPortInfo> pairs;
  std::list<std::string> fdns;
  int rc = ReadBody(req, body);
  if (rc != 0)
    FiberTrace(1, "[ParseToJson] Failed! result %d", rc);
  else
    rc = FillAllocPortInfoList(body, pairs, fdns);
  if (rc != 0) {
    FiberTrace(1, "[PortIPAllocateRestHandler] Parse Port IP Allocate Req Failed");
    Status(rsp, HTTPResponse::HTTP_INTERNAL_SERVER_ERROR);
    return;
  }
  if (!CheckDomainRight(req, fdns)) {
    Status(rsp, HTTPResponse::HTTP_FORBIDDEN);
    return;
  }
  PortIPAddrMap success;
  PortIPResultMap results;
  const unsigned int applied = CheckAndApplicatePortIP(pairs, success, results);
  if (applied != 0) {
    FiberTrace(1, "[CheckAndApplicatePortIP] Failed, result: %d", static_cast<int>(applied));
    Status(rsp, HTTPResponse::HTTP_INTERNAL_SERVER_ERROR);
    return;
  }
  Json::Value answer(Json::objectValue);
  Json::Value& result = answer["result"];
  result["retCode"] = success.empty() ? 2 : (results.empty() ? 0 : 1);
  if (!results.empty()) {
    Json::Value& errors = result["errors"];
    errors = Json::Value(Json::arrayValue);
    for (const auto& [fdn, item] : results) {
      Json::Value e(Json::objectValue);
      e["errorCode"] = item.m_iCode;
      e["desc"] = item.m_strDesc;
      e["errObj"] = fdn;
      errors.append(e);
    }
  }
  Json::Value& infos = answer["ipInfos"];
  infos = Json::Value(Json::arrayValue);
  for (const AllocPortInfo& p : pairs) {
    if (success.count(p.m_strFdn1) == 0 || success.count(p.m_strFdn2) == 0) continue;
    Json::Value pair(Json::arrayValue);
    Json::Value a(Json::objectValue), b(Json::objectValue);
    a["fdn"] = p.m_strFdn1;
    a["ip"] = p.m_strIp1;
    b["fdn"] = p.m_strFdn2;
    b["ip"] = p.m_strIp2;
    pair.append(a);
    pair.append(b);
    infos.append(pair);
  }
  SendJson(rsp, answer);
}

void QueryIPAllocateRestHandler::handleRequest(HTTPServerRequest& req, HTTPServerResponse& rsp) {
  if (!CheckMethod(req, rsp, "POST")) return;
  Json::Value body;
  std::list<std::string> fdns;
  int rc = ReadBody(req, body);
  if (rc != 0)
    FiberTrace(1, "ParseQueryIPAllocateReq::Send json parse error, result:%d", rc);
  else
    rc = FillQueryIPAllocInfoList(body, fdns);
  if (rc != 0) {
    FiberTrace(1, "[ParseQueryIPAllocateReq] Invalid request!!!");
    Status(rsp, HTTPResponse::HTTP_BAD_REQUEST);
    return;
  }
  if (!CheckDomainRight(req, fdns)) {
    Status(rsp, HTTPResponse::HTTP_FORBIDDEN);
    return;
  }
  PortIPAllocateRestHandler services;
  PortIPValueMap support, has;
  PortIPResultMap results;
  services.SendGetPortCmd(fdns, UM_PORT_SUPPORT_IP_ALLOC, support, results);
  services.SendGetPortCmd(fdns, UM_PORT_WHETHER_HAVE_IP, has, results);
  PortIPAddrMap addrs;
  rc = static_cast<int>(GetFiberPortIpAddress(fdns, addrs));
  if (rc != 0) {
    FiberTrace(1, "[UM_PORT_WHETHER_HAVE_IP] Query usage from nemgr failed: %d.", rc);
    Status(rsp, HTTPResponse::HTTP_INTERNAL_SERVER_ERROR);
    return;
  }
  Json::Value answer(Json::objectValue);
  Json::Value& ports = answer["ports"];
  ports = Json::Value(Json::arrayValue);
  for (const std::string& fdn : fdns) {
    Json::Value p(Json::objectValue);
    p["fdn"] = fdn;
    auto s = support.find(fdn), h = has.find(fdn);
    p["isSupportAlloc"] = s != support.end() && h != has.end() && s->second == 1 && h->second == 0;
    auto a = addrs.find(fdn);
    if (a != addrs.end()) p["ip"] = a->second;
    ports.append(p);
  }
  SendJson(rsp, answer);
}

}  // namespace VUDO_fiber

int QueryPortInfoRestHandler() {
  ZETOWebServer* server = ZETOWebServer::Instance();
  server->regURI(FIBER_PORTIP_ASSIGN_PATH, new VUDO_fiber::PortIPAllocateRestHandlerFactory());
  server->regURI(FIBER_PORTIP_QUERY_PATH, new VUDO_fiber::QueryIPAllocateRestHandlerFactory());
  const int rc = server->start();
  if (rc != 0)
    FiberTrace(1, "[QueryPortInfoRestHandler]start ZETOWebServer failed!ErrorCode:%d", rc);
  else
    FiberTrace(1, "[QueryPortInfoRestHandler]start ZETOWebServer Success.");
  return rc;
}
