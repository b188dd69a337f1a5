#include "SecurityManagerEvent.h"

#include <json/json.h>

#include <memory>
#include <sstream>

namespace ZETOsm {

namespace {

const char* const kUsers = "users";
const char* const kGroups = "userGroups";

int64_t LongAt(const ZETOem::EventBase& e, size_t pos) {
  if (pos >= e.getAttributeCount()) return -1;
  const ZETOem::EventValue& v = e.getAttributeValue(pos);
  return v.type == ZETOem::EVENT_VALUE_LONG ? v.l : -1;
}

template <class Seq>
std::string Encode(const char* kind, const Seq& seq) {
  Json::Value root(Json::objectValue);
  Json::Value& list = root[kind] = Json::Value(Json::arrayValue);
  for (const auto& item : seq) {
    Json::Value o(Json::objectValue);
    o["id"] = Json::Int64(item.id);
    o["name"] = item.name;
    list.append(o);
  }
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  return Json::writeString(b, root);
}

template <class Seq>
bool Decode(const ZETOem::EventBase& e, const char* kind, Seq& seq) {
  seq.clear();
  if (SecurityManagerEvent::ATTR_ADDITIONAL >= e.getAttributeCount()) return false;
  const ZETOem::EventValue& v = e.getAttributeValue(SecurityManagerEvent::ATTR_ADDITIONAL);
  if (v.type != ZETOem::EVENT_VALUE_STRING) return false;
  Json::Value root;
  Json::CharReaderBuilder b;
  std::string errs;
  std::istringstream in(v.s);
  if (!Json::parseFromStream(b, in, &root, &errs) || !root.isObject() || !root[kind].isArray()) return false;
  Seq out;
  for (const Json::Value& o : root[kind]) {
    if (!o.isObject() || !o["id"].isIntegral()) return false;
    typename Seq::value_type item;
    item.id = o["id"].asInt64();
    item.name = o["name"].isString() ? o["name"].asString() : std::string();
    out.push_back(item);
  }
  seq.swap(out);
  return true;
}

}  // namespace

SecurityManagerEvent::SecurityManagerEvent() {
  setEventType(kEventType);
  setSourceClass(kSource);
  setAttributeCount(ATTR_COUNT);
  setAttributeName(ATTR_MAIN_TYPE, "mainType");
  setAttributeName(ATTR_SUB_TYPE, "subType");
  setAttributeName(ATTR_ADDITIONAL, "additional");
  setAttribute(ATTR_MAIN_TYPE, int64_t{0});
  setAttribute(ATTR_SUB_TYPE, int64_t{0});
}

SecurityManagerEvent::SecurityManagerEvent(const ZETOem::EventBase& received) : ZETOem::EventBase(received) {}

bool SecurityManagerEvent::isSecurityManagerEvent() const {
  return getEventType() == kEventType && getSourceClass() == kSource;
}

int64_t SecurityManagerEvent::getMainType() const { return LongAt(*this, ATTR_MAIN_TYPE); }
int64_t SecurityManagerEvent::getSubType() const { return LongAt(*this, ATTR_SUB_TYPE); }
void SecurityManagerEvent::setMainType(int64_t type) { setAttribute(ATTR_MAIN_TYPE, type); }
void SecurityManagerEvent::setSubType(int64_t type) { setAttribute(ATTR_SUB_TYPE, type); }

void SecurityManagerEvent::setAdditional(const UserNameSeq& users) {
  setAttribute(ATTR_ADDITIONAL, Encode(kUsers, users));
}
void SecurityManagerEvent::setAdditional(const UserGroupNameSeq& groups) {
  setAttribute(ATTR_ADDITIONAL, Encode(kGroups, groups));
}
bool SecurityManagerEvent::getAdditional(UserNameSeq& users) const { return Decode(*this, kUsers, users); }
bool SecurityManagerEvent::getAdditional(UserGroupNameSeq& groups) const { return Decode(*this, kGroups, groups); }

}  // namespace ZETOsm
