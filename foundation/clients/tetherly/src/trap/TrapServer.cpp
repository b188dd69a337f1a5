// NE-to-trap-server bindings: the device-access REST service first, then the
// trap dispatcher's text command.
#include <json/json.h>

#include <map>
#include <memory>
#include <sstream>

#include "CmdMSG.h"
#include "DaoSession.h"
#include "DaoTrace.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "NECTrapServer.h"
#include "NETPHttpMsg.h"
#include "PlinthTrace.h"
#include "StringCoder.h"

namespace NEC {

namespace {

const std::string kRegistPath = "/gatehouse/v1/netrapserver/action/regist";
const std::string kDeletePath = "/gatehouse/v1/netrapserver/action/delete";
constexpr uint8_t kDispatcherTaskMgr = 200;
constexpr int kDispatcherTimeout = 10;

struct RestTexts {
  const char* name;
  const char* url;
  const char* writerNull;
  const char* body;
  const char* result;
  const char* status;
};

const RestTexts kRegist = {"TrapServerSendMsgForRegist",
                           "[TrapServerSendMsgForRegist] require parameters url %s",
                           "TrapServerSendMsgForRegist StreamWriterBuilder.newStreamWriter() null",
                           "[TrapServerSendMsgForRegist] url strReqBody  %s",
                           "[TrapServerSendMsgForRegist] response result %lu",
                           "[TrapServerSendMsgForRegist] response status %lu"};
const RestTexts kDelete = {"TrapServerSendMsgForDelete",
                           "[TrapServerSendMsgForDelete] require parameters url %s",
                           "TrapServerSendMsgForDelete StreamWriterBuilder.newStreamWriter() is null",
                           "[TrapServerSendMsgForDelete] url strReqBody %s",
                           "[TrapServerSendMsgForDelete] response result %lu",
                           "[TrapServerSendMsgForDelete] response status %lu"};

void SendRest(const std::string& path, const Json::Value& body, const RestTexts& t) {
  NETP::SendHttpMsgReqStruct req("POST", t.name, 60);
  req.strURL = NETP::GetHttpReqIPAddr() + path;
  Plinth::Trace(t.url, req.strURL.c_str());
  Json::StreamWriterBuilder builder;
  std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
  if (!writer) {
    LogProcess::Error(0xFFFFFFFFu, t.writerNull, LocationInfo("api", t.name, __LINE__));
    return;
  }
  std::ostringstream out;
  writer->write(body, &out);
  req.strReqBody = out.str();
  Plinth::Trace(t.body, req.strReqBody.c_str());
  NETP::SendHttpMsgRspStruct rsp;
  NETP::DirectSendTheHttpMsg(req, rsp);
  const unsigned long code = NETP::GetRetCodeByHttpRspResult(static_cast<int>(rsp.result), 0x41032196);
  if (code != 0)
    Plinth::Trace(t.result, code);
  else if (!rsp.IsSucceedStatusCode())
    Plinth::Trace(t.status, static_cast<unsigned long>(rsp.lStatusCode));
}

void TrapServerSendMsgForRegist(const std::list<_NEIP2SERVERID>& bindings) {
  Json::Value body(Json::arrayValue);
  for (const _NEIP2SERVERID& b : bindings) {
    Json::Value one(Json::objectValue);
    one["neIP"] = std::string(b.strNEIP.data(), b.strNEIP.size());
    one["trapServerID"] = b.sServerID;
    body.append(one);
  }
  SendRest(kRegistPath, body, kRegist);
}

void TrapServerSendMsgForDelete(const std::list<NEIPString>& neIps) {
  // No addresses: the body stays null.
  Json::Value body;
  for (const NEIPString& ip : neIps) body["neIP"].append(std::string(ip.data(), ip.size()));
  SendRest(kDeletePath, body, kDelete);
}

int SendText(const std::string& text, unsigned long cmd) {
  CmdMSG* answer = nullptr;
  const int rc = SendSyncStringMsgTask(text, cmd, answer, kDispatcherTaskMgr, kDispatcherTimeout);
  if (rc == 0) delete answer;
  return rc;
}

}  // namespace

int TrapProxy::SendNEBound(const std::string& text) { return SendText(text, CMD_NE_BOUND); }
int TrapProxy::SendNERemoved(const std::string& text) { return SendText(text, CMD_NE_REMOVED); }

void CTrapServer::NotifyNECreated(std::list<_NEIP2SERVERID>& bindings) {
  OrigFuncTraceGuard guard("api", "NotifyNECreated");
  dao::CSqlSession session;
  if (bindings.empty()) {
    Plinth::Trace("[CTrapServer::NotifyNECreated] lstTrapServer size is less than 1");
    return;
  }
  TrapServerSendMsgForRegist(bindings);
  std::map<std::string, short> byAddress;
  for (const _NEIP2SERVERID& b : bindings) byAddress[std::string(b.strNEIP.data(), b.strNEIP.size())] = b.sServerID;
  CCommaEncoder enc;
  for (const auto& [ip, id] : byAddress) enc << ip << static_cast<int>(id);
  TrapProxy::SendNEBound(enc.GetText());
}

void CTrapServer::NotifyNECreated(const char* neIp, short serverId) {
  if (neIp == nullptr || *neIp == '\0') {
    Plinth::Trace("[CTrapServer::NotifyNECreated] pNEIP is NULL, return.");
    return;
  }
  std::list<_NEIP2SERVERID> one(1);
  one.front().strNEIP = neIp;
  one.front().sServerID = serverId;
  NotifyNECreated(one);
}

void CTrapServer::NotifyNETransfer(std::list<_NEIP2SERVERID>& bindings) {
  std::list<NEIPString> ips;
  for (const _NEIP2SERVERID& b : bindings) ips.push_back(b.strNEIP);
  NotifyNEDelete(ips);
  NotifyNECreated(bindings);
}

void CTrapServer::NotifyNETransfer(const char* neIp, short serverId) {
  if (neIp == nullptr) {
    Plinth::Trace("[CTrapServer::NotifyNETransfer] pNEIP is NULL, return.");
    return;
  }
  std::list<_NEIP2SERVERID> one(1);
  one.front().strNEIP = neIp;
  one.front().sServerID = serverId;
  NotifyNETransfer(one);
}

void CTrapServer::NotifyNEDelete(std::list<NEIPString>& neIps) {
  OrigFuncTraceGuard guard("api", "NotifyNEDelete");
  TrapServerSendMsgForDelete(neIps);
  CCommaEncoder enc;
  for (const NEIPString& ip : neIps) enc << std::string(ip.data(), ip.size());
  TrapProxy::SendNERemoved(enc.GetText());
}

void CTrapServer::NotifyNEDelete(const char* neIp) {
  if (neIp == nullptr) {
    Plinth::Trace("[CTrapServer::NotifyNEDelete] pNEIP is NULL, return.");
    return;
  }
  std::list<NEIPString> one{NEIPString(neIp)};
  NotifyNEDelete(one);
}

}  // namespace NEC
