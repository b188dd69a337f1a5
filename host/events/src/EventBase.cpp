/*
 * Keeps an event as a list of named, typed attributes in a heap body held by shared_ptr, and turns
 * that list into JSON and back. The named getters and setters of the base attributes are thin
 * wrappers over the positional ones, which check the position and throw std::out_of_range. Copying
 * an event copies only the pointer, so a change made through one copy shows in the others.
 * Deserializing instead gives the target a new body and so parts it from its earlier copies.
 */
#include "EventBase.h"

#include <json/json.h>

#include <memory>
#include <sstream>
#include <vector>

namespace ZETOem {

EventAttributeTypeMismatch::EventAttributeTypeMismatch(const std::string& attribute, const std::string& expectedType)
    : std::runtime_error("event attribute \"" + attribute + "\" is not of type " + expectedType),
      m_attribute(attribute),
      m_expected(expectedType) {}

struct EventBase::Body {
  struct Attr {
    std::string name;
    EventValue value;
  };
  std::vector<Attr> attrs;
};

namespace {
// Indexed by the ATTR_ constants, so the order here must follow that enum.
const char* const kBaseNames[EventBase::ATTR_BASE_COUNT] = {"eventType", "sourceClass", "domain", "eventTime"};
}

EventBase::EventBase() : m_body(std::make_shared<Body>()) {
  m_body->attrs.resize(ATTR_BASE_COUNT);
  for (size_t i = 0; i < ATTR_BASE_COUNT; ++i) m_body->attrs[i].name = kBaseNames[i];
  // Setting empty values gives the base attributes their types; left at EVENT_VALUE_NONE, the
  // event type would make deserialize refuse the event.
  setEventType("");
  setSourceClass("");
  setDomain("");
  setEventTime(static_cast<int64_t>(0));
}

EventBase::EventBase(const EventBase& other) = default;
EventBase& EventBase::operator=(const EventBase& other) = default;
EventBase::~EventBase() = default;

// Reads the string member without checking the type: an attribute holding another type gives "",
// because the setters clear the members they don't use. getEventTime likewise gives 0.
std::string EventBase::getEventType() const { return getAttributeValue(ATTR_EVENT_TYPE).s; }
void EventBase::setEventType(const std::string& type) { setAttribute(ATTR_EVENT_TYPE, type); }
std::string EventBase::getSourceClass() const { return getAttributeValue(ATTR_SOURCE_CLASS).s; }
void EventBase::setSourceClass(const std::string& source) { setAttribute(ATTR_SOURCE_CLASS, source); }
std::string EventBase::getDomain() const { return getAttributeValue(ATTR_DOMAIN).s; }
void EventBase::setDomain(const std::string& domain) { setAttribute(ATTR_DOMAIN, domain); }
int64_t EventBase::getEventTime() const { return getAttributeValue(ATTR_EVENT_TIME).l; }
void EventBase::setEventTime(int64_t ms) { setAttribute(ATTR_EVENT_TIME, ms); }

size_t EventBase::getAttributeCount() const { return m_body->attrs.size(); }
// A count below ATTR_BASE_COUNT drops base attributes: after setAttributeCount(2), getDomain
// throws and deserialize rejects the serialized text.
void EventBase::setAttributeCount(size_t count) { m_body->attrs.resize(count); }

std::string EventBase::getAttributeName(size_t pos) const { return m_body->attrs.at(pos).name; }
void EventBase::setAttributeName(size_t pos, const std::string& name) { m_body->attrs.at(pos).name = name; }
const EventValue& EventBase::getAttributeValue(size_t pos) const { return m_body->attrs.at(pos).value; }

void EventBase::setAttribute(size_t pos, const std::string& value) {
  EventValue& v = m_body->attrs.at(pos).value;
  // Resetting first clears what an earlier value of another type left behind.
  v = EventValue();
  v.type = EVENT_VALUE_STRING;
  v.s = value;
}
// Without this overload a string literal would pick the bool one, since pointer to bool is a
// built-in conversion and ranks above building a std::string. Null is stored as "".
void EventBase::setAttribute(size_t pos, const char* value) { setAttribute(pos, std::string(value ? value : "")); }
void EventBase::setAttribute(size_t pos, int64_t value) {
  EventValue& v = m_body->attrs.at(pos).value;
  v = EventValue();
  v.type = EVENT_VALUE_LONG;
  v.l = value;
}
void EventBase::setAttribute(size_t pos, double value) {
  EventValue& v = m_body->attrs.at(pos).value;
  v = EventValue();
  v.type = EVENT_VALUE_DOUBLE;
  v.d = value;
}
void EventBase::setAttribute(size_t pos, bool value) {
  EventValue& v = m_body->attrs.at(pos).value;
  v = EventValue();
  v.type = EVENT_VALUE_BOOL;
  v.b = value;
}

const char* EventBase::getStringAttribute(size_t pos) const {
  const Body::Attr& a = m_body->attrs.at(pos);
  if (a.value.type != EVENT_VALUE_STRING) throw EventAttributeTypeMismatch(a.name, "const char*");
  // The pointer leads into the shared body and holds only until the attribute is set again or the
  // list is resized, through whichever copy.
  return a.value.s.c_str();
}

std::string EventBase::serialize() const {
  Json::Value root(Json::objectValue);
  // A reference into root, so the items appended below land in the document.
  Json::Value& attrs = root["attrs"] = Json::Value(Json::arrayValue);
  for (const Body::Attr& a : m_body->attrs) {
    Json::Value item(Json::objectValue);
    item["n"] = a.name;
    // The key tells the type: a long 5 named "eventTime" becomes {"l":5,"n":"eventTime"}. An empty
    // attribute has only its name.
    switch (a.value.type) {
      case EVENT_VALUE_STRING:
        item["s"] = a.value.s;
        break;
      case EVENT_VALUE_LONG:
        item["l"] = Json::Int64(a.value.l);
        break;
      case EVENT_VALUE_DOUBLE:
        item["d"] = a.value.d;
        break;
      case EVENT_VALUE_BOOL:
        item["b"] = a.value.b;
        break;
      case EVENT_VALUE_NONE:
        break;
    }
    attrs.append(item);
  }
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, root);
}

bool EventBase::deserialize(const std::string& text, EventBase& out) {
  Json::CharReaderBuilder rb;
  std::unique_ptr<Json::CharReader> reader(rb.newCharReader());
  Json::Value root;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return false;
  // On a non-const value, operator[] adds a missing "attrs" as null, which then fails the array
  // test.
  if (!root.isObject() || !root["attrs"].isArray()) return false;
  const Json::Value& attrs = root["attrs"];
  if (attrs.size() < ATTR_BASE_COUNT || attrs.size() > 4096) return false;
  // Filled apart from `out`, which stays unchanged when a later item is refused.
  auto body = std::make_shared<Body>();
  for (const Json::Value& item : attrs) {
    if (!item.isObject() || !item["n"].isString()) return false;
    Body::Attr a;
    a.name = item["n"].asString();
    // The first key found in the order s, l, d, b decides the type; with none of them the value
    // stays EVENT_VALUE_NONE.
    if (item.isMember("s")) {
      if (!item["s"].isString()) return false;
      a.value.type = EVENT_VALUE_STRING;
      a.value.s = item["s"].asString();
    } else if (item.isMember("l")) {
      if (!item["l"].isInt64()) return false;
      a.value.type = EVENT_VALUE_LONG;
      a.value.l = item["l"].asInt64();
    } else if (item.isMember("d")) {
      // Accepts whole numbers too: "d":3 is read as 3.0.
      if (!item["d"].isNumeric()) return false;
      a.value.type = EVENT_VALUE_DOUBLE;
      a.value.d = item["d"].asDouble();
    } else if (item.isMember("b")) {
      if (!item["b"].isBool()) return false;
      a.value.type = EVENT_VALUE_BOOL;
      a.value.b = item["b"].asBool();
    }
    body->attrs.push_back(std::move(a));
  }
  // The event type is the one base attribute whose type is enforced; the size check above
  // guarantees that it exists.
  if (body->attrs[ATTR_EVENT_TYPE].value.type != EVENT_VALUE_STRING) return false;
  out.m_body = body;
  return true;
}

}  // namespace ZETOem
