// Creating links over restconf: the batch and single create work, the end
// ports found through the resource service, the rights of the requesting
// user on the end NEs, the resource ids of new links from the id-mapping
// service and the create answers.

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <utility>

#include "FiberCaller.h"
#include "FiberConstText.h"
#include "FiberCreate.h"
#include "FiberDebug.h"
#include "FiberEndKey.h"
#include "FiberNbiCreate.h"
#include "FiberNbiRest.h"
#include "FiberOperLog.h"
#include "FiberRestCheck.h"
#include "FiberTextConv.h"
#include "InvUtil.h"
#include "JsonUtils.h"
#include "MantlePaths.h"
#include "NETPHttpMsg.h"
#include "WicketIdMap.h"
#include "ZETOWebServer.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoTask.h"

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

namespace VUDO_fiber {

namespace {

// The code answered when the user does not manage at least one of the NEs asked for. It goes out
// through Dec, so the client reads it as the decimal text 1107329334.
constexpr uint32_t kNotManaged = 0x42008136;
constexpr int kRestTimeout = 60;

std::string Dec(uint64_t v) { return std::to_string(v); }

}  // namespace

// ---- resource service ----

bool GetNativeIDByResID(const std::string& className, const std::vector<std::string>& resIds,
                        std::map<std::string, std::string>& nativeIds) {
  // Nothing asked for counts as success and costs no request; the map stays as it was.
  if (resIds.empty()) return true;
  // The selector restricts the objects in the answer to the two members read below. It is JSON
  // text with brackets and quotes, hence the UrlEncode when it goes into the query string.
  Json::Value selector(Json::arrayValue);
  selector.append("resId");
  selector.append("nativeId");
  std::string selectorText;
  JsonUtils::ToString(selectorText, selector);
  NETP::SendHttpMsgReqStruct req("GET", "use this url to get ResID by NativeID from New Inventory", kRestTimeout);
  // The limit has to stay above the number of ids one call can ask for. A batch of 30 links has
  // two ends each, so it asks for 60 ports.
  req.strURL = ns_mantlekit::GetIRBaseURL() + RES_OBJECTS_PATH + className +
               "?limit=1000&content-selector=" + ns_wicket::UrlEncode(selectorText) +
               "&condition=" + ns_wicket::UrlEncode(BuildResIdFilter(resIds));
  NETP::SendHttpMsgRspStruct rsp;
  const int result = NETP::DirectSendTheHttpMsg(req, rsp);
  FiberTrace(3, "[GetNativeIDByResID] response result %s", rsp.strRspBody.c_str());
  const unsigned long rc = NETP::GetRetCodeByHttpRspResult(result, 0x41032196);
  // A request that could not be sent, a status that is no success and a body that is no JSON all
  // return false, which the callers turn into a 500 answer.
  if (rc != 0) {
    FiberTrace(1, "[GetNativeIDByResID]QCMD_SEND_HTTPMSG failed %d, rsp %s", static_cast<int>(rc),
               rsp.strRspBody.c_str());
    return false;
  }
  Json::Value answer;
  if (!rsp.IsSucceedStatusCode() || JsonUtils::ParseToJson(answer, rsp.strRspBody) != 0) {
    FiberTrace(1, "[GetNativeIDByResID]Parse buffer to json_object failed, lStatusCode:%d, rsp %s",
               static_cast<int>(rsp.lStatusCode), rsp.strRspBody.c_str());
    return false;
  }
  // An answer without objects is still a success. The callers recognise an unknown id by its
  // absence from the map, not by the return value.
  if (!HasObjList(answer)) return true;
  for (const Json::Value& o : answer["objList"]) {
    // An object without both ids as texts is passed over, so its resource id counts as unknown
    // like one that was never returned.
    if (!o.isObject() || !o.isMember("resId") || !o.isMember("nativeId")) continue;
    const Json::Value& r = o["resId"];
    const Json::Value& n = o["nativeId"];
    if (!r.isString() || !n.isString()) continue;
    nativeIds[r.asString()] = n.asString();
  }
  return true;
}

// ---- id mapping ----

int InsertUUID2IDmapping(const std::set<std::string>& nativeIds) {
  // Builds one request that pairs each native id with a freshly generated UUID, so that all ids
  // are registered in a single call.
  Json::Value body(Json::objectValue);
  body["idMappings"] = Json::Value(Json::arrayValue);
  for (const std::string& native : nativeIds) {
    Json::Value one(Json::objectValue);
    one["id"] = GenerateUUID();
    one["nativeId"] = native;
    body["idMappings"].append(one);
  }
  body["sourceTag"] = "Stockhost";
  Json::StreamWriterBuilder builder;
  std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
  // Without a writer there is no body to send, and -1 tells the caller that nothing was
  // registered.
  if (!writer) {
    FiberTrace(1, "[InsertUUID2IDmapping] jsonBuilder::newStreamWriter() return null");
    return -1;
  }
  std::ostringstream text;
  writer->write(body, &text);
  NETP::SendHttpMsgReqStruct req("POST", "generate uuid for fiber/link", kRestTimeout);
  req.strURL = ns_mantlekit::GetIRBaseURL() + "/rest/idmappingservice/v1/ids/actions/create";
  req.strReqBody = text.str();
  NETP::SendHttpMsgRspStruct rsp;
  NETP::DirectSendTheHttpMsg(req, rsp);
  // The status is traced but not returned. MapNativeIDs2ResIDs learns what became of the request
  // by asking for the mappings a second time.
  FiberTrace(3, "[InsertUUID2IDmapping] Report status code %d", static_cast<int>(rsp.lStatusCode));
  return 0;
}

// Asks for the known mappings, registers the native ids that have none, then asks again for all of
// them. With three native ids of which one is mapped, two are registered and the second query
// covers all three. Native ids still without a mapping are absent from resIds, so callers look
// them up with find.
void MapNativeIDs2ResIDs(const std::set<std::string>& nativeIds, std::map<std::string, std::string>& resIds) {
  if (nativeIds.empty()) return;
  const std::vector<std::string> all(nativeIds.begin(), nativeIds.end());
  std::map<std::string, std::string> first;
  ns_wicket::GetMapNativeID2ResID(all, first);
  std::set<std::string> missing;
  for (const std::string& n : nativeIds)
    if (first.find(n) == first.end()) missing.insert(n);
  if (InsertUUID2IDmapping(missing) != 0) {
    // Nothing was registered, so a second query could bring nothing new and the mappings already
    // found are handed over.
    resIds.insert(first.begin(), first.end());
    return;
  }
  // The second answer alone fills the map, as far as it came.
  ns_wicket::GetMapNativeID2ResID(all, resIds);
}

// Only items with result 0 are looked up, because the lookup registers an id for a native id that
// lacks one, and a fibre that was not created must not get one.
void MapCreatedFiberResIDs(const std::list<FiberCreateItem>& items, std::map<std::string, std::string>& resIds) {
  std::set<std::string> natives;
  for (const FiberCreateItem& item : items)
    if (item.m_ullResult == 0) natives.insert(item.m_fiber.GetNativeID());
  MapNativeIDs2ResIDs(natives, resIds);
}

// ---- fibre records from links ----

bool getPortNativeIDs(const std::vector<NbiLink>& links, std::map<std::string, std::string>& ports, NbiErrors& errors,
                      int& status) {
  // One set serves both ends of all links, so a port may occur once in the whole request. Links
  // p1-p2 and p2-p3 are refused at the second p2, and so is a single link that has the same port
  // at both ends.
  std::set<std::string> seen;
  for (const NbiLink& link : links) {
    for (const NbiKeyValue* end : {&link.aEndLtpId, &link.zEndLtpId}) {
      if (!seen.insert(end->value).second) {
        FiberTrace(1,
                   end == &link.aEndLtpId ? "[getPortNativeIDs]srcPortResId duplicate: %s."
                                          : "[getPortNativeIDs]snkPortResId duplicate: %s.",
                   end->value.c_str());
        // The error names the end at which the port turned up again, and the request is refused
        // before the resource service is asked.
        AddNbiError(errors, end->key, NBI_ERR_CODE_INPUT, GetResStrOrKey("fibernbi.duplicate_port") + end->value);
        status = 400;
        return false;
      }
    }
  }
  const std::vector<std::string> ids(seen.begin(), seen.end());
  if (!GetNativeIDByResID(RES_TYPE_LTP, ids, ports)) {
    // The failure concerns the query as a whole, so the error names no member and the status is
    // 500 instead of the 400 of a bad port.
    AddNbiError(errors, "", NBI_ERR_CODE_SERVER, GetResStrOrKey("fibernbi.query_resource_error"));
    status = 500;
    return false;
  }
  return true;
}

namespace {

// Turns the resource id of one end into the port index and FDN of the fibre. The ports map must
// already hold the answer for the ids of the request; an id missing from it is a port the resource
// service does not know, and the fibre is then left without that end.
bool FillEnd(const NbiKeyValue& end, const std::map<std::string, std::string>& ports, bool source, TELinkweave& fiber,
             NbiErrors& errors) {
  auto it = ports.find(end.value);
  if (it == ports.end()) {
    FiberTrace(1,
               source ? "[fillCreateFiber]srcPortResId does not exist: %s."
                      : "[fillCreateFiber]snkPortResId does not exist: %s.",
               end.value.c_str());
    AddNbiError(errors, end.key, NBI_ERR_CODE_INPUT,
                GetResStrOrKey(source ? "fibernbi.srcport_not_exist" : "fibernbi.snkport_not_exist") + end.value);
    return false;
  }
  TNCPPortIndex index;
  // The native id of a port is its FDN, and the numeric index is read out of that text.
  UMINV_util::ParseIndexFromFDN(it->second, index);
  index.m_ulOneID = 0;  // found later, from the NE
  if (source) {
    fiber.SetSrcPort(index);
    fiber.m_strSrcFDN = it->second;
  } else {
    fiber.SetSnkPort(index);
    fiber.m_strSnkFDN = it->second;
  }
  return true;
}

}  // namespace

// The source end is resolved before the sink and the first failure returns, so a link adds at most
// one error here. The fibre is then only partly filled and must not be used.
bool FillFiberFromLink(const NbiLink& link, TELinkweave& fiber, const std::map<std::string, std::string>& ports,
                       uint32_t userId, NbiErrors& errors) {
  fiber.m_strName = link.name.value;
  fiber.m_ucMediumType = static_cast<unsigned char>(link.mediumType.value);
  fiber.m_usType = static_cast<unsigned short>(link.type.value);
  fiber.m_ucDirection = static_cast<unsigned char>(link.direction.value);
  if (!FillEnd(link.aEndLtpId, ports, true, fiber, errors)) return false;
  if (!FillEnd(link.zEndLtpId, ports, false, fiber, errors)) return false;
  char user[256] = {0};
  // The user fields are set only when the name was found, which the database call reports with 1.
  // An unknown user does not stop the creation.
  if (userId != 0 && ZetoCommonDBUtility::ZetoGetUserName(userId, user) == 1) {
    fiber.m_strBuildUser = user;
    fiber.m_strMaintainUser = user;
  }
  fiber.m_dLength = link.length.value;
  fiber.m_fWane = static_cast<float>(link.designPowerLoss.value);
  // The latency is stored in thousandths and cut to a whole number: 1.5 becomes 1500 and 0.0004
  // becomes 0. The largest value the parser lets through, 2147483.647, comes to about 2147483647,
  // which still fits a signed 32-bit long.
  fiber.m_llDelayTime = static_cast<long>(link.latency.value * 1000);
  fiber.m_strUserLabel = link.userLabel.value;
  fiber.m_strMemo = link.remark.value;
  fiber.m_llBuildTime = TELinkweave::GetCurrUTCTime();
  fiber.m_iLevel = -1;
  return true;
}

bool fillCreateFibers(const std::vector<NbiLink>& links, std::list<FiberCreateItem>& items, uint32_t userId,
                      NbiErrors& errors, int& status) {
  std::map<std::string, std::string> ports;
  if (!getPortNativeIDs(links, ports, errors, status)) return false;
  // The items are collected apart and handed over only when all links were usable. A bad third
  // link therefore leaves the caller's list without the first two.
  std::list<FiberCreateItem> made;
  for (size_t i = 0; i < links.size(); ++i) {
    FiberCreateItem item;
    item.m_uiOperateOn = NBI_OPERATE_ON;
    item.m_ucFlag = 1;
    item.m_ullResult = 0;
    // The position of the link in the request travels with the item. fillBatchCreateRsp uses it to
    // find the link again, so the answer does not depend on the order of the items after creation.
    item.m_ullLineNo = i;
    if (!FillFiberFromLink(links[i], item.m_fiber, ports, userId, errors)) {
      // FillFiberFromLink reports only input errors, such as an unknown port, so the status is
      // always 400 here.
      status = 400;
      return false;
    }
    made.push_back(item);
  }
  // splice moves the list nodes, so the fibres are not copied a second time.
  items.splice(items.end(), made);
  return true;
}

bool fillCreateOneFiber(const NbiLink& link, std::list<FiberCreateItem>& items, uint32_t userId, NbiErrors& errors,
                        int& status) {
  // A single link goes through the batch path as a list of one, so it gets the same port checks,
  // including the one that its two ends differ.
  return fillCreateFibers(std::vector<NbiLink>{link}, items, userId, errors, status);
}

bool checkDomainRight(const NbiHandlerField& field, const std::list<TELinkweave>& fibers, NbiErrors& errors) {
  // A server process manages every NE.
  if (field.fromServer) return true;
  // The sets merge NEs that several fibres share, so each one is asked for once. No NE at all
  // leaves nothing to check and passes.
  std::set<uint64_t> ids;
  for (const TELinkweave& f : fibers) CollectFiberEndNeIDs(ids, f);
  if (ids.empty()) return true;
  std::set<uint32_t> asked;
  // The rights query takes 32-bit ids, so only the lower half of the end id is used:
  // 0x0000000500000007 asks for 7.
  for (uint64_t id : ids) asked.insert(static_cast<uint32_t>(id & 0xFFFFFFFFu));
  std::list<uint32_t> managed;
  uint32_t code = 0;
  // The user whose rights count is the one the token proved.
  if (field.tokenUserId == 0 ||
      ZetoCommonDBUtility::ZetoGetMngDevice(field.tokenUserId, &asked, &managed, 0, false) != 1) {
    // No proven user, or a rights query that did not return 1, refuses the request. Only a
    // complete answer can grant the right.
    code = lwcaller::kRefused;
  } else {
    const std::set<uint32_t> got(managed.begin(), managed.end());
    bool unmanaged = false;
    // One missing NE is enough to refuse all fibres. With 1 and 2 asked for and only 1 managed,
    // the code becomes kNotManaged.
    for (uint32_t id : asked) unmanaged = unmanaged || got.count(id) == 0;
    if (unmanaged)
      code = kNotManaged;
    else if (got.size() < asked.size())
      code = lwcaller::kRefused;
  }
  if (code == 0) return true;
  FiberTrace(1, "[checkDomainRight] wrong right: %d!", static_cast<int>(code));
  // The error names no member, since the refusal concerns the user and not a value in the request.
  // The caller sets the status.
  AddNbiError(errors, "", Dec(code), GetResStrOrKey("fibernbi.no_device_right"));
  return false;
}

// ---- answers ----

void fillBatchCreateRsp(const std::list<FiberCreateItem>& items, const std::vector<NbiLink>& links,
                        Poco::Net::HTTPServerResponse& response, NbiFiberResults& results) {
  // The resource ids of the whole batch are fetched before the loop, so the number of requests
  // does not grow with the number of links.
  std::map<std::string, std::string> resIds;
  MapCreatedFiberResIDs(items, resIds);
  NbiLinkResults body;
  for (const FiberCreateItem& item : items) {
    // Successes and failures are both recorded, because the operation logs are written from
    // results after the answer has gone.
    results.emplace_back(item.m_fiber, TESingleReturn(item.m_ullResult, item.m_strErrText, ""));
    const size_t at = static_cast<size_t>(item.m_ullLineNo);
    // A position outside the request yields an empty link instead of an access past the end of the
    // vector.
    NbiLink link = at < links.size() ? links[at] : NbiLink();
    if (item.m_ullResult == 0) {
      const std::string native = item.m_fiber.GetNativeID();
      auto it = resIds.find(native);
      link.resId.value = it != resIds.end() ? it->second : "";
      // The fibre exists even when no resource id came back, so the link stays among the successes
      // with an empty id and the gap is traced.
      if (link.resId.value.empty())
        FiberTrace(1, "[FiberNBIRestHandler::fillBatchCreateRsp]The resId of line: %d is empty, nativeId:%s",
                   static_cast<int>(at), native.c_str());
      body.successLinks.push_back(std::move(link));
    } else {
      NbiLinkResult failed;
      failed.link = std::move(link);
      // The lower 32 bits of the result are sent as unsigned decimal text, so a code with its top
      // bit set does not appear negative.
      failed.errorCode.value = Dec(static_cast<uint32_t>(item.m_ullResult));
      failed.errorReason.value = GetErrDescByCode(static_cast<int>(item.m_ullResult), item.m_strErrText);
      body.failureLinks.push_back(std::move(failed));
    }
  }
  // 0 means all created, 1 none created and 2 a mixture: three successes give 0, three failures
  // give 1, two successes and one failure give 2. An empty item list also gives 1.
  body.retCode.value = body.failureLinks.empty() && !body.successLinks.empty() ? 0 : body.successLinks.empty() ? 1 : 2;
  SendBatchLinksRsp(body, response);
}

void sendCreateRsp(const std::list<FiberCreateItem>& items, NbiLinkBody& body, Poco::Net::HTTPServerResponse& response,
                   NbiFiberResults& results, const NbiHandlerField& field) {
  std::map<std::string, std::string> resIds;
  MapCreatedFiberResIDs(items, resIds);
  if (items.empty()) return;
  const FiberCreateItem& item = items.front();
  // Recorded before the branch, so that the operation log covers a failed creation as well as a
  // successful one.
  results.emplace_back(item.m_fiber, TESingleReturn(item.m_ullResult, item.m_strErrText, ""));
  if (item.m_ullResult != 0) {
    NbiErrors errors;
    AddNbiError(errors, "", Dec(static_cast<uint32_t>(item.m_ullResult)),
                GetErrDescByCode(static_cast<int>(item.m_ullResult), item.m_strErrText));
    SendNbiErrors(response, errors, field);
    return;
  }
  auto it = resIds.find(item.m_fiber.GetNativeID());
  // As in the batch answer, a missing mapping does not undo the success; the link is answered with
  // an empty resource id.
  body.link.resId.value = it != resIds.end() ? it->second : "";
  // Replaces the 200 that handleCreateRequest put there at the start, and has to happen before the
  // body is sent.
  response.setStatus(Poco::Net::HTTPResponse::HTTP_CREATED);
  Json::Value out(Json::objectValue);
  NbiLinkToJson(body.link, out[body.linkName]);
  SendHttpResult(response, out);
}

// ---- work functions ----

namespace {

// The rights check takes plain fibres so that creation and deletion can share it; this copies them
// out of the create items.
std::list<TELinkweave> Fibers(const std::list<FiberCreateItem>& items) {
  std::list<TELinkweave> out;
  for (const FiberCreateItem& i : items) out.push_back(i.m_fiber);
  return out;
}

// Makes the fibres of the links; refuses them (the status and the errors
// answered) when a link is not usable or the caller may not create fibres
// on its NEs; else creates them, lets `answer` answer with their results,
// ends the answer and logs the results.
void CreateAndAnswer(const std::function<bool(std::list<FiberCreateItem>&, NbiErrors&, int&)>& fill,
                     const NbiHandlerField& field, NbiErrors& errors, Poco::Net::HTTPServerResponse& response,
                     const std::function<void(std::list<FiberCreateItem>&, NbiFiberResults&)>& answer) {
  std::list<FiberCreateItem> items;
  // A start value only; the fill functions set the status themselves when they fail, 400 for a bad
  // link and 500 for a failed port query.
  int status = 400;
  if (!fill(items, errors, status)) {
    response.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
    SendNbiErrors(response, errors, field);
    return;
  }
  // Checked after the ports are resolved, because the NEs are known only from the port indexes,
  // and before anything is created, so a refusal leaves no fibre behind.
  if (!checkDomainRight(field, Fibers(items), errors)) {
    response.setStatus(Poco::Net::HTTPResponse::HTTP_FORBIDDEN);
    SendNbiErrors(response, errors, field);
    return;
  }
  // The cast gives a null pointer when the current task is of another type.
  const unsigned int rc = BatchCreateFiberAndNotif(items, dynamic_cast<ZetoGnlTask*>(ZetoGetCurrentTask()), 90);
  // A failure code does not end the work: the answer is built from the result in each item, so
  // fibres that were created are still reported.
  if (rc != 0) FiberTrace(1, "[FiberNBIRestHandler::handleBatchCreateRequest]Fail to batch create fiber! error=%d", rc);
  NbiFiberResults results;
  // The answer function must also fill results, since the log call below has no other source for
  // the outcomes.
  answer(items, results);
  // The caller has its answer before the operation logs are written, and its
  // connection carries its next request meanwhile.
  ZETOWebEndAnswer(response);
  // The log function is shared with deletion; field.cmdCode, here NBI_CMD_CREATE, says which
  // operation is meant.
  WriteDeleteFiberLog(results, field.cmdCode, field.operateOn, field.clientAddr, field.userId, false);
}

}  // namespace

void handleBatchCreateRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
  // Built before the body is parsed, since the error answers need its uri and user id too.
  const NbiHandlerField field = MakeNbiHandlerField(NBI_CMD_CREATE);
  // The status of a batch answer stays 200 even when links failed; the return code and the failure
  // list in the body carry the outcome.
  response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
  std::vector<NbiLink> links;
  NbiErrors errors;
  if (ParseBatchCreateBody(request, links, errors) != 0) {
    FiberTrace(1, "[FiberNBIBatchCreateHandler::handleBatchCreateRequest] Invalid request: %s!", field.uri.c_str());
    response.setStatus(Poco::Net::HTTPResponse::HTTP_BAD_REQUEST);
    SendNbiErrors(response, errors, field);
    return;
  }
  // The lambdas hold links, response and field by reference. That works because CreateAndAnswer
  // calls them before it returns and does not keep them.
  CreateAndAnswer([&](std::list<FiberCreateItem>& items, NbiErrors& errs,
                      int& status) { return fillCreateFibers(links, items, field.tokenUserId, errs, status); },
                  field, errors, response,
                  [&](std::list<FiberCreateItem>& items, NbiFiberResults& results) {
                    fillBatchCreateRsp(items, links, response, results);
                  });
}

void handleCreateRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
  const NbiHandlerField field = MakeNbiHandlerField(NBI_CMD_CREATE);
  response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
  NbiLinkBody body;
  NbiErrors errors;
  if (parseCreateReq(request, body, errors) != 0) {
    FiberTrace(1, "[FiberNBIRestHandler] Invalid request: %s!", field.uri.c_str());
    response.setStatus(Poco::Net::HTTPResponse::HTTP_BAD_REQUEST);
    SendNbiErrors(response, errors, field);
    return;
  }
  // Both lambdas use the same body: the first reads the parsed link, the second writes the new
  // resource id into it and sends it back, so the client sees its own values again.
  CreateAndAnswer([&](std::list<FiberCreateItem>& items, NbiErrors& errs,
                      int& status) { return fillCreateOneFiber(body.link, items, field.tokenUserId, errs, status); },
                  field, errors, response,
                  [&](std::list<FiberCreateItem>& items, NbiFiberResults& results) {
                    sendCreateRsp(items, body, response, results, field);
                  });
}

}  // namespace VUDO_fiber
