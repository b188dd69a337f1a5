#pragma once
// The restconf link resources of the fibre module: four paths on the
// process's web server (batch create, batch update, batch delete, and the
// links data path for a single POST, PATCH or DELETE), the request frame
// (method, per-thread request context, token), the link bodies and their
// validation, the create, update and delete work and their answers.

#include <Poco/Net/HTTPRequestHandler.h>
#include <json/json.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FiberChange.h"
#include "FiberDelete.h"
#include "FiberEndKey.h"  // CollectFiberEndNeIDs
#include "HandlerFactory.h"
#include "HostInvRecords.h"
#include "NbiLink.h"
#include "UtilMibLinkweave.h"

struct FiberCreateItem;

namespace VUDO_fiber {

// The paths served.
extern const char* const NBI_PATH_BATCH_CREATE;  // ".../links/action/batch-create-links"
extern const char* const NBI_PATH_BATCH_UPDATE;  // ".../links/action/batch-update-links"
extern const char* const NBI_PATH_BATCH_DELETE;  // ".../links/action/batch-delete-links"
extern const char* const NBI_PATH_LINKS;         // "/restconf/v1/data/vornak-zpv-resource-links:links"

// Command codes and the operate-on kind of the link work.
constexpr uint32_t NBI_CMD_CREATE = 11534909;  // 0xb0023d
constexpr uint32_t NBI_CMD_UPDATE = 11534912;  // 0xb00240
constexpr uint32_t NBI_CMD_DELETE = 11535413;  // 0xb00435
constexpr uint32_t NBI_OPERATE_ON = 3;         // NEs and NM
constexpr size_t NBI_MAX_LINKS = 30;
// Largest body a link resource reads; a longer one is refused as unreadable.
constexpr size_t NBI_MAX_BODY = 1 << 20;
// Deepest JSON nesting a link body may have.
constexpr int NBI_MAX_DEPTH = 64;

// Method texts to codes; read only after load.
enum NbiMethod { NBI_POST = 0, NBI_PUT = 1, NBI_DELETE = 2, NBI_GET = 3, NBI_PATCH = 4 };
extern const std::map<std::string, int> g_mapNbiMethod;

// The request as the link handlers see it, one per thread. The user id and
// client address are those the request names ("x-user-id",
// "x-real-client-addr"); `tokenUserId` is the user the token proves, whose
// rights are checked.
struct RestRequestContext {
  bool initialised = false;
  uint32_t clientAddr = 0;
  uint32_t userId = 0;
  uint32_t tokenUserId = 0;
  bool fromServer = false;  // a server process's service token, no user
  std::string method;
  std::string uri;
  bool restconf = false;
};
void EnsureRestRequestContext();
RestRequestContext& CurrentRestRequestContext();
void FillRestRequestContext(Poco::Net::HTTPServerRequest& request);

// The per-request context of a link handler, copied from the thread's at
// entry.
struct NbiHandlerField {
  uint32_t clientAddr = 0;
  uint32_t userId = 0;
  uint32_t tokenUserId = 0;
  bool fromServer = false;
  std::string method;
  std::string uri;
  uint8_t restconf = 0;
  uint32_t cmdCode = 0;
  uint64_t result = 0;
  uint32_t operateOn = NBI_OPERATE_ON;
};
NbiHandlerField MakeNbiHandlerField(uint32_t cmdCode);

// While it lives: the thread's restconf flag set and the operation logs of
// the thread carry the request's user and client address.
class NbiRestconfScope {
 public:
  NbiRestconfScope();
  ~NbiRestconfScope();
  NbiRestconfScope(const NbiRestconfScope&) = delete;
  NbiRestconfScope& operator=(const NbiRestconfScope&) = delete;
};

// ---- request frame ----
// Prepares the answer (chunked, JSON, 200); a method other than `method`
// gets 405 without body; fills the thread's context; a token that the
// security service does not accept for the named user gets 401 without body.
bool CheckRequestWithContext(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                             const std::string& method);
// Reads the body as one JSON object: 0, or -1 with one error entry
// ("fibernbi.req_isnull", "fibernbi.parse_req_failed" for a body that is no
// JSON, too long or nested too deep, "fibernbi.req_not_json").
int parseBatchCreateReq(Poco::Net::HTTPServerRequest& request, Json::Value& out, NbiErrors& errors);
// Sends the head as set and the value pretty-printed.
void SendHttpResult(Poco::Net::HTTPServerResponse& response, const Json::Value& value);
void SetNbiErrorPath(NbiErrors& errors, const std::string& path);
void NbiErrorInfoToJson(const NbiError& error, Json::Value& out);
void NbiErrorToJson(const NbiError& error, Json::Value& out);
void NbiErrorListToJson(const NbiErrorList& list, Json::Value& out);
void NbiErrorsToJson(const NbiErrors& errors, Json::Value& out);

// ---- link bodies ----
bool parseOneDoubleAttr(const Json::Value& req, const std::string& name, double& out, bool required, NbiErrors& errors);
bool parseOneIntAttr(const Json::Value& req, const std::string& name, int& out, bool required, NbiErrors& errors);
bool parseLength(const Json::Value& req, NbiLink& link, bool required, NbiErrors& errors);
bool parseDesignedLoss(const Json::Value& req, NbiLink& link, bool required, NbiErrors& errors);
bool parseLatency(const Json::Value& req, NbiLink& link, bool required, NbiErrors& errors);
bool parseRemark(const Json::Value& req, NbiLink& link, bool required, NbiErrors& errors);
bool parseUserLabel(const Json::Value& req, NbiLink& link, bool required, NbiErrors& errors);
bool parseName(const Json::Value& req, NbiLink& link, bool required, NbiErrors& errors);
bool parseResIdAttr(const Json::Value& req, const std::string& name, std::string& out, bool required,
                    NbiErrors& errors);
bool isValidResID(const Json::Value& value, const std::string& name, std::string& out, NbiErrors& errors);
bool IsUuidText(const std::string& text);
// The last path segment of the request URI (query cut off), which must be a
// UUID.
bool validateResId(Poco::Net::HTTPServerRequest& request, std::string& resId, NbiErrors& errors);
bool parseOneLink(const Json::Value& obj, NbiLink& link, bool create, NbiErrors& errors);
bool parseFibers(const Json::Value& obj, const std::string& listName, std::vector<NbiLink>& links, bool create,
                 NbiErrors& errors);
bool parseCreateFibersReq(const Json::Value& root, std::vector<NbiLink>& links, NbiErrors& errors);
bool parseUpdateFibersReq(const Json::Value& root, std::vector<NbiLink>& links, NbiErrors& errors);
bool parseDeleteFibersReq(const Json::Value& root, NbiDeleteInput& input, NbiErrors& errors);
int ParseBatchCreateBody(Poco::Net::HTTPServerRequest& request, std::vector<NbiLink>& links, NbiErrors& errors);
int ParseBatchDeleteBody(Poco::Net::HTTPServerRequest& request, NbiDeleteInput& input, NbiErrors& errors);
int parseCreateReq(Poco::Net::HTTPServerRequest& request, NbiLinkBody& body, NbiErrors& errors);

// ---- answers ----
void NbiLinkToJson(const NbiLink& link, Json::Value& out);
void NbiLinksToJson(const std::vector<NbiLink>& links, Json::Value& out);
void NbiLinkResultsToJson(const std::vector<NbiLinkResult>& results, Json::Value& out);
void BatchLinksRspToJson(const NbiLinkResults& results, Json::Value& body);
void SendBatchLinksRsp(const NbiLinkResults& results, Poco::Net::HTTPServerResponse& response);
// Sends the errors body with the status set; writes the failure log when the
// context's user id is not 0.
void SendNbiErrors(Poco::Net::HTTPServerResponse& response, NbiErrors& errors, const NbiHandlerField& field);
void WriteNbiFailLog(int status, const NbiErrors& errors, const NbiHandlerField& field);
// The detail text of the failure log: every message followed by ";", after
// the text of "0x300000" (status 400) or "0x300001" (status 500).
std::string BuildNbiFailDetail(int status, const NbiErrors& errors);

// ---- resource service and id mapping ----
// Native ids of resource ids of a resource class: false when the query
// failed; ids the service does not know are absent.
bool GetNativeIDByResID(const std::string& className, const std::vector<std::string>& resIds,
                        std::map<std::string, std::string>& nativeIds);
// Registers a new UUID for each native id with the id-mapping service: 0, or
// -1 when no body could be written.
int InsertUUID2IDmapping(const std::set<std::string>& nativeIds);
// The resource ids of native ids: those the id-mapping service knows, then,
// with new ones registered for the others, all read back.
void MapNativeIDs2ResIDs(const std::set<std::string>& nativeIds, std::map<std::string, std::string>& resIds);
// The same for the native ids of the items created.
void MapCreatedFiberResIDs(const std::list<FiberCreateItem>& items, std::map<std::string, std::string>& resIds);

// ---- create ----
typedef std::list<std::pair<ns_utilmib::TELinkweave, TESingleReturn>> NbiFiberResults;
bool getPortNativeIDs(const std::vector<NbiLink>& links, std::map<std::string, std::string>& ports, NbiErrors& errors,
                      int& status);
// The fibre of one link; its build and maintain user are the name of the
// requesting user (none for user 0).
bool FillFiberFromLink(const NbiLink& link, ns_utilmib::TELinkweave& fiber,
                       const std::map<std::string, std::string>& ports, uint32_t userId, NbiErrors& errors);
bool fillCreateFibers(const std::vector<NbiLink>& links, std::list<FiberCreateItem>& items, uint32_t userId,
                      NbiErrors& errors, int& status);
// The same for the one link of a single create.
bool fillCreateOneFiber(const NbiLink& link, std::list<FiberCreateItem>& items, uint32_t userId, NbiErrors& errors,
                        int& status);
// The user's right on every end NE of the fibres (the user the token
// proved): false with "fibernbi.no_device_right".
bool checkDomainRight(const NbiHandlerField& field, const std::list<ns_utilmib::TELinkweave>& fibers,
                      NbiErrors& errors);
// The answers of a creation, with the resource ids of its created fibres
// (MapCreatedFiberResIDs of its items).
void fillBatchCreateRsp(const std::list<FiberCreateItem>& items, const std::vector<NbiLink>& links,
                        Poco::Net::HTTPServerResponse& response, NbiFiberResults& results);
void sendCreateRsp(const std::list<FiberCreateItem>& items, NbiLinkBody& body, Poco::Net::HTTPServerResponse& response,
                   NbiFiberResults& results, const NbiHandlerField& field);
void handleBatchCreateRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
void handleCreateRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

// ---- update ----
bool getFiberIDByResID(const std::vector<NbiLink>& links, std::map<std::string, ns_utilmib::TELinkweave>& fibers,
                       NbiErrors& errors, int& status);
bool getUpdateFiberByResIDs(const std::vector<NbiLink>& links, std::map<std::string, ns_utilmib::TELinkweave>& fibers,
                            NbiErrors& errors, int& status);
// The single answer: 204 without body, or the first failure (lowest fibre
// id) as the one error, the status left as set.
void sendUpdateRsp(Poco::Net::HTTPServerResponse& response, const FiberChangeFailures& failures,
                   const NbiHandlerField& field);
// The batch answer: the request's links split by the change's failures.
void fillBatchUpdateRsp(std::map<std::string, ns_utilmib::TELinkweave>& fibers, const std::vector<NbiLink>& links,
                        Poco::Net::HTTPServerResponse& response, const FiberChangeFailures& failures);
void handleUpdateRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
void handleBatchUpdateRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

// ---- delete ----
bool getDeleteFiberByResID(const std::string& resId, std::list<ns_utilmib::TELinkweave>& fibers, NbiErrors& errors,
                           int& status);
bool getDeleteFiberByResIDs(const NbiDeleteInput& input, std::list<ns_utilmib::TELinkweave>& fibers, NbiErrors& errors,
                            int& status);
// 204 without body when every deletion of the results succeeded, else 500
// with one error per failed fibre.
void sendDeleteRsp(const FiberDeletePairList& results, Poco::Net::HTTPServerResponse& response,
                   const NbiHandlerField& field);
void handleDeleteRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
void handleBatchDeleteRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

// ---- handlers and factories ----
class FiberNBIRestHandler : public Poco::Net::HTTPRequestHandler {
 public:
  ~FiberNBIRestHandler() override = default;
};
class FiberNBIBatchCreateHandler : public FiberNBIRestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override;
};
class FiberNBIBatchUpdateHandler : public FiberNBIRestHandler {
 public:
  // The body's "input" and its "update-links": 0, or the body reader's
  // result or -1.
  static int parseBatchUpdateReq(Poco::Net::HTTPServerRequest& request, std::vector<NbiLink>& links,
                                 NbiErrors& errors);
  void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override;
};
class FiberNBIBatchDeleteHandler : public FiberNBIRestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override;
};
class FiberNBISingleHandler : public FiberNBIRestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override;
};
class FiberNBICreateHandler : public FiberNBIBatchCreateHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override;
};
class FiberNBIUpdateHandler : public FiberNBIBatchUpdateHandler {
 public:
  // The res-id of the path, then the body's "link" (update rules) with that
  // res-id: 0, or the body reader's result or -1.
  static int parseUpdateReq(Poco::Net::HTTPServerRequest& request, NbiLinkBody& body, NbiErrors& errors);
  void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override;
};
class FiberNBIDeleteHandler : public FiberNBIBatchDeleteHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override;
};

class FiberNBIRestHandlerFactory : public HandlerFactory {};
template <class H>
class FiberNBIHandlerFactoryOf : public FiberNBIRestHandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override { return new H; }
};
typedef FiberNBIHandlerFactoryOf<FiberNBIBatchCreateHandler> FiberNBIBatchCreateHandlerFactory;
typedef FiberNBIHandlerFactoryOf<FiberNBIBatchUpdateHandler> FiberNBIBatchUpdateHandlerFactory;
typedef FiberNBIHandlerFactoryOf<FiberNBIBatchDeleteHandler> FiberNBIBatchDeleteHandlerFactory;
typedef FiberNBIHandlerFactoryOf<FiberNBISingleHandler> FiberNBISingleHandlerFactory;

}  // namespace VUDO_fiber
