// The answers of the restconf link resources: link objects and the batch
// arrays, the errors answer and the failure operation log that goes with it.

#include <Poco/Net/HTTPServerResponse.h>

#include <utility>

#include "FiberConstText.h"
#include "FiberDebug.h"
#include "FiberEnumMaps.h"
#include "FiberNbiRest.h"
#include "FiberOperLog.h"
#include "ZETOWebServer.h"

namespace VUDO_fiber {

namespace {

// The text whose code is `code` in a text-to-code table, "" when none.
template <class T>
std::string TextOf(const std::map<std::string, T>& table, int code) {
  // The tables are keyed by text, so finding a code means walking the whole map. The map is sorted
  // by text, so when two texts share one code the first in sort order is returned.
  for (const auto& e : table)
    if (static_cast<int>(e.second) == code) return e.first;
  return "";
}

}  // namespace

// Every member is written, including those the request left out, which appear with the value the
// NbiLink still holds. Member names come from the key fields of the link itself, the same ones the
// parser reads by, so a renamed key changes request and answer together. An enum code that is not
// in its table comes out as "".
void NbiLinkToJson(const NbiLink& link, Json::Value& out) {
  out = Json::Value(Json::objectValue);
  out[link.resId.key] = link.resId.value;
  out[link.name.key] = link.name.value;
  out[link.type.key] = TextOf(g_mapFiberType, link.type.value);
  out[link.aEndLtpId.key] = link.aEndLtpId.value;
  out[link.zEndLtpId.key] = link.zEndLtpId.value;
  out[link.direction.key] = TextOf(g_mapDirection, link.direction.value);
  out[link.length.key] = link.length.value;
  out[link.designPowerLoss.key] = link.designPowerLoss.value;
  out[link.mediumType.key] = TextOf(g_mapMediumType, link.mediumType.value);
  out[link.remark.key] = link.remark.value;
  out[link.userLabel.key] = link.userLabel.value;
  out[link.latency.key] = link.latency.value;
}

void NbiLinksToJson(const std::vector<NbiLink>& links, Json::Value& out) {
  out = Json::Value(Json::arrayValue);
  for (const NbiLink& l : links) {
    Json::Value one;
    NbiLinkToJson(l, one);
    out.append(std::move(one));
  }
}

// The error code and reason are added to the link object itself, beside its own members, so a
// failed entry looks like a successful one with two members more.
void NbiLinkResultsToJson(const std::vector<NbiLinkResult>& results, Json::Value& out) {
  out = Json::Value(Json::arrayValue);
  for (const NbiLinkResult& r : results) {
    Json::Value one;
    NbiLinkToJson(r.link, one);
    one[r.errorCode.key] = r.errorCode.value;
    one[r.errorReason.key] = r.errorReason.value;
    out.append(std::move(one));
  }
}

void BatchLinksRspToJson(const NbiLinkResults& results, Json::Value& body) {
  body = Json::Value(Json::objectValue);
  // The reference stays valid because nothing else is added to body afterwards; all later members
  // go into output.
  Json::Value& output = body[results.outputName];
  output = Json::Value(Json::objectValue);
  output[results.retCode.key] = Json::Int64(results.retCode.value);
  NbiLinksToJson(results.successLinks, output[results.successName]);
  NbiLinkResultsToJson(results.failureLinks, output[results.failureName]);
}

void SendBatchLinksRsp(const NbiLinkResults& results, Poco::Net::HTTPServerResponse& response) {
  Json::Value body;
  BatchLinksRspToJson(results, body);
  SendHttpResult(response, body);
}

// The messages of all lists are joined with a ";" after each: "a" and "b" at status 400 give the
// input error text followed by "a;b;". A status other than 400 or 500, such as the 403 of a rights
// refusal, gets the messages without a leading text.
std::string BuildNbiFailDetail(int status, const NbiErrors& errors) {
  std::string detail;
  for (const NbiErrorList& l : errors.lists)
    for (const NbiError& e : l.errors) detail += e.errorMessage.value + ";";
  if (status == 400) return GetResStrOrKey(NBI_ERR_CODE_INPUT) + detail;
  if (status == 500) return GetResStrOrKey(NBI_ERR_CODE_SERVER) + detail;
  return detail;
}

void WriteNbiFailLog(int status, const NbiErrors& errors, const NbiHandlerField& field) {
  TEFiberLog log(BuildNbiFailDetail(status, errors));
  log.m_strModuleName = FiberLangRes::GetResStr("FIBER_MODULE_NAME");
  const int rc = log.WriteOperationLog(field.cmdCode, field.clientAddr, field.userId, static_cast<uint32_t>(-1), 0,
                                       field.operateOn);
  // A failed log write is only traced, since SendNbiErrors has already sent the answer by then.
  if (rc != 0) FiberTrace(1, "[WriteNbiFailLog] operation log not written: %d", rc);
}

// The status is taken from the response, so a caller sets it there before calling. The path has to
// be put into the errors before they are turned into JSON, or the body would lack it. A request
// with user id 0 is answered but leaves no operation log.
void SendNbiErrors(Poco::Net::HTTPServerResponse& response, NbiErrors& errors, const NbiHandlerField& field) {
  SetNbiErrorPath(errors, field.uri);
  Json::Value body;
  NbiErrorsToJson(errors, body);
  const int status = static_cast<int>(response.getStatus());
  SendHttpResult(response, body);
  if (field.userId == 0) return;
  // Logged once the caller has its answer.
  ZETOWebEndAnswer(response);
  WriteNbiFailLog(status, errors, field);
}

}  // namespace VUDO_fiber
