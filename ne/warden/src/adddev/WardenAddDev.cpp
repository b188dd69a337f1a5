/*
 * Resolves a device type, asks for the NE managers that can create the device, and passes the add
 * request to the first one. Commands 100 and 91 check the create right, then share BuildAddDevReq,
 * which looks up the detail type over REST, fetches the manager list and fills the forwarded
 * request with the client's handle. Only the sending differs: 100 waits for the manager's answer,
 * 91 does not. Command 11536753 forwards nothing; it loads the product list page by page, turns
 * type names into ids and answers the manager found for each pair.
 */
#include "WardenAddDev.h"

#include <json/json.h>

#include <cstdlib>
#include <exception>

#include "CAsnCmd.h"
#include "CmdMSG.h"
#include "DevTypeFilter.h"
#include "HttpMsgOper.h"
#include "JsonUtils.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "MantleJsonRead.h"
#include "NEP.h"
#include "NETPHttpMsg.h"
#include "OnAsnCmdRecvLog.h"
#include "PlinthPaging.h"
#include "PlinthSecurity.h"
#include "PlinthTrace.h"
#include "RelaywickCommon.h"
#include "WardenCaller.h"
#include "WardenDevice.h"
#include "WardenForward.h"
#include "WardenGatehouse.h"
#include "WardenRights.h"
#include "ZetoTask.h"
#include "asnemsif.h"
#include "asntopo.h"

namespace Warden {

namespace {

constexpr const char* kFile = "warden_api";
constexpr long kRestTimeout = 60;
constexpr int kAddTimeout = 180;

// A member as text or number; the default and a warning when it cannot be read.
template <class T, class F>
T JsonMember(const Json::Value& v, const char* key, const char* function, F convert) {
  // An absent key, or a v that is no object, gives the empty value without a warning; only a
  // failed conversion is logged.
  T value{};
  if (!v.isObject() || !v.isMember(key)) return value;
  if (!ns_mantlekit::GuardedJsonRead<std::exception>(key, LocationInfo(kFile, function, __LINE__),
                                                     [&] { value = convert(v[key]); }))
    return T{};
  return value;
}

// asString() also converts numbers and booleans, so a JSON true reads as "true" and 12 as "12"; an
// array or object cannot be converted and reads as empty.
std::string JsonText(const Json::Value& v, const char* key, const char* function) {
  return JsonMember<std::string>(v, key, function, [](const Json::Value& m) { return m.asString(); });
}

// asInt() works in 32 bits and does not parse text, so 3000000000 or the string "161" fails to
// convert and reads as 0.
long long JsonInt(const Json::Value& v, const char* key, const char* function) {
  return JsonMember<long long>(v, key, function, [](const Json::Value& m) { return m.asInt(); });
}

// Ends at the first zero byte or at the stored length, whichever comes first, so the buffer need
// not be zero-terminated.
std::string Text(const AsnOcts& o) { return std::string(o.c_str(), strnlen(o.c_str(), o.length())); }

}  // namespace

// Optional parts are written only when the request has them, so the service sees a missing key
// rather than an empty object or array. With a null req the body is just iDevType.
void BuildDevTypeReqJson(int32_t devType, const AsnAddSnmpDevReq* req, Json::Value& out) {
  out = Json::Value(Json::objectValue);
  out["iDevType"] = devType;
  if (req == nullptr) return;
  out["strDevIP"] = Text(req->strDevIP);
  if (req->oDevTypeSet.get() != nullptr && req->oDevTypeSet->Count() > 0) {
    for (unsigned long i = 0; i < req->oDevTypeSet->Count(); ++i) {
      Json::Value t(Json::objectValue);
      t["iDevTypeID"] = static_cast<Json::Int64>(req->oDevTypeSet->At(i)->iDevTypeID.Value());
      t["iDevVersionID"] = static_cast<Json::Int64>(req->oDevTypeSet->At(i)->iDevVersionID.Value());
      out["oDevTypeSet"].append(t);
    }
  }
  if (const AsnDefaultSnmpParaKey* k = req->oSnmpKey.get()) {
    Json::Value key(Json::objectValue);
    key["szProfileName"] = Text(k->szProfileName);
    if (k->iVersion.get() != nullptr) key["iVersion"] = static_cast<Json::Int64>(k->iVersion->Value());
    out["oSnmpKey"] = key;
  }
  if (const AsnSnmpPara* s = req->oSnmp.get()) {
    Json::Value o(Json::objectValue);
    auto i = [&](const char* key, const AsnInt& v) { o[key] = static_cast<int>(v.Value()); };
    auto t = [&](const char* key, const AsnOcts& v) { o[key] = Text(v); };
    i("iVersion", s->iVersion);
    t("szGetCommunity", s->szGetCommunity);
    t("szSetCommunity", s->szSetCommunity);
    i("iPort", s->iPort);
    i("iTimeout", s->iTimeout);
    i("iRetries", s->iRetries);
    i("iUseGetBulk", s->iUseGetBulk);
    i("iMinRepeat", s->iMinRepeat);
    i("iMaxRepeat", s->iMaxRepeat);
    t("szDevstrUserName", s->szDevstrUserName);
    t("szContextName", s->szContextName);
    t("szContextID", s->szContextID);
    i("iAuthProto", s->iAuthProto);
    t("szAuthPwd", s->szAuthPwd);
    i("iPrivProto", s->iPrivProto);
    t("szPrivPwd", s->szPrivPwd);
    if (s->szLocation.get() != nullptr) t("szLocation", *s->szLocation.get());
    if (s->szEngineID.get() != nullptr) t("szEngineID", *s->szEngineID.get());
    out["oSnmp"] = o;
  }
  if (const AsnMap* m = req->oParamMap.get(); m != nullptr && m->Count() > 0) {
    for (unsigned long n = 0; n < m->Count(); ++n) {
      const AsnMapItem& item = *m->At(n);
      Json::Value e(Json::objectValue);
      e["key"] = Text(item.key);
      if (item.strValue.get() != nullptr) e["strValue"] = Text(*item.strValue.get());
      if (item.iValue.get() != nullptr) e["iValue"] = static_cast<Json::Int64>(item.iValue->Value());
      out["oParamMap"].append(e);
    }
  }
}

// Builds a complete parameter set and assigns it in one go, so a member the JSON lacks becomes 0
// or an empty text instead of keeping an earlier value. An answer holding just iPort 161 thus
// gives port 161, iRetries 0 and empty communities.
void ConvetJsonToQasn(const Json::Value& v, AsnAddSnmpDevReq* req) {
  if (req == nullptr || !v.isObject() || v.empty()) return;
  const char* fn = "ConvetJsonToQasn";
  // A text is taken up to its first zero byte.
  auto text = [&](const char* key) { return std::string(JsonText(v, key, fn).c_str()); };
  AsnSnmpPara s;
  s.iVersion.Set(JsonInt(v, "iVersion", fn));
  s.szGetCommunity.Set(text("szGetCommunity"));
  s.szSetCommunity.Set(text("szSetCommunity"));
  s.iPort.Set(JsonInt(v, "iPort", fn));
  s.iStatusPollInterval.Set(JsonInt(v, "iStatusPollInterval", fn));
  s.iConfPollInterval.Set(JsonInt(v, "iConfPollInterval", fn));
  s.iTimeout.Set(JsonInt(v, "iTimeout", fn));
  s.iRetries.Set(JsonInt(v, "iRetries", fn));
  s.iUseGetBulk.Set(JsonInt(v, "iUseGetBulk", fn));
  s.iMinRepeat.Set(JsonInt(v, "iMinRepeat", fn));
  s.iMaxRepeat.Set(JsonInt(v, "iMaxRepeat", fn));
  s.szDevstrUserName.Set(text("szDevstrUserName"));
  s.szContextName.Set(text("szContextName"));
  s.szContextID.Set(text("szContextID"));
  s.iAuthProto.Set(JsonInt(v, "iAuthProto", fn));
  s.szAuthPwd.Set(text("szAuthPwd"));
  s.iPrivProto.Set(JsonInt(v, "iPrivProto", fn));
  s.szPrivPwd.Set(text("szPrivPwd"));
  s.szLocation.GetOrCreate()->Set(text("szLocation"));
  s.szEngineID.GetOrCreate()->Set(text("szEngineID"));
  s.iUserID.Set(JsonInt(v, "iUserID", fn));
  *req->oSnmp.GetOrCreate() = s;
}

// Posts the request as JSON and reads the detail type from the answer. detail is written only once
// an answer with iRet and iDevType was parsed; on the earlier exits it keeps the caller's value.
unsigned int getDevTypeIDForJson(int32_t devType, AsnAddSnmpDevReq* req, uint32_t& detail) {
  Json::Value body;
  BuildDevTypeReqJson(devType, req, body);
  COURIER::s_HttpMsgReq http;
  http.iContentType = 1;
  JsonUtils::ToString(http.strReqBody, body);
  COURIER::s_HttpMsgRsp answer;
  COURIER::CHttpMsgOper client;
  const int rc = client.SendHttpMsg_Post(NETP::GetHttpReqIPAddr() + kDetailTypePath, http, answer, kRestTimeout);
  // A failed send and any HTTP status but 200 give the same code, which BuildAddDevReq tolerates,
  // so an unreachable service does not by itself stop a device from being added.
  if (rc != 0 || answer.lStatusCode != 200) {
    Plinth::Trace("[getDevTypeIDForJson]QCMD_SEND_HTTPMSG failed %d", rc);
    return kRestUnreachable;
  }
  Plinth::Trace("[getDevTypeIDForJson] ret code is %d", 200);
  Json::Value v;
  if (JsonUtils::ParseToJson(v, answer.strRspBody) != 0) {
    Plinth::Trace("[getDevTypeIDForJson]Parse buffer to json_object failed, lStatusCode:%d",
                  static_cast<int>(answer.lStatusCode));
    return kRestNotJson;
  }
  if (!v.isObject() || v.empty() || !v.isMember("iRet") || !v.isMember("iDevType")) return 0;
  // Parameters already in the request win over the service's. This stands before the iRet test, so
  // they are taken even from an answer that reports an error, and reach the NE manager if
  // BuildAddDevReq goes on.
  if (v.isMember("oSnmp") && req != nullptr && req->oSnmp.get() == nullptr) ConvetJsonToQasn(v["oSnmp"], req);
  const unsigned int ret = v["iRet"].asUInt();
  if (ret != 0) {
    detail = static_cast<uint32_t>(devType);
    return ret;
  }
  detail = v["iDevType"].asUInt();
  return 0;
}

// Only appends, so RestGetDevTypeInfo can call it once per page. A page without productNames adds
// nothing and is not reported to the caller as an error.
void InputJsonDataToTypeLst(const Json::Value& page, std::vector<DevTypeItem>& out) {
  if (!page.isObject() || page.empty() || !page.isMember("productNames")) {
    Plinth::Trace("[InputJsonDataToTypeLst]InputJsonDataToTypeLst failed. responseBody is NULL");
    return;
  }
  const char* fn = "InputJsonDataToTypeLst";
  for (const Json::Value& product : page["productNames"]) {
    if (!product.isObject() || !product.isMember("feature")) {
      Plinth::Trace("[InputJsonDataToTypeLst]InputJsonDataToTypeLst failed. feature is NULL");
      continue;
    }
    bool hasName = false, hasId = false;
    DevTypeItem item;
    for (const Json::Value& f : product["feature"]) {
      // Features are name/value records in any order, so the flags collect the two wanted ones and
      // others are passed over; if one is repeated, the last value stays.
      const std::string name = JsonText(f, "featureName", fn);
      if (name == "DevTypeName") {
        item.DevTypeName = JsonText(f, "featureValue", fn);
        hasName = true;
      } else if (name == "DevTypeID") {
        // The id arrives as text. atol() gives 0 for text that is no number, the same value
        // GetDevTypeIDByName answers for an unknown name.
        item.DevTypeID = static_cast<uint16_t>(std::atol(JsonText(f, "featureValue", fn).c_str()));
        hasId = true;
      }
    }
    // Names and ids pair within their product: one product lacking either
    // does not shift the types of the others.
    if (hasName && hasId) out.push_back(item);
  }
}

int RestGetDevTypeInfo(std::vector<DevTypeItem>& out) {
  out.clear();
  const std::string url = NETP::GetHttpReqIPAddr() + kProductNamesPath;
  Plinth::Trace("[RestGetDevTypeInfo] require parameters url %s", url.c_str());
  COURIER::CHttpMsgOper client;
  COURIER::s_HttpMsgRsp answer;
  int rc = client.SendHttpMsg_Get(url, answer, kRestTimeout);
  if (rc != 0) {
    Plinth::Trace("[RestGetDevTypeInfo]RestGetDevIpByDevId failed %d", rc);
    return -1;
  }
  Json::Value page;
  if (JsonUtils::ParseToJson(page, answer.strRspBody) != 0) return -1;
  InputJsonDataToTypeLst(page, out);
  const char* fn = "RestGetDevTypeInfo";
  // More pages follow while "isTruncated" reads "true"; a page without a
  // marker ends the list. A list that hands out a marker twice or does not
  // end within the page cap fails like a page that cannot be read.
  Plinth::PageMarkers paging;
  // Each round judges the page whose products are already in the list and then fetches the next
  // one, so the marker must be read before page is overwritten.
  for (;;) {
    const bool truncated = JsonText(page, "isTruncated", fn) == "true";
    const Plinth::PageMarkers::Step step =
        paging.After(truncated, truncated ? COURIER::EncodeParam(JsonText(page, "marker", fn)) : std::string());
    if (step == Plinth::PageMarkers::Step::kEnd || step == Plinth::PageMarkers::Step::kNoMarker) break;
    if (step != Plinth::PageMarkers::Step::kNext) {
      Plinth::Trace("[RestGetDevTypeInfo]%s after %d pages", Plinth::PageMarkers::Why(step), paging.Pages());
      return -1;
    }
    COURIER::s_HttpMsgRsp next;
    // kProductNamesPath already holds "?limit=100", so the marker joins with "&". It was encoded
    // before it went into paging and must not be encoded again.
    rc = client.SendHttpMsg_Get(url + "&marker=" + paging.Marker(), next, kRestTimeout);
    if (rc != 0) {
      Plinth::Trace("[RestGetDevTypeInfo]RestGetDevIpByDevId failed. ErrCode = %d", rc);
      return -1;
    }
    page = Json::Value();
    if (JsonUtils::ParseToJson(page, next.strRspBody) != 0) return -1;
    InputJsonDataToTypeLst(page, out);
  }
  return static_cast<int>(out.size());
}

// Compares the exact name and takes the first match; 0 means the name is not in the list.
uint16_t GetDevTypeIDByName(const std::vector<DevTypeItem>& list, const std::string& name) {
  for (const DevTypeItem& i : list)
    if (i.DevTypeName == name) return i.DevTypeID;
  return 0;
}

namespace {

// owners must not be empty, since front() of an empty list is undefined; both callers come here
// only after testing that.
void CountLine(const std::string& ip, const std::list<CProcID>& owners) {
  Plinth::Trace("Info: Gatehouse get add device(IP=%s) count:%d, NEMgr(PID=%d, PHD=%d).", ip.c_str(),
                static_cast<int>(owners.size()), owners.front().GetProcType(), owners.front().GetHandle());
}

}  // namespace

// Fills owners and fwd for both add commands; they may be used only when 0 is returned. rsp gets
// the code on some failures only, so callers must go by the return value.
unsigned int BuildAddDevReq(std::list<CProcID>& owners, asn_gatehouse::AsnGATEHOUSEAddSnmpDevReq& fwd,
                            AsnAddSnmpDevReq* req, AsnTopoRespMsg* rsp) {
  const std::string ip = Text(req->strDevIP);
  std::string name = Text(req->strDevName);
  if (name.empty()) name = ip;
  if (req->oDevTypeSet.get() == nullptr) {
    Plinth::Trace("error: pReq->oDevTypeSet is NULL.");
    return kNoAddress;
  }
  Plinth::Trace("receive a add snmp device request, Name[%s], IP[%s], iDevTypeCnt=%d.", name.c_str(), ip.c_str(),
                static_cast<int>(req->oDevTypeSet->Count()));
  if (req->oDevTypeSet->Count() == 0) {
    Plinth::Trace("error: pReq->oDevTypeSet->Curr() is NULL.");
    return kNoAddress;
  }
  int32_t type = static_cast<int32_t>(req->oDevTypeSet->At(0)->iDevTypeID.Value());
  DevTypeFilter* filter = DevTypeFilter::Instance();
  if (filter == nullptr || !filter->isNeedFilter(type)) {
    uint32_t detail = 0;
    // May also add SNMP parameters to req, so it has to run before req is copied into fwd.
    const unsigned int r = getDevTypeIDForJson(type, req, detail);
    if (r == 0) {
      type = static_cast<int32_t>(detail);
    } else {
      Plinth::Trace("get detail devtype failed %d, Name[%s], IP[%s], devtype[%d].", static_cast<int>(r), name.c_str(),
                    ip.c_str(), static_cast<int>(detail));
      // These three codes leave type as requested and the add goes on; any other, such as
      // kRestNotJson, ends it.
      if (r != 0x42000006 && r != 0x42000007 && r != kRestUnreachable) return r;
    }
  }
  Plinth::Trace("Info: devtype is %d.", static_cast<int>(type));
  NEP::CNECreateInfor info;
  // The looked-up type steers only the choice of NE manager; the copy sent on keeps its own
  // oDevTypeSet.
  info.m_llDevType = type;
  info.m_strDevIP = ip;
  info.m_lstPara.push_back({"strDevName", name});
  int rc = NEP::GetNEMgrListForCreate(owners, info);
  if (rc != 0) {
    Plinth::TraceError(static_cast<uint64_t>(rc), "Error: Gatehouse get device owner process failed! ErrorCode=%d", rc);
  } else if (owners.empty()) {
    Plinth::Trace("Info: Gatehouse get add device(IP=%s) failed.", ip.c_str());
    // An empty list comes with rc 0, so it needs a code of its own or it would pass as success.
    rc = static_cast<int>(kNoOwnerForCreate);
  } else {
    CountLine(ip, owners);
  }
  if (rc != 0) {
    // Going through unsigned int stops sign extension: an rc of -1 is stored as 4294967295, not as
    // -1.
    rsp->iReturnCode.Set(static_cast<long long>(static_cast<unsigned int>(rc)));
    return static_cast<unsigned int>(rc);
  }
  CmdMSG* msg = ZetoMsgCurrent();
  if (msg == nullptr) {
    Plinth::Trace("Error: Gatehouse get Add Snmp request message failed, message is NULL!");
    rsp->iReturnCode.Set(kNoMessage);
    return kNoMessage;
  }
  *fwd.pAddSnmpDevReq = *req;
  // The handle names the client that asked, as the forwarded command itself comes from this
  // process.
  asn_gatehouse::AsnTolvaClientHandle* h = fwd.pClientHandle.GetOrCreate();
  h->iIP.Set(static_cast<long long>(Plinth::getClientIP()));
  h->iProcID.Set(msg->m_usSrcProcId);
  h->iProcHandle.Set(msg->m_usSrcHandle);
  h->iDeskID.Set(msg->m_usSrcDeskId);
  return 0;
}

// The same search without a device name or detail type lookup; an empty list is reported as
// kNoAddress here, not kNoOwnerForCreate. On 0 owners has at least one entry.
int GetProcInfoByDevIpAndType(const DevTypeIpPair& pair, std::list<CProcID>& owners) {
  Plinth::Trace("Info: Gatehouse receive a add script device request, TypeID[%d], IP[%s].", pair.iDevType,
                pair.strDevIP.c_str());
  NEP::CNECreateInfor info;
  info.m_llDevType = pair.iDevType;
  info.m_strDevIP = pair.strDevIP;
  int rc = NEP::GetNEMgrListForCreate(owners, info);
  if (rc != 0) {
    Plinth::TraceError(static_cast<uint64_t>(rc), "Error: Gatehouse get device owner process failed! ErrorCode=%d", rc);
  } else if (owners.empty()) {
    Plinth::Trace("Info: Gatehouse get add device(IP=%s) failed.", pair.strDevIP.c_str());
    rc = static_cast<int>(kNoAddress);
  } else {
    CountLine(pair.strDevIP, owners);
  }
  return rc;
}

void OnAsnCmd_TOPO_CMD_ADD_SNMP_DEV(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  auto* r = dynamic_cast<AsnAddSnmpDevReq*>(req);
  auto* s = dynamic_cast<AsnTopoRespMsg*>(rsp);
  if (r == nullptr || s == nullptr) return;
  unsigned int rc = TopoCreatNECheckRight();
  if (rc != 0) {
    s->iReturnCode.Set(static_cast<long long>(rc));
    return;
  }
  std::list<CProcID> owners;
  asn_gatehouse::AsnGATEHOUSEAddSnmpDevReq fwd;
  rc = BuildAddDevReq(owners, fwd, r, s);
  if (rc != 0) {
    s->iReturnCode.Set(static_cast<long long>(rc));
    return;
  }
  const CProcID owner = owners.front();
  // Waits for the manager and has its answer written straight into s, so nothing may be set in s
  // after a success.
  const int sent = CAsnPhyCmd::Exec(100, &fwd, s, owner, kAddTimeout, 0, 0);
  if (sent != 0) {
    Plinth::TraceError(static_cast<uint64_t>(sent), "Error: Gatehouse send add device sync message to NEMgr failed! ErrorCode=%d",
                       sent);
    s->iReturnCode.Set(static_cast<long long>(static_cast<unsigned int>(sent)));
    return;
  }
  Plinth::Trace("Info: Gatehouse forward add device(IP=%s) request to NEMgr(PID=%d, PHD=%d) succeed.",
                Text(r->strDevIP).c_str(), owner.GetProcType(), owner.GetHandle());
}

void OnAsnCmd_TOPO_CMD_CREATE_DEV(AsnType* req, AsnType*, ZetoGnlTask*) {
  auto* r = dynamic_cast<AsnAddSnmpDevReq*>(req);
  if (r == nullptr || TopoCreatNECheckRight() != 0) return;
  std::list<CProcID> owners;
  asn_gatehouse::AsnGATEHOUSEAddSnmpDevReq fwd;
  // BuildAddDevReq writes its codes into a response; this one only takes them and is dropped,
  // since command 91 answers nothing.
  AsnTopoRespMsg scratch;
  const unsigned int rc = BuildAddDevReq(owners, fwd, r, &scratch);
  if (rc != 0) {
    Plinth::TraceError(rc, "Error: Gatehouse build adding NE req  message failed! ErrorCode=%d", static_cast<int>(rc));
    return;
  }
  auto* cmd = new CAsnPhyCmd(91, &fwd, owners.front(), kAddTimeout, 0, 0);
  cmd->Send(nullptr);
  cmd->Destroy();
}

void OnAsnCmd_11536753(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  auto* r = dynamic_cast<asn_gatehouse::QAsnGetProcIDReq*>(req);
  auto* s = dynamic_cast<asn_gatehouse::QAsnGetProcIDRsp*>(rsp);
  if (r == nullptr || s == nullptr || !FromServer(task, 11536753)) return;
  std::vector<DevTypeItem> types;
  // A failed or empty list does not end the command: names that are not found get type 0 and the
  // managers are still asked by type and address.
  const int n = RestGetDevTypeInfo(types);
  if (n < 1) Plinth::Trace("[RestGetDevTypeInfo]RestGetDevTypeInfo Get Dev Count %d", n);
  for (unsigned long i = 0; i < r->devTypeParas.Count(); ++i) {
    const asn_gatehouse::QAsnDevTypePara* p = r->devTypeParas.At(i);
    if (p == nullptr) break;
    DevTypeIpPair pair;
    pair.iDevType = GetDevTypeIDByName(types, p->devType.str());
    pair.strDevIP = p->devIPAddress.str();
    std::list<CProcID> owners;
    const int rc = GetProcInfoByDevIpAndType(pair, owners);
    if (rc != 0) {
      Plinth::TraceError(static_cast<uint64_t>(rc), "Error: GetProcInfoByDevIpAndType failed! ErrorCode=%d", rc);
      continue;
    }
    // Entries are added only for pairs with a manager, so positions need not match the request: of
    // three pairs with the second unserved, two come back. The type and address are repeated for
    // the client to match by.
    asn_gatehouse::QAsnProcIDParas* e = s->procIDParas.Append();
    e->devType = p->devType;
    e->devIPAddress = p->devIPAddress;
    e->procID.Set(owners.front().GetProcType());
    e->procHandleID.Set(owners.front().GetHandle());
  }
}

}  // namespace Warden
