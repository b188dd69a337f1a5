#pragma once
// Writes to the fault service: alarms handed over, forwarding rules
// registered and removed.

#include <json/json.h>

#include <string>

namespace ns_wicket {

// At most two attempts, one second apart (also after the last).
int PutAlarmToFault(const Json::Value& alarms);
int RegAlarmToFault(const Json::Value& rule);
int DelAlarmSubScribeFromFault(std::string subscribeUrl);

}  // namespace ns_wicket
