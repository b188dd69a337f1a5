// Updating links over restconf: PATCH of one link on the links data path and
// the batch-update action. Links are found by resource id through the
// resource service and the fibre cache; only name, length, designed loss,
// latency, user label and remark are carried onto the fibres.

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include "FiberChange.h"
#include "FiberConstText.h"
#include "FiberDebug.h"
#include "FiberNbiRest.h"
#include "TNSDHDataMgrIF.h"

using ns_utilmib::TELinkweave;

namespace VUDO_fiber {

bool getFiberIDByResID(const std::vector<NbiLink>& links, std::map<std::string, TELinkweave>& fibers, NbiErrors& errors,
                       int& status) {
  std::set<std::string> resIds;
  for (const NbiLink& l : links) {
    if (!resIds.insert(l.resId.value).second) {
      FiberTrace(1, "[getFiberIDByResID]resID duplicate: %s.", l.resId.value.c_str());
      AddNbiError(errors, "res-id", NBI_ERR_CODE_INPUT, GetResStrOrKey("fibernbi.dulipcate_resid") + l.resId.value);
      status = 400;
      return false;
    }
  }
  std::map<std::string, std::string> natives;
  if (!GetNativeIDByResID(RES_TYPE_LINK, std::vector<std::string>(resIds.begin(), resIds.end()), natives)) {
    AddNbiError(errors, "", NBI_ERR_CODE_SERVER, GetResStrOrKey("fibernbi.query_resource_error"));
    status = 500;
    return false;
  }
  for (const std::string& resId : resIds) {
    auto n = natives.find(resId);
    TELinkweave fiber;
    if (n == natives.end() || TNSDHDataMgrIF::GetFiberbyNativeID(n->second, fiber) != 0) {
      FiberTrace(1, "[getFiberIDByResID]fiber does not exist: %s.", resId.c_str());
      AddNbiError(errors, "res-id", NBI_ERR_CODE_INPUT, GetResStrOrKey("fibernbi.resid_not_exist") + resId);
      status = 400;
      return false;
    }
    fibers[resId] = fiber;
  }
  return true;
}

bool getUpdateFiberByResIDs(const std::vector<NbiLink>& links, std::map<std::string, TELinkweave>& fibers,
                            NbiErrors& errors, int& status) {
  if (!getFiberIDByResID(links, fibers, errors, status)) return false;
  for (const NbiLink& l : links) ApplyLinkUpdate2Fiber(l, fibers[l.resId.value]);
  return true;
}

namespace {

std::list<TELinkweave> ChangeList(const std::map<std::string, TELinkweave>& fibers) {
  std::list<TELinkweave> out;
  for (const auto& f : fibers) out.push_back(f.second);
  return out;
}

void Fail(Poco::Net::HTTPServerResponse& response, int status, NbiErrors& errors, const NbiHandlerField& field) {
  response.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
  SendNbiErrors(response, errors, field);
}

// Resolution, rights and the change; false when an errors answer went out.
bool ResolveAndChange(const std::vector<NbiLink>& links, const NbiHandlerField& field,
                      Poco::Net::HTTPServerResponse& response, std::map<std::string, TELinkweave>& fibers,
                      FiberChangeFailures& failures, const char* failTrace) {
  NbiErrors errors;
  int status = 400;
  if (!getUpdateFiberByResIDs(links, fibers, errors, status)) {
    Fail(response, status, errors, field);
    return false;
  }
  const std::list<TELinkweave> changes = ChangeList(fibers);
  if (!checkDomainRight(field, changes, errors)) {
    Fail(response, 403, errors, field);
    return false;
  }
  const uint32_t rc = ChangeFiberAndNotif(changes, failures, field.userId, false, "");
  if (rc != 0) FiberTrace(1, failTrace, static_cast<int>(rc));
  return true;
}

}  // namespace

int FiberNBIUpdateHandler::parseUpdateReq(Poco::Net::HTTPServerRequest& request, NbiLinkBody& body,
                                          NbiErrors& errors) {
  std::string resId;
  if (!validateResId(request, resId, errors)) return -1;
  Json::Value root;
  const int read = parseBatchCreateReq(request, root, errors);
  if (read != 0) return read;
  if (!root.isMember(body.linkName)) {
    FiberTrace(1, "[FiberNBIUpdateHandler::parseUpdateReq]request does not contain attr: %s.", body.linkName.c_str());
    AddNbiError(errors, body.linkName, NBI_ERR_CODE_INPUT, GetResStrOrKey("fibernbi.para_lackof") + body.linkName);
    return -1;
  }
  const bool parsed = parseOneLink(root[body.linkName], body.link, false, errors);
  body.link.resId.value = resId;
  return parsed ? 0 : -1;
}

int FiberNBIBatchUpdateHandler::parseBatchUpdateReq(Poco::Net::HTTPServerRequest& request,
                                                    std::vector<NbiLink>& links, NbiErrors& errors) {
  Json::Value root;
  const int read = parseBatchCreateReq(request, root, errors);
  if (read != 0) return read;
  return parseUpdateFibersReq(root, links, errors) ? 0 : -1;
}

void sendUpdateRsp(Poco::Net::HTTPServerResponse& response, const FiberChangeFailures& failures,
                   const NbiHandlerField& field) {
  if (failures.empty()) {
    response.setStatus(Poco::Net::HTTPResponse::HTTP_NO_CONTENT);
    response.send();
    return;
  }
  const auto& first = *failures.begin();
  NbiErrors failed;
  AddNbiError(failed, "", std::to_string(static_cast<unsigned long>(first.second.second)), first.second.first);
  SendNbiErrors(response, failed, field);
}

void fillBatchUpdateRsp(std::map<std::string, TELinkweave>& fibers, const std::vector<NbiLink>& links,
                        Poco::Net::HTTPServerResponse& response, const FiberChangeFailures& failures) {
  // The request's links as parsed, split by the change's failures.
  NbiLinkResults body;
  for (const NbiLink& l : links) {
    const int id = fibers[l.resId.value].m_iFiberID;
    auto f = failures.find(id);
    if (f == failures.end()) {
      body.successLinks.push_back(l);
      continue;
    }
    NbiLinkResult r;
    r.link = l;
    r.errorCode.value = std::to_string(static_cast<unsigned long>(f->second.second));
    r.errorReason.value = f->second.first;
    body.failureLinks.push_back(r);
  }
  body.retCode.value = failures.empty() ? 0 : body.successLinks.empty() ? 1 : 2;
  SendBatchLinksRsp(body, response);
}

void handleUpdateRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
  const NbiHandlerField field = MakeNbiHandlerField(NBI_CMD_UPDATE);
  NbiLinkBody body;
  NbiErrors errors;
  if (FiberNBIUpdateHandler::parseUpdateReq(request, body, errors) != 0) {
    FiberTrace(1, "[FiberNBIUpdateHandler::handleUpdateRequest] Invalid request: %s!", field.uri.c_str());
    Fail(response, 400, errors, field);
    return;
  }
  std::map<std::string, TELinkweave> fibers;
  FiberChangeFailures failures;
  if (!ResolveAndChange({body.link}, field, response, fibers, failures,
                        "[FiberNBIRestHandler::handleUpdateRequest]Fail to update fiber! error=%d"))
    return;
  sendUpdateRsp(response, failures, field);
}

void handleBatchUpdateRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
  const NbiHandlerField field = MakeNbiHandlerField(NBI_CMD_UPDATE);
  response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
  std::vector<NbiLink> links;
  NbiErrors errors;
  if (FiberNBIBatchUpdateHandler::parseBatchUpdateReq(request, links, errors) != 0) {
    FiberTrace(1, "[FiberNBIRestHandler] Invalid request: %s!", field.uri.c_str());
    Fail(response, 400, errors, field);
    return;
  }
  std::map<std::string, TELinkweave> fibers;
  FiberChangeFailures failures;
  if (!ResolveAndChange(links, field, response, fibers, failures,
                        "[FiberNBIRestHandler::handleBatchUpdateRequest]Fail to batch update fiber! error=%d"))
    return;
  fillBatchUpdateRsp(fibers, links, response, failures);
}

}  // namespace VUDO_fiber
