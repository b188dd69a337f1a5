// The request frame of the restconf link resources: registration, the
// handlers and their method dispatch, the per-thread request context and
// token check, the body reader, the JSON answer and the errors body.

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include <cstdlib>
#include <istream>
#include <memory>
#include <sstream>

#include "FiberConstText.h"
#include "FiberDebug.h"
#include "FiberNbiRest.h"
#include "FiberOperLog.h"
#include "FiberStartupFuncs.h"
#include "SatchelRestCaller.h"
#include "VUDOText.h"
#include "ZETOWebServer.h"
#include "ZetoRestCaller.h"
#include "ZetoSecurityToken.h"

namespace VUDO_fiber {

const char* const NBI_PATH_BATCH_CREATE =
    "/restconf/v1/operations/vornak-zpv-resource-links:links/action/batch-create-links";
const char* const NBI_PATH_BATCH_UPDATE =
    "/restconf/v1/operations/vornak-zpv-resource-links:links/action/batch-update-links";
const char* const NBI_PATH_BATCH_DELETE =
    "/restconf/v1/operations/vornak-zpv-resource-links:links/action/batch-delete-links";
const char* const NBI_PATH_LINKS = "/restconf/v1/data/vornak-zpv-resource-links:links";

const std::map<std::string, int> g_mapNbiMethod = {
    {"POST", NBI_POST}, {"PUT", NBI_PUT}, {"DELETE", NBI_DELETE}, {"GET", NBI_GET}, {"PATCH", NBI_PATCH},
};

namespace {

thread_local std::unique_ptr<RestRequestContext> t_context;

void SendEmpty(Poco::Net::HTTPServerResponse& response, int status) {
  response.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
  response.send();
}

// `format` takes URI, HTTP version, header count and content length.
void TraceUnsupported(const char* format, Poco::Net::HTTPServerRequest& request) {
  FiberTrace(1, format, request.getURI().c_str(), request.getVersion().c_str(), static_cast<int>(request.size()),
             static_cast<int>(request.getContentLength()));
}

uint32_t DecimalHeader(const Poco::Net::HTTPServerRequest& request, const std::string& name) {
  const std::string text = request.get(name, "");
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits > 10) return 0;
  const unsigned long long v = std::strtoull(text.substr(0, digits).c_str(), nullptr, 10);
  return v > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(v);
}

// The caller of the request this thread serves, as the frame accepted it.
thread_local ns_satchel::Caller t_caller;

// The caller of a request, when it is accepted: a server process (its
// service token), or a user of a token the web server verified (this
// install's, unaltered, not expired), who is the named user (any user when
// none is named) and who the security service still knows as enabled.
// Nobody otherwise.
ns_satchel::Caller AcceptedCaller(const Poco::Net::HTTPServerRequest& request, uint32_t namedUser) {
  ns_satchel::Caller caller = ns_satchel::CallerOf(ZetoRestCallerOf(request));
  if (caller.kind == ns_satchel::CallerKind::kServer) return caller;
  if ((namedUser != 0 && namedUser != caller.userId) || !ns_satchel::KnownUser(caller)) return ns_satchel::Caller{};
  return caller;
}

}  // namespace

void EnsureRestRequestContext() {
  if (!t_context) t_context.reset(new RestRequestContext);
}

RestRequestContext& CurrentRestRequestContext() {
  EnsureRestRequestContext();
  return *t_context;
}

void FillRestRequestContext(Poco::Net::HTTPServerRequest& request) {
  RestRequestContext& ctx = CurrentRestRequestContext();
  ctx.initialised = true;
  ctx.clientAddr = 0;
  if (!VUDO_util::TEStr2Ip(request.get(HDR_CLIENT_ADDR, ""), ctx.clientAddr)) ctx.clientAddr = 0;
  ctx.userId = DecimalHeader(request, HDR_USER_ID);
  ctx.tokenUserId = 0;
  ctx.fromServer = false;
  ctx.method = request.getMethod();
  ctx.uri = request.getURI();
}

NbiHandlerField MakeNbiHandlerField(uint32_t cmdCode) {
  const RestRequestContext& ctx = CurrentRestRequestContext();
  NbiHandlerField f;
  f.clientAddr = ctx.clientAddr;
  f.userId = ctx.userId;
  f.tokenUserId = ctx.tokenUserId;
  f.fromServer = ctx.fromServer;
  f.method = ctx.method;
  f.uri = ctx.uri;
  f.restconf = ctx.restconf ? 1 : 0;
  f.cmdCode = cmdCode;
  f.operateOn = NBI_OPERATE_ON;
  return f;
}

NbiRestconfScope::NbiRestconfScope() {
  RestRequestContext& ctx = CurrentRestRequestContext();
  ctx.restconf = true;
}

NbiRestconfScope::~NbiRestconfScope() {
  CurrentRestRequestContext().restconf = false;
}

bool CheckRequestWithContext(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                             const std::string& method) {
  response.setChunkedTransferEncoding(true);
  response.setContentType("application/json");
  response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
  FiberTrace(3, "[FiberNBIRestHandler] recieve rest request: URI: %s, Method: %s", request.getURI().c_str(),
             request.getMethod().c_str());
  if (request.getMethod() != method) {
    TraceUnsupported("[FiberNBIRestHandler] RegRequestHandler %s,%s,%d,%d does not support!", request);
    SendEmpty(response, 405);
    return false;
  }
  FillRestRequestContext(request);
  RestRequestContext& ctx = CurrentRestRequestContext();
  t_caller = AcceptedCaller(request, ctx.userId);
  if (t_caller.kind == ns_satchel::CallerKind::kNone) {
    const std::string token = request.get(HDR_USER_TOKEN, "");
    FiberTrace(1, "[FiberNBIRestHandler] token refused (%s) for user %u: %s",
               token.empty() ? "none" : ZETOsm::TokenFingerprint(token).c_str(), ctx.userId, ctx.uri.c_str());
    SendEmpty(response, 401);
    return false;
  }
  if (t_caller.kind == ns_satchel::CallerKind::kServer) {
    // A server process names no user: nothing is stored or logged in the
    // name of one its request claims.
    ctx.fromServer = true;
    ctx.userId = 0;
  } else {
    // The token names the user (a user the request names is that one).
    ctx.tokenUserId = t_caller.userId;
    ctx.userId = t_caller.userId;
  }
  return true;
}

int parseBatchCreateReq(Poco::Net::HTTPServerRequest& request, Json::Value& out, NbiErrors& errors) {
  // At most NBI_MAX_BODY bytes are read; a longer body is not a link request.
  std::string text;
  std::istream& in = request.stream();
  char buf[8192];
  bool tooLong = false;
  while (in) {
    in.read(buf, sizeof(buf));
    text.append(buf, static_cast<size_t>(in.gcount()));
    if (text.size() > NBI_MAX_BODY) {
      tooLong = true;
      break;
    }
  }
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = NBI_MAX_DEPTH;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader) {
    FiberTrace(1, "[parseBatchCreateReq] Json::CharReaderBuilder.newCharReader() return null");
    AddNbiError(errors, "", NBI_ERR_CODE_INPUT, GetResStrOrKey("fibernbi.req_isnull"));
    return -1;
  }
  bool parsed = false;
  std::string why;
  if (!tooLong) {
    try {
      parsed = reader->parse(text.data(), text.data() + text.size(), &out, &why) && why.empty();
    } catch (const std::exception& e) {  // nesting beyond the limit
      why = e.what();
      parsed = false;
    }
  } else {
    FiberTrace(1, "[parseBatchCreateReq] body longer than %u bytes", static_cast<unsigned>(NBI_MAX_BODY));
  }
  if (!parsed) {
    FiberTrace(1, "[parseBatchCreateReq] parse req failed!");
    if (!why.empty()) FiberTrace(3, "[parseBatchCreateReq] %s", why.c_str());
    AddNbiError(errors, "", NBI_ERR_CODE_INPUT, GetResStrOrKey("fibernbi.parse_req_failed"));
    out = Json::Value();
    return -1;
  }
  if (!out.isObject()) {
    FiberTrace(1, "[parseBatchCreateReq] request body must be an json Object!");
    AddNbiError(errors, "", NBI_ERR_CODE_INPUT, GetResStrOrKey("fibernbi.req_not_json"));
    return -1;
  }
  return 0;
}

void SendHttpResult(Poco::Net::HTTPServerResponse& response, const Json::Value& value) {
  std::ostream& out = response.send();
  Json::StreamWriterBuilder builder;
  std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
  if (!writer) {
    FiberTrace(1, "[SendHttpResult] Json::StreamWriterBuilder.newStreamWriter() return null");
    return;
  }
  writer->write(value, &out);
}

void SetNbiErrorPath(NbiErrors& errors, const std::string& path) {
  for (NbiErrorList& list : errors.lists)
    for (NbiError& e : list.errors) e.errorPath.value = path;
}

void NbiErrorInfoToJson(const NbiError& error, Json::Value& out) {
  out = Json::Value(Json::objectValue);
  out[error.errorCode.key] = error.errorCode.value;
  if (error.errorParas.empty()) {
    out[error.errorParasName] = Json::Value();
    return;
  }
  Json::Value paras(Json::arrayValue);
  for (const NbiErrorPara& p : error.errorParas) {
    Json::Value one(Json::objectValue);
    one[p.para.key] = p.para.value;
    paras.append(one);
  }
  out[error.errorParasName] = paras;
}

void NbiErrorToJson(const NbiError& error, Json::Value& out) {
  out = Json::Value(Json::objectValue);
  for (const NbiKeyValue* kv : {&error.errorType, &error.errorTag, &error.errorPath, &error.errorMessage})
    out[kv->key] = kv->value;
  NbiErrorInfoToJson(error, out[error.errorInfoName]);
}

void NbiErrorListToJson(const NbiErrorList& list, Json::Value& out) {
  out = Json::Value(Json::objectValue);
  Json::Value entries(Json::arrayValue);
  for (const NbiError& e : list.errors) {
    Json::Value one;
    NbiErrorToJson(e, one);
    entries.append(one);
  }
  out[list.name] = entries;
}

void NbiErrorsToJson(const NbiErrors& errors, Json::Value& out) {
  out = Json::Value(Json::objectValue);
  if (errors.lists.empty()) {
    out[errors.name] = Json::Value();
    return;
  }
  Json::Value lists(Json::arrayValue);
  for (const NbiErrorList& l : errors.lists) {
    Json::Value one;
    NbiErrorListToJson(l, one);
    lists.append(one);
  }
  out[errors.name] = lists;
}

// ---- handlers ----

namespace {

// The frame's checks, then the command's right (a server process holds it;
// a user needs it granted; the NEs are checked once the links are read),
// then the work.
template <class Work>
void RunWork(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response, const char* method,
             uint32_t cmdCode, Work work) {
  if (!CheckRequestWithContext(request, response, method)) return;
  ZetoRestNoteCommand(request, cmdCode);
  if (ns_satchel::CheckCaller(t_caller, cmdCode, ns_satchel::CallerNeed::kRight) != 0) {
    FiberTrace(1, "[FiberNBIRestHandler] user %u has no right for command %u: %s", t_caller.userId, cmdCode,
               request.getURI().c_str());
    ZetoRestRefuse(request, response);
    return;
  }
  NbiRestconfScope scope;
  work(request, response);
}

}  // namespace

void FiberNBIBatchCreateHandler::handleRequest(Poco::Net::HTTPServerRequest& request,
                                               Poco::Net::HTTPServerResponse& response) {
  RunWork(request, response, "POST", NBI_CMD_CREATE, handleBatchCreateRequest);
}

void FiberNBIBatchUpdateHandler::handleRequest(Poco::Net::HTTPServerRequest& request,
                                               Poco::Net::HTTPServerResponse& response) {
  RunWork(request, response, "POST", NBI_CMD_UPDATE, handleBatchUpdateRequest);
}

void FiberNBIBatchDeleteHandler::handleRequest(Poco::Net::HTTPServerRequest& request,
                                               Poco::Net::HTTPServerResponse& response) {
  RunWork(request, response, "POST", NBI_CMD_DELETE, handleBatchDeleteRequest);
}

void FiberNBICreateHandler::handleRequest(Poco::Net::HTTPServerRequest& request,
                                          Poco::Net::HTTPServerResponse& response) {
  RunWork(request, response, "POST", NBI_CMD_CREATE, handleCreateRequest);
}

void FiberNBIUpdateHandler::handleRequest(Poco::Net::HTTPServerRequest& request,
                                          Poco::Net::HTTPServerResponse& response) {
  RunWork(request, response, "PATCH", NBI_CMD_UPDATE, handleUpdateRequest);
}

void FiberNBIDeleteHandler::handleRequest(Poco::Net::HTTPServerRequest& request,
                                          Poco::Net::HTTPServerResponse& response) {
  RunWork(request, response, "DELETE", NBI_CMD_DELETE, handleDeleteRequest);
}

void FiberNBISingleHandler::handleRequest(Poco::Net::HTTPServerRequest& request,
                                          Poco::Net::HTTPServerResponse& response) {
  FiberTrace(3, "[FiberNBISingleHandler]receive a request:%s", request.getURI().c_str());
  response.setChunkedTransferEncoding(true);
  response.setContentType("application/json");
  auto it = g_mapNbiMethod.find(request.getMethod());
  std::unique_ptr<FiberNBIRestHandler> handler;
  if (it != g_mapNbiMethod.end()) {
    if (it->second == NBI_POST) handler.reset(new FiberNBICreateHandler);
    if (it->second == NBI_DELETE) handler.reset(new FiberNBIDeleteHandler);
    if (it->second == NBI_PATCH) handler.reset(new FiberNBIUpdateHandler);
  }
  if (!handler) {
    TraceUnsupported("[FiberNBISingleHandler] RegRequestHandler %s,%s,%d,%d does not support!", request);
    SendEmpty(response, 405);
    return;
  }
  FiberTrace(3, "[FiberNBISingleHandler]start handleRequest:%s", request.getURI().c_str());
  handler->handleRequest(request, response);
}

}  // namespace VUDO_fiber

int RegFiberNBIRest() {
  using namespace VUDO_fiber;
  ZETOWebServer* web = ZETOWebServer::Instance();
  if (web == nullptr) {
    FiberTrace(1, "[RegFiberNBIRest]start ZETOWebServer failed!ErrorCode:%i", -1);
    return -1;
  }
  web->regURI(NBI_PATH_BATCH_CREATE, new FiberNBIBatchCreateHandlerFactory);
  web->regURI(NBI_PATH_BATCH_UPDATE, new FiberNBIBatchUpdateHandlerFactory);
  web->regURI(NBI_PATH_BATCH_DELETE, new FiberNBIBatchDeleteHandlerFactory);
  web->regURI(NBI_PATH_LINKS, new FiberNBISingleHandlerFactory);
  const int rc = web->start();
  if (rc != 0)
    FiberTrace(1, "[RegFiberNBIRest]start ZETOWebServer failed!ErrorCode:%i", rc);
  else
    FiberTrace(1, "[RegFiberNBIRest]start ZETOWebServer Success.");
  return rc;
}
