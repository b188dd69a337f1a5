// The two port-IP REST resources: "batch-query" (may each port take an
// allocated address, which address it holds) and "assign" (client-chosen
// address pairs checked against the IP pool and the NEs, set, and the
// unused ones given back), with the assign algorithm the apply command
// shares.

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <json/json.h>

#include "FiberDebug.h"
#include "FiberPortIPRest.h"
#include "FiberRestCheck.h"
#include "JsonUtils.h"
#include "ZETOWebServer.h"

using Poco::Net::HTTPResponse;
using Poco::Net::HTTPServerRequest;
using Poco::Net::HTTPServerResponse;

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

void PortIPAllocateRestHandler::CheckPortWhetherSupportIP(const std::list<AllocPortInfo>& batch,
                                                           PortIPAddrMap& addrs, std::list<std::string>& release,
                                                           PortIPResultMap& results, PortIPCodeMap& codes) {
  std::list<std::string> fdns;
  for (const AllocPortInfo& p : batch) {
    fdns.push_back(p.m_strFdn1);
    fdns.push_back(p.m_strFdn2);
  }
  // A port that already holds an address refuses the pair.
  PortIPValueMap has;
  SendGetPortCmd(fdns, UM_PORT_WHETHER_HAVE_IP, has, results);
  for (const AllocPortInfo& p : batch) {
    auto v1 = has.find(p.m_strFdn1), v2 = has.find(p.m_strFdn2);
    if (v1 == has.end() || v2 == has.end() || v1->second != 0 || v2->second != 0) {
      release.push_back(p.m_strFdn1);
      release.push_back(p.m_strFdn2);
    }
    if (v1 == has.end() || v2 == has.end()) continue;
    if (v1->second != 0) {
      results[p.m_strFdn2] = PortIPItem{FIBER_ERR_PORT_HAS_IP, GetErrcodeText(FIBER_ERR_PORT_HAS_IP), std::string()};
      codes[p.m_strFdn2] = FIBER_ERR_PORT_HAS_IP;
    } else if (v2->second != 0) {
      results[p.m_strFdn1] = PortIPItem{FIBER_ERR_PORT_HAS_IP, GetErrcodeText(FIBER_ERR_PORT_HAS_IP), std::string()};
      codes[p.m_strFdn1] = FIBER_ERR_PORT_HAS_IP;
    }
  }
  for (const std::string& fdn : release) addrs.erase(fdn);
}

void PortIPAllocateRestHandler::ApplyBatch(const std::list<AllocPortInfo>& batch, PortIPAddrMap& success,
                                           PortIPResultMap& results, PortIPCodeMap& codes) {
  PortIPAddrMap addrs;
  for (const AllocPortInfo& p : batch) {
    addrs[p.m_strFdn1] = p.m_strIp1;
    addrs[p.m_strFdn2] = p.m_strIp2;
  }
  const PortIPAddrMap requested = addrs;
  std::list<std::string> release;
  auto drop = [&](const AllocPortInfo& p) {
    release.push_back(p.m_strFdn1);
    release.push_back(p.m_strFdn2);
    addrs.erase(p.m_strFdn1);
    addrs.erase(p.m_strFdn2);
  };
  CheckPortWhetherSupportIP(batch, addrs, release, results, codes);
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
  if (!codes.empty())
    for (const AllocPortInfo& p : batch) {
      // Only the ports set in this batch: a pair left out above was never set.
      const bool bad1 = codes.count(p.m_strFdn1) != 0 && addrs.count(p.m_strFdn1) != 0;
      const bool bad2 = codes.count(p.m_strFdn2) != 0 && addrs.count(p.m_strFdn2) != 0;
      if (!bad1 && !bad2) continue;
      AddPeerPortIPForRollback({p.m_strFdn1, p.m_strFdn2}, codes, success, rollback);
      release.push_back(p.m_strFdn1);
      release.push_back(p.m_strFdn2);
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
    // An address the pool holds marks its port; the batch then leaves the
    // pair out and gives its addresses back.
    const unsigned int rc = GetIPUseStatusPara(two, codes, results);
    if (rc == 0) {
      batch.push_back(p);
      if (batch.size() >= FIBER_PORTIP_BATCH) {
        ApplyBatch(batch, success, results, codes);
        batch.clear();
      }
      continue;
    }
    // The pool could not be asked: the pair is not set and its addresses are
    // given back.
    failedPairs.insert(two.begin(), two.end());
    codes[p.m_strFdn2] = static_cast<int>(rc);
  }
  if (!batch.empty()) ApplyBatch(batch, success, results, codes);
  if (failedPairs.empty()) return 0;
  return ReleasePortIPAddr(failedPairs);
}

void PortIPAllocateRestHandler::handleRequest(HTTPServerRequest& req, HTTPServerResponse& rsp) {
  if (!CheckRequest(req, rsp, "POST")) return;
  std::list<AllocPortInfo> pairs;
  std::list<std::string> fdns;
  const int rc = ParseToJson(req, [&](const Json::Value& body) { return FillAllocPortInfoList(body, pairs, fdns); });
  if (rc != 0) {
    FiberTrace(1, "[PortIPAllocateRestHandler] Parse Port IP Allocate Req Failed");
    SendStatus(HTTPResponse::HTTP_INTERNAL_SERVER_ERROR, rsp);
    return;
  }
  if (!CheckDomainRight(req, fdns)) {
    SendStatus(HTTPResponse::HTTP_FORBIDDEN, rsp);
    return;
  }
  PortIPAddrMap success;
  PortIPResultMap results;
  const unsigned int applied = CheckAndApplicatePortIP(pairs, success, results);
  if (applied != 0) {
    FiberTrace(1, "[CheckAndApplicatePortIP] Failed, result: %d", static_cast<int>(applied));
    SendStatus(HTTPResponse::HTTP_INTERNAL_SERVER_ERROR, rsp);
    return;
  }
  Json::Value answer(Json::objectValue);
  Json::Value& result = answer["result"];
  result["retCode"] = success.empty() ? 2 : (results.empty() ? 0 : 1);
  PortIpErrorMap errors;
  for (const auto& [fdn, item] : results)
    errors[fdn] = PortIpErrorEntry{static_cast<uint32_t>(item.m_iCode), item.m_strDesc, item.m_strText2};
  BuildErrorsJson(errors, result);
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
  SendJsonResult(answer, rsp);
}

void QueryIPAllocateRestHandler::handleRequest(HTTPServerRequest& req, HTTPServerResponse& rsp) {
  if (!CheckRequest(req, rsp, "POST")) return;
  std::list<std::string> fdns;
  int rc = ParseQueryIPAllocateReq(req, [&](const Json::Value& body) { return FillQueryIPAllocInfoList(body, fdns); });
  if (rc != 0) {
    FiberTrace(1, "[ParseQueryIPAllocateReq] Invalid request!!!");
    SendStatus(HTTPResponse::HTTP_BAD_REQUEST, rsp);
    return;
  }
  if (!CheckDomainRight(req, fdns)) {
    SendStatus(HTTPResponse::HTTP_FORBIDDEN, rsp);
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
    SendStatus(HTTPResponse::HTTP_INTERNAL_SERVER_ERROR, rsp);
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
  SendJsonResult(answer, rsp);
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
