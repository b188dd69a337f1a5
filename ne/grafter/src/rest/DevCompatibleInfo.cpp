#include <Poco/Net/HTTPRequestHandler.h>

#include <vector>

#include "GrafterLog.h"
#include "GrafterRest.h"
#include "JsonUtils.h"
#include "PlinthDb.h"
#include "PlinthTrace.h"
#include "RestCommon.h"
#include "ZETOWebServer.h"
#include "quillet.h"
#include "udao.h"
#include "ZetoRestBody.h"

const std::string kDevCompatibleInfoPath = "/rest/gatehouse/v1/devcompatibleinfo";

namespace {

constexpr uint32_t kErrDatabase = 0x0B000013;
const char* const kKeys[] = {"zrSysOid",         "zrVersion",    "zrCompatibleSysOid", "zrCompatibleVersion",
                             "zrCompatibleVRCB", "zrProductName"};
const std::string kSelect =
    "select zrSysOid, zrVersion, zrCompatibleSysOid, zrCompatibleVersion, zrCompatibleVRCB, zrProductName from "
    "MCDB..tbl_devcompatibleinfo ";

// With the statements switched off an insert writes nothing: its status
// says so, so that the request is not answered as stored.
dao::CExecStatus StatementsOff() {
  dao::CExecStatus st;
  st.SetError(static_cast<int64_t>(kErrDatabase), "the insert statements are switched off: nothing written");
  return st;
}

std::string TableName() { return Plinth::CombineDbNameObject("MCDB", "tbl_devcompatibleinfo"); }

// The traces of a failed select and of an invalid result table (formats
// taking the select text).
struct ReadTraces {
  const char* failed;
  const char* invalid;
};
const ReadTraces kOneTraces{"[GlobalDAO::QueryDevCompatibleInfo_ExecSql] exec sql failed. sql=%s.",
                            "[GlobalDAO::QueryDevCompatibleInfo_ExecSql] resultTable is in Valid. sql=%s."};
const ReadTraces kAllTraces{"[GlobalDAO::QueryAllDevCompatibleInfo__ExecSql] exec sql failed. sql=%s.",
                            "[GlobalDAO::QueryAllDevCompatibleInfo__ExecSql] resultTable is in Valid. sql=%s."};

uint32_t ReadRows(dao::CExecResult& r, std::list<DevCompatibleInfo>& out, const std::string& sql,
                  const ReadTraces& traces) {
  const uint32_t code = static_cast<uint32_t>(Plinth::GetDBErrCode(r, sql.c_str()));
  if (code != 0) {
    Plinth::Trace(traces.failed, sql.c_str());
    return code;
  }
  if (r.GetExecStatus().m_iStatus != 0) {
    Plinth::Trace(traces.invalid, sql.c_str());
    return kErrDatabase;
  }
  while (r.FetchNextRow()) {
    DevCompatibleInfo i;
    r >> i.zrSysOid >> i.zrVersion >> i.zrCompatibleSysOid >> i.zrCompatibleVersion >> i.zrCompatibleVRCB >>
        i.zrProductName;
    out.push_back(i);
  }
  return 0;
}

void QueryDevCompatibleInfoHandler(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) {
  Json::Value root;
  const std::string uri = req.getURI();
  LogProcess::Info("Request URL : " + uri, GRAFTER_HERE);
  if (uri.find(kDevCompatibleInfoPath) == std::string::npos) {
    LogProcess::Info("The value of strZrSysOid or URL is incorrect.", GRAFTER_HERE);
    return GrafterRest::SendEmpty(rsp, 400);
  }
  const size_t skip = kDevCompatibleInfoPath.size() + 1;
  const std::string oid = uri.size() > skip ? uri.substr(skip) : std::string();
  std::list<DevCompatibleInfo> rows;
  uint32_t code = 0;
  if (oid.empty()) {
    code = FramePNP::GlobalDAO::QueryAllDevCompatibleInfo(rows);
  } else {
    Plinth::Trace("[QueryDevCompatibleInfoHandler] Query strZrSysOid is %s", oid.c_str());
    code = FramePNP::GlobalDAO::QueryDevCompatibleInfo(rows, oid);
  }
  if (code != 0) {
    LogProcess::Error(code, "QueryDevCompatibleInfo REST exec failed.", GRAFTER_HERE);
    root["errorcode"] = Json::UInt(code);
    return GrafterRest::SendJson(rsp, 590, root);
  }
  for (const DevCompatibleInfo& i : rows) {
    Json::Value e;
    e["zrSysOid"] = i.zrSysOid;
    e["zrVersion"] = i.zrVersion;
    e["zrCompatibleSysOid"] = i.zrCompatibleSysOid;
    e["zrCompatibleVersion"] = i.zrCompatibleVersion;
    e["zrCompatibleVRCB"] = i.zrCompatibleVRCB;
    e["zrProductName"] = i.zrProductName;
    root.append(e);
  }
  GrafterRest::SendJson(rsp, 200, root);
}

void RegistDevCompatibleInfoHandler(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) {
  GrafterRest::LogRequestLine("[RegistDevCompatibleInfoHandler]", req);
  Json::Value root;
  if (req.getURI() != kDevCompatibleInfoPath) {
    Plinth::Trace("[RegistDevCompatibleInfoHandler] URL is not correct!");
    return GrafterRest::SendEmpty(rsp, 405);
  }
  const std::string body = ZetoRestBodyText(req);
  if (body.empty()) return GrafterRest::SendEmpty(rsp, 400);
  LogProcess::Info("Request content : " + body, GRAFTER_HERE);
  Json::Value doc;
  if (JsonUtils::ParseToJson(doc, body) != 0) {
    root["detailMsg"] = "failed to parse reg json data.";
    return GrafterRest::SendJson(rsp, 400, root);
  }
  if (!doc.isArray()) return GrafterRest::SendEmpty(rsp, 400);
  std::list<DevCompatibleInfo> list;
  for (const Json::Value& e : doc) {
    if (!e.isObject()) return GrafterRest::SendEmpty(rsp, 400);
    for (const char* k : kKeys)
      if (!e.isMember(k)) return GrafterRest::SendEmpty(rsp, 400);
    DevCompatibleInfo i;
    i.zrSysOid = GrafterRest::Text(e, "zrSysOid");
    i.zrVersion = GrafterRest::Text(e, "zrVersion");
    i.zrCompatibleSysOid = GrafterRest::Text(e, "zrCompatibleSysOid");
    i.zrCompatibleVersion = GrafterRest::Text(e, "zrCompatibleVersion");
    i.zrCompatibleVRCB = GrafterRest::Text(e, "zrCompatibleVRCB");
    i.zrProductName = GrafterRest::Text(e, "zrProductName");
    if (i.zrSysOid.empty()) continue;
    list.push_back(i);
  }
  const uint32_t rc = DevCompatibleInfoMgr::InsertDevCompatibleInfo(list);
  if (rc == 0) {
    LogProcess::Info("rsp: " + root.toStyledString(), GRAFTER_HERE);
    return GrafterRest::SendEmpty(rsp, 200);
  }
  LogProcess::Error(rc, "InsertDevCompatibleInfo REST exec failed.", GRAFTER_HERE);
  root["errorcode"] = Json::UInt(rc);
  root["message"] = "NE Compatible Information Regist failed";
  GrafterRest::SendJson(rsp, 590, root);
}

class DevCompatibleInfoHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    // Adding records needs the right of the plug-and-play data.
    const std::string m = req.getMethod();
    if (m == "GET") return QueryDevCompatibleInfoHandler(req, rsp);
    if (m == "POST") {
      if (!GrafterRest::CallerServed(req, rsp, GrafterRest::kPnpDataRight, ns_satchel::CallerNeed::kRight,
                                     "DevCompatibleInfoHandler"))
        return;
      return RegistDevCompatibleInfoHandler(req, rsp);
    }
    Plinth::Trace("[DevCompatibleInfoHandler] method is not correct!");
    GrafterRest::SendEmpty(rsp, 405);
  }
};

}  // namespace

dao::CExecStatus FramePNP::GlobalDAO::InsertDevCompatibleInfo__WrapSql(dao::CSqlSession& s, const DevCompatibleInfo& i,
                                                                        const std::string& strTblName) {
  if (!IsEnableXDAOCode()) return StatementsOff();
  dao::CParamSet p;
  p.Set("zrSysOid", dao::CParamValue(dao::CDbValue::Text(i.zrSysOid)));
  p.Set("zrVersion", dao::CParamValue(dao::CDbValue::Text(i.zrVersion)));
  p.Set("zrCompatibleSysOid", dao::CParamValue(dao::CDbValue::Text(i.zrCompatibleSysOid)));
  p.Set("zrCompatibleVersion", dao::CParamValue(dao::CDbValue::Text(i.zrCompatibleVersion)));
  p.Set("zrCompatibleVRCB", dao::CParamValue(dao::CDbValue::Text(i.zrCompatibleVRCB)));
  p.Set("zrProductName", dao::CParamValue(dao::CDbValue::Text(i.zrProductName)));
  p.Set("strTblName", dao::CParamValue(dao::CDbValue::Text(strTblName)));
  return s.Insert("FramePNP::GlobalDAO::InsertDevCompatibleInfo__WrapSql", p);
}

dao::CExecStatus FramePNP::GlobalDAO::InsertDevCompatibleInfo__WrapSql2(
    dao::CSqlSession& s, const std::string& strTblName, const std::vector<std::string>& veczrSysOid,
    const std::vector<std::string>& veczrVersion, const std::vector<std::string>& veczrCompatibleSysOid,
    const std::vector<std::string>& veczrCompatibleVersion, const std::vector<std::string>& veczrCompatibleVRCB,
    const std::vector<std::string>& veczrProductName) {
  if (!IsEnableXDAOCode()) return StatementsOff();
  dao::CParamSet p;
  p.Set("strTblName", dao::CParamValue(dao::CDbValue::Text(strTblName)));
  const std::pair<const char*, const std::vector<std::string>*> cols[] = {
      {"veczrSysOid", &veczrSysOid},
      {"veczrVersion", &veczrVersion},
      {"veczrCompatibleSysOid", &veczrCompatibleSysOid},
      {"veczrCompatibleVersion", &veczrCompatibleVersion},
      {"veczrCompatibleVRCB", &veczrCompatibleVRCB},
      {"veczrProductName", &veczrProductName}};
  for (const auto& c : cols) {
    std::vector<dao::CDbValue> values;
    values.reserve(c.second->size());
    for (const std::string& v : *c.second) values.push_back(dao::CDbValue::Text(v));
    p.Set(c.first, dao::CParamValue::List(std::move(values)));
  }
  return s.Insert("FramePNP::GlobalDAO::InsertDevCompatibleInfo__WrapSql2", p);
}

dao::CExecStatus FramePNP::GlobalDAO::QueryDevCompatibleInfo__ExecSql(dao::CExecResult& r, const std::string& sysOid) {
  dao::CSqlSession s;
  dao::CParamSet p;
  p.Set("zrSysOid", dao::CParamValue(dao::CDbValue::Text(sysOid)));
  r.SetExecStatus(s.Select("FramePNP::GlobalDAO::QueryDevCompatibleInfo__ExecSql", p, r));
  return r.GetExecStatus();
}

dao::CExecStatus FramePNP::GlobalDAO::QueryAllDevCompatibleInfo__ExecSql(dao::CExecResult& r) {
  dao::CSqlSession s;
  r.SetExecStatus(s.Select("FramePNP::GlobalDAO::QueryAllDevCompatibleInfo__ExecSql", dao::no_param, r));
  return r.GetExecStatus();
}

uint32_t DevCompatibleInfoMgr::InsertDevCompatibleInfo(const std::list<DevCompatibleInfo>& list) {
  dao::CSqlSession s;
  Plinth::Trace("devCompatibleInfoList size is %d", static_cast<int>(list.size()));
  const std::string tbl = TableName();
  const int32_t count = static_cast<int32_t>(list.size());
  if (count < 1) return 0;
  dao::CExecStatus st;
  if (count == 1) {
    const DevCompatibleInfo one = list.front();
    st = FramePNP::GlobalDAO::InsertDevCompatibleInfo__WrapSql(s, one, tbl);
  } else {
    std::vector<std::string> cols[6];
    for (std::vector<std::string>& c : cols) c.reserve(list.size());
    for (const DevCompatibleInfo& i : list) {
      cols[0].push_back(i.zrSysOid);
      cols[1].push_back(i.zrVersion);
      cols[2].push_back(i.zrCompatibleSysOid);
      cols[3].push_back(i.zrCompatibleVersion);
      cols[4].push_back(i.zrCompatibleVRCB);
      cols[5].push_back(i.zrProductName);
    }
    st = FramePNP::GlobalDAO::InsertDevCompatibleInfo__WrapSql2(s, tbl, cols[0], cols[1], cols[2], cols[3], cols[4],
                                                                cols[5]);
  }
  if (Plinth::GetDBErrCode(st, "DevCompatibleInfoMgr::InsertDevCompatibleInfo") != 0) {
    LogProcess::Warn(st.GetErrMsg(), GRAFTER_HERE);
    return kErrDatabase;
  }
  return 0;
}

uint32_t FramePNP::GlobalDAO::QueryDevCompatibleInfo(std::list<DevCompatibleInfo>& out, const std::string& sysOid) {
  const std::string sql =
      "select zrSysOid, zrVersion, zrCompatibleSysOid, zrCompatibleVersion, zrCompatibleVRCB, zrProductName from "
      "MCDB..tbl_devcompatibleinfo where zrSysOid = '" +
      sysOid + "'";
  dao::CExecResult r;
  QueryDevCompatibleInfo__ExecSql(r, sysOid);
  return ReadRows(r, out, sql, kOneTraces);
}

uint32_t FramePNP::GlobalDAO::QueryAllDevCompatibleInfo(std::list<DevCompatibleInfo>& out) {
  dao::CExecResult r;
  QueryAllDevCompatibleInfo__ExecSql(r);
  return ReadRows(r, out, kSelect, kAllTraces);
}

Poco::Net::HTTPRequestHandler* FramePNP::DevCompatibleInfoFactory::CreateHandler() {
  return new DevCompatibleInfoHandler();
}

void RegInvQueryRest() {
  ZETOWebServer* web = ZETOWebServer::Instance();
  if (web == nullptr) {
    Plinth::Trace("RegInvQueryRest ZETOWebServer::Instance() return null");
    return;
  }
  web->regURI(kDevCompatibleInfoPath, new FramePNP::DevCompatibleInfoFactory());
  const int rc = web->start();
  if (rc == 0) {
    LogProcess::Info("start ZETOWebServer Success", GRAFTER_HERE);
  } else {
    Plinth::Trace("start ZETOWebServer failed!ErrorCode:%i", rc);
  }
}
