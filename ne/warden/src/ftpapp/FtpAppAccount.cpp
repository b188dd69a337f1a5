#include "FtpAppAccount.h"

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <json/json.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "HttpMsgOper.h"
#include "JsonUtils.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "MantleJsonRead.h"
#include "PlinthDb.h"
#include "PlinthTrace.h"
#include "WardenCaller.h"
#include "udao.h"
#include "ZetoRestBody.h"

namespace GATEHOUSE_FTPAPP_MANAGER {

const std::string kFtpAppPath = "/rest/gatehouse/v1/ftpappaccount";

namespace {

const char* kFile = "FtpAppAccount";
constexpr int kErrLoad = 0x42000043;

LocationInfo Here(const char* fn, int line) { return LocationInfo(kFile, fn, line); }

dao::CParamValue Text(const std::string& v) { return dao::CParamValue(dao::CDbValue::Text(v)); }
dao::CParamValue Int(int v) { return dao::CParamValue(dao::CDbValue::Int(v)); }

void SendEmpty(Poco::Net::HTTPServerResponse& rsp, int status) {
  rsp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
  rsp.setContentLength(0);
  rsp.send();
}

void SendJson(Poco::Net::HTTPServerResponse& rsp, int status, const std::string& text) {
  rsp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
  rsp.setChunkedTransferEncoding(true);
  rsp.setContentType("application/json");
  rsp.send() << text;
}

void SendError(Poco::Net::HTTPServerResponse& rsp, int code, const std::string& app, const char* msg) {
  Json::Value v;
  v["errorcode"] = code;
  v["operateObject"] = app;
  v["message"] = msg;
  SendJson(rsp, 590, Json::StyledWriter().write(v));
}

struct FtpMessProcTool {
  // The body, its lines joined without their line ends, as JSON: false when
  // it does not parse.
  static bool ParseReqBody(Poco::Net::HTTPServerRequest& req, Json::Value& doc) {
    if (JsonUtils::ParseToJson(doc, ZetoRestBodyText(req)) != 0) {
      LogProcess::Error(0xFFFFFFFFu, "[FtpMessProcTool::ParseReqBody]ParseToJson failed", Here("ParseReqBody", __LINE__));
      return false;
    }
    return true;
  }
};

// A member by the JSON library's conversion; absent or unconvertible gives
// the default (the failed conversion is logged).
template <class T, class F>
T Field(const Json::Value& doc, const char* key, T dflt, F conv) {
  if (!doc.isMember(key)) return dflt;
  T value = dflt;
  if (!ns_mantlekit::GuardedJsonRead(key, Here("Field", __LINE__), [&] { value = conv(doc[key]); })) return dflt;
  return value;
}
std::string TextField(const Json::Value& doc, const char* key) {
  return Field<std::string>(doc, key, std::string(), [](const Json::Value& v) { return v.asString(); });
}
int IntField(const Json::Value& doc, const char* key) {
  return Field<int>(doc, key, -1, [](const Json::Value& v) { return v.asInt(); });
}

// The URI behind the path: "" when it is the bare path.
std::string Behind(const std::string& uri) {
  const std::string::size_type at = uri.find(kFtpAppPath);
  return uri.substr(at + kFtpAppPath.size());
}
// The application name: the URL-decoded text from the second character
// behind the path (the first, normally '/', is skipped whatever it is).
std::string AppName(const std::string& behind) {
  return behind.size() <= 1 ? std::string() : COURIER::DecodeParam(behind.substr(1));
}

// One processor per method the resource serves.
class FtpURLProcessor {
 public:
  virtual ~FtpURLProcessor() = default;
  virtual void ProcFTPURLReq(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) = 0;
  virtual std::string GetMethod() = 0;
};

class FtpGetURLProcessor : public FtpURLProcessor {
 public:
  std::string GetMethod() override { return "GET"; }
  void ProcFTPURLReq(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override;
};
class FtpDelURLProcessor : public FtpURLProcessor {
 public:
  std::string GetMethod() override { return "DELETE"; }
  void ProcFTPURLReq(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override;
};
class FtpPutURLProcessor : public FtpURLProcessor {
 public:
  std::string GetMethod() override { return "PUT"; }
  void ProcFTPURLReq(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override;
};
class FtpPostURLProcessor : public FtpURLProcessor {
 public:
  std::string GetMethod() override { return "POST"; }
  void ProcFTPURLReq(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override;
};

void FtpGetURLProcessor::ProcFTPURLReq(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) {
  const std::string behind = Behind(req.getURI());
  if (behind.empty()) {
    Plinth::Trace("[FtpGetURLProcessor]req is invalid");
    return SendEmpty(rsp, 400);
  }
  Json::Value v;
  if (FtpAppHandler::LoadFTPAppFromDB(AppName(behind), v) != 0) return SendEmpty(rsp, 400);
  SendJson(rsp, 200, Json::StyledWriter().write(v));
}

void FtpDelURLProcessor::ProcFTPURLReq(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) {
  const std::string behind = Behind(req.getURI());
  if (behind.empty()) {
    Plinth::Trace("[FtpDelURLProcessor]req is invalid");
    return SendEmpty(rsp, 400);
  }
  const std::string app = AppName(behind);
  if (app.empty()) {
    Plinth::Trace("[FtpAppHandler::handleRequest]handleRequest: appName is null");
    return SendEmpty(rsp, 400);
  }
  const int code = FtpAppHandler::DeleteFTPAppFromDB(app);
  if (code != 0) return SendError(rsp, code, app, "FTP APP delete failed.");
  SendEmpty(rsp, 200);
}

// The body object with a non-empty text "appName", or false.
bool AppBody(Poco::Net::HTTPServerRequest& req, Json::Value& doc, std::string& app) {
  if (!FtpMessProcTool::ParseReqBody(req, doc) || !doc.isObject() || !doc.isMember("appName")) return false;
  app = TextField(doc, "appName");
  return !app.empty();
}

void FtpPostURLProcessor::ProcFTPURLReq(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) {
  if (!Behind(req.getURI()).empty()) {
    Plinth::Trace("[HandlePostRequest]req is invalid");
    return SendEmpty(rsp, 400);
  }
  Json::Value doc;
  std::string app;
  if (!AppBody(req, doc, app)) return SendEmpty(rsp, 400);
  if (!doc.isMember("allowModify") || !doc.isMember("appDesc") || !doc.isMember("ftpAccount"))
    return SendEmpty(rsp, 400);
  const int code =
      FtpAppHandler::SaveFTPAppToDB(app, TextField(doc, "appDesc"), TextField(doc, "ftpAccount"), IntField(doc, "allowModify"));
  if (code != 0) return SendError(rsp, code, app, "FTP APP regist failed.");
  SendEmpty(rsp, 200);
}

void FtpPutURLProcessor::ProcFTPURLReq(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) {
  if (!Behind(req.getURI()).empty()) {
    Plinth::Trace("[FtpPutURLProcessor]req is invalid");
    return SendEmpty(rsp, 400);
  }
  Json::Value doc;
  std::string app;
  if (!AppBody(req, doc, app)) return SendEmpty(rsp, 400);
  const int code = FtpAppHandler::UpdateFTPAppAccountToDB(app, TextField(doc, "appDesc"), TextField(doc, "ftpAccount"),
                                           IntField(doc, "allowModify"));
  if (code != 0) return SendError(rsp, code, app, "FTP APP Acount update failed.");
  SendEmpty(rsp, 200);
}

// The processors in the order the handler tries them, made at load and
// destroyed at exit.
const std::vector<std::unique_ptr<FtpURLProcessor>>& Processors() {
  static const std::vector<std::unique_ptr<FtpURLProcessor>> list = [] {
    std::vector<std::unique_ptr<FtpURLProcessor>> v;
    v.emplace_back(new FtpGetURLProcessor());
    v.emplace_back(new FtpDelURLProcessor());
    v.emplace_back(new FtpPutURLProcessor());
    v.emplace_back(new FtpPostURLProcessor());
    return v;
  }();
  return list;
}
const bool g_processorsMade = !Processors().empty();


int Code(const dao::CExecStatus& st, const char* context, const char* trace) {
  const int code = static_cast<int>(Plinth::GetDBErrCode(st, context));
  if (code != 0) Plinth::Trace(trace, code);
  return code;
}

}  // namespace

int CreateFtpAppTable() {
  dao::CSqlSession s;
  return static_cast<int>(
      Plinth::GetDBErrCode(s.ExecAnySql("FtpAppMgrDAO::CreateTable__ExecSql", dao::no_param), "CreateFtpAppTable"));
}

int FtpAppHandler::SaveFTPAppToDB(const std::string& appName, const std::string& appDesc, const std::string& ftpAccount,
                   int allowModify) {
  dao::CParamSet p;
  p.Set("appName", Text(appName));
  p.Set("appDesc", Text(appDesc));
  p.Set("ftpAccount", Text(ftpAccount));
  p.Set("allowModify", Int(allowModify));
  dao::CSqlSession s;
  return Code(s.Insert("FtpAppMgrDAO::SaveFTPAppToDB__ExecSql", p), "SaveFTPAppToDB__ExecSql execed fail.",
              "[FtpAppHandler::SaveFTPAppToDB] errCode=%d");
}

int FtpAppHandler::UpdateFTPAppAccountToDB(const std::string& appName, const std::string& appDesc, const std::string& ftpAccount,
                            int allowModify) {
  // A given flag changes the flag alone; otherwise the account, with the
  // description when one is given; a description alone changes nothing.
  dao::CParamSet p;
  p.Set("appName", Text(appName));
  const char* statement = nullptr;
  if (allowModify != -1) {
    p.Set("allowModify", Int(allowModify));
    statement = "FtpAppMgrDAO::UpdateFTPAppFlagToDB__ExecSql";
  } else if (!ftpAccount.empty()) {
    p.Set("ftpAccount", Text(ftpAccount));
    if (!appDesc.empty()) {
      p.Set("appDesc", Text(appDesc));
      statement = "FtpAppMgrDAO::UpdateFTPAppInfoToDB__ExecSql";
    } else {
      statement = "FtpAppMgrDAO::UpdateFTPAppAccountToDB__ExecSql";
    }
  }
  if (statement == nullptr) return 0;
  dao::CSqlSession s;
  return Code(s.Update(statement, p), "UpdateFTPAppInfoToDB__ExecSql execed fail.",
              "[FtpAppHandler::UpdateFTPAppAccountToDB] errCode=%d");
}

int FtpAppHandler::DeleteFTPAppFromDB(const std::string& appName) {
  dao::CParamSet p;
  p.Set("appName", Text(appName));
  dao::CSqlSession s;
  return Code(s.Delete("FtpAppMgrDAO::DeleteFTPAppFromDB__ExecSql", p), "DeleteFTPAppFromDB__ExecSql exece fail.",
              "[FtpAppHandler::DeleteFTPAppFromDB] errCode=%d");
}

int FtpAppHandler::LoadFTPAppFromDB(const std::string& appName, Json::Value& out) {
  Plinth::Trace("[FtpAppHandler::LoadFTPAppFromDB] start!");
  dao::CSqlSession s;
  dao::CExecResult r;
  if (appName.empty()) {
    r.SetExecStatus(s.Select("FtpAppMgrDAO::LoadFTPAppFromDB__ExecSql__branch_1", dao::no_param, r));
  } else {
    dao::CParamSet p;
    p.Set("appName", Text(appName));
    r.SetExecStatus(s.Select("FtpAppMgrDAO::LoadFTPAppFromDB__ExecSql__branch_0", p, r));
  }
  if (Plinth::GetDBErrCode(r, "LoadFTPAppFromDB__ExecSql execed fail.") != 0) {
    Plinth::Trace("[FtpAppHandler::LoadFTPAppFromDB] errCode=%d", kErrLoad);
    return kErrLoad;
  }
  while (r.FetchNextRow()) {
    std::string name, desc, account;
    int allow = 0;
    r >> name >> desc >> account >> allow;
    Json::Value e;
    e["appName"] = name;
    e["appDesc"] = desc;
    e["ftpAccount"] = account;
    e["allowModify"] = allow;
    out["FtpAppInfoList"].append(e);
  }
  Plinth::Trace("[FtpAppHandler::LoadFTPAppFromDB] finished!");
  return 0;
}

// Reads are served to every caller; registering, changing and deleting an
// application's account need the right of the accounts' row (11538236).
void FtpAppHandler::handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) {
  const std::string uri = req.getURI(), method = req.getMethod();
  Plinth::Trace("[FtpAppHandler::handleRequest] info:%s, %s,%s,%d,%d", method.c_str(), uri.c_str(),
                req.getVersion().c_str(), static_cast<int>(req.size()), static_cast<int>(req.getContentLength()));
  if (uri.find(kFtpAppPath) == std::string::npos) {
    Plinth::Trace("[FtpAppHandler::handleRequest]handleRequest: wrong uri: %s", uri.c_str());
    return SendEmpty(rsp, 400);
  }
  for (const auto& p : Processors()) {
    if (method != p->GetMethod()) continue;
    const bool write = method != "GET";
    if (write &&
        !Warden::RestCallerServed(req, rsp, Warden::kCmdFtpAppRight, ns_satchel::CallerNeed::kRight, "FtpAppHandler"))
      return;
    p->ProcFTPURLReq(req, rsp);
    if (write) Warden::WriteRestOperationLog(req, rsp);
    return;
  }
  Plinth::Trace("[FtpAppHandler::handleRequest]handleRequest: not support uri: %s", uri.c_str());
  SendEmpty(rsp, 400);
}

Poco::Net::HTTPRequestHandler* FtpAppFactory::CreateHandler() { return new FtpAppHandler(); }

}  // namespace GATEHOUSE_FTPAPP_MANAGER
