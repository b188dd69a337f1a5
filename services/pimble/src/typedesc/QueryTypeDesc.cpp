// The profile type-description resource (a read of management rows that
// hold no credential or user data: served to every caller) and its database
// reads.
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <json/json.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "PimbleProfile.h"
#include "PlinthDb.h"
#include "PlinthTrace.h"
#include "udao.h"

int KvtPfFrame::QueryTypeDesc(int32_t businessType, std::list<TypeDescInfo>& out) {
  dao::CSqlSession session;
  dao::CExecResult result;
  dao::CExecStatus st;
  // The statement run, named in the trace of an invalid result.
  const char* const sql = businessType < 1 ? "CProfileQueryTypeDescDAO::QueryAllTypeDescInfo__ExecSql"
                                           : "CProfileQueryTypeDescDAO::QueryTypeDescInfo__ExecSql";
  if (businessType < 1) {
    st = session.Select(sql, dao::no_param, result);
  } else {
    st = session.Select(sql, std::map<std::string, int32_t>{{"BusinessType", businessType}}, result);
  }
  int64_t rc = Plinth::GetDBErrCode(st, "QueryTypeDescInfo__ExecSql execed fail.");
  if (rc != 0) {
    Plinth::Trace("[KvtPfFrame::QueryTypeDesc] exec sql failed.");
    return static_cast<int>(rc);
  }
  if (!st.IsOK()) {
    Plinth::Trace("[KvtPfFrame::QueryTypeDesc] resultTable is in Valid. sql=%s.", sql);
    return 0xB000013;
  }
  while (result.FetchNextRow()) {
    TypeDescInfo t;
    result >> t.iBusinessType >> t.iDevType >> t.iDBMode >> t.strInfoTable >> t.strDetailTable >> t.strInfoTableNE >>
        t.strDetailTableNE >> t.strSupportDevTypes >> t.strDllName >> t.strTypeDesc >> t.strSubSystemDesc;
    out.push_back(t);
  }
  return 0;
}

namespace {

class QueryTypeDescHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    Plinth::TraceInfo("[QueryTypeDescHandler] %s,%s,%s,%d,%d", req.getMethod().c_str(), req.getURI().c_str(),
                      req.getVersion().c_str(), static_cast<int>(req.size()),
                      static_cast<int>(req.getContentLength64()));
    if (req.getMethod() != "GET") {
      rsp.setChunkedTransferEncoding(true);
      rsp.setContentType("application/json");
      Plinth::TraceInfo("[QueryTypeDescHandler] method is not GET!");
      Send(rsp, Poco::Net::HTTPResponse::HTTP_METHOD_NOT_ALLOWED, "");
      return;
    }
    rsp.setChunkedTransferEncoding(true);
    rsp.setContentType("application/json");
    const std::string path = PROFILE_INIT::kTypeDescPath;
    const std::string uri = req.getURI();
    long type = 0;
    if (uri != path) {
      if (uri.find(path) == std::string::npos) {
        Plinth::TraceInfo("[QueryTypeDescHandler] The value of strQueryTypeDesc is incorrect.");
        Send(rsp, Poco::Net::HTTPResponse::HTTP_BAD_REQUEST, "");
        return;
      }
      // The business type follows the first path-length characters of the URI.
      const char* text = uri.c_str() + path.size();
      errno = 0;
      type = std::strtol(text, nullptr, 10);
      if (type <= 0 || type > INT32_MAX || errno == ERANGE) {
        Plinth::TraceInfo("[QueryTypeDescHandler] The value of iBusinessType is incorrect.");
        Send(rsp, Poco::Net::HTTPResponse::HTTP_BAD_REQUEST, "");
        return;
      }
    }
    std::list<TypeDescInfo> rows;
    int rc = KvtPfFrame::QueryTypeDesc(static_cast<int32_t>(type), rows);
    if (rc != 0) {
      Plinth::TraceError(static_cast<uint64_t>(rc), "QueryTypeDesc REST exec failed.");
      Json::Value err;
      err["detailMsg"] = "failed to QueryTypeDesc from database.";
      Send(rsp, Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR, Json::StyledWriter().write(err));
      return;
    }
    Json::Value value;
    for (const TypeDescInfo& t : rows) {
      Json::Value o;
      o["BusinessType"] = t.iBusinessType;
      o["DevType"] = t.iDevType;
      o["DBMode"] = t.iDBMode;
      o["InfoTable"] = t.strInfoTable;
      o["DetailTable"] = t.strDetailTable;
      o["InfoTableNE"] = t.strInfoTableNE;
      o["DetailTableNE"] = t.strDetailTableNE;
      o["SupportDevTypes"] = t.strSupportDevTypes;
      o["DllName"] = t.strDllName;
      o["TypeDesc"] = t.strTypeDesc;
      o["SubSystemDesc"] = t.strSubSystemDesc;
      value.append(o);
    }
    const std::string body = Json::StyledWriter().write(value);
    Plinth::TraceInfo("rsp: %s", body.c_str());
    Send(rsp, Poco::Net::HTTPResponse::HTTP_OK, body);
  }

 private:
  static void Send(Poco::Net::HTTPServerResponse& rsp, Poco::Net::HTTPResponse::HTTPStatus status,
                   const std::string& body) {
    rsp.setStatus(status);
    rsp.send() << body;
  }
};

}  // namespace

Poco::Net::HTTPRequestHandler* QueryTypeDescFactory::CreateHandler() { return new QueryTypeDescHandler(); }
