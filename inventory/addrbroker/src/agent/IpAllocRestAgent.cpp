/*
 * Turns the module's address requests into JSON posts and writes the answers back into the ASN.1
 * responses. A list operation gathers pointers to the request's items in a batch and hands it to a
 * Send function, which builds the body, posts it, checks the members it needs and fills the
 * response. The batches hold no copies, so the request must stay unchanged until the call returns.
 * A Send function returns 0 once the answer was read, even when the service refused; the refusal
 * itself travels in the response's result and entries. The operation then joins the codes of its
 * batches. The agent object has no fields, so calls share only the constant tables and the
 * instance pointer.
 */
#include "IpAllocRestAgent.h"

#include <ace/Guard_T.h>
#include <ace/Object_Manager.h>
#include <ace/Recursive_Thread_Mutex.h>

#include <atomic>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CIpPoolMgr.h"
#include "HttpMsgHandler.h"
#include "InvGetJsonValue.h"
#include "IpAllocErrors.h"
#include "IpAllocNumbers.h"
#include "IpAllocRecords.h"
#include "IpAllocUtil.h"
#include "LogProcess.h"
#include "StrUID.h"
#include "VUDOText.h"
#include "qcommon.h"
#include "qconcordmgripalloc.h"

using namespace qconcordmgripalloc;
using UMINV_util::HttpMsgHandler;

const char* const IpAllocRestAgent::kAllocatePath = "/rest/resourcepool/v1/ipv4allocate/action/allocate";
const char* const IpAllocRestAgent::kReleasePath = "/rest/resourcepool/v1/ipv4allocate/action/release";
const char* const IpAllocRestAgent::kOccupyPath = "/rest/resourcepool/v1/ipv4allocate/action/occupy";
const char* const IpAllocRestAgent::kPreallocatePath = "/rest/resourcepool/v1/ipv4allocate/action/preallocate";
const char* const IpAllocRestAgent::kUsagePath = "/rest/resourcepool/v1/ipv4pools/usage";

namespace {

// Serves both directions: GetReleasePortIPPara looks up by number, GetAllocateTypeNum searches by
// name. Numbers start at 1 and names must stay unique, because 0 is the answer for an unknown name
// and the first match wins.
const std::map<int, std::string>& TypeTable() {
  static const std::map<int, std::string> t = {{1, "LINKIP"}, {2, "NEMGMTIP"}, {3, "LSRID"}};
  return t;
}

// Every module code here fits a positive 32-bit int, so the casts to int where the response fields
// are set keep the value. A new entry must stay below 0x80000000 for the same reason.
const std::map<int, int64_t>& ErrorTable() {
  static const std::map<int, int64_t> t = {
      {100, 0x42005043}, {101, 0x4200509B}, {102, 0x4200509C}, {104, 0x420050A1}, {105, 0x4200502A}};
  return t;
}

std::string Fdn(const qcommon::QAsnUniResID& id) { return AsnOcts2String(id.strFDN); }

// One POST with a time-out of `seconds`.
int Post(const char* path, const Json::Value& body, Json::Value& answer, long seconds) {
  // The handler lives for this one request, so no connection state or time-out passes from one
  // batch to the next.
  HttpMsgHandler handler(HttpMsgHandler::HTTP_REQ_POST, path, seconds, IpAllocHttpAnswerTrace);
  return static_cast<int>(handler.Send(body, answer));
}

// The error line of an answer that cannot be used, with code 3, in the
// process log.
void AnswerError(const std::string& text, const char* function, int line) {
  LogProcess::Error(static_cast<unsigned int>(IPALLOC_JSON_MEMBER), text,
                    LocationInfo("IpAllocRestAgent", function, line));
}

// A required member of a type; false writes the "no <name> found" line.
bool Need(const Json::Value& v, const char* name, Json::ValueType type) {
  // The object check must come first: JsonCpp throws when a value that is neither an object nor
  // null is asked for a member. With it, callers may pass any array element unchecked.
  bool ok = v.isObject() && v.isMember(name);
  if (ok) {
    const Json::Value& m = v[name];
    switch (type) {
      case Json::intValue:
        // Takes a whole number of either 64-bit range. JsonCpp also counts a real without a
        // fraction as whole, so 24.0 passes and the text "24" does not.
        ok = m.isInt64() || m.isUInt64();
        break;
      case Json::stringValue:
        ok = m.isString();
        break;
      case Json::arrayValue:
        ok = m.isArray();
        break;
      case Json::objectValue:
        ok = m.isObject();
        break;
      default:
        break;
    }
  }
  if (!ok) AnswerError(std::string("no ") + name + " found or error type!", "Need", __LINE__);
  return ok;
}

// Checks the same way as Need but without an error line, since the caller writes its own. A null
// or incomplete end gives false.
bool IsEnd(const Json::Value& v) {
  return v.isObject() && v.isMember("fdn") && v["fdn"].isString() && v.isMember("ip") && v["ip"].isString() &&
         v.isMember("netmask") && (v["netmask"].isInt64() || v["netmask"].isUInt64());
}

// Call only after IsEnd returned true for the value: the three members are read here without a
// further check.
void FillEnd(const Json::Value& v, QAsnPortIpInfo& end) {
  SetIpv4(end.portIp, CIpPoolMgr::converIPToUINT(v["ip"].asString()));
  end.ipMask.Set(static_cast<int64_t>(v["netmask"].asInt64()));
  end.portIndex->strFDN = v["fdn"].asString();
}

// 0 stands for an FDN that cannot be parsed or has no "NE" part. SendLsrIds then leaves the NE id
// unset, while PreallocateIP passes the 0 on.
uint32_t NeOfFdn(const std::string& fdn) {
  Plinth::StrUIDParser p;
  unsigned long ne = 0;
  if (!p.Parse(fdn.c_str()) || !p.GetValue(ne, "NE")) return 0;
  return static_cast<uint32_t>(ne);
}

// An end with an empty FDN counts as absent, which is how a link with a single end is told from a
// full one.
bool HasEnd(const qcommon::QAsnUniResID& id) { return !Fdn(id).empty(); }

// The one-line JSON text of a value, for the traces.
std::string JsonText(const Json::Value& v) {
  // FastWriter ends its text with a line break, which would split the trace line.
  std::string text = Json::FastWriter().write(v);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Posts an allocation: 0 with an answer that holds a "result" object (with
// "retCode" and "errors") and a member "ipInfos"; the transport's code, or
// IPALLOC_JSON_MEMBER when a member is missing.
int PostAllocation(const Json::Value& body, Json::Value& answer, long seconds) {
  // Only the presence of "ipInfos" is tested here, not its type. The callers test for an array
  // themselves because they also set the response result to -1 when it is something else, such as
  // null.
  const int rc = Post(IpAllocRestAgent::kAllocatePath, body, answer, seconds);
  if (rc != 0) return rc;
  if (!Need(answer, "result", Json::objectValue)) return IPALLOC_JSON_MEMBER;
  const Json::Value& result = answer["result"];
  if (!Need(result, "retCode", Json::intValue) || !Need(result, "errors", Json::arrayValue)) return IPALLOC_JSON_MEMBER;
  // Need is called just for its error line; the comma drops its value, and the code returned is
  // IPALLOC_JSON_MEMBER.
  if (!answer.isMember("ipInfos")) return Need(answer, "ipInfos", Json::arrayValue), IPALLOC_JSON_MEMBER;
  return 0;
}

// One batch of links: the request, and the answer into the response.
int SendLinks(const std::vector<const QAsnPortAllocIP*>& batch, QAsnGetPortIpRsp& rsp, long seconds) {
  // Each link becomes an array of two, source first and destination second. For a link from A to
  // B, "allocateObjs" gets [{A}, {B}]; for one with only a source, [{A}, null].
  Json::Value body(Json::objectValue);
  body["allocateType"] = "LINKIP";
  Json::Value& objs = body["allocateObjs"] = Json::Value(Json::arrayValue);
  for (const QAsnPortAllocIP* link : batch) {
    Json::Value pair(Json::arrayValue);
    for (const qcommon::QAsnUniResID* end : {link->srcPortIndex.get(), link->dstPortIndex.get()}) {
      if (!HasEnd(*end)) {
        // The null holds the place of the absent end. Without it a lone destination would move to
        // position 0 and be taken for the source.
        pair.append(Json::Value());
        continue;
      }
      Json::Value o(Json::objectValue);
      o["allocateType"] = "LINKIP";
      o["fdn"] = Fdn(*end);
      pair.append(o);
    }
    objs.append(pair);
  }
  Json::Value answer;
  if (const int rc = PostAllocation(body, answer, seconds); rc != 0) return rc;
  const Json::Value& result = answer["result"];
  if (!answer["ipInfos"].isArray()) {
    // AllocatePortIP replaces only a result of 0 by the returned code, so this -1 is what the
    // caller sees unless a later batch sets the result.
    rsp.result.Set(-1);
    IpAllocLog("IpAllocRestAgent::FillAllocatePortIPRsp lstIpInfos is not array");
    return IPALLOC_JSON_MEMBER;
  }
  // Errors.
  for (const Json::Value& e : result["errors"]) {
    // An unreadable error ends this loop only; the addresses that were allocated are still
    // answered below. The check is for a 32-bit value because GetErrorCode takes an int.
    if (!e.isObject() || !e.isMember("errorCode") || !e["errorCode"].isInt()) {
      IpAllocErr("[IpAllocRestAgent::FillAllocateIPErrors] errorCode is not int", IPALLOC_JSON_MEMBER);
      break;
    }
    const int64_t code = IpAllocRestAgent::GetErrorCode(e["errorCode"].asInt());
    // A provisional value: the choice after the results may replace it. It stands when "retCode"
    // is not 0, no addresses came back and the response list is empty.
    rsp.result.Set(static_cast<int>(code));
    if (!e.isMember("errObj") || !e["errObj"].isString()) {
      IpAllocErr("[IpAllocRestAgent::FillAllocateIPErrors] errObj is not string", IPALLOC_JSON_MEMBER);
      break;
    }
    const std::string obj = e["errObj"].asString();
    // One entry per error. The error names a single end, but the code goes to each end the link
    // has, so a failure at the source also marks the destination as not allocated.
    QAsnPortAllocIpInfo* entry = rsp.olstPortIpInfo.Append();
    for (const QAsnPortAllocIP* link : batch) {
      if (Fdn(*link->srcPortIndex) != obj && Fdn(*link->dstPortIndex) != obj) continue;
      if (HasEnd(*link->srcPortIndex)) {
        entry->srcPortAllocIp->allocErrCode.Set(static_cast<int>(code));
        entry->srcPortAllocIp->portIndex->strFDN = Fdn(*link->srcPortIndex);
      }
      if (HasEnd(*link->dstPortIndex)) {
        entry->dstPortAllocIp->allocErrCode.Set(static_cast<int>(code));
        entry->dstPortAllocIp->portIndex->strFDN = Fdn(*link->dstPortIndex);
      }
    }
  }
  // Results.
  for (const Json::Value& pair : answer["ipInfos"]) {
    // The answer mirrors the request, position 0 for the source and 1 for the destination, so an
    // element of another length cannot be assigned to ends and is skipped.
    if (!pair.isArray() || pair.size() != 2) {
      IpAllocLog("IpAllocRestAgent::FillAllocatePortIPRsp ipInfos size: %u, should be 2",
                 pair.isArray() ? pair.size() : 0u);
      continue;
    }
    if (!IsEnd(pair[0])) {
      IpAllocErr("[IpAllocRestAgent::FillAllocateIPResult] source end incomplete", IPALLOC_JSON_MEMBER);
      continue;
    }
    QAsnPortAllocIpInfo* entry = rsp.olstPortIpInfo.Append();
    FillEnd(pair[0], *entry->srcPortAllocIp);
    // A missing destination does not drop the entry, as a link may have only a source. An
    // incomplete source was already refused above, before an entry was appended.
    if (IsEnd(pair[1])) {
      FillEnd(pair[1], *entry->dstPortAllocIp);
    } else {
      IpAllocErr("[IpAllocRestAgent::FillAllocateIPResult] destination end incomplete", IPALLOC_JSON_MEMBER);
    }
  }
  // Result.
  IpAllocLog("[IpAllocRestAgent::FillErrorResult] errors:%s", JsonText(result["errors"]).c_str());
  // "retCode" decides over the single errors. With ten links and "retCode" 101, eight returned
  // pairs give IPALLOC_ERR_PART_FAILED, while none gives the source-end code of the last entry in
  // the list. A "retCode" of 0 also overwrites a code set in the error loop.
  if (result["retCode"].asInt64() == 0) {
    rsp.result.Set(0);
  } else if (!answer["ipInfos"].empty()) {
    rsp.result.Set(static_cast<int>(IPALLOC_ERR_PART_FAILED));
  } else if (rsp.olstPortIpInfo.Count() > 0) {
    rsp.result.Set(
        static_cast<QAsnPortAllocIpInfo*>(rsp.olstPortIpInfo.LastNode()->data)->srcPortAllocIp->allocErrCode.Value());
  }
  return 0;
}

int SendLsrIds(const std::vector<const qcommon::QAsnUniResID*>& batch, QAsnGetPortIpInfoRsp& rsp, long seconds) {
  Json::Value body(Json::objectValue);
  body["allocateType"] = "LSRID";
  Json::Value& objs = body["allocateObjs"] = Json::Value(Json::arrayValue);
  for (const qcommon::QAsnUniResID* ne : batch) {
    Json::Value o(Json::objectValue);
    o["allocateType"] = "LSRID";
    o["fdn"] = Fdn(*ne);
    // Each NE is wrapped in an array of its own, the same nesting as the link pairs but with one
    // element, and the answer is read back in that form.
    Json::Value one(Json::arrayValue);
    one.append(o);
    objs.append(one);
  }
  Json::Value answer;
  if (const int rc = PostAllocation(body, answer, seconds); rc != 0) return rc;
  const Json::Value& result = answer["result"];
  if (!answer["ipInfos"].isArray()) {
    rsp.result->result.Set(-1);
    IpAllocLog("IpAllocRestAgent::FillAllocLSRIDRsp lstIpInfos is not array");
    return IPALLOC_JSON_MEMBER;
  }
  if (result["retCode"].asInt64() == 0) {
    IpAllocLog("No LSRID errors");
    rsp.result->result.Set(0);
  } else {
    // Unlike for links, a refusal without any address gives the fixed code IPALLOC_ERR_ALL_FAILED;
    // the mapped service codes are found only in the entries.
    rsp.result->result.Set(
        static_cast<int>(answer["ipInfos"].empty() ? IPALLOC_ERR_ALL_FAILED : IPALLOC_ERR_PART_FAILED));
    for (const Json::Value& e : result["errors"]) {
      if (!e.isObject() || !e.isMember("errorCode") || !e["errorCode"].isInt()) {
        IpAllocErr("[IpAllocRestAgent::FillLSRIDErrors] errorCode is not int", IPALLOC_JSON_MEMBER);
        break;
      }
      // Appended before "errObj" is checked, so an error that does not name its NE still leaves an
      // entry with its code and no FDN.
      QAsnPortIpInfo* entry = rsp.olstPortIpInfo.Append();
      entry->allocErrCode.Set(static_cast<int>(IpAllocRestAgent::GetErrorCode(e["errorCode"].asInt())));
      if (!e.isMember("errObj") || !e["errObj"].isString()) {
        IpAllocErr("[IpAllocRestAgent::FillLSRIDErrors] errObj is not string", IPALLOC_JSON_MEMBER);
        break;
      }
      entry->portIndex->strFDN = e["errObj"].asString();
    }
  }
  for (const Json::Value& one : answer["ipInfos"]) {
    // Only the first element of a group is used, so an empty group has to be skipped before one[0]
    // is read.
    if (!one.isArray() || one.empty()) {
      IpAllocLog("IpAllocRestAgent::FillAllocLSRIDRsp ipInfos size: %d, should be 1",
                 one.isArray() ? static_cast<int>(one.size()) : 0);
      continue;
    }
    const Json::Value& o = one[0];
    std::string id, fdn, ip;
    int32_t mask = 0;
    InvGetJsonValueLenient(o, "id", id);
    InvGetJsonValueLenient(o, "fdn", fdn);
    InvGetJsonValueLenient(o, "ip", ip);
    InvGetJsonValueLenient(o, "netmask", mask);
    QAsnPortIpInfo* entry = rsp.olstPortIpInfo.Append();
    SetIpv4(entry->portIp, CIpPoolMgr::converIPToUINT(ip));
    entry->ipMask.Set(mask);
    entry->portIndex->strFDN = fdn;
    if (const uint32_t ne = NeOfFdn(fdn)) entry->portIndex->neID.Set(static_cast<int>(ne));
  }
  IpAllocLog("lsrid result:%d", static_cast<int>(rsp.result->result.Value()));
  return 0;
}

// One batch of occupations: `first` is the response entry of the batch's
// first item.
int SendOccupy(const std::vector<const QAsnPortIpInfo*>& batch, AsnListNode* first, bool force, QAsnOccupyIPRsp& rsp,
               long seconds) {
  // The response entries of this batch must already stand in the list, in batch order from `first`
  // on, because the codes are written into them at the end.
  Json::Value body(Json::objectValue);
  Json::Value& objs = body["occupyObjs"] = Json::Value(Json::arrayValue);
  std::string lastType;
  for (const QAsnPortIpInfo* item : batch) {
    Json::Value o(Json::objectValue);
    // Ports and NEs may be mixed in a batch. Each object carries its own type, while the type of
    // the body is that of the last item: nine ports followed by an NE give "LSRID" there.
    lastType = IpAllocRestAgent::GetAllocateTypeByFdn(*item);
    o["allocateType"] = lastType;
    o["fdn"] = Fdn(*item->portIndex);
    o["ip"] = VUDO_util::TEIP2Str(Ipv4Of(item->portIp));
    objs.append(o);
  }
  // The member is present only for a forced occupation; a normal one leaves it out instead of
  // sending false.
  if (force) body["isForce"] = true;
  body["allocateType"] = lastType;
  Json::Value answer;
  const int rc = Post(IpAllocRestAgent::kOccupyPath, body, answer, seconds);
  if (rc != 0) return rc;
  // A missing "retCode" counts as 0, but one of the wrong type makes the whole answer unusable.
  int64_t retCode = 0;
  if (answer.isMember("retCode")) {
    if (!answer["retCode"].isInt64()) {
      AnswerError("retCode error type!", "OccupyIPAddr", __LINE__);
      return IPALLOC_JSON_MEMBER;
    }
    retCode = answer["retCode"].asInt64();
  }
  if (!Need(answer, "errors", Json::arrayValue)) return IPALLOC_JSON_MEMBER;
  // Keyed by the address text the service puts in "errObj". If an address is reported twice, the
  // later code wins; an error without "errObj" belongs to no entry and is passed over.
  std::map<std::string, int64_t> codes;
  for (const Json::Value& e : answer["errors"]) {
    int64_t code = 0;
    std::string obj;
    // An element that is no object holds neither member (and asking a
    // non-object for a member would throw).
    if (!e.isObject()) continue;
    if (e.isMember("errorCode")) {
      if (!e["errorCode"].isInt64()) {
        AnswerError("errorCode error type!", "OccupyIPAddr", __LINE__);
        return IPALLOC_JSON_MEMBER;
      }
      code = e["errorCode"].asInt64();
    }
    if (e.isMember("errObj")) {
      if (!e["errObj"].isString()) {
        AnswerError("errObj error type!", "OccupyIPAddr", __LINE__);
        return IPALLOC_JSON_MEMBER;
      }
      obj = e["errObj"].asString();
    }
    if (!obj.empty()) codes[obj] = code;
  }
  size_t n = 0;
  // Counted by the batch size as well as by the list end. The match is by address text, so two
  // items with the same address both get its code, and an address not reported gets 0. The
  // service's codes are stored without going through GetErrorCode.
  for (AsnListNode* node = first; node != nullptr && n < batch.size(); node = node->next, ++n) {
    auto* entry = static_cast<QAsnPortIpInfo*>(node->data);
    auto it = codes.find(VUDO_util::TEIP2Str(Ipv4Of(entry->portIp)));
    entry->allocErrCode.Set(it == codes.end() ? 0 : static_cast<int>(it->second));
  }
  rsp.result.Set(static_cast<int>(retCode));
  return 0;
}

// `type` is the request's allocation type number, null when it has none.
int SendRelease(const std::vector<const QAsnPortIpInfo*>& batch, const AsnTinyInt* type,
                qcommon::QAsnErrInfoReturn& rsp, long seconds) {
  std::string name;
  // The null test has to come first, as the type is read through the pointer. Without a known type
  // the first item decides for the whole batch, so the batch must not be empty; ReleasePortIP
  // calls this only with at least one item.
  if (type == nullptr || IpAllocRestAgent::GetReleasePortIPPara(type->Value(), name) != 0)
    name = IpAllocRestAgent::GetAllocateTypeByFdn(*batch.front());
  Json::Value body(Json::objectValue);
  Json::Value& infos = body["ipInfos"] = Json::Value(Json::arrayValue);
  for (const QAsnPortIpInfo* item : batch) {
    Json::Value o(Json::objectValue);
    o["allocateType"] = name;
    o["fdn"] = Fdn(*item->portIndex);
    o["ip"] = VUDO_util::TEIP2Str(Ipv4Of(item->portIp));
    o["netmask"] = static_cast<Json::Int64>(item->ipMask.Value());
    infos.append(o);
  }
  Json::Value answer;
  const int rc = Post(IpAllocRestAgent::kReleasePath, body, answer, seconds);
  if (rc != 0) return rc;
  if (!Need(answer, "retCode", Json::intValue) || !Need(answer, "errors", Json::arrayValue)) return IPALLOC_JSON_MEMBER;
  qcommon::QAsnErrInfoList* list = rsp.errList.GetOrCreate();
  for (const Json::Value& e : answer["errors"]) {
    // A release answer names the object "errorObj", where allocation and occupation answers use
    // "errObj". Errors taken over before an unusable one stay in the list.
    if (!Need(e, "errorCode", Json::intValue) || !Need(e, "errorObj", Json::stringValue) ||
        !Need(e, "desc", Json::stringValue))
      return IPALLOC_JSON_MEMBER;
    qcommon::QAsnErrInfo* info = list->Append();
    info->errCode.Set(static_cast<int>(e["errorCode"].asInt64()));
    *info->objName.GetOrCreate() = e["errorObj"].asString();
    *info->strOperDesc.GetOrCreate() = e["desc"].asString();
  }
  // Set only after all errors were read, so an answer refused halfway does not pass its "retCode"
  // on.
  rsp.result.Set(static_cast<int>(answer["retCode"].asInt64()));
  return 0;
}

}  // namespace

// Made on the first call under ACE's static-object lock and kept until the
// process ends.
IpAllocRestAgent* IpAllocRestAgent::Instance() {
  static std::atomic<IpAllocRestAgent*> slot{nullptr};
  // The acquire load pairs with the release store below: a thread that sees the pointer also sees
  // the finished object, and later calls need no lock.
  if (IpAllocRestAgent* p = slot.load(std::memory_order_acquire)) return p;
  // Returns null from Instance when the lock cannot be taken.
  ACE_GUARD_RETURN(ACE_Recursive_Thread_Mutex, guard, *ACE_Static_Object_Lock::instance(), nullptr);
  // Looks again under the lock, since another thread may have made the object while this one
  // waited. A relaxed load is enough because the lock gives the order.
  IpAllocRestAgent* p = slot.load(std::memory_order_relaxed);
  if (p == nullptr) {
    p = new IpAllocRestAgent();
    slot.store(p, std::memory_order_release);
  }
  return p;
}

// A code without an entry, such as 103, is logged and answered with -1, so it still reads as a
// failure and never as 0.
int64_t IpAllocRestAgent::GetErrorCode(int serviceCode) {
  auto it = ErrorTable().find(serviceCode);
  if (it != ErrorTable().end()) return it->second;
  IpAllocLog("IpAllocRestAgent::GetErrorCode have new type error code:%d", serviceCode);
  return -1;
}

int IpAllocRestAgent::GetReleasePortIPPara(int64_t type, std::string& name) {
  auto it = TypeTable().find(static_cast<int>(type));
  // The range check guards the cast used for the lookup: 4294967297 is cut to 1 and would be found
  // as "LINKIP", but is refused here because it exceeds 0x7fffffff.
  if (type < 0 || type > 0x7fffffff || it == TypeTable().end()) {
    IpAllocLog("IpAllocRestAgent::GetReleasePortIPPara: not a support allocate type.");
    return -1;
  }
  name = it->second;
  return 0;
}

int IpAllocRestAgent::GetAllocateTypeNum(const std::string& name) {
  for (const auto& [num, text] : TypeTable())
    if (text == name) return num;
  return 0;
}

std::string IpAllocRestAgent::GetAllocateTypeByFdn(const QAsnPortIpInfo& item) {
  // A plain, case-sensitive search anywhere in the text. An item with an empty FDN therefore
  // counts as "LSRID".
  const std::string fdn = Fdn(*item.portIndex);
  return fdn.find("LP") != std::string::npos || fdn.find("PP") != std::string::npos ? "LINKIP" : "LSRID";
}

// A batch that could not be sent or read is kept: each further link goes
// out with it, and what is left after the last link is sent once more.
// What a failed attempt had already put into the response is taken out
// again, so that a link sent twice is answered once.
int IpAllocRestAgent::AllocatePortIP(const QAsnGetPortIpReq& req, QAsnGetPortIpRsp& rsp) {
  std::vector<const QAsnPortAllocIP*> batch;
  auto send = [&]() {
    // Marks where this attempt's entries begin. The list is cut back to this count from its end,
    // so the entries of earlier batches stay.
    const size_t listed = rsp.olstPortIpInfo.Count();
    const int rc = SendLinks(batch, rsp, kServiceSeconds);
    if (rc == 0) {
      batch.clear();
      return 0;
    }
    IpAllocLog("AllocatePortIP failed, ret:%d", rc);
    while (rsp.olstPortIpInfo.Count() > listed) {
      rsp.olstPortIpInfo.SetCurrToLast();
      rsp.olstPortIpInfo.RemoveCurrFromList();
    }
    return rc;
  };
  for (AsnListNode* n = req.olstPortIp.FirstNode(); n != nullptr; n = n->next) {
    batch.push_back(static_cast<const QAsnPortAllocIP*>(n->data));
    // Must be >= and not ==, as a kept batch grows past ten. With 12 links and a failing first
    // post, the batch goes out at 10 and again at 11; if that succeeds, link 12 goes alone after
    // the loop.
    if (batch.size() >= kLinkBatch) send();
  }
  // Only a success empties the batch, so an empty one here means that each link was answered. That
  // is why no earlier failure has to be remembered, as the other list operations do.
  const int rc = batch.empty() ? 0 : send();
  // Links left without an answer are never reported as done.
  if (rc != 0 && rsp.result.Value() == 0) rsp.result.Set(rc);
  return rc;
}

// Each batch is emptied once sent; the result is that of what is left
// after the last NE. NEs of a batch that could not be sent or read are never
// reported as done.
int IpAllocRestAgent::AllocLSRID(const QAsnGetPortIpInfoReq& req, QAsnGetPortIpInfoRsp& rsp) {
  std::vector<const qcommon::QAsnUniResID*> batch;
  // Keeps the code of the latest failed batch. The batch is emptied either way, so the code of the
  // last send alone would not show that an earlier one was lost.
  int failed = 0;
  auto send = [&]() {
    const int rc = SendLsrIds(batch, rsp, kServiceSeconds);
    if (rc != 0) {
      failed = rc;
    }
    batch.clear();
    return rc;
  };
  for (AsnListNode* n = req.olstPortIp.FirstNode(); n != nullptr; n = n->next) {
    batch.push_back(static_cast<const qcommon::QAsnUniResID*>(n->data));
    if (batch.size() >= kLsrBatch) send();
  }
  const int rc = batch.empty() ? 0 : send();
  // With 15 NEs, a first batch that fails with 3 and a second that succeeds, the second sets the
  // result to 0 and this line turns it into 3, while the method returns 0. A result that already
  // tells of a failure is left as it is.
  if (failed != 0 && rsp.result->result.Value() == 0) rsp.result->result.Set(failed);
  return rc;
}

// The kept result is the code of each full batch, replaced by that of what
// is left after the last address when it is not 0. The addresses of a batch
// that could not be sent or read carry its code, so that none of them reads
// as occupied, and the request is never reported as done.
int IpAllocRestAgent::OccupyIPAddr(const QAsnOccupyIPReq& req, QAsnOccupyIPRsp& rsp, bool isForce) {
  std::vector<const QAsnPortIpInfo*> batch;
  AsnListNode* first = nullptr;
  int failed = 0;
  auto send = [&]() {
    const int rc = SendOccupy(batch, first, isForce, rsp, kServiceSeconds);
    if (rc != 0) {
      // Walks the same entries SendOccupy would have filled. They began as copies of the request's
      // items, so without this they would still show the code that came in with the request.
      size_t k = 0;
      for (AsnListNode* node = first; node != nullptr && k < batch.size(); node = node->next, ++k)
        static_cast<QAsnPortIpInfo*>(node->data)->allocErrCode.Set(rc);
      failed = rc;
    }
    batch.clear();
    return rc;
  };
  int kept = 0;
  for (AsnListNode* n = req.olstOccuIP.FirstNode(); n != nullptr; n = n->next) {
    const auto* item = static_cast<const QAsnPortIpInfo*>(n->data);
    // The entry is made before the batch is sent because SendOccupy writes the codes into it. The
    // response thus lists each requested address once, in request order.
    QAsnPortIpInfo* copy = rsp.olstOccuIPSta.Append();
    *copy = *item;
    // Taken right after the append, so the last node is the entry of the batch's first item. The
    // lambda reads `first` by reference and needs it set before each send.
    if (batch.empty()) first = rsp.olstOccuIPSta.LastNode();
    batch.push_back(item);
    if (batch.size() >= kOccupyBatch) kept = send();
  }
  if (!batch.empty()) {
    const int rc = send();
    if (rc != 0) kept = rc;
  }
  // With 25 addresses and only the first post failing with 3, the second full batch sets `kept`
  // back to 0 and the last five do not change it. The method returns 0, but the response result
  // becomes 3 and the first ten entries carry 3.
  if (failed != 0 && rsp.result.Value() == 0) rsp.result.Set(failed);
  return kept;
}

// Each batch is emptied once sent; the result is that of what is left after
// the last address. A batch that could not be sent or read leaves the
// request never reported as done.
int IpAllocRestAgent::ReleasePortIP(const QAsnReleasePortIpReq& req, qcommon::QAsnErrInfoReturn& rsp) {
  std::vector<const QAsnPortIpInfo*> batch;
  int failed = 0;
  auto send = [&]() {
    // The allocation type is optional in the request; a null pointer makes SendRelease derive it
    // from the first address of each batch.
    const int rc = SendRelease(batch, req.poIPType.get(), rsp, kServiceSeconds);
    if (rc != 0) {
      failed = rc;
    }
    batch.clear();
    return rc;
  };
  for (AsnListNode* n = req.olstPortIp.FirstNode(); n != nullptr; n = n->next) {
    batch.push_back(static_cast<const QAsnPortIpInfo*>(n->data));
    if (batch.size() >= kReleaseBatch) send();
  }
  const int rc = batch.empty() ? 0 : send();
  if (failed != 0 && rsp.result.Value() == 0) rsp.result.Set(failed);
  return rc;
}

// The address list goes in the body of a POST: the request layer carries a
// body only with POST and PUT.
int IpAllocRestAgent::CheckIPUseStatus(const QAsnOccupyIPReq& req, QAsnOccupyIPRsp& rsp) {
  // JsonCpp turns a null value into an array at the first append. All addresses go out in one
  // request here, without batches.
  Json::Value body;  // an empty request sends no payload
  for (AsnListNode* n = req.olstOccuIP.FirstNode(); n != nullptr; n = n->next) {
    const auto* item = static_cast<const QAsnPortIpInfo*>(n->data);
    Json::Value o(Json::objectValue);
    o["fdn"] = Fdn(*item->portIndex);
    o["ip"] = VUDO_util::TEIP2Str(Ipv4Of(item->portIp));
    body.append(o);
  }
  Json::Value answer;
  const int rc = Post(kUsagePath, body, answer, kServiceSeconds);
  if (rc != 0) return rc;
  // The order matters: "pageParam" must be known to be an object before "total" is looked for in
  // it.
  if (!Need(answer, "pageParam", Json::objectValue) || !Need(answer["pageParam"], "total", Json::intValue) ||
      !Need(answer, "ipOccupyList", Json::arrayValue))
    return IPALLOC_JSON_MEMBER;
  for (const Json::Value& e : answer["ipOccupyList"]) {
    QAsnPortIpInfo* entry = rsp.olstOccuIPSta.Append();
    if (!Need(e, "portID", Json::intValue) || !Need(e, "ipaddr", Json::stringValue) ||
        !Need(e, "portname", Json::stringValue))
      return IPALLOC_JSON_MEMBER;
    uint32_t ip = 0;
    VUDO_util::TEStr2Ip(e["ipaddr"].asString(), ip);
    SetIpv4(entry->portIp, ip);
    // The port's id and name travel in the neID and strMOC fields of the entry, so a reader of
    // this response finds them there and not in an FDN.
    entry->portIndex->neID.Set(static_cast<int>(e["portID"].asInt64()));
    entry->portIndex->strMOC = e["portname"].asString();
    entry->allocErrCode.Set(static_cast<int>(IPALLOC_ERR_IP_USED));
  }
  // A result other than 0 means that addresses are in use, not that the check failed: "total" 0
  // gives 0, "total" 2 gives IPALLOC_ERR_ALL_FAILED, and the method returns 0 in both cases.
  rsp.result.Set(answer["pageParam"]["total"].asInt64() < 1 ? 0 : static_cast<int>(IPALLOC_ERR_ALL_FAILED));
  return 0;
}

int IpAllocRestAgent::PreallocateIP(const std::string& type, const std::string& poolId, const std::string& subnetId,
                                    unsigned count, Json::Value& out) {
  Json::Value body(Json::objectValue);
  body["allocateType"] = type;
  // Without a pool id the member is left out, so the service is not asked for a pool with an empty
  // id.
  if (!poolId.empty()) body["allocatePoolID"] = poolId;
  body["allocateSubnet"] = subnetId;
  body["allocateNum"] = count;
  Json::Value answer;
  const int rc = Post(kPreallocatePath, body, answer, kServiceSeconds);
  // Written before the code is checked, so a failed request leaves its body in the trace too.
  IpAllocLog("request: %s, response: %s", JsonText(body).c_str(), JsonText(answer).c_str());
  if (rc != 0) return rc;
  if (!Need(answer, "result", Json::objectValue) || !Need(answer["result"], "retCode", Json::intValue) ||
      !Need(answer["result"], "errors", Json::arrayValue))
    return IPALLOC_JSON_MEMBER;
  if (!answer.isMember("ipInfos")) return Need(answer, "ipInfos", Json::arrayValue), IPALLOC_JSON_MEMBER;
  if (!answer["ipInfos"].isArray()) {
    out["retCode"] = -1;
    IpAllocLog("IpAllocRestAgent::PreallocateIP ipInfos is not array");
    return IPALLOC_JSON_MEMBER;
  }
  Json::Value& infos = out["ipInfos"] = Json::Value(Json::arrayValue);
  // The groups are flattened: one group of two and one of one give three elements in `out`, in the
  // order of the answer. Leaving at an unusable element keeps those already added, so `out` may be
  // used only when its "retCode" is 0.
  for (const Json::Value& group : answer["ipInfos"]) {
    if (!group.isArray()) {
      AnswerError("no ipInfos found or error type!", "PreallocateIP", __LINE__);
      return IPALLOC_JSON_MEMBER;
    }
    for (const Json::Value& o : group) {
      if (!Need(o, "allocateType", Json::stringValue) || !Need(o, "id", Json::stringValue) ||
          !Need(o, "fdn", Json::stringValue) || !Need(o, "ip", Json::stringValue) ||
          !Need(o, "netmask", Json::intValue))
        return IPALLOC_JSON_MEMBER;
      Json::Value e(Json::objectValue);
      e["fdn"] = o["fdn"].asString();
      e["neID"] = NeOfFdn(o["fdn"].asString());
      // The caller gets the address as a number and the type as its table number, 0 for a name the
      // table does not hold, where the service sends texts.
      e["ip"] = CIpPoolMgr::converIPToUINT(o["ip"].asString());
      e["mask"] = o["netmask"].asInt64();
      e["type"] = GetAllocateTypeNum(o["allocateType"].asString());
      infos.append(e);
    }
  }
  // Says only that the answer was read to its end. A service that refuses with 100 and an empty
  // "ipInfos" leaves 0 here and 100 as the return value, not mapped by GetErrorCode.
  out["retCode"] = 0;
  return static_cast<int>(answer["result"]["retCode"].asInt64());
}
