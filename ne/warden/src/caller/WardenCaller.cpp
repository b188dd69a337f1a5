/*
 * Decides who may have a command or REST request served, and logs REST changes afterwards. Both
 * checks hand the question to the host's caller check; commands report a refusal by a code, while
 * REST requests have it written to the response at once. WriteRestOperationLog reads the status
 * from that response, so it must run after the handler has set it.
 */
#include "WardenCaller.h"

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include "LocationInfo.h"
#include "LogProcess.h"
#include "PlinthOperLog.h"
#include "PlinthTrace.h"
#include "SatchelRestCaller.h"
#include "ZetoErrorCode.h"
#include "ZetoLogInfo.h"
#include "ZetoRestCaller.h"
#include "ZetoTask.h"

namespace Warden {

uint32_t CheckCommandCaller(ZetoGnlTask* task, ns_satchel::CallerNeed need, const std::set<uint64_t>& nes) {
  // The module's commands answer every refusal with the right check's code.
  return ns_satchel::AsRightCheckRefusal(ns_satchel::CheckRequestCaller(task, need, nes));
}

bool FromServer(ZetoGnlTask* task, uint32_t code) {
  if (CheckCommandCaller(task, ns_satchel::CallerNeed::kServer) == 0) return true;
  Plinth::TraceWarn("CMD:%d not from server,please Check !", static_cast<int>(code));
  ZetoSetCmdErrorCode(ZETO_ERR_CALLER_REFUSED);  // answered as a refusal, not as an empty success
  return false;
}

bool RestCallerServed(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp, uint32_t cmdCode,
                      ns_satchel::CallerNeed need, const char* resource, const std::set<uint64_t>& nes) {
  // The refusal is already in the response when this returns true, so on false the handler must
  // not write its own answer.
  if (!ns_satchel::RefuseRestCaller(req, rsp, cmdCode, need, nes)) return true;
  LogProcess::Warn(std::string("[") + resource + "] " + req.getMethod() + " " + req.getURI() +
                       " refused: the caller may not have it served",
                   LocationInfo("warden_api", resource, __LINE__));
  return false;
}

void WriteRestOperationLog(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp,
                           const std::string& object) {
  const int status = static_cast<int>(rsp.getStatus());
  ZetoLogInfo info;  // command code 0: the writer takes the resource's
  // Any 2xx status counts as success: 204 gives error code 0 and result 0, 403 gives 403 and
  // result 2.
  info.m_iErrorCode = status >= 200 && status < 300 ? 0 : status;
  info.m_ucResult = info.m_iErrorCode != 0 ? 2 : 0;
  info.SetOperateObject((object.empty() ? req.getURI() : object).substr(0, ZetoLogInfo::OBJECT_LEN - 1));
  info.SetOperateDesc((req.getMethod() + " " + req.getURI()).substr(0, ZetoLogInfo::DESC_LEN - 1));
  const unsigned int rc = Plinth::WriteOperationLog(&info, 0);
  // Both 0 and 1 count as no failure; a failed write is only warned of and does not change the
  // answer.
  if (rc != 1 && rc != 0)
    LogProcess::Warn(req.getMethod() + " " + req.getURI() + ": operation log not written (" + std::to_string(rc) + ")",
                     LocationInfo("warden_api", "WriteRestOperationLog", __LINE__));
}

}  // namespace Warden
