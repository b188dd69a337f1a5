// The NE-IP to management-server and NAT address table (tbl_neip2nmsip):
// its cache, the read (4193208) and replace (4193209) commands with their
// operation-log record, and the REST resource "/rest/mc/v1/getnatinfolist".
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <json/json.h>

#include <algorithm>
#include <memory>

#include "CmdMSG.h"
#include "DaoHelpers.h"
#include "DaoSession.h"
#include "DaoTransaction.h"
#include "HandlerFactory.h"
#include "Netwright.h"
#include "NetwrightCommands.h"
#include "NetwrightDb.h"
#include "NetwrightFrame.h"
#include "OnAsnCmdRecvLog.h"
#include "PlinthDb.h"
#include "PlinthOperLog.h"
#include "PlinthTrace.h"
#include "SatchelCaller.h"
#include "ZetoLogInfo.h"
#include "ZetoRes.h"
#include "ZetoSingleton.h"
#include "ZetoTask.h"
#include "udao.h"

namespace NETWRIGHT {

namespace {

ZetoSingleton<CDBIPTableOpr> g_opr;

dao::CParamValue T(const std::string& v) { return dao::CParamValue(dao::CDbValue::Text(v)); }

bool Contains(const std::vector<SDBIPTable>& rows, const SDBIPTable& row) {
  return std::find(rows.begin(), rows.end(), row) != rows.end();
}

std::string RowText(const SDBIPTable& r) {
  return r.strBeginNEIP + "," + r.strEndNEIP + "," + r.strNMSIP + "," + r.strNATIP + "\n";
}

// The operation-log record of a change, written when the object ends with
// the caller's result at that time.
class LogWriter {
 public:
  LogWriter(const std::vector<SDBIPTable>& rows, const std::vector<SDBIPTable>& old, const CmdMSG* msg,
            const int* result)
      : m_result(result) {
    Plinth::FillLogInfo(m_info, msg, static_cast<unsigned long>(*result));
    std::string added, deleted;
    for (const SDBIPTable& r : rows)
      if (!Contains(old, r)) added += RowText(r);
    for (const SDBIPTable& r : old)
      if (!Contains(rows, r)) deleted += RowText(r);
    const std::string addLabel = ResText("ADD_NMSIP_FOR_NE", "Added NAT configuration(s)");
    const std::string delLabel = ResText("DEL_NMSIP_FOR_NE", "Deleted NAT configuration(s)");
    std::string desc;
    if (!added.empty()) desc += addLabel + ":" + added;
    if (!deleted.empty()) desc += delLabel + ":" + deleted;
    m_info.SetOperateDesc(desc.substr(0, 4095));
  }
  ~LogWriter() {
    m_info.m_iErrorCode = *m_result;
    m_info.m_ucResult = *m_result == 0 ? 0 : 1;
    Plinth::WriteOperationLog(&m_info, 1);
  }

 private:
  const int* m_result;
  ZetoLogInfo m_info;
};

}  // namespace

CDBIPTableOpr* CDBIPTableOpr::Instance() {
  return g_opr.Get([] { return new CDBIPTableOpr(); });
}

std::vector<SDBIPTable> CDBIPTableOpr::Cache() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_cache;
}

int CDBIPTableOpr::SelectDBIPTable(std::vector<SDBIPTable>& rows) {
  uint64_t gen = 0;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    gen = m_writeGen;
  }
  const std::string sql =
      "select beginNEIP, endNEIP, nmsip, natip from " + Plinth::CombineDbNameObject("MCDB", "tbl_neip2nmsip") + "\n";
  if (StatementsOn()) {
    dao::CExecResult r;
    dao::CExecStatus st;
    {
      dao::CSqlSession s;
      st = s.Select("NETWRIGHT::CDBIPTableOprDAO::SelectDBIPTable__ExecSql", dao::no_param, r);
    }
    const int rc = DbCode(st, sql);
    if (rc != 0) return rc;
    while (r.FetchNextRow()) {
      SDBIPTable row;
      r >> row.strBeginNEIP >> row.strEndNEIP >> row.strNMSIP >> row.strNATIP;
      rows.push_back(row);
    }
  }
  // A replace that ran meanwhile may have committed after this read: its
  // rows are what the cache keeps.
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_writeGen == gen) m_cache = rows;
  return 0;
}

int CDBIPTableOpr::UpdateDBIPTable(const std::vector<SDBIPTable>& rows) {
  // The whole replace, from the comparison to the last insert, under the lock.
  std::lock_guard<std::mutex> lock(m_lock);
  if (!rows.empty() && rows.size() == m_cache.size() &&
      std::all_of(rows.begin(), rows.end(), [&](const SDBIPTable& r) { return Contains(m_cache, r); })) {
    Plinth::Trace("UpdateDBIPTable: no need to update dbiptable");
    return 1;
  }
  if (!StatementsOn()) return NoStatements("delete from tbl_neip2nmsip");
  const int rc = ReplaceRows(rows);
  if (rc == 0) {
    m_cache = rows;
    ++m_writeGen;
  }
  return rc;
}

int CDBIPTableOpr::ReplaceRows(const std::vector<SDBIPTable>& rows) {
  // The whole replace stands or falls together: a failing row leaves the
  // table as it was.
  dao::CSqlSession s;
  return dao::RunInTransaction(
      s,
      [&] {
        int rc = DbCode(s.Delete("NETWRIGHT::CDBIPTableOprDAO::ClearDBIPTable__ExecSql", dao::no_param),
                        "delete from tbl_neip2nmsip");
        if (rc == 0 && rows.empty()) Plinth::Trace("UpdateDBIPTable: vecTable is empty.");
        for (size_t i = 0; rc == 0 && i < rows.size(); ++i) {
          const SDBIPTable& r = rows[i];
          // The insert's text, its values as quoted, escaped literals, run as
          // a text.
          dao::CParamSet p;
          p.Set("strBeginNEIP", T(r.strBeginNEIP));
          p.Set("strEndNEIP", T(r.strEndNEIP));
          p.Set("strNMSIP", T(r.strNMSIP));
          p.Set("strNATIP", T(r.strNATIP));
          std::string sql;
          rc = DbCode(impl_dao::CSqlSession_Impl::JoinAnySql_Impl(
                          s, "NETWRIGHT::CDBIPTableOprDAO::UpdateDBIPTable__JoinSql", p, sql),
                      "UpdateDBIPTable__JoinSql");
          if (rc != 0) break;
          Plinth::Trace("UpdateDBIPTable. sql: %s", sql.c_str());
          dao::CExecResult none;
          rc = DbCode(impl_dao::CSqlSession_Impl::ExecSql_OnlyForFrame(
                          s, dao::AutoAssembleSqlID(__FILE__, "UpdateDBIPTable", 535), 4, sql, dao::no_param, none),
                      sql);
        }
        return rc;
      },
      [](dao::TransactionStep step, const dao::CExecStatus& st) {
        return DbCode(st, step == dao::TransactionStep::kBegin ? "begin transaction" : "commit");
      });
}

void OnAsnCmd_4193208(AsnType*, AsnType* rsp, ZetoGnlTask*) {
  OnAsnCmdRecvLog(kCmdReadNeIpTable);
  auto* response = static_cast<asn_frame::AsnNeIP2NMSIPRsp*>(rsp);
  std::vector<SDBIPTable> rows;
  const int rc = CDBIPTableOpr::Instance()->SelectDBIPTable(rows);
  response->result = rc;
  if (rc != 0) Plinth::TraceError(static_cast<uint64_t>(rc), "SelectDBIPTable error.");
  if (response->lstNeNMSIP.get() == nullptr) response->lstNeNMSIP = new asn_frame::AsnNeIP2NMSIPList();
  for (const SDBIPTable& r : rows) {
    asn_frame::AsnNeIP2NMSIP* e = response->lstNeNMSIP->Append();
    e->beginNEIP = r.strBeginNEIP;
    e->endNEIP = r.strEndNEIP;
    e->nmsInfo->nmsIP = r.strNMSIP;
    if (!r.strNATIP.empty()) e->nmsInfo->natIP = new AsnOcts(r.strNATIP);
  }
}

void OnAsnCmd_4193209(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(kCmdReplaceNeIpTable);
  auto* request = static_cast<asn_frame::AsnNeIP2NMSIPReq*>(req);
  auto* response = static_cast<asn_frame::AsnNeIP2NMSIPRsp*>(rsp);
  // A server process, or a user holding the right of 4193209 (object 201/320).
  const unsigned right =
      ns_satchel::AsRightCheckRefusal(ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kRight));
  if (right != 0) {
    response->result = static_cast<int>(right);
    return;
  }
  const std::vector<SDBIPTable> old = CDBIPTableOpr::Instance()->Cache();
  const CmdMSG* msg = task != nullptr ? task->GetCurReqMsg() : nullptr;
  std::vector<SDBIPTable> rows;
  if (request->lstNeNMSIP.get() == nullptr) request->lstNeNMSIP = new asn_frame::AsnNeIP2NMSIPList();
  for (const asn_frame::AsnNeIP2NMSIP& e : *request->lstNeNMSIP) {
    if (e.beginNEIP.str() == "--" && e.endNEIP.str() == "--") continue;
    SDBIPTable row;
    row.strBeginNEIP = e.beginNEIP.str();
    row.strEndNEIP = e.endNEIP.str();
    row.strNMSIP = e.nmsInfo->nmsIP.str();
    if (e.nmsInfo->natIP.get() != nullptr) row.strNATIP = e.nmsInfo->natIP->str();
    if (Contains(rows, row)) {
      rows.push_back(row);
      int result = kErrDuplicateRange;
      response->result = result;
      LogWriter log(rows, old, msg, &result);
      return;
    }
    rows.push_back(row);
  }
  int result = CDBIPTableOpr::Instance()->UpdateDBIPTable(rows);
  if (result == 1) {
    response->result = 0;
    return;
  }
  response->result = result;
  if (result != 0) Plinth::TraceError(static_cast<uint64_t>(result), "UpdateDBIPTable error.");
  LogWriter log(rows, old, msg, &result);
}

namespace {

class NatInfoHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    Plinth::TraceInfo("[NatInfoHandler] %s,%s,%s,%d,%d", req.getMethod().c_str(), req.getURI().c_str(),
                      req.getVersion().c_str(), static_cast<int>(req.size()), static_cast<int>(req.getContentLength()));
    Json::Value out;
    Poco::Net::HTTPResponse::HTTPStatus status = Poco::Net::HTTPResponse::HTTP_OK;
    if (req.getURI() != kNatInfoPath) {
      Plinth::TraceWarn("wrong IR resquest.");
      status = Poco::Net::HTTPResponse::HTTP_BAD_REQUEST;
      out["detailMsg"] = "URL NO FOUND.";
    } else {
      std::vector<SDBIPTable> rows;
      const int rc = CDBIPTableOpr::Instance()->SelectDBIPTable(rows);
      if (rc != 0) {
        Plinth::TraceError(static_cast<uint64_t>(rc), "exec SelectDBIPTable return failed.");
        status = Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR;
        out["detailMsg"] = "failed to parse reg json data.";
      }
      for (const SDBIPTable& r : rows) {
        Json::Value e(Json::objectValue);
        e["beginNEIP"] = r.strBeginNEIP;
        e["endNEIP"] = r.strEndNEIP;
        e["nmsip"] = r.strNMSIP;
        e["natip"] = r.strNATIP;
        out["NatInfoList"].append(e);
      }
    }
    const std::string text = out.toStyledString();
    Plinth::TraceInfo("rsp: %s", text.c_str());
    rsp.setStatus(status);
    rsp.setChunkedTransferEncoding(true);
    rsp.setContentType("application/json");
    rsp.send() << text;
  }
};

}  // namespace

Poco::Net::HTTPRequestHandler* NatInfoFactory::CreateHandler() { return new NatInfoHandler(); }

}  // namespace NETWRIGHT
