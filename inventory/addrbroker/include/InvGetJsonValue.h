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
// Every refusal writes one line on the module's debug channel.

#include <json/json.h>

#include <cstdint>
#include <string>

#include "IpAllocErrors.h"
#include "IpAllocUtil.h"

// Conversion of a member value: strict about shape (a text member gives only
// a string, a number member only an integer of its own range), so a peer's
// "12" is not read as 12. 0, or 2 for another shape.
namespace ipalloc_json {
inline int ToObject(const Json::Value& v, std::string& out) {
  if (!v.isString()) return 2;
  out = v.asString();
  return 0;
}
inline int ToObject(const Json::Value& v, bool& out) {
  if (!v.isBool()) return 2;
  out = v.asBool();
  return 0;
}
inline int ToObject(const Json::Value& v, int32_t& out) {
  if (!v.isInt()) return 2;
  out = v.asInt();
  return 0;
}
inline int ToObject(const Json::Value& v, int64_t& out) {
  if (!v.isInt64()) return 2;
  out = v.asInt64();
  return 0;
}
}  // namespace ipalloc_json

template <class T>
unsigned long InvGetJsonValue(const Json::Value& value, const std::string& member, T& out) {
  try {
    if (!value.isObject() || !value.isMember(member)) {
      IpAllocLog("[InvGetJsonValue] Json is not object or has no member: %s", member.c_str());
      return IPALLOC_JSON_MEMBER;
    }
    const int rc = ipalloc_json::ToObject(value[member], out);
    if (rc != 0) {
      IpAllocLog("[InvGetJsonValue] JsonUtils::ToObject error");
      return static_cast<unsigned long>(rc);
    }
    return 0;
  } catch (const Json::Exception& e) {
    IpAllocLog("[InvGetJsonValue]catch exception: %s", e.what());
    return IPALLOC_JSON_MEMBER;
  }
}

inline unsigned long InvGetJsonValue(const Json::Value& value, const std::string& member, Json::Value& out) {
  if (value.isObject() && value.isMember(member)) {
    out = value[member];
    return 0;
  }
  IpAllocLog("[InvGetJsonValue]Json is not object or has no member: %s", member.c_str());
  return IPALLOC_JSON_MEMBER;
}

template <class T>
unsigned long InvGetJsonValueLenient(const Json::Value& value, const std::string& member, T& out) {
  try {
    if (!value.isObject() || !value.isMember(member)) {
      IpAllocLog("[InvGetJsonValue] Json is not object or has no member: %s", member.c_str());
      return 0;
    }
    T converted{};
    const int rc = ipalloc_json::ToObject(value[member], converted);
    if (rc != 0) {
      IpAllocLog("[InvGetJsonValue] JsonUtils::ToObject error: %d", rc);
      return 0;
    }
    out = converted;
    return 0;
  } catch (const Json::Exception& e) {
    IpAllocLog("[InvGetJsonValue]catch exception: %s", e.what());
    return IPALLOC_JSON_MEMBER;
  }
}
