#pragma once
// Message-queue topic consumer: polls subscribed (group, topic) pairs over
// REST, hands each batch to the subscribed handler and acknowledges it.
#include <json/json.h>

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "TEEventParam.h"

namespace Plinth {

struct RHM_TOPIC {
  std::string strGroupName;
  std::string strTopic;
  bool operator<(const RHM_TOPIC& o) const {
    return strGroupName != o.strGroupName ? strGroupName < o.strGroupName : strTopic < o.strTopic;
  }
};

struct HANDLER_REPLYINFO {
  std::string strHandler;
  std::string strStatus;
};

struct RHMCallBack {
  std::string strHandler;
  std::string strStatus = "fail";
  Json::Value jMessage;
};

class RHMessageHandler {
public:
  virtual ~RHMessageHandler() {}
  // Sets the status of each entry; 0 when handled.
  virtual int HandleRHMesagge(std::list<RHMCallBack>& messages) = 0;
};

constexpr unsigned long TE_EVENT_RHMESSAGE = 0x90000000;

class TEEventRHMParam : public TEEventParam {
public:
  TEEventRHMParam(const RHM_TOPIC& topic, const Json::Value& messages) : m_topic(topic), m_messages(messages) {}
  ~TEEventRHMParam() override {}
  RHM_TOPIC m_topic;
  Json::Value m_messages;
};

// REST operations of the queue service (through its load balancer).
int GetRHMessage(const RHM_TOPIC& topic, Json::Value& messages);
int AckRHMessage(const RHM_TOPIC& topic, const std::list<HANDLER_REPLYINFO>& replies);

class CRHMessageImpl;

class CRHMessage {
public:
  using TopicMap = std::map<RHM_TOPIC, RHMessageHandler*>;
  using FetchFn = int (*)(const RHM_TOPIC&, Json::Value&);
  using AckFn = int (*)(const RHM_TOPIC&, const std::list<HANDLER_REPLYINFO>&);

  static CRHMessage* Instance();
  virtual ~CRHMessage();

  int Init(int taskMgrId, int threadCount);
  int SubscibeRHMessage(RHMessageHandler& handler, const RHM_TOPIC& topic);
  int UnSubscibeRHMessage(RHMessageHandler& handler, const RHM_TOPIC& topic);
  void Release();
  void GetMapTop2Handle(TopicMap& out);
  static int GetAckInfoFromCallbackRsp(std::list<RHMCallBack>& in, std::list<HANDLER_REPLYINFO>& out);

  // Poll timing (seconds): the first pass after start, then between passes.
  // Set before the first Instance() call; the defaults are 30 and 5.
  static void SetPollIntervals(long first, long next);
  // Replaces the queue-service operations (tests); null restores the REST ones.
  static void SetQueueOperations(FetchFn fetch, AckFn ack);

  static CRHMessage* p_oInst;
  static std::mutex m_oSingletonMutex;

private:
  CRHMessage();
  CRHMessageImpl* m_pImpl;
};

}  // namespace Plinth
