#pragma once
// A notification event: numbered attributes, each with a name and a typed
// value. The first attributes are the same for every event (type, source
// class, domain, time); a subclass appends its own after them. Copies share
// one body, so an event made from a received one reads and writes the same
// attributes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace ZETOem {

// Thrown when an attribute is read as a type it does not hold.
class EventAttributeTypeMismatch : public std::runtime_error {
 public:
  EventAttributeTypeMismatch(const std::string& attribute, const std::string& expectedType);
  const std::string& attribute() const { return m_attribute; }
  const std::string& expectedType() const { return m_expected; }

 private:
  std::string m_attribute;
  std::string m_expected;
};

enum EventValueType { EVENT_VALUE_NONE = 0, EVENT_VALUE_STRING, EVENT_VALUE_LONG, EVENT_VALUE_DOUBLE, EVENT_VALUE_BOOL };

struct EventValue {
  EventValueType type = EVENT_VALUE_NONE;
  std::string s;
  int64_t l = 0;
  double d = 0.0;
  bool b = false;
};

class EventBase {
 public:
  enum {
    ATTR_EVENT_TYPE = 0,
    ATTR_SOURCE_CLASS = 1,
    ATTR_DOMAIN = 2,
    ATTR_EVENT_TIME = 3,
    ATTR_BASE_COUNT = 4,
  };

  EventBase();
  EventBase(const EventBase& other);             // shares the body
  EventBase& operator=(const EventBase& other);  // shares the body
  virtual ~EventBase();

  std::string getEventType() const;
  void setEventType(const std::string& type);
  std::string getSourceClass() const;
  void setSourceClass(const std::string& source);
  std::string getDomain() const;
  void setDomain(const std::string& domain);
  // Milliseconds since the epoch at which the event was pushed; 0 before.
  int64_t getEventTime() const;
  void setEventTime(int64_t ms);

  size_t getAttributeCount() const;
  // Grows (with empty attributes) or shrinks the list.
  void setAttributeCount(size_t count);
  // Positions beyond the count throw std::out_of_range.
  std::string getAttributeName(size_t pos) const;
  void setAttributeName(size_t pos, const std::string& name);
  const EventValue& getAttributeValue(size_t pos) const;
  void setAttribute(size_t pos, const std::string& value);
  void setAttribute(size_t pos, const char* value);
  void setAttribute(size_t pos, int64_t value);
  void setAttribute(size_t pos, double value);
  void setAttribute(size_t pos, bool value);
  // The string value; EventAttributeTypeMismatch(name, "const char*") otherwise.
  const char* getStringAttribute(size_t pos) const;

  // The wire form (JSON) and back; false for text that is not an event.
  std::string serialize() const;
  static bool deserialize(const std::string& text, EventBase& out);

 private:
  struct Body;
  std::shared_ptr<Body> m_body;
};

}  // namespace ZETOem
