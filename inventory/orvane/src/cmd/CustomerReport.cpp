#include "CustomerReport.h"

#include <ace/UUID.h>
#include <sys/time.h>

#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "MantlePaths.h"
#include "NETPHttpMsg.h"
#include "StoreUtil.h"
#include "WicketIdMap.h"

using orvane_store::Trace;

namespace {

const char kIdCreate[] = "/rest/idmappingservice/v1/ids/actions/create";
const char kNotify[] = "/rest/resource/v1/resap/action/notify";

std::string NewUuid() {
  ACE_Utils::UUID_Generator generator;
  generator.init();
  ACE_Utils::UUID uuid;
  generator.generate_UUID(uuid, 0x0001, 0x80);
  const ACE_CString* text = uuid.to_string();
  return text != nullptr ? std::string(text->c_str()) : std::string();
}

std::string NowMs() {
  struct timeval tv {};
  gettimeofday(&tv, nullptr);
  return std::to_string(static_cast<long long>(tv.tv_sec) * 1000 + tv.tv_usec / 1000);
}

}  // namespace

Json::Value CustomerReport::Envelope(const char* event, size_t total) const {
  Json::Value r(Json::objectValue);
  r["retCode"] = "00000000";
  r["errorMsg"] = "";
  r["event"] = event;
  r["unixTimeStamp"] = NowMs();
  r["totalNum"] = static_cast<Json::UInt64>(total);
  r["pageSize"] = 1;
  r["currentPage"] = 1;
  r["reportClass"] = "Customer";
  r["coordination"] = false;
  r["ownerNativeId"] = "KordanelTolvaNMS";
  r["reportType"] = "Resource";
  r["taskId"] = "KolnaInvCollectorService_0_101";
  r["data"] = Json::Value(Json::arrayValue);
  return r;
}

Json::Value CustomerReport::Report(const char* event, const std::list<TNCustomerInfo>& customers) {
  Json::Value r = Envelope(event, customers.size());
  std::vector<std::string> natives;
  for (const TNCustomerInfo& c : customers) natives.push_back(NativeId(c.m_customerId));
  std::map<std::string, std::string> resIds;
  ns_wicket::GetMapNativeID2ResID(natives, resIds);
  if (resIds.size() != natives.size()) {
    Json::Value create(Json::objectValue);
    create["sourceTag"] = "Stockhost-Customer";
    create["idMappings"] = Json::Value(Json::arrayValue);
    for (const std::string& n : natives) {
      if (resIds.count(n) != 0) continue;
      std::string id = NewUuid();
      resIds[n] = id;
      Json::Value m(Json::objectValue);
      m["id"] = id;
      m["nativeId"] = n;
      create["idMappings"].append(m);
    }
    SendRssRest(create, kIdCreate);
  }
  for (const TNCustomerInfo& c : customers) {
    Json::Value d(Json::objectValue);
    const std::string native = NativeId(c.m_customerId);
    d["resId"] = resIds[native];
    d["nativeId"] = native;
    d["name"] = c.m_name;
    d["remark"] = c.m_memo;
    d["email"] = c.m_email;
    d["phone"] = c.m_phone;
    d["location"] = c.m_address;
    d["zipCode"] = c.m_zipcode;
    d["abbreviation"] = c.m_abbreviation;
    r["data"].append(d);
  }
  return r;
}

void CustomerReport::SendCustomerAddEvent(const std::list<TNCustomerInfo>& customers) {
  std::list<TNCustomerInfo> kept;
  for (const TNCustomerInfo& c : customers) {
    if (c.m_customerId == 0) {
      Trace("[CustomerReport::SendCustomerAddEvent]  customerId is null id!");
      continue;
    }
    kept.push_back(c);
  }
  if (kept.empty()) return;
  Json::Value r = Report("ADD", kept);
  if (m_iResult != 0) {
    Trace("[CustomerReport::SendCustomerAddEvent] add the customer to ODRS failed.");
    return;
  }
  SendRssRest(r, kNotify);
}

void CustomerReport::SendCustomerUpdateEvent(const std::list<TNCustomerInfo>& customers) {
  if (customers.empty()) return;
  Json::Value r = Report("UPDATE", customers);
  if (m_iResult != 0) {
    Trace("[CustomerReport::SendCustomerUpdateEvent] modify the customer to ODRS failed.");
    return;
  }
  SendRssRest(r, kNotify);
}

void CustomerReport::SendCustomerDeleteEvent(const std::list<int>& ids) {
  if (ids.empty()) return;
  Json::Value r = Envelope("DELETE", ids.size());
  std::vector<std::string> natives;
  for (int id : ids) natives.push_back(NativeId(id));
  std::map<std::string, std::string> resIds;
  ns_wicket::GetMapNativeID2ResID(natives, resIds);
  for (const auto& [native, res] : resIds) {
    Json::Value d(Json::objectValue);
    d["nativeId"] = native;
    d["resId"] = res;
    r["data"].append(d);
  }
  SendRssRest(r, kNotify);
}

void CustomerReport::SendRssRest(const Json::Value& body, const std::string& path) {
  Json::StreamWriterBuilder b;
  std::unique_ptr<Json::StreamWriter> w(b.newStreamWriter());
  if (!w) {
    Trace("[CustomerReport::SendRssRest] Json::StreamWriterBuilder.newStreamWriter() return null");
    return;
  }
  std::ostringstream text;
  w->write(body, &text);
  NETP::SendHttpMsgReqStruct req("POST", path, 60);
  req.strURL = ns_mantlekit::GetIRBaseURL() + path;
  req.strReqBody = text.str();
  NETP::SendHttpMsgRspStruct rsp;
  for (int i = 0; i < 3; ++i) {
    rsp = NETP::SendHttpMsgRspStruct();
    NETP::DirectSendTheHttpMsg(req, rsp);
    if (rsp.lStatusCode == 200) break;
  }
  Trace("[CustomerReport::SendRssRest] Report status code %d", static_cast<int>(rsp.lStatusCode));
  if (rsp.lStatusCode != 200 && path == kIdCreate) m_iResult = -1;
}
