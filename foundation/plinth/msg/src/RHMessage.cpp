#include "RHMessage.h"

#include <cstdlib>
#include <shared_mutex>

#include "HttpMsgOper.h"
#include "HttpMsgTypes.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "MantleJsonRead.h"
#include "MsgTrace.h"
#include "PlinthProcess.h"
#include "TEEventHandler.h"
#include "TEEventMgr.h"
#include "ZetoAppMgr.h"
#include "ZetoTask.h"
#include "ZetoTaskMgr.h"

namespace Plinth {

namespace {

const int kBadAnswer = 0x0B00001A;
const char* kMqType = "application/vnd.vornakmq.json.v1+json";

void Err(unsigned int code, const std::string& text) {
  LogProcess::Error(code, text, LocationInfo("rhmessage", "CRHMessage", 0));
}

std::string Compact(const Json::Value& v) {
  Json::FastWriter w;
  return w.write(v);
}

int getLBServerAndPort(std::string& ip, int& port) {
  ip.clear();
  port = 0;
  COURIER::CHttpMsgOper oper;
  COURIER::s_HttpMsgRsp rsp;
  int rc = oper.SendHttpMsg_Get(GetIRReqHeadByAppVerJson() + "/rest/plat/msglbsrv/v1/hostinfor", rsp, 60);
  if (rc != 0) {
    Err(static_cast<unsigned int>(rc), "[getLBServerAndPort] SendHttpMsg_Get failed.");
    return rc;
  }
  Json::Value v;
  Json::Reader r;
  if (!r.parse(rsp.strRspBody, v)) {
    Err(kBadAnswer, "[getLBServerAndPort] parse rsp failed, rsp body is:" + rsp.strRspBody);
    return kBadAnswer;
  }
  if (v.empty()) {
    Err(kBadAnswer, "[getLBServerAndPort]the jRsp is empty");
    return kBadAnswer;
  }
  const LocationInfo where("rhmessage", "getLBServerAndPort", 0);
  if (v.isObject() && v.isMember("lb_float_ip") &&
      !ns_mantlekit::GuardedJsonRead<std::exception>("lb_float_ip", where, [&] { ip = v["lb_float_ip"].asString(); }))
    ip.clear();
  if (v.isObject() && v.isMember("port") &&
      !ns_mantlekit::GuardedJsonRead<std::exception>("port", where, [&] { port = v["port"].asInt(); }))
    port = 0;
  if (ip.empty() || port == 0) {
    Err(kBadAnswer, "[getLBServerAndPort] query lb server failed!");
    return kBadAnswer;
  }
  return 0;
}

std::string TopicUrl(const std::string& ip, int port, const RHM_TOPIC& t) {
  return "https://" + ip + ":" + std::to_string(port) + "/mq/consumers/" + t.strGroupName + "/topics/" + t.strTopic;
}

long g_firstPoll = 30;
long g_nextPoll = 5;
CRHMessage::FetchFn g_fetch = nullptr;
CRHMessage::AckFn g_ack = nullptr;

int Fetch(const RHM_TOPIC& t, Json::Value& v) { return g_fetch ? g_fetch(t, v) : GetRHMessage(t, v); }
int Ack(const RHM_TOPIC& t, const std::list<HANDLER_REPLYINFO>& r) { return g_ack ? g_ack(t, r) : AckRHMessage(t, r); }

}  // namespace

int GetRHMessage(const RHM_TOPIC& topic, Json::Value& messages) {
  std::string ip;
  int port = 0;
  int rc = getLBServerAndPort(ip, port);
  if (rc != 0) {
    Err(static_cast<unsigned int>(rc), "query lb server info failed");
    return rc;
  }
  COURIER::CHttpMsgOper oper("internal");
  std::list<COURIER::s_HttpHeader> headers;
  COURIER::s_HttpHeader h;
  h.strName = "Content-Type";
  h.strValue = kMqType;
  headers.push_back(h);
  h.strName = "Accept";
  headers.push_back(h);
  COURIER::s_HttpMsgRsp rsp;
  rc = oper.SendHttpMsg_Get(TopicUrl(ip, port, topic) + "?max_msgs=2", headers, rsp, 60);
  if (rc != 0) {
    Err(static_cast<unsigned int>(rc), "[GetRHMessage]SendHttpMsg_Get failed");
    return rc;
  }
  msgdetail::Trace("[GetRHMessage] ReqBody=%s.", "");
  msgdetail::Trace("[GetRHMessage] oHttpMsgRsp.lStatusCode=%d.", static_cast<int>(rsp.lStatusCode));
  msgdetail::Trace("[GetRHMessage] oHttpMsgRsp=%s.", rsp.strRspBody.c_str());
  Json::Reader r;
  if (!r.parse(rsp.strRspBody, messages)) {
    Err(kBadAnswer, "[GetRHMessage] parse rsp failed, rsp body is:" + rsp.strRspBody);
    return kBadAnswer;
  }
  return 0;
}

int AckRHMessage(const RHM_TOPIC& topic, const std::list<HANDLER_REPLYINFO>& replies) {
  std::string ip;
  int port = 0;
  int rc = getLBServerAndPort(ip, port);
  if (rc != 0) {
    Err(static_cast<unsigned int>(rc), "[AckRHMessage] query lb server info failed");
    return rc;
  }
  Json::Value body;
  for (const HANDLER_REPLYINFO& r : replies) {
    Json::Value e;
    e["handler"] = r.strHandler;
    e["status"] = r.strStatus;
    body["message"].append(e);
  }
  COURIER::s_HttpMsgReq req;
  req.iContentType = 1;
  req.strReqBody = Compact(body);
  COURIER::s_HttpHeader h;
  h.strName = "Content-Type";
  h.strValue = kMqType;
  req.lstHttpHeader.push_back(h);
  msgdetail::Trace("[AckRHMessage] ReqBody=%s.", req.strReqBody.c_str());
  COURIER::CHttpMsgOper oper("internal");
  COURIER::s_HttpMsgRsp rsp;
  rc = oper.SendHttpMsg_Post(TopicUrl(ip, port, topic) + "/ack", req, rsp, 60);
  if (rc != 0) Err(static_cast<unsigned int>(rc), "[AckRHMessage]SendHttpMsg_Post failed");
  msgdetail::Trace("[AckRHMessage] oHttpMsgRsp.lStatusCode=%d.", static_cast<int>(rsp.lStatusCode));
  msgdetail::Trace("[AckRHMessage] oHttpMsgRsp=%s.", rsp.strRspBody.c_str());
  // An acknowledgement the service did not take is no success.
  if (rc == 0 && (rsp.lStatusCode < 200 || rsp.lStatusCode > 299)) return kBadAnswer;
  return rc;
}

class CRHMessageImpl : public TEEventHandler {
public:
  int ReceiveEvent(unsigned long eventId, unsigned long subId, TEEventParam* param) override;

  CRHMessage::TopicMap m_topics;
  std::shared_mutex m_lock;
  ZetoGnlTaskMgr* m_pTaskMgr = nullptr;
  int m_iTaskMgrId = 210;
  int m_iThreadNum = 10;
  // Set when the last topic's removal dropped the event subscription; the
  // next topic added to the empty map subscribes again.
  bool m_bUnsubscribed = false;

  void SubscribeEvent() {
    if (TEEventMgr* ev = TEEventMgr::Instance())
      ev->SubscibeEvent(this, TE_EVENT_RHMESSAGE, static_cast<unsigned int>(m_iTaskMgrId), 0);
  }
};

namespace {

class CRHMessageTimerTask : public ZetoTask {
public:
  explicit CRHMessageTimerTask(ZetoTaskMgr* mgr) : ZetoTask(mgr, "CRHMessageTimerTask") {}
  int InitTaskCmdReqProcess(CmdMSG*) override {
    m_lTimerId = SetTaskTimeInterval(g_firstPoll);
    ZetoSetTaskState(5);
    return 0;
  }
  int ZetoTaskTimeInterval(long timerId) override {
    if (timerId != m_lTimerId) {
      ZetoSetTaskState(5);
      return 0;
    }
    DelTaskTimeInterval(timerId);
    m_lTimerId = -1;
    CRHMessage::TopicMap topics;
    CRHMessage::Instance()->GetMapTop2Handle(topics);
    for (const auto& kv : topics) {
      Json::Value batch;
      int rc = Fetch(kv.first, batch);
      TEEventMgr* ev = TEEventMgr::Instance();
      if (rc != 0 || !ev) {
        msgdetail::Trace("CRHMessageTimerTask::ZetoTaskTimeInterval,GetRHMessage failed!result[%ld]", static_cast<long>(rc));
        continue;
      }
      int n = static_cast<int>(batch.size());
      msgdetail::Trace("CRHMessageTimerTask::ZetoTaskTimeInterval! iSize is [%d]", n);
      if (n < 1) continue;
      // The topic is drained batch by batch (bounded: the queue hands out each
      // message once) until it answers none, a fetch fails or a dispatch fails.
      do {
        if (ev->SendEvent(TE_EVENT_RHMESSAGE, 0, new TEEventRHMParam(kv.first, batch)) != 0) break;
        batch = Json::Value();
      } while (Fetch(kv.first, batch) == 0 && batch.size() >= 1);
    }
    m_lTimerId = SetTaskTimeInterval(g_nextPoll);
    ZetoSetTaskState(5);
    return 0;
  }

private:
  long m_lTimerId = 0;
  long long m_llReserved = 0;
};

}  // namespace

int CRHMessageImpl::ReceiveEvent(unsigned long eventId, unsigned long, TEEventParam* param) {
  if (!param) {
    msgdetail::Trace("CRHMessage::ReceiveEvent! pParam is NULL!");
    return -1;
  }
  if (eventId != TE_EVENT_RHMESSAGE) {
    msgdetail::Trace("CRHMessage::ReceiveEvent! eventId is not TE_EVENT_RHMESSAGE!");
    return -1;
  }
  auto* p = dynamic_cast<TEEventRHMParam*>(param);
  if (!p) return -1;
  Json::Value msgs = p->m_messages;
  int n = static_cast<int>(msgs.size());
  msgdetail::Trace("CRHMessage::ReceiveEvent! iSize is [%d]", n);
  std::list<RHMCallBack> list;
  for (int i = 0; i < n; ++i) {
    RHMCallBack cb;
    if (msgs.isArray()) {
      const Json::Value& e = msgs[i];
      if (e.isObject()) {
        if (e.isMember("handler") &&
            !ns_mantlekit::GuardedJsonRead("handler", LocationInfo("rhmessage", "HandleEvent", 0),
                                           [&] { cb.strHandler = e["handler"].asString(); }))
          cb.strHandler.clear();
        if (e.isMember("message")) cb.jMessage = e["message"];
      }
    }
    list.push_back(cb);
  }
  // Held while the handler runs and its acknowledgement is sent, so that
  // subscription changes wait for a running dispatch.
  std::shared_lock<std::shared_mutex> r(m_lock);
  auto it = m_topics.find(p->m_topic);
  if (it == m_topics.end() || !it->second) return 0;
  int rc = it->second->HandleRHMesagge(list);
  if (rc != 0) msgdetail::Trace("RHMessageHandler::HandleRHMesagge! result is failed!");
  std::list<HANDLER_REPLYINFO> replies;
  CRHMessage::GetAckInfoFromCallbackRsp(list, replies);
  Ack(p->m_topic, replies);
  return rc;
}

CRHMessage* CRHMessage::p_oInst = nullptr;
std::mutex CRHMessage::m_oSingletonMutex;

void CRHMessage::SetPollIntervals(long first, long next) {
  g_firstPoll = first;
  g_nextPoll = next;
}

void CRHMessage::SetQueueOperations(FetchFn fetch, AckFn ack) {
  g_fetch = fetch;
  g_ack = ack;
}

CRHMessage* CRHMessage::Instance() {
  if (!p_oInst) {
    std::lock_guard<std::mutex> l(m_oSingletonMutex);
    if (!p_oInst) {
      msgdetail::Trace("creat CRHMessage!");
      p_oInst = new CRHMessage();
    }
  }
  return p_oInst;
}

CRHMessage::CRHMessage() : m_pImpl(new CRHMessageImpl()) { Init(m_pImpl->m_iTaskMgrId, m_pImpl->m_iThreadNum); }

CRHMessage::~CRHMessage() {
  Release();
  delete m_pImpl;
  if (p_oInst == this) p_oInst = nullptr;
}

int CRHMessage::Init(int taskMgrId, int threadCount) {
  if (m_pImpl->m_pTaskMgr) return 0;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), static_cast<uint8_t>(taskMgrId), threadCount);
  app->TMInsertTaskMgr(mgr, true);
  if (mgr->InitEnv() == 0) {
    msgdetail::Trace("Initialize CRHMessageTaskMgr fail!\n");
    ZetoAppMgr::Destroy();
    exit(1);
  }
  m_pImpl->m_pTaskMgr = mgr;
  m_pImpl->m_iTaskMgrId = taskMgrId;
  auto* task = new CRHMessageTimerTask(mgr);
  task->InitTaskCmdReqProcess(nullptr);
  mgr->TMInsertStaticTask(task, 1);
  m_pImpl->SubscribeEvent();
  msgdetail::Trace("CRHMessage::CreatRHMessageTaskMgr TEEventMgr::Instance()->SubscibeEvent OK!");
  return 0;
}

int CRHMessage::SubscibeRHMessage(RHMessageHandler& handler, const RHM_TOPIC& topic) {
  msgdetail::Trace("CRHMessage::SubscibeRHMessage!groupName[%s]", topic.strGroupName.c_str());
  msgdetail::Trace("CRHMessage::SubscibeRHMessage!topic[%s]", topic.strTopic.c_str());
  std::unique_lock<std::shared_mutex> w(m_pImpl->m_lock);
  bool wasEmpty = m_pImpl->m_topics.empty();
  m_pImpl->m_topics.emplace(topic, &handler);
  if (wasEmpty && m_pImpl->m_bUnsubscribed && m_pImpl->m_topics.size() == 1) {
    m_pImpl->SubscribeEvent();
    m_pImpl->m_bUnsubscribed = false;
  }
  return 0;
}

int CRHMessage::UnSubscibeRHMessage(RHMessageHandler&, const RHM_TOPIC& topic) {
  msgdetail::Trace("CRHMessage::UnSubscibeRHMessage!groupName[%s]", topic.strGroupName.c_str());
  msgdetail::Trace("CRHMessage::UnSubscibeRHMessage!topic[%s]", topic.strTopic.c_str());
  std::unique_lock<std::shared_mutex> w(m_pImpl->m_lock);
  m_pImpl->m_topics.erase(topic);
  if (m_pImpl->m_topics.empty()) {
    if (TEEventMgr* ev = TEEventMgr::Instance()) {
      ev->UnSubscibeEvent(m_pImpl, TE_EVENT_RHMESSAGE);
      m_pImpl->m_bUnsubscribed = true;
    }
  }
  return 0;
}

void CRHMessage::Release() {
  std::unique_lock<std::shared_mutex> w(m_pImpl->m_lock);
  m_pImpl->m_topics.clear();
}

void CRHMessage::GetMapTop2Handle(TopicMap& out) {
  std::shared_lock<std::shared_mutex> r(m_pImpl->m_lock);
  out = m_pImpl->m_topics;
}

int CRHMessage::GetAckInfoFromCallbackRsp(std::list<RHMCallBack>& in, std::list<HANDLER_REPLYINFO>& out) {
  for (const RHMCallBack& cb : in) out.push_back({cb.strHandler, cb.strStatus});
  return out.empty() ? -1 : 0;
}

}  // namespace Plinth
