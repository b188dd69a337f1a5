/*
 * Serves the REST path for equivalent-NE numbers per equipment type: POST stores an array of
 * records, DELETE removes one type. RegInvQueryRest registers a factory with the web server, the
 * factory makes handlers, and a handler checks the caller's right before it passes the request on.
 * The two request functions validate the input, call the database functions at the end of the code
 * and translate the result into an HTTP status. Headers must be set through StartJson before Send,
 * which commits the response.
 */
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <json/json.h>

#include <cstdlib>
#include <istream>
#include <vector>

#include "HandlerFactory.h"
#include "HubkeepClients.h"
#include "HubkeepRest.h"
#include "JsonUtils.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "PlinthDb.h"
#include "PlinthTrace.h"
#include "SatchelRestCaller.h"
#include "ZETOWebServer.h"
#include "quillet.h"
#include "udao.h"

namespace Hubkeep {

const std::string kEqualNeNumPath = "/rest/mc/v1/equalnenum";

namespace {

const char* kFile = "equipTypeEquNENum";

// Adds a newline after the JSON text, which writeString does not end with one.
std::string Styled(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "   ";
  return Json::writeString(w, v) + "\n";
}

// A null body sends status and headers only. Poco writes the headers out in send(), so status and
// content type cannot be changed afterwards, and send() may run only once for a response.
void Send(Poco::Net::HTTPServerResponse& rsp, int status, const std::string* body) {
  rsp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
  std::ostream& out = rsp.send();
  if (body != nullptr) out << *body;
}

void StartJson(Poco::Net::HTTPServerResponse& rsp) {
  rsp.setChunkedTransferEncoding(true);
  rsp.setContentType("application/json");
}

// The writes need a server process, or a user who holds the right of the
// command that stands for them (kEqualNeNumCmd).
bool Authorised(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp, const char* op) {
  // RefuseRestCaller returns true for a refusal and has the response in hand, so on false from
  // here the handler just returns and writes nothing itself.
  if (!ns_satchel::RefuseRestCaller(req, rsp, kEqualNeNumCmd, ns_satchel::CallerNeed::kRight)) return true;
  LogProcess::Warn(std::string("[") + op + "] refused: the caller may not change equivalent-NE numbers",
                   LocationInfo(kFile, op, __LINE__));
  return false;
}

void ErrorBody(Json::Value& result, uint32_t code, const std::string& object) {
  result["errorcode"] = Json::UInt64(code);
  result["message"] = "Device Equal Number Regist failed";
  result["operateObject"] = object;
}

// A member as a number; a member that does not convert logs why and gives 0.
template <class F>
auto Convert(const Json::Value& v, const char* name, F f) -> decltype(f(v)) {
  // jsoncpp throws when a value does not convert, for instance asDouble on the text "1.5".
  // Catching it here turns that member into 0 and lets the record go on.
  try {
    return f(v);
  } catch (const std::exception& e) {
    LogProcess::Error(0, std::string("json exception:") + e.what() + " " + name,
                      LocationInfo(kFile, "RegistEualNeNumHandler", __LINE__));
  } catch (...) {
    LogProcess::Error(0, std::string("json exception unknow what ") + name,
                      LocationInfo(kFile, "RegistEualNeNumHandler", __LINE__));
  }
  return 0;
}

void RegistEualNeNumHandler(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) {
  char line[512];
  // snprintf cuts the line at 511 characters, so a long URI cannot overrun the buffer.
  snprintf(line, sizeof(line), "[RegistEualNeNumHandler] %s,%s,%s,%d,%d", req.getMethod().c_str(), req.getURI().c_str(),
           req.getVersion().c_str(), static_cast<int>(req.size()), static_cast<int>(req.getContentLength()));
  LogProcess::Info(line, LocationInfo(kFile, "RegistEualNeNumHandler", __LINE__));
  StartJson(rsp);
  Json::Value result;
  if (req.getURI() == kEqualNeNumPath) {
    std::string body, piece;
    std::istream& in = req.stream();
    // Line ends, with or without a carriage return, are dropped and the pieces joined. This does
    // not change the JSON, because a raw line break may stand only between tokens, not inside a
    // string.
    while (std::getline(in, piece)) {
      if (!piece.empty() && piece.back() == '\r') piece.pop_back();
      body += piece;
    }
    // A body made up only of line breaks also ends up empty here and is refused.
    if (body.empty()) return Send(rsp, 400, nullptr);
    LogProcess::Info("Request content : " + body, LocationInfo(kFile, "RegistEualNeNumHandler", __LINE__));
    Json::Value doc;
    if (JsonUtils::ParseToJson(doc, body) != 0) {
      result["detailMsg"] = "failed to parse reg json data.";
      const std::string text = Styled(result);
      return Send(rsp, 400, &text);
    }
    // Even a single record must come wrapped in an array.
    if (!doc.isArray()) return Send(rsp, 400, nullptr);
    std::list<EquNeNumRecord> records;
    // All entries are checked before anything is written: if the third of three lacks a member,
    // the first two are not stored either.
    for (const Json::Value& e : doc) {
      if (!e.isObject() || !e.isMember("EquipmentType") || !e.isMember("EquNum") || !e.isMember("EquAsonNENum")) {
        return Send(rsp, 400, nullptr);
      }
      EquNeNumRecord r;
      r.EquipmentType = Convert(e["EquipmentType"], "EquipmentType", [](const Json::Value& v) { return v.asInt(); });
      r.EquNum = Convert(e["EquNum"], "EquNum", [](const Json::Value& v) { return v.asDouble(); });
      r.EquAsonNENum = Convert(e["EquAsonNENum"], "EquAsonNENum", [](const Json::Value& v) { return v.asDouble(); });
      records.push_back(r);
    }
    // An empty array reaches this point too; the insert then returns 0 and the answer is 200.
    const uint32_t code = InsertEquipTypeEquNENum(records);
    if (code != 0) {
      LogProcess::Error(code, "InsertEquipTypeEquNENum REST exec failed.",
                        LocationInfo(kFile, "RegistEualNeNumHandler", __LINE__));
      ErrorBody(result, code, "EquipmentType");
      const std::string text = Styled(result);
      // 590 is not a standard HTTP status; it marks a database failure, while 400 stands for bad
      // input.
      return Send(rsp, 590, &text);
    }
  }
  LogProcess::Info("rsp: " + Styled(result), LocationInfo(kFile, "RegistEualNeNumHandler", __LINE__));
  Send(rsp, 200, nullptr);
}

void DeleteEualNeNumHandler(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) {
  const std::string uri = req.getURI();
  LogProcess::Info("Request URL : " + uri, LocationInfo(kFile, "DeleteEualNeNumHandler", __LINE__));
  StartJson(rsp);
  Json::Value result;
  if (uri.find(kEqualNeNumPath) == std::string::npos) {
    LogProcess::Info("The value of EquipmentType or URL is incorrect.",
                     LocationInfo(kFile, "DeleteEualNeNumHandler", __LINE__));
    const std::string text = Styled(result);
    return Send(rsp, 400, &text);
  }
  // The path has 22 characters and the added 1 steps over the slash, so for the path followed by
  // "/12" from is 23 and the rest is "12". For the bare path from is 23 but the size 22; the test
  // on the next line then avoids substr throwing out_of_range.
  const std::string::size_type from = uri.find(kEqualNeNumPath) + kEqualNeNumPath.size() + 1;
  const std::string typeText = from <= uri.size() ? uri.substr(from) : std::string();
  // strtol stops at the first character that is not a digit: "12abc" gives 12, "abc" gives 0 and
  // is refused below.
  const int32_t type = static_cast<int32_t>(std::strtol(typeText.c_str(), nullptr, 10));
  Plinth::Trace("[DeleteEualNeNumHandler] delete EquipmentType is %d", type);
  // Valid types start at 1, so zero, negative and missing types get 400 without a database call.
  if (typeText.empty() || type < 1) {
    LogProcess::Info("The value of EquipmentType is incorrect.",
                     LocationInfo(kFile, "DeleteEualNeNumHandler", __LINE__));
    return Send(rsp, 400, nullptr);
  }
  const uint32_t code = GlobalDAO::DeleteEquipTypeEquNeNum_ExecSql(type);
  if (code == 0) return Send(rsp, 200, nullptr);
  LogProcess::Error(code, "DeleteEquipTypeEquNeNum_ExecSql REST exec failed.",
                    LocationInfo(kFile, "DeleteEualNeNumHandler", __LINE__));
  ErrorBody(result, code, typeText);
  const std::string text = Styled(result);
  Send(rsp, 590, &text);
}

class EualNeNumHandler : public Poco::Net::HTTPRequestHandler {
 public:
  // The right is checked before the body is read or the database touched. Methods other than POST
  // and DELETE need no right, as they get only a 405 with an empty body.
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    const std::string& method = req.getMethod();
    if (method == "POST" || method == "DELETE") {
      const char* op = method == "POST" ? "RegistEualNeNumHandler" : "DeleteEualNeNumHandler";
      if (!Authorised(req, rsp, op)) return;
      if (method == "POST") return RegistEualNeNumHandler(req, rsp);
      return DeleteEualNeNumHandler(req, rsp);
    }
    rsp.setStatus(Poco::Net::HTTPResponse::HTTP_METHOD_NOT_ALLOWED);
    Plinth::Trace("[EualNeNumHandler] method is not correct!");
    rsp.setContentLength(0);
    rsp.send();
  }
};

class EualNeNumFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override { return new EualNeNumHandler(); }
};

dao::CParamValue List(std::vector<dao::CDbValue> v) { return dao::CParamValue::List(std::move(v)); }

}  // namespace

// The path is registered before the server starts, so it is known from the first request on.
// Failures are only traced, as there is no return value to carry them.
void RegInvQueryRest() {
  ZETOWebServer* web = ZETOWebServer::Instance();
  if (web == nullptr) {
    Plinth::Trace("RegInvQueryRest ZETOWebServer::Instance() return null");
    return;
  }
  web->regURI(kEqualNeNumPath, new EualNeNumFactory());
  int rc = web->start();
  if (rc == 0) {
    LogProcess::Info("start ZETOWebServer Success", LocationInfo(kFile, "RegInvQueryRest", __LINE__));
  } else {
    Plinth::Trace("start ZETOWebServer failed!ErrorCode:%i", rc);
  }
}

uint32_t InsertEquipTypeEquNENum(const std::list<EquNeNumRecord>& records) {
  Plinth::Trace("equalNeNumList size is %d", static_cast<int>(records.size()));
  const std::string table = Plinth::CombineDbNameObject("MCDB", "NETypeEquNE");
  // An empty list is a success and opens no session.
  if (records.empty()) return 0;
  dao::CExecStatus st;
  // With XDAO code disabled no statement runs, and st goes to the check below as it was
  // constructed.
  if (IsEnableXDAOCode()) {
    dao::CParamSet p;
    p.Set("strTblName", dao::CParamValue(dao::CDbValue::Text(table)));
    dao::CSqlSession s;
    // One record uses the statement with single values, several use the one that takes lists.
    if (records.size() == 1) {
      const EquNeNumRecord& r = records.front();
      p.Set("EquipmentType", dao::CParamValue(dao::CDbValue::Int(r.EquipmentType)));
      p.Set("EquNum", dao::CParamValue(dao::CDbValue::Real(r.EquNum)));
      p.Set("EquAsonNENum", dao::CParamValue(dao::CDbValue::Real(r.EquAsonNENum)));
      st = s.Insert("GlobalDAO::InsertEquipTypeEquNENum__WrapSql", p);
    } else {
      // Three parallel lists: position i in each belongs to record i, so the three pushes must
      // stay together.
      std::vector<dao::CDbValue> types, nums, asons;
      for (const EquNeNumRecord& r : records) {
        types.push_back(dao::CDbValue::Int(r.EquipmentType));
        nums.push_back(dao::CDbValue::Real(r.EquNum));
        asons.push_back(dao::CDbValue::Real(r.EquAsonNENum));
      }
      p.Set("vecEquipmentType", List(types));
      p.Set("vecEquNum", List(nums));
      p.Set("vecEquAsonNENum", List(asons));
      st = s.Insert("GlobalDAO::InsertEquipTypeEquNENum__WrapSql2", p);
    }
  }
  // The database's own text goes to the log, while the caller gets ERR_HUBKEEP_DB whatever the
  // database code was.
  if (Plinth::GetDBErrCode(st, nullptr) != 0) {
    LogProcess::Warn(st.GetErrMsg(), LocationInfo(kFile, "InsertEquipTypeEquNENum", __LINE__));
    return ERR_HUBKEEP_DB;
  }
  return 0;
}

// Unlike the insert, this hands the database code itself back, and the DELETE handler puts it into
// the error body. The type is not checked here; the handler has already refused values below 1.
uint32_t GlobalDAO::DeleteEquipTypeEquNeNum_ExecSql(int32_t equipmentType) {
  dao::CExecStatus st;
  if (IsEnableXDAOCode()) {
    dao::CParamSet p;
    p.Set("EquipmentType", dao::CParamValue(dao::CDbValue::Int(equipmentType)));
    dao::CSqlSession s;
    st = s.Delete("GlobalDAO::DeleteEquipTypeEquNeNum__ExecSql", p);
  }
  const uint32_t code = static_cast<uint32_t>(Plinth::GetDBErrCode(st, "DeleteEquipTypeEquNeNum_ExecSql"));
  if (code != 0) Plinth::Trace("[GlobalDAO::DeleteEquipTypeEquNeNum_ExecSql] exec sql failed.");
  return code;
}

}  // namespace Hubkeep
