#pragma once
// Small functions the fibre module shares: JSON member access, unique-id
// check, topology-link selection, level names, rename serial numbers,
// operation-log and optical-power texts.

#include <json/json.h>

#include <list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "UtilMibLinkweave.h"

class ZetoLogInfo;

// Copies the member `name` of a JSON object into `out`: 0, or 3 (logged,
// `out` unchanged) when the value is no object or lacks the member.
int InvGetJsonValue(Json::Value& out, const Json::Value& object, const std::string& name);

// Conversion of one JSON value into a C++ object: 0, or 2 when the value has
// another shape (a text is no number, "12" is no 12). Numbers must fit the
// target; a list converts element by element; a class converts through its
// own `int FromJson(const Json::Value&)`.
namespace lwjson {
constexpr int kWrongShape = 2;
int ToObject(const Json::Value& v, std::string& out);
int ToObject(const Json::Value& v, bool& out);
int ToObject(const Json::Value& v, int& out);
int ToObject(const Json::Value& v, unsigned int& out);
int ToObject(const Json::Value& v, long long& out);
int ToObject(const Json::Value& v, unsigned long long& out);
int ToObject(const Json::Value& v, long& out);
int ToObject(const Json::Value& v, unsigned long& out);
int ToObject(const Json::Value& v, double& out);

template <class T>
auto ToObject(const Json::Value& v, T& out) -> decltype(out.FromJson(v), int()) {
  return out.FromJson(v);
}

template <class T>
int ToObject(const Json::Value& v, std::vector<T>& out) {
  if (!v.isArray()) return kWrongShape;
  std::vector<T> items(v.size());
  for (Json::ArrayIndex i = 0; i < v.size(); ++i)
    if (const int rc = ToObject(v[i], items[i])) return rc;
  out = std::move(items);
  return 0;
}
}  // namespace lwjson

// Logs one refusal of the object form on the inventory log: kind 0 no such
// member (text: the member), 1 conversion failed, 2 a JSON exception (text:
// its message).
void InvGetJsonValueLog(int kind, const char* text);

// Converts the member `name` of a JSON object into `out`: 0; 3 (logged,
// `out` unchanged) when the value is no object, lacks the member or a JSON
// exception is raised; the converter's code (logged, `out` unchanged) when
// the member has another shape.
template <class T>
int InvGetJsonValue(T& out, const Json::Value& object, const std::string& name) {
  try {
    if (!object.isObject() || !object.isMember(name)) {
      InvGetJsonValueLog(0, name.c_str());
      return 3;
    }
    T converted{};
    const int rc = lwjson::ToObject(object[name], converted);
    if (rc != 0) {
      InvGetJsonValueLog(1, "");
      return rc;
    }
    out = std::move(converted);
    return 0;
  } catch (const Json::Exception& e) {
    InvGetJsonValueLog(2, e.what());
    return 3;
  }
}

// True for the generated form: four "-"-separated pieces (empty ones count),
// the first 10 characters long; false for "", "--" and texts with ":".
bool IsValidUniqueID(const std::string& uniqueId);

// Appends a copy of the fibre at `pos` when it forms a topology link: not
// virtual, and its ends in different ONEs or, both ONE ids 0, different NEs.
void CollectTopoLinkFiber(std::list<ns_utilmib::TELinkweave>::const_iterator pos,
                          std::list<ns_utilmib::TELinkweave>& out);

// The display text of the fibre's level ("" for a code without one); 0.
int GetFiberLevelName(const ns_utilmib::TELinkweave& fiber, std::string& text);

// Appends min(number, maximum) in decimal, cut or padded with "0" on the left
// to `width` characters.
void FormatRuleSerialNo(std::string& text, int number, int maximum, int width);

// The log record's description becomes `text` followed by the old one.
void PrependText(ZetoLogInfo& record, const std::string& text);

// Appends first, second separator, then "/" for 0x7FFFFFFE or value/divisor
// (10 when 0) as "%.2f", then the suffix; nothing for 65535 (no reading).
void AppendPowerText(std::string& text, int value, const std::string& firstSep, const std::string& suffix,
                     const std::string& secondSep, int divisor);
