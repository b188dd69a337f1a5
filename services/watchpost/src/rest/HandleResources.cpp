// The five process-handle resources under "/rest/handlecenter/v1/": handles
// are allocated and released by server processes only; every caller may
// read them.
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <json/json.h>

#include "HandleInfoOperation.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "MonitorErrorManage.h"
#include "MonitorRest.h"

namespace {

LocationInfo Loc(const char* function, int line) { return LocationInfo("handle_rest", function, line); }

// The debug flag picks the level: NewHandleHandler logs its reply at debug level, the other
// handlers at info level. The line number in the log is that of this helper, so the function
// argument is what tells the handlers apart.
void LogReply(bool debug, const Json::Value& reply, const char* function) {
  std::string text = "rsp: " + reply.toStyledString();
  if (debug)
    LogProcess::Debug(text, Loc(function, __LINE__));
  else
    LogProcess::Info(text, Loc(function, __LINE__));
}

// Allocates a handle for a process type on a node. The caller check, the body check, the
// allocation and the reply run in that order, and a failure in one of the middle steps ends up as
// a code in result, which MakeErrRsp turns into the error reply.
class NewHandleHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    int status = 200;
    Json::Value body, reply;
    handleInfo record;
    const std::string oper = MonitorOperName("AllocateHandle");
    // The caller is checked before the body is read. A true return ends the request here without a
    // further write to rsp; a wrong method returns false and is reported by CheckRequest.
    if (RefuseCaller(req, rsp, "POST", MonitorCallerNeed::kServer, 0)) return;
    int result = CheckRequest(req, oper, "POST", {"process_type", "node_name"}, body);
    if (result == 0) {
      record.proc_type = BodyText(body, "process_type");
      record.node_name = BodyText(body, "node_name");
      result = HandleInfoOperation::Instance()->Newhandle(record);
      // This fills the detail text of the not-found error and must run before MakeErrRsp, which
      // copies the current texts into the reply. The values go through C varargs, so they must be
      // passed as c_str() and in the order node, then type.
      if (result == WP_ET_NOT_FOUND)
        ErrorManage::Instance()->FormatAttr(oper + ".NotFound_failed", 1, record.node_name.c_str(),
                                            record.proc_type.c_str());
    }
    // The member is set on failure as well, so an error reply has process_handle next to the
    // exception members.
    reply["process_handle"] = record.handle;
    if (result != 0) MakeErrRsp(oper, "AllocateHandle_failed", result, status, reply);
    LogReply(true, reply, "NewHandleHandler");
    WriteJsonReply(rsp, status, reply);
  }
};

// Releases one handle, which the body must name together with its type and node. Success is
// answered with an empty body, failure with the usual JSON error.
class DelHandleHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    int status = 200;
    Json::Value body, reply;
    handleInfo record;
    const std::string oper = MonitorOperName("DeleteHandle");
    if (RefuseCaller(req, rsp, "DELETE", MonitorCallerNeed::kServer, 0)) return;
    int result = CheckRequest(req, oper, "DELETE", {"process_type", "process_handle", "node_name"}, body);
    if (result == 0) {
      record.proc_type = BodyText(body, "process_type");
      record.handle = BodyText(body, "process_handle");
      record.node_name = BodyText(body, "node_name");
      result = HandleInfoOperation::Instance()->Delhandle(record);
      if (result == WP_ET_NOT_FOUND)
        ErrorManage::Instance()->FormatAttr(oper + ".NotFound_failed", 1, record.node_name.c_str(),
                                            record.proc_type.c_str(), record.handle.c_str());
    }
    // MakeErrRsp is the step that moves status away from 200 and puts the exception members into
    // reply.
    if (result != 0) MakeErrRsp(oper, "DeleteHandle_failed", result, status, reply);
    LogReply(false, reply, "DelHandleHandler");
    // StatusOf gives 200 for WP_ET_OK alone, so this branch is reached just when the deletion
    // succeeded. A length of 0 tells the client that no body follows.
    if (status == 200) {
      rsp.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
      rsp.setContentLength(0);
      rsp.send();
      return;
    }
    WriteJsonReply(rsp, status, reply);
  }
};

// Asks for the highest handle of a type on a node. There is no RefuseCaller step, and the
// parameters come from the JSON body although the method is GET.
class MaxHandleHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    int status = 200;
    Json::Value body, reply;
    handleInfo record;
    const std::string oper = MonitorOperName("QueryMaxHandle");
    int result = CheckRequest(req, oper, "GET", {"node_name", "process_type"}, body);
    if (result == 0) {
      record.node_name = BodyText(body, "node_name");
      record.proc_type = BodyText(body, "process_type");
      result = HandleInfoOperation::Instance()->Maxhandle(record);
      if (result == WP_ET_NOT_FOUND)
        ErrorManage::Instance()->FormatAttr(oper + ".NotFound_failed", 1, record.node_name.c_str(),
                                            record.proc_type.c_str());
    }
    // Maxhandle takes the record that also carries the query, and the answer is read back from its
    // handle field.
    reply["process_handle"] = record.handle;
    if (result != 0) MakeErrRsp(oper, "GetMaxHandle_failed", result, status, reply);
    LogReply(false, reply, "MaxHandleHandler");
    WriteJsonReply(rsp, status, reply);
  }
};

// Counts the handles of a type on a node, with the same flow as the maximum query but a numeric
// result.
class CountHandleHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    int status = 200;
    Json::Value body, reply;
    handleInfo record;
    // Starting at 0 gives handle_count a defined value when the request is rejected before
    // Counthandle runs.
    int count = 0;
    const std::string oper = MonitorOperName("QueryHandleNumbers");
    int result = CheckRequest(req, oper, "GET", {"process_type", "node_name"}, body);
    if (result == 0) {
      record.node_name = BodyText(body, "node_name");
      record.proc_type = BodyText(body, "process_type");
      result = HandleInfoOperation::Instance()->Counthandle(record, count);
      if (result == WP_ET_NOT_FOUND)
        ErrorManage::Instance()->FormatAttr(oper + ".NotFound_failed", 1, record.node_name.c_str(),
                                            record.proc_type.c_str());
    }
    reply["handle_count"] = count;
    if (result != 0) MakeErrRsp(oper, "GetHandleNumbers_failed", result, status, reply);
    LogReply(false, reply, "CountHandleHandler");
    WriteJsonReply(rsp, status, reply);
  }
};

// Lists the handles of one process type, on one node or on all of them.
class AllHandleHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    int status = 200;
    Json::Value body, reply;
    handleInfo record;
    std::list<std::string> handles;
    const std::string oper = MonitorOperName("QueryAllHandle");
    int result = CheckRequest(req, oper, "GET", {"process_type"}, body);
    if (result == 0) {
      // node_name is optional here: it is not in the required list, and BodyText returns an empty
      // string when it is absent.
      record.node_name = BodyText(body, "node_name");
      record.proc_type = BodyText(body, "process_type");
      std::list<handleInfo> all;
      result = HandleInfoOperation::Instance()->Allhandle(record, all);
      // An empty node name keeps every entry. With node_name "n1" and entries h1 on n1 and h2 on
      // n2, the list holds h1 alone.
      for (const auto& h : all)
        if (record.node_name.empty() || h.node_name == record.node_name) handles.push_back(h.handle);
    }
    // The reply carries one comma-separated string, not a JSON array: h1 and h2 give "h1,h2", and
    // no handles give "".
    reply["handle_list"] = JoinStringList(handles, ",");
    if (result != 0) MakeErrRsp(oper, "GetAllHandle_failed", result, status, reply);
    LogReply(false, reply, "AllHandleHandler");
    WriteJsonReply(rsp, status, reply);
  }
};

}  // namespace

// The handlers have no data members, so everything belonging to a request lives in the locals of
// handleRequest. Each factory call makes a new handler.
Poco::Net::HTTPRequestHandler* NewHandleFactory::CreateHandler() { return new NewHandleHandler; }
Poco::Net::HTTPRequestHandler* DelHandleFactory::CreateHandler() { return new DelHandleHandler; }
Poco::Net::HTTPRequestHandler* MaxHandleFactory::CreateHandler() { return new MaxHandleHandler; }
Poco::Net::HTTPRequestHandler* CountHandleFactory::CreateHandler() { return new CountHandleHandler; }
Poco::Net::HTTPRequestHandler* AllHandleFactory::CreateHandler() { return new AllHandleHandler; }
