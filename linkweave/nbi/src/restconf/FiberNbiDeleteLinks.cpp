// Deleting links over restconf: DELETE of one link on the links data path
// and the batch-delete action. Resource ids the resource service or the
// fibre cache does not know leave nothing to delete; a static fibre refuses
// the whole request.

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include "FiberConstText.h"
#include "FiberDebug.h"
#include "FiberDelete.h"
#include "FiberNbiRest.h"
#include "FiberOperLog.h"
#include "TNSDHDataMgrIF.h"

using ns_utilmib::TELinkweave;

namespace VUDO_fiber {

namespace {

// For a resource query that failed as a whole. The status parameter separates this 500 from the
// 400 of a request that names something it may not.
void QueryFailed(NbiErrors& errors, int& status) {
  AddNbiError(errors, "", NBI_ERR_CODE_SERVER, GetResStrOrKey("fibernbi.query_resource_error"));
  status = 500;
}

}  // namespace

// True with an empty list means there is nothing to delete, which DeleteAndAnswer later answers
// with 204; false means errors and status are set. A repeated DELETE of the same link therefore
// succeeds.
bool getDeleteFiberByResID(const std::string& resId, std::list<TELinkweave>& fibers, NbiErrors& errors, int& status) {
  std::map<std::string, std::string> natives;
  if (!GetNativeIDByResID(RES_TYPE_LINK, {resId}, natives)) {
    QueryFailed(errors, status);
    return false;
  }
  auto n = natives.find(resId);
  if (n == natives.end()) return true;
  TELinkweave fiber;
  // A nonzero return means no fibre was found for the native id, and the request ends as one with
  // nothing to delete.
  if (TNSDHDataMgrIF::GetFiberbyNativeID(n->second, fiber) != 0) return true;
  // Checked before the fibre enters the list, so a refused fibre never reaches the deletion.
  if (fiber.IsStaticFiber()) {
    FiberTrace(1, "[getDeleteFiberByResID]static fiber cannot be deleted: %s.", resId.c_str());
    AddNbiError(errors, "", NBI_ERR_CODE_INPUT, GetResStrOrKey("fibernbi.static_fiber_cannot_be_deleted") + resId);
    status = 400;
    return false;
  }
  fibers.push_back(fiber);
  return true;
}

bool getDeleteFiberByResIDs(const NbiDeleteInput& input, std::list<TELinkweave>& fibers, NbiErrors& errors,
                            int& status) {
  // Duplicates are refused before the resource service is asked, so such a request costs no query.
  // The parser leaves this check to this method.
  std::set<std::string> seen;
  for (const std::string& id : input.resIds) {
    if (!seen.insert(id).second) {
      FiberTrace(1, "[getDeleteFiberByResIDs]resID duplicate: %s.", id.c_str());
      AddNbiError(errors, "res-id", NBI_ERR_CODE_INPUT, GetResStrOrKey("fibernbi.dulipcate_resid") + id);
      status = 400;
      return false;
    }
  }
  std::map<std::string, std::string> natives;
  if (!GetNativeIDByResID(RES_TYPE_LINK, input.resIds, natives)) {
    QueryFailed(errors, status);
    return false;
  }
  // A fibre carries only its native id, while the error text must name the resource id the client
  // sent. The reverse map leads from one to the other.
  std::map<std::string, std::string> resOfNative;
  std::set<std::string> nativeIds;
  for (const auto& n : natives) {
    resOfNative[n.second] = n.first;
    nativeIds.insert(n.second);
  }
  std::map<std::string, TELinkweave> byNative;
  // Ids without a fibre simply add nothing to the list, so five ids with two known fibres go on as
  // a deletion of two.
  if (!nativeIds.empty()) TNSDHDataMgrIF::GetFiberbyNativeID(nativeIds, fibers, byNative);
  for (const TELinkweave& f : fibers) {
    if (!f.IsStaticFiber()) continue;
    const std::string resId = resOfNative[f.GetNativeID()];
    FiberTrace(1, "[getDeleteFiberByResIDs]static fiber cannot be deleted: %s.", resId.c_str());
    AddNbiError(errors, "res-id", NBI_ERR_CODE_INPUT,
                GetResStrOrKey("fibernbi.static_fiber_cannot_be_deleted") + resId);
    status = 400;
    // The list already holds the other fibres of the request, and emptying it makes sure a refusal
    // hands back none of them.
    fibers.clear();
    return false;
  }
  return true;
}

namespace {

void Fail(Poco::Net::HTTPServerResponse& response, int status, NbiErrors& errors, const NbiHandlerField& field) {
  // The status has to be set first, because SendNbiErrors reads it from the response for the
  // operation log.
  response.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
  SendNbiErrors(response, errors, field);
}

}  // namespace

// One failure decides the status for the whole request: with three fibres of which one fails, the
// answer is 500 with a single error entry, although the other two are gone. The entry holds the
// fibre name and the reason.
void sendDeleteRsp(const FiberDeletePairList& results, Poco::Net::HTTPServerResponse& response,
                   const NbiHandlerField& field) {
  const std::string label = FiberLangRes::GetResStr("FIBER_NAME_RES");
  NbiErrors failed;
  for (const FiberDeletePair& r : results) {
    if (r.second.m_ulResult == 0) continue;
    AddNbiError(failed, "", std::to_string(static_cast<unsigned long>(r.second.m_ulResult)),
                label + r.first.m_strName + ";" + r.second.m_strReason);
  }
  if (failed.lists.empty()) {
    response.setStatus(Poco::Net::HTTPResponse::HTTP_NO_CONTENT);
    // A 204 answer has no body, so the response is sent directly instead of through
    // SendHttpResult.
    response.send();
    return;
  }
  Fail(response, 500, failed, field);
}

namespace {

// Rights, the deletion, its operation logs and the answer.
void DeleteAndAnswer(const std::list<TELinkweave>& fibers, const NbiHandlerField& field,
                     Poco::Net::HTTPServerResponse& response) {
  // Comes before the rights check, because without fibres there are no NEs to check. This path
  // writes no operation log.
  if (fibers.empty()) {
    response.setStatus(Poco::Net::HTTPResponse::HTTP_NO_CONTENT);
    response.send();
    return;
  }
  NbiErrors errors;
  if (!checkDomainRight(field, fibers, errors)) {
    Fail(response, 403, errors, field);
    return;
  }
  // Forced: a link in use goes all the same, with the virtual fibres on its
  // ports.
  FiberDeletePairList results;
  // The outcome arrives per fibre in results, from which both the logs and the answer are made.
  DeleteFiberBatchAndNotif(fibers, static_cast<int>(field.operateOn), true, "", results);
  // The logs are written before the answer here, the reverse of creation, so the client waits for
  // them.
  WriteDeleteFiberLog(results, field.cmdCode, field.operateOn, field.clientAddr, field.userId, false);
  sendDeleteRsp(results, response, field);
}

}  // namespace

void handleDeleteRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
  const NbiHandlerField field = MakeNbiHandlerField(NBI_CMD_DELETE);
  NbiErrors errors;
  std::string resId;
  // The id comes from the path of the request, not from a body, and is checked for its form before
  // any service is called.
  if (!validateResId(request, resId, errors)) {
    FiberTrace(1, "[FiberNBIDeleteHandler::handleDeleteRequest] Invalid request: %s!", field.uri.c_str());
    Fail(response, 400, errors, field);
    return;
  }
  std::list<TELinkweave> fibers;
  // A start value; getDeleteFiberByResID sets the status in each case in which it returns false.
  int status = 400;
  if (!getDeleteFiberByResID(resId, fibers, errors, status)) {
    Fail(response, status, errors, field);
    return;
  }
  DeleteAndAnswer(fibers, field, response);
}

void handleBatchDeleteRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
  const NbiHandlerField field = MakeNbiHandlerField(NBI_CMD_DELETE);
  NbiDeleteInput input;
  NbiErrors errors;
  if (ParseBatchDeleteBody(request, input, errors) != 0) {
    FiberTrace(1, "[handleBatchDeleteRequest] Invalid request: %s!", field.uri.c_str());
    Fail(response, 400, errors, field);
    return;
  }
  std::list<TELinkweave> fibers;
  int status = 400;
  // A false return here refuses the whole batch before any deletion starts; failures of single
  // fibres come later, through sendDeleteRsp.
  if (!getDeleteFiberByResIDs(input, fibers, errors, status)) {
    Fail(response, status, errors, field);
    return;
  }
  DeleteAndAnswer(fibers, field, response);
}

}  // namespace VUDO_fiber
