// POST "/rest/stockhost/v2/ippool/actions/preallocate": pre-allocation of
// addresses of a subnet through the resource-pool service, under the pool
// lock. A pre-allocation is an allocation: the caller needs the right of
// link-address allocation (11536368).
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <json/json.h>

#include <istream>
#include <iterator>
#include <memory>
#include <sstream>

#include "CIPOperLockMgr.h"
#include "HandlerFactory.h"
#include "InvEmfRestAgent.h"
#include "IpAllocModule.h"
#include "IpAllocRestAgent.h"
#include "IpAllocUtil.h"
#include "SatchelRestCaller.h"
#include "ZETOWebServer.h"

const char* const kIpPreAllocPath = "/rest/stockhost/v2/ippool/actions/preallocate";

namespace {

constexpr int64_t kPreAllocFailed = 1107316892;  // 0x4200509C
constexpr int64_t kPoolLocked = 1107316897;      // 0x420050A1
constexpr uint32_t kAllocCmd = 11536368;

struct TypeRow {
  const char* name;
  unsigned count;
};
const TypeRow kTypes[5] = {{"", 0}, {"LINKIP", 2}, {"LSRID", 1}, {"NEMGMTIP", 1}, {"NEMGMTIP", 1}};

void SendHttpResult(Poco::Net::HTTPServerResponse& rsp, int status, const Json::Value& value) {
  rsp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
  std::ostream& out = rsp.send();
  Json::StreamWriterBuilder builder;
  std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
  if (writer == nullptr) {
    IpAllocLog("[SendHttpResult] Json::StreamWriterBuilder.newStreamWriter() return null");
    return;
  }
  writer->write(value, &out);
}

void SendEmpty(Poco::Net::HTTPServerResponse& rsp, int status) {
  rsp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
  rsp.setChunkedTransferEncoding(false);
  rsp.setContentLength(0);
  rsp.send();
}

}  // namespace

namespace IPALLOC {

class IPPreAllocHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    rsp.setChunkedTransferEncoding(true);
    rsp.setContentType("application/json");
    rsp.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
    IpAllocLog("URI: %s", req.getURI().c_str());
    if (req.getMethod() != "POST") {
      IpAllocLog("[IPPreAllocHandler] RegRequestHandler %s,%s,%d,%d is not POST!", req.getURI().c_str(),
                 req.getVersion().c_str(), static_cast<int>(req.size()), static_cast<int>(req.getContentLength()));
      return SendEmpty(rsp, 405);
    }
    if (ns_satchel::RefuseRestCaller(req, rsp, kAllocCmd, ns_satchel::CallerNeed::kRight)) {
      IpAllocLog("[IPPreAllocHandler] caller refused");
      return;
    }
    const std::string body((std::istreambuf_iterator<char>(req.stream())), std::istreambuf_iterator<char>());
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (reader == nullptr) {
      IpAllocLog("[IPPreAllocHandler] Json::CharReaderBuilder.newCharReader() return null");
      return SendEmpty(rsp, 400);
    }
    Json::Value in;
    std::string errors;
    if (!reader->parse(body.data(), body.data() + body.size(), &in, &errors) || !errors.empty()) {
      IpAllocLog("[IPPreAllocHandler] parse req failed!");
      return SendEmpty(rsp, 400);
    }
    if (!in.isObject()) {
      IpAllocLog("[IPPreAllocHandler] request body must be an json Object!");
      return SendEmpty(rsp, 400);
    }
    if (!in.isMember("type") || !in["type"].isUInt() || !in.isMember("subnetFDN") || !in["subnetFDN"].isString()) {
      IpAllocLog("[IPPreAllocHandler] request body must has type and subnetFDN para!");
      return SendEmpty(rsp, 400);
    }
    const unsigned type = in["type"].asUInt();
    const std::string subnet = in["subnetFDN"].asString();
    if (type < 1 || type > 4 || subnet.empty() || subnet.size() > 255) {
      IpAllocLog("[IPPreAllocHandler] request body type: %u and subnetFDN: %s para error!", type, subnet.c_str());
      return SendEmpty(rsp, 400);
    }
    std::string resId;
    const unsigned long rc = IPALLOC::GetSubnetResID(subnet, resId);
    if (rc != 0) {
      IpAllocLog("[IPPreAllocHandler] AdpNativeID2SubmapID fail,subnet fdn: %s,errCode: %d", subnet.c_str(),
                 static_cast<int>(rc));
      return SendEmpty(rsp, 400);
    }
    Json::Value out(Json::objectValue);
    CIPOperLockMgr lock(1);
    if (lock.IsLocked()) {
      IpAllocLog("[IPPreAllocHandler] NetID: %s, Type: %u subnetFdn: %s", resId.c_str(), type, subnet.c_str());
      const int r = IpAllocRestAgent::Instance()->PreallocateIP(kTypes[type].name, "", resId, kTypes[type].count, out);
      if (r != 0) out["retCode"] = static_cast<Json::Int64>(kPreAllocFailed);
    } else {
      IpAllocLog("[IPPreAllocHandler]GetAllocIPRanges ip pool is locked! %s, %u", subnet.c_str(), type);
      out["retCode"] = static_cast<Json::Int64>(kPoolLocked);
    }
    SendHttpResult(rsp, 200, out);
  }
};

class IPPreAllocHandlerFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override { return new IPPreAllocHandler(); }
};

}  // namespace IPALLOC

void RegIpPreAllocRest() {
  ZETOWebServer* web = ZETOWebServer::Instance();
  if (web == nullptr) {
    IpAllocLog("start ZETOWebServer failed!ErrorCode:%i, %s", -1, kIpPreAllocPath);
    return;
  }
  web->regURI(kIpPreAllocPath, new IPALLOC::IPPreAllocHandlerFactory());
  const int rc = web->start();
  if (rc != 0) {
    IpAllocLog("start ZETOWebServer failed!ErrorCode:%i, %s", rc, kIpPreAllocPath);
  } else {
    IpAllocLog("start ZETOWebServer Success, %s", kIpPreAllocPath);
  }
}

namespace IPALLOC {

unsigned long GetSubnetResID(const std::string& subnetFdn, std::string& resId) {
  if (subnetFdn == "/") {
    resId = "3";
    return 0;
  }
  std::string nativeId = subnetFdn;
  if (subnetFdn.find("SN=") == std::string::npos && subnetFdn.find(":101") == std::string::npos) {
    uint32_t topoId = 0;
    const unsigned long rc = UMINV_util::InvEmfRestAgent::AdpSubmapID2NativeID(subnetFdn, nativeId, topoId);
    if (rc != 0) return rc;
  }
  return UMINV_util::InvEmfRestAgent::GetResIdByNativeId("Subnet", nativeId, resId);
}

}  // namespace IPALLOC
