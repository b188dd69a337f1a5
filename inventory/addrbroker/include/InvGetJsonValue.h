#pragma once
// Reading one member of a JSON object into a C++ object, in the three forms
// the module uses:
//   InvGetJsonValue        strict: a missing member, a value that is no
//                          object or a JSON exception gives 3
//                          (IPALLOC_JSON_MEMBER); a conversion failure its
//                          code
//   InvGetJsonValue (Json::Value out)  the member copied, or 3
//   InvGetJsonValueLenient a missing member leaves the output as it was
//                          and gives 0; a failed conversion gives 0; only a
//                          JSON exception gives 3
// The conversion is the JSON utility library's (JsonUtils). The strict and
// the Json::Value forms write their refusals through the inventory logger,
// the lenient form on the module's debug channel.

#include <json/json.h>

#include <cstdint>
#include <string>

#include "InvLogger.h"
#include "IpAllocErrors.h"
#include "IpAllocUtil.h"
#include "JsonUtils.h"

template <class T>
unsigned long InvGetJsonValue(const Json::Value& value, const std::string& member, T& out) {
  try {
    if (!value.isObject() || !value.isMember(member)) {
      UMINV_util::InvLogger::InvLog(1, "[InvGetJsonValue] Json is not object or has no member: %s", member.c_str());
      return IPALLOC_JSON_MEMBER;
    }
    const int rc = JsonUtils::JsonToObjectConverter(out, value[member]);
    if (rc != 0) {
      UMINV_util::InvLogger::InvLog(1, "[InvGetJsonValue] JsonUtils::ToObject error");
      return static_cast<unsigned long>(static_cast<long>(rc));
    }
    return 0;
  } catch (const Json::Exception& e) {
    UMINV_util::InvLogger::InvLog(1, "[InvGetJsonValue]catch exception: %s", e.what());
    return IPALLOC_JSON_MEMBER;
  }
}

inline unsigned long InvGetJsonValue(const Json::Value& value, const std::string& member, Json::Value& out) {
  if (value.isObject() && value.isMember(member)) {
    out = value[member];
    return 0;
  }
  UMINV_util::InvLogger::InvLog(1, "[InvGetJsonValue]Json is not object or has no member: %s", member.c_str());
  return IPALLOC_JSON_MEMBER;
}

template <class T>
unsigned long InvGetJsonValueLenient(const Json::Value& value, const std::string& member, T& out) {
  try {
    if (!value.isObject() || !value.isMember(member)) {
      IpAllocLog("[InvGetJsonValue] Json is not object or has no member: %s", member.c_str());
      return 0;
    }
    const int rc = JsonUtils::JsonToObjectConverter(out, value[member]);
    if (rc != 0) {
      IpAllocLog("[InvGetJsonValue] JsonUtils::ToObject error: %d", rc);
      return 0;
    }
    return 0;
  } catch (const Json::Exception& e) {
    IpAllocLog("[InvGetJsonValue]catch exception: %s", e.what());
    return IPALLOC_JSON_MEMBER;
  }
}
