// The inventory union's NE messages: checks of the envelope, then "add"
// registers and stores foreign NEs, "update" writes names and addresses to
// the foreign-NE table and announces them, "del" removes NEs the resource
// service no longer holds.
#include "OutlanderTopicHandler.h"

#include <exception>
#include <set>
#include <stdexcept>

#include "CAsnCmd.h"
#include "CProcID.h"
#include "JsonUtils.h"
#include "LogProcess.h"
#include "MapWright.h"
#include "OutlanderModule.h"
#include "OutlanderUtil.h"
#include "ReliableEventProxy.h"
#include "TNOutlander.h"
#include "ThirdNETimer.h"
#include "ThirdNeDBAccess.h"
#include "VUDOTrace.h"
#include "asnemsif.h"
#include "qcommon.h"
#include "qinventoryne.h"

namespace {

std::string Member(const Json::Value& obj, const char* key, const char* where) {
  if (!obj.isObject() || !obj.isMember(key)) return std::string();
  try {
    return obj[key].asString();
  } catch (const std::exception& e) {
    LogProcess::Error(0, std::string("json exception:") + e.what() + key,
                      LocationInfo("outlanderkafkaconsumer", where, __LINE__));
  } catch (...) {
    LogProcess::Error(0, std::string("json exception unknow what ") + key,
                      LocationInfo("outlanderkafkaconsumer", where, __LINE__));
  }
  return std::string();
}

bool NonEmptyArray(const Json::Value& body, const char* key) {
  return body.isObject() && body.isMember(key) && body[key].isArray() && !body[key].empty();
}

// Characters (not bytes) of a UTF-8 text, as the table's varchar counts them.
size_t Characters(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The lengths the foreign-NE table keeps (DevName varchar(256), DevIPAddress
// varchar(64)): a longer value would fail the insert of the whole message on
// PostgreSQL and be kept whole on SQLite.
constexpr size_t kNameChars = 256;
constexpr size_t kAddressChars = 64;

}  // namespace

bool OutlanderIsHandledNeId(long long id) { return id < 3145728 || (id >= 16777216 && id <= 20971519); }

std::string OutlanderJsonText(const Json::Value& array, Json::ArrayIndex i, const char* key, const char* where) {
  if (!array.isArray() || i >= array.size()) return std::string();
  return Member(array[i], key, where);
}

int OutlanderTopicHandler::HandleEvent(const std::string& topic, const Json::Value& message) {
  std::string text;
  JsonUtils::ToString(text, message);
  if (topic != OUTLANDER_KAFKA_TOPIC) {
    OutlanderTrace(1, "[OutlanderTopicHandler::HandleEvent] wrong topic %s", topic.c_str());
    return 0;
  }
  if (!message.isObject() || !message.isMember("body")) {
    OutlanderTrace(1, "[OutlanderTopicHandler::HandleEvent] wrong request, no body");
    return 0;
  }
  const Json::Value& body = message["body"];
  const std::string category = Member(body, "category", "HandleEvent");
  const std::string type = Member(body, "notificationType", "HandleEvent");
  if (!NonEmptyArray(body, "content")) {
    OutlanderTrace(1, "[OutlanderTopicHandler::HandleEvent] wrong request, no content");
    return 0;
  }
  if (category != "NetworkElement") return 0;
  if (type == "add") {
    OutlanderTrace(3, "[OutlanderTopicHandler::HandleEvent] add request: %s", text.c_str());
    return HandleAddThirdDev(message);
  }
  if (type == "update") {
    OutlanderTrace(3, "[OutlanderTopicHandler::HandleEvent] update request: %s", text.c_str());
    if (TNOutlander::Instance().IsRouterDeployed()) return 0;
    return HandleUpdateThirdDev(message);
  }
  if (type == "del") {
    OutlanderTrace(3, "[OutlanderTopicHandler::HandleEvent] del request: %s", text.c_str());
    if (!NonEmptyArray(body, "enhancedDeleteContent")) return 0;
    return HandleDelThirdDev(message);
  }
  return 0;
}

void OutlanderTopicHandler::GetThirdNe(const Json::Value& body, std::list<ThirdNeDevInfo>& devs) {
  const Json::Value& content = body["content"];
  for (Json::ArrayIndex i = 0; i < content.size(); ++i) {
    const std::string nativeId = OutlanderJsonText(content, i, "nativeId", "GetThirdNe");
    const std::string ip = OutlanderJsonText(content, i, "ipAddress", "GetThirdNe");
    const std::string name = OutlanderJsonText(content, i, "name", "GetThirdNe");
    const std::string typeId = OutlanderJsonText(content, i, "typeId", "GetThirdNe");
    const auto bits = static_cast<uint32_t>(std::strtoll(typeId.c_str(), nullptr, 10));
    const int devType = static_cast<int>(bits >> 16);
    const int devVersion = static_cast<int>(bits & 0xFFFF);
    OutlanderTrace(3, "[OutlanderTopicHandler::HandleEvent] iDevTypeId: %d, usDevVersionId: %d", devType, devVersion);
    const bool router = TNOutlander::Instance().IsRouterDeployed();
    if (devType != 256 || (router && devVersion != 2)) continue;
    if (Characters(name) > kNameChars || Characters(ip) > kAddressChars) {
      OutlanderTrace(1, "[OutlanderTopicHandler::GetThirdNe] NE %s refused: a name of %zu or an address of %zu "
                        "characters (the table keeps %zu and %zu)",
                     nativeId.c_str(), Characters(name), Characters(ip), kNameChars, kAddressChars);
      continue;
    }
    ThirdNeDevInfo dev;
    dev.iDevID = static_cast<int>(MapWright::MakeDevidByFdn(nativeId));
    dev.iDevType = devType;
    dev.strDevIPAddress = ip;
    dev.strDevName = name;
    devs.push_back(dev);
  }
}

int OutlanderTopicHandler::HandleAddThirdDev(const Json::Value& message) {
  std::list<ThirdNeDevInfo> devs;
  GetThirdNe(message["body"], devs);
  AddThirdNeToIS(devs);
  // An NE the inventory service refused is still kept in the table; a failed
  // insert is logged by the table. NEs stored already (a message delivered
  // again, or taken in by the start-up run) are left out, so that they do not
  // fail the insert of the others.
  std::vector<int> ids;
  for (const ThirdNeDevInfo& d : devs) ids.push_back(d.iDevID);
  std::list<ThirdNeDevInfo> stored;
  std::set<int> skip;
  if (!ids.empty() && CThirdNeDBAccess::SelectNEInstFromDB(ids, stored) == 0)
    for (const ThirdNeDevInfo& d : stored) skip.insert(d.iDevID);
  std::list<ThirdNeDevInfo> fresh;
  for (const ThirdNeDevInfo& d : devs)
    if (skip.insert(d.iDevID).second) fresh.push_back(d);
  // Rows that were not stored fail the message, so that it is not taken as
  // done (the table logged why).
  const long inserted = CThirdNeDBAccess::InsertDevToDB(fresh);
  if (inserted != 0) OutlanderTrace(1, "CThirdNeDBAccess::InsertDevToDB failed. %ld", inserted);
  return static_cast<int>(inserted);
}

int OutlanderTopicHandler::HandleUpdateThirdDev(const Json::Value& message) {
  const Json::Value& content = message["body"]["content"];
  int result = 0;
  for (Json::ArrayIndex i = 0; i < content.size(); ++i) {
    const std::string nativeId = OutlanderJsonText(content, i, "nativeId", "HandleUpdateThirdDev");
    const std::string ip = OutlanderJsonText(content, i, "ipAddress", "HandleUpdateThirdDev");
    const std::string name = OutlanderJsonText(content, i, "name", "HandleUpdateThirdDev");
    const long long id = MapWright::MakeDevidByFdn(nativeId);
    if (!OutlanderIsHandledNeId(id)) continue;
    AsnEmsIfUpdateDevReq upd;
    upd.iDevID.Set(id);
    if (!name.empty()) upd.strDevName.GetOrCreate()->Set(name);
    if (!ip.empty()) upd.strDevIPAddr.GetOrCreate()->Set(ip);
    result = static_cast<int>(CThirdNeDBAccess::UpdateDevFromDB(&upd));
    if (result != 0) OutlanderTrace(1, "CThirdNeDBAccess::UpdateDevFromDB failed. %d", result);
    qinventoryne::QAsnSetNEInfoReq evt;
    evt.userID.Set(0);
    qinventoryne::QAsnNEInfoTemplate* tmpl = evt.attrTemplate.GetOrCreate();
    if (!name.empty()) tmpl->name.GetOrCreate();
    if (!ip.empty()) tmpl->address.GetOrCreate();
    qinventoryne::QAsnNEInfo* info = evt.neInfoList.Append();
    info->neID.Set(id);
    if (!name.empty()) info->name.Set(name);
    if (!ip.empty()) info->address.GetOrCreate()->Set(ip);
    VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
    if (proxy == nullptr || proxy->Send(OUTLANDER_EVT_SET_NE_INFO, evt) != 0)
      VUDO_util::TETrace("call VUDO_util::ReliableEventProxy::Instance()->Send failed.");
  }
  return result;
}

int OutlanderTopicHandler::HandleDelThirdDev(const Json::Value& message) {
  const Json::Value& content = message["body"]["enhancedDeleteContent"];
  int result = 0;
  for (Json::ArrayIndex i = 0; i < content.size(); ++i) {
    const std::string nativeId = OutlanderJsonText(content, i, "nativeId", "HandleDelThirdDev");
    if (QueryNEisExists(nativeId) == 0) {
      OutlanderTrace(1, "OutlanderTopicHandler::the NE:%s is exists ", nativeId.c_str());
      continue;
    }
    const long long id = MapWright::MakeDevidByFdn(nativeId);
    OutlanderTrace(1, "[OutlanderTopicHandler::HandleEvent] HandleDelThirdDev devId: %d", static_cast<int>(id));
    // The NE's parameters in this process go first, for every NE that left.
    AsnEmsIfDelDevReq drop;
    drop.iUserID.Set(0);
    drop.iDevID.Set(id);
    CAsnPhyCmd cmd(OUTLANDER_CMD_REMOVE_DEV_BY_EMS, &drop, CProcID(OUTLANDER_HOST_PROC, 0), 30, 1, 0);
    cmd.Send(nullptr);
    if (!OutlanderIsHandledNeId(id)) continue;
    const std::list<int> ids{static_cast<int>(id)};
    DelThirdNeFromIS(ids);
    const long rc = CThirdNeDBAccess::DeleteDevFromDB(ids);
    result = static_cast<int>(rc);
    // The store no longer holds the NE: its deletion is announced also when
    // the table keeps its row (the next start-up run removes it).
    if (rc != 0) OutlanderTrace(1, "CThirdNeDBAccess::DeleteDevFromDB failed. %d", result);
    OutlanderAnnounceDeleted(ids);
  }
  return result;
}
