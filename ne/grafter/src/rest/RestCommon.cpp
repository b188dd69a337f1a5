#include "RestCommon.h"

#include <stdexcept>

#include "GrafterLog.h"
#include "MantleJsonRead.h"
#include "SatchelRestCaller.h"
#include "StringUtils.h"
#include "ZetoRestCaller.h"

namespace GrafterRest {

bool CallerServed(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp, uint32_t cmdCode,
                  ns_satchel::CallerNeed need, const char* resource) {
  if (!ns_satchel::RefuseRestCaller(req, rsp, cmdCode, need)) return true;
  LogProcess::Warn(std::string("[") + resource + "] " + req.getMethod() + " " + req.getURI() +
                       " refused: the caller may not have it served",
                   GRAFTER_HERE);
  return false;
}

void LogRequestLine(const char* tag, Poco::Net::HTTPServerRequest& req) {
  LogProcess::Info(std::string(tag) + format("%s,%s,%s,%d,%d", req.getMethod().c_str(), req.getURI().c_str(),
                                             req.getVersion().c_str(), static_cast<int>(req.size()),
                                             static_cast<int>(req.getContentLength())),
                   GRAFTER_HERE);
}

void Prepare(Poco::Net::HTTPServerResponse& rsp) {
  rsp.setChunkedTransferEncoding(true);
  rsp.setContentType("application/json");
}

void SendJson(Poco::Net::HTTPServerResponse& rsp, int status, const Json::Value& root) {
  rsp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
  Prepare(rsp);
  rsp.send() << root.toStyledString();
}

void SendEmpty(Poco::Net::HTTPServerResponse& rsp, int status) {
  rsp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
  Prepare(rsp);
  rsp.send();
}

namespace {
template <class T, class F>
T Read(const Json::Value& v, const char* key, T dflt, F conv) {
  T value = dflt;
  if (!ns_mantlekit::GuardedJsonRead<std::exception>(key, GRAFTER_HERE, [&] { value = conv(v[key]); })) return dflt;
  return value;
}
}  // namespace

std::string Text(const Json::Value& v, const char* key) {
  return Read<std::string>(v, key, std::string(), [](const Json::Value& m) { return m.asString(); });
}

int Int(const Json::Value& v, const char* key) {
  return Read<int>(v, key, 0, [](const Json::Value& m) { return m.asInt(); });
}

}  // namespace GrafterRest
