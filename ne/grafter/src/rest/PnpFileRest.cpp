#include <Poco/Net/HTTPRequestHandler.h>

#include <memory>
#include <sstream>

#include "GrafterLog.h"
#include "GrafterRest.h"
#include "HttpMsgOper.h"
#include "PlinthDb.h"
#include "PlinthTrace.h"
#include "RestCommon.h"
#include "StringUtils.h"
#include "ZETOWebServer.h"
#include "udao.h"
#include "ZetoRestBody.h"

const std::string kPnpFilePath = "/rest/gatehouse/v1/pnpfile";
const std::string kPnpFileRegistPath = "/rest/gatehouse/v1/pnpfile/action/registpnpfile";
const std::string kPnpFileDeletePath = "/rest/gatehouse/v1/pnpfile/action/deletepnpfile";

namespace {

constexpr uint32_t kErrDatabase = 0x0B000013;

bool Parse(const std::string& body, Json::Value& doc, std::string& errors) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  return reader->parse(body.data(), body.data() + body.size(), &doc, &errors);
}

bool HasAll(const Json::Value& v, std::initializer_list<const char*> keys) {
  if (!v.isObject()) return false;
  for (const char* k : keys)
    if (!v.isMember(k)) return false;
  return true;
}

void Message(Json::Value& root, const char* text) {
  root = Json::Value(Json::objectValue);
  root["message"] = text;
}

std::string QueryText() {
  return "select domain, devSerials, resType, resName, reserve, pnpfile from " +
         Plinth::CombineDbNameObject("MCDB", "tbl_PnpFilePath");
}

class QueryFramePnpHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    GrafterRest::LogRequestLine("[QueryFramePnpHandler]", req);
    Json::Value root;
    int status = 200;
    const std::string uri = req.getURI(), method = req.getMethod();
    const std::string body = ZetoRestBodyText(req);
    LogProcess::Info("Request content : " + body, GRAFTER_HERE);
    // Recording and deleting files need the right of the plug-and-play
    // data; the listing names no file and is served to anyone.
    const bool regist = uri == kPnpFileRegistPath && method == "PUT";
    const bool remove = uri == kPnpFileDeletePath && method == "POST";
    const bool query = !regist && !remove && startsWith(uri, kPnpFilePath) && method == "GET";
    if ((regist || remove) && !GrafterRest::CallerServed(req, rsp, GrafterRest::kPnpDataRight,
                                                         ns_satchel::CallerNeed::kRight, "QueryFramePnpHandler"))
      return;
    if (regist) {
      RegisterPNPFilesInfo(body, root, status);
    } else if (remove) {
      DeletePNPRecordInfo(body, root, status);
    } else if (query) {
      CheckPNPFilesInfo(uri, root, status);
    } else {
      LogProcess::Error(0xFFFFFFFFu, "PnpServer URI data is invalid.", GRAFTER_HERE);
      status = 400;
      Message(root, "failed to parse PnpServer URL data.");
    }
    LogProcess::Info("rsp: " + root.toStyledString(), GRAFTER_HERE);
    GrafterRest::SendJson(rsp, status, root);
  }
};

}  // namespace

void RegisterPNPFilesInfo(const std::string& body, Json::Value& root, int& status) {
  Json::Value doc;
  std::string errors;
  if (!Parse(body, doc, errors)) {
    LogProcess::Error(0xFFFFFFFFu, "failed to parse RegisterPNPFilesInfo reg json data." + errors, GRAFTER_HERE);
    status = 500;
    return Message(root, "failed to parse reg json data 1.");
  }
  if (!HasAll(doc, {"domain", "devSerials", "resName", "reserve", "pnpfile"})) {
    status = 400;
    LogProcess::Error(0xFFFFFFFFu, "400 Bad Request", GRAFTER_HERE);
    return Message(root, "failed to parse jsonReqFlag.");
  }
  FramePNP::ResourceID id;
  id.iResType = doc.isMember("resType") ? GrafterRest::Int(doc, "resType") : 0;
  id.strDomain = GrafterRest::Text(doc, "domain");
  id.iDevSerials = GrafterRest::Text(doc, "devSerials");
  id.strResName = GrafterRest::Text(doc, "resName");
  id.strReserve = GrafterRest::Text(doc, "reserve");
  const std::string file = GrafterRest::Text(doc, "pnpfile");
  if (id.strDomain.empty() || id.iDevSerials.empty() || id.strResName.empty() || id.strReserve.empty() ||
      file.empty()) {
    status = 400;
    Plinth::Trace("[RegisterPNPFilesInfo] Input string is NULL or empty!");
    return Message(root, "Input string is NULL or empty!");
  }
  // Only a file of the plug-and-play folders may be recorded: the recorded
  // files are handed to every client that lacks them.
  std::string why;
  if (!FramePNP::IsPnpFilePath(file, nullptr, &why)) {
    status = 400;
    LogProcess::Error(0xFFFFFFFFu, "[RegisterPNPFilesInfo] pnpfile refused (" + why + "): " + file, GRAFTER_HERE);
    return Message(root, "pnpfile is not a file of a plug-and-play folder.");
  }
  const int rc = FramePNP::RecordPNPFile(id, file);
  if (rc != 0) {
    status = 590;
    root = Json::Value(Json::objectValue);
    root["errorcode"] = rc;
    root["message"] = "PNP File Regist failed";
    root["operateObject"] = "appName";
  }
}

void DeletePNPRecordInfo(const std::string& body, Json::Value& root, int& status) {
  Json::Value doc;
  std::string errors;
  if (!Parse(body, doc, errors)) {
    LogProcess::Error(0xFFFFFFFFu, "failed to parse DeletePNPRecordInfo reg json data." + errors, GRAFTER_HERE);
    status = 500;
    return Message(root, "failed to parse reg json data 3");
  }
  if (!HasAll(doc, {"domain", "devSerials", "resName", "resType"})) {
    status = 400;
    LogProcess::Error(0xFFFFFFFFu, "400 Bad Request", GRAFTER_HERE);
    return Message(root, "failed to parse jsonReqFlag.");
  }
  FramePNP::ResourceID id;
  id.iResType = GrafterRest::Int(doc, "resType");
  id.strDomain = GrafterRest::Text(doc, "domain");
  id.iDevSerials = GrafterRest::Text(doc, "devSerials");
  id.strResName = GrafterRest::Text(doc, "resName");
  if (id.strDomain.empty() || id.iDevSerials.empty() || id.strResName.empty()) {
    status = 400;
    Plinth::Trace("[DeletePNPRecordInfo] Input string is NULL or empty!");
    return Message(root, "Input string is NULL or empty!");
  }
  const int rc = FramePNP::DeletePnpExcludeReserve(id);
  if (rc == 0) return Message(root, "200 No Content");
  status = 590;
  root = Json::Value(Json::objectValue);
  root["errorcode"] = rc;
  root["message"] = "PNP File Path delete failed";
  root["operateObject"] = "appName";
}

void CheckPNPFilesInfo(const std::string& uri, Json::Value& root, int& status) {
  if (uri.size() <= kPnpFilePath.size()) {
    LogProcess::Error(0xFFFFFFFFu, "failed to parse CheckPNPFilesInfo reg json data.", GRAFTER_HERE);
    status = 400;
    return Message(root, "The res Length is too short");
  }
  const std::string name = COURIER::DecodeParam(uri.substr(kPnpFilePath.size() + 1));
  std::list<FramePNP::ResourceID> rows;
  const uint32_t rc = KvtPfFrame::QueryPnpInfo(name, rows);
  if (rc != 0) {
    // A failed query is a failure of the server, not an empty answer.
    LogProcess::Error(rc, "QueryPnpInfo failed.", GRAFTER_HERE);
    status = 590;
    root = Json::Value(Json::objectValue);
    root["errorcode"] = Json::UInt(rc);
    root["message"] = "PNP File Path query failed";
    root["operateObject"] = "appName";
    return;
  }
  Json::Value list;
  for (const FramePNP::ResourceID& r : rows) {
    Json::Value e;
    e["domain"] = r.strDomain;
    e["devSerials"] = r.iDevSerials;
    e["resType"] = r.iResType;
    e["resName"] = r.strResName;
    e["reserve"] = r.strReserve;
    list["TypePnpInfo"].append(e);
  }
  root["TypePnpInfoList"].append(list);
  root["message"] = "200 No Content";
}

uint32_t KvtPfFrame::QueryPnpInfo(const std::string& resName, std::list<FramePNP::ResourceID>& out) {
  const std::string sql = QueryText();
  dao::CCursorTable r;
  FramePNP::QueryPnpInfo(resName, r);
  const uint32_t code = static_cast<uint32_t>(Plinth::GetDBErrCode(r, sql.c_str()));
  if (code != 0) {
    Plinth::Trace("[KvtPfFrame::QueryPnpInfo] exec sql failed. sql=%s.", sql.c_str());
    return code;
  }
  if (r.GetExecStatus().m_iStatus != 0) {
    Plinth::Trace("[KvtPfFrame::QueryPnpInfo] resultTable is in Valid. sql=%s.", sql.c_str());
    return kErrDatabase;
  }
  while (r.FetchNextRow()) {
    FramePNP::ResourceID id;
    r >> id.strDomain >> id.iDevSerials >> id.iResType >> id.strResName >> id.strReserve;
    out.push_back(id);
  }
  return 0;
}

Poco::Net::HTTPRequestHandler* FramePNPFactory::CreateHandler() { return new QueryFramePnpHandler(); }

void RegPnpFileRest() {
  for (const std::string* p : {&kPnpFileRegistPath, &kPnpFilePath, &kPnpFileDeletePath}) {
    ZETOWebServer* web = ZETOWebServer::Instance();
    if (web == nullptr) return;
    web->regURI(*p, new FramePNPFactory());
  }
}
