#pragma once
// The handler of the inventory union's topic "InvUnionInterfaceService_mes":
// NE messages ("category" "NetworkElement") of the kinds "add", "update" and
// "del" keep the foreign-NE table in step. Runs on the consumer manager's
// dispatch thread, one message at a time.
#include <json/value.h>

#include <list>
#include <string>

#include "TNKafkaConsumerMgr.h"

struct ThirdNeDevInfo;

class OutlanderTopicHandler : public RivudUduraKafkaAdapter::KafkaTopicConsumeHandler {
 public:
  // 0, or for "update" the result of the last table update.
  int HandleEvent(const std::string& topic, const Json::Value& message) override;

  int HandleAddThirdDev(const Json::Value& message);
  int HandleUpdateThirdDev(const Json::Value& message);
  int HandleDelThirdDev(const Json::Value& message);
  // The accepted NEs of "content" (type 256; while a router management
  // service is deployed, version 2 only), appended.
  static void GetThirdNe(const Json::Value& body, std::list<ThirdNeDevInfo>& devs);
};

// NE ids that "update" and "del" act on: below 3145728, or 16777216 through
// 20971519.
bool OutlanderIsHandledNeId(long long id);
// The text of member `key` of element `i` of `array` (empty when the array,
// the element or the member is missing; a member that cannot be read as
// text is logged and counts as empty).
std::string OutlanderJsonText(const Json::Value& array, Json::ArrayIndex i, const char* key, const char* where);
