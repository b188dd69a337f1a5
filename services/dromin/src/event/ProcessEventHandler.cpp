// The process-event subscriptions of the whole system, read by the event
// managers of every process when they start.
#include <vector>

#include "Dromin.h"
#include "DrominRest.h"
#include "PlinthDb.h"
#include "PlinthTrace.h"
#include "quillet.h"
#include "udao.h"

namespace Dromin {

// Rows are appended to out without clearing it first. With the named statements switched off it
// returns 0 and leaves out untouched, so the caller sees a success with no events. A failure
// returns before the first row is read, so out then gains nothing.
int QueryAllEvents(std::vector<ProcessEvent>& out) {
  if (!IsEnableXDAOCode()) return 0;
  dao::CExecResult r;
  dao::CExecStatus st;
  {
    dao::CSqlSession s;
    st = s.Select("Dromin::CProcessEventMgrDao::QueryAllEvents_ExecSql", dao::no_param, r);
  }
  int64_t rc = Plinth::GetDBErrCode(st, "QueryAllEvents");
  // A status that carries no database code but is still not OK becomes kErrBadResult, so a zero rc
  // here means the rows may be read.
  if (rc == 0 && !st.IsOK()) rc = kErrBadResult;
  if (rc != 0) {
    Plinth::TraceError(static_cast<uint64_t>(rc), "QueryAllEvents_ExecSql exec failed.");
    return static_cast<int>(rc);
  }
  while (r.FetchNextRow()) {
    // The columns are taken by position: the select must deliver them in the member order of
    // ProcessEvent, because the same order fills the struct below.
    int64_t v[6] = {0, 0, 0, 0, 0, 0};
    r >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5];
    ProcessEvent e{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                   static_cast<int>(v[3]), static_cast<int>(v[4]), static_cast<int>(v[5])};
    Plinth::TraceDebug("%d, %d, %d, %d, %d, %d", e.eventId, e.procId, e.procHandle, e.handlerId, e.module, e.priority);
    out.push_back(e);
  }
  return 0;
}

void ProcessEventHandler::handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) {
  LogRequest("[ProcessEventHandler] %s,%s,%s,%d,%d", req);
  Json::Value out;
  int status = 200;
  std::vector<ProcessEvent> events;
  // The whole request URI is compared, so a path followed by a query string takes the other
  // branch.
  if (req.getURI() == kPathEvents && req.getMethod() == "GET") {
    const int rc = QueryAllEvents(events);
    if (rc != 0) {
      Plinth::TraceError(static_cast<uint32_t>(rc), "failed QueryAllEvents from database.");
      out["detailMsg"] = "failed QueryAllEvents from database.";
      status = 500;
    }
  } else {
    Plinth::TraceWarn("Wrong resquest URL or Method.");
    out["detailMsg"] = "Wrong resquest URL or Method.";
    status = 500;
  }
  // The value starts as JSON null and turns into an array at the first append. Without events, or
  // after an error, the answer therefore holds "ProcessEvent": null.
  Json::Value list;
  for (const ProcessEvent& e : events) {
    Json::Value o(Json::objectValue);
    o["iEventID"] = e.eventId;
    o["iProcID"] = e.procId;
    o["iProcHandle"] = e.procHandle;
    o["iHandlerID"] = e.handlerId;
    o["iModule"] = e.module;
    o["iPriority"] = e.priority;
    list.append(o);
  }
  out["ProcessEvent"] = list;
  Plinth::TraceInfo("rsp: ProcessEvent size is %d", static_cast<int>(list.size()));
  Send(rsp, status, out);
}

}  // namespace Dromin
