#pragma once
// The handler of the inventory union's topic "InvUnionInterfaceService_mes":
// NE messages ("category" "NetworkElement") of the kinds "add", "update" and
// "del" keep the foreign-NE table in step. Runs on the consumer manager's
// dispatch thread, one message at a time.
#include <json/value.h>

#include <list>
#include <string>
#include <vector>

#include "TNKafkaConsumerMgr.h"

struct ThirdNeDevInfo;
namespace NETP {
struct NeKeyInfo;
}

class OutlanderTopicHandler : public RivudUduraKafkaAdapter::KafkaTopicConsumeHandler {
 public:
  // 0, or for "update" and "del" the result of the last table operation.
  int HandleEvent(const std::string& topic, const Json::Value& message) override;

  int HandleAddThirdDev(const Json::Value& message);
  int HandleUpdateThirdDev(const Json::Value& message);
  int HandleDelThirdDev(const Json::Value& message);
  // The accepted NEs of "content" (type 256; while a router management
  // service is deployed, version 2 only), appended.
  static void GetThirdNe(const Json::Value& body, std::list<ThirdNeDevInfo>& devs);

  // Registration in and removal from the inventory service, each NE with up
  // to three attempts (logged, never reported).
  static void AddThirdNeToIS(const std::list<ThirdNeDevInfo>& devs);
  static void DelThirdNeFromIS(const std::list<int>& ids);
  // 1 when the resource service answers that it holds no NE of that native
  // id; 0 when it holds one or could not be asked (the NE is then kept).
  static int QueryNEisExists(const std::string& nativeId);
  static void BuildNeKeyInfo(NETP::NeKeyInfo& key, const ThirdNeDevInfo& dev);
  // The URL of the existence query.
  static std::string MakeExistsUrl(const std::string& nativeId);
};

// The command that drops an NE's parameters in this process, and the
// process and task manager it goes to.
constexpr unsigned long OUTLANDER_CMD_REMOVE_DEV_BY_EMS = 13;
constexpr unsigned short OUTLANDER_HOST_PROC = 3022;
// The reliable event of changed NE information.
constexpr unsigned long OUTLANDER_EVT_SET_NE_INFO = 2191377;

// NE ids that "update" and "del" act on: below 3145728, or 16777216 through
// 20971519.
bool OutlanderIsHandledNeId(long long id);
// The text of member `key` of element `i` of `array` (empty when the array,
// the element or the member is missing; a member that cannot be read as
// text is logged and counts as empty).
std::string OutlanderJsonText(const Json::Value& array, Json::ArrayIndex i, const char* key, const char* where);
