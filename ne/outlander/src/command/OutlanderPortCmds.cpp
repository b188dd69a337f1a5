// Port detail and port status of foreign NEs, fetched from the topology
// service for every NE of a request in one paged exchange. Every caller needs
// a valid token (a user's or a server process's); a user's request is asked
// only for the NEs the user manages.
#include <json/value.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <stdexcept>

#include "JsonUtils.h"
#include "LogProcess.h"
#include "NETPHttpMsg.h"
#include "OnAsnCmdRecvLog.h"
#include "OutlanderCommands.h"
#include "OutlanderPort.h"
#include "OutlanderUtil.h"
#include "StrUID.h"
#include "asnemsif.h"
#include "qcommon.h"
#include "qinvinterfacemodel.h"
#include "qinvinterfaceop.h"

namespace {

constexpr int kPageSize = 1000;

Json::Value Field(const Json::Value& list, Json::ArrayIndex i, const char* key) {
  if (!list.isArray() || i >= list.size() || !list[i].isObject() || !list[i].isMember(key)) return Json::Value();
  return list[i][key];
}

template <class T, class Reader>
T Read(const Json::Value& list, Json::ArrayIndex i, const char* key, Reader read) {
  const Json::Value v = Field(list, i, key);
  if (v.isNull()) return T();
  try {
    return read(v);
  } catch (const std::exception& e) {
    LogProcess::Error(0, std::string("json exception:") + e.what() + key,
                      LocationInfo("outlander_task", "ParseJsonToLstIfInfo", 282));
  } catch (...) {
    LogProcess::Error(0, std::string("json exception unknow what ") + key,
                      LocationInfo("outlander_task", "ParseJsonToLstIfInfo", 282));
  }
  return T();
}

int Num(const Json::Value& list, Json::ArrayIndex i, const char* key) {
  return Read<int>(list, i, key, [](const Json::Value& v) { return v.asInt(); });
}

std::string Text(const Json::Value& list, Json::ArrayIndex i, const char* key) {
  return Read<std::string>(list, i, key, [](const Json::Value& v) { return v.asString(); });
}

int Page(const Json::Value& body, const char* key) {
  if (!body.isObject() || !body.isMember(key)) return 0;
  try {
    return body[key].asInt();
  } catch (...) {
    return 0;
  }
}

std::list<int> NeIds(const qcommon::QAsnUniResIDList& list) {
  std::list<int> ids;
  for (unsigned long i = 0; i < list.Count(); ++i) {
    const int id = static_cast<int>(list.At(i)->neID.Value());
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  return ids;
}

// The interfaces of the request's NEs that its caller may see, in the order
// the request names them: 0, or the refusal of a caller without a valid
// token, the user directory's failure or the exchange's failure. No NE to
// ask about asks nothing.
int CallerPorts(ZetoGnlTask* task, const char* what, const qcommon::QAsnUniResIDList& list, std::list<IfInfo>& ifs) {
  if (const uint32_t refused = CheckReadCaller(task, what); refused != 0) return static_cast<int>(refused);
  std::list<int> ids = NeIds(list);
  std::set<uint64_t> asked, managed;
  for (int id : ids) asked.insert(static_cast<uint64_t>(static_cast<uint32_t>(id)));
  if (const int32_t rc = ManagedNEsOfCaller(task, what, asked, managed); rc != 0) return static_cast<int>(rc);
  ids.remove_if([&](int id) { return managed.count(static_cast<uint64_t>(static_cast<uint32_t>(id))) == 0; });
  if (ids.empty()) return 0;
  return RestGetPorDetailFromTopo(ids, ifs);
}

}  // namespace

int RestGetPorDetailFromTopo(const std::list<int>& neIds, std::list<IfInfo>& ifs) {
  NETP::SendHttpMsgReqStruct req("POST", "RestGetPorDetailFromTopo", 60);
  req.strURL = NETP::GetHttpReqIPAddr() + "/gnldev/v1/devipifinfo/instances";
  Json::Value ask(Json::objectValue);
  ask["pageSize"] = kPageSize;
  ask["devIds"] = Json::Value(Json::arrayValue);
  for (int id : neIds) ask["devIds"].append(static_cast<Json::UInt>(id));
  int current = 0;
  int total = 0;
  do {
    ask["pageNo"] = current + 1;
    JsonUtils::ToString(req.strReqBody, ask);
    OutlanderTrace(3, "RestGetPorDetailFromTopo req : %s", req.strReqBody.c_str());
    NETP::SendHttpMsgRspStruct rsp;
    const int sent = NETP::DirectSendTheHttpMsg(req, rsp);
    const unsigned long code = NETP::GetRetCodeByHttpRspResult(sent, 0);
    if (code != 0) {
      OutlanderTrace(1, "RestGetPorDetailFromTopo failed %d, rsp %s", static_cast<int>(code), rsp.strRspBody.c_str());
      return static_cast<int>(code);
    }
    OutlanderTrace(3, "RestGetPorDetailFromTopo success %d, rsp %s", static_cast<int>(rsp.lStatusCode),
                   rsp.strRspBody.c_str());
    Json::Value body;
    if (!rsp.IsSucceedStatusCode() || JsonUtils::ParseToJson(body, rsp.strRspBody) != 0) {
      OutlanderTrace(1, "RestGetDevTypeByTypeID failed %d, rsp %s", static_cast<int>(rsp.lStatusCode),
                     rsp.strRspBody.c_str());
      return OUTLANDER_ERR_REST_ANSWER;
    }
    if (body.isObject() && body.isMember("objList") && body["objList"].isArray()) {
      const Json::Value& list = body["objList"];
      for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        IfInfo info;
        info.iDevID = Num(list, i, "devid");
        info.iIfAdminStat = Num(list, i, "uIfAdminStat");
        info.iIfIndex = Num(list, i, "iIfIndex");
        info.iIfOperStat = Num(list, i, "uIfOperStat");
        info.iIfType = Num(list, i, "iIfType");
        info.strIfIPAddr = Text(list, i, "szIfIPAddr");
        info.strIfIPMask = Text(list, i, "szIfIPMask");
        info.strPortDescr = Text(list, i, "szPortDescr");
        ifs.push_back(info);
      }
    }
    const int next = Page(body, "currentPage");
    total = Page(body, "totalPageNo");
    // A page number that does not advance would ask for the same page forever.
    if (next <= current && next < total) {
      OutlanderTrace(1, "RestGetPorDetailFromTopo stops: currentPage %d after page %d of %d", next, current + 1, total);
      break;
    }
    current = next;
  } while (current < total);
  return 0;
}

void FillPortIndex(qcommon::QAsnUniResID& index, const IfInfo& info) {
  const std::string uid = MakePortStrUID(info.iDevID, info.iIfIndex);
  index.neID.Set(static_cast<long long>(info.iDevID));
  index.strFDN.Set(uid);
  index.strMOC.Set(Plinth::StrUIDParser::GetMOC(uid.c_str()));
}

void FillPortDetailInfo(qinvinterfacemodel::QAsnPortDetailInfo& detail, const IfInfo& info) {
  FillPortIndex(*detail.portIndex, info);
  detail.subCardName.Set(std::string());
  detail.description.Set(info.strPortDescr);
  detail.name.Set(info.strPortDescr);
  detail.type.Set(static_cast<long long>(info.iIfType));
  qinvinterfacemodel::QAsnPortOAMStatus* oam = detail.poOamStatus.GetOrCreate();
  oam->adminStatus.Set(static_cast<long long>(info.iIfAdminStat));
  oam->operateStatus.Set(static_cast<long long>(info.iIfOperStat));
  qcommon::QAsnIPAddress* addr = detail.poIpAddress.GetOrCreate()->addrList.Append();
  addr->address.Set(info.strIfIPAddr);
  addr->mask.Set(info.strIfIPMask);
}

bool FindPortIndex(const qcommon::QAsnUniResIDList& list, const qcommon::QAsnUniResID& index) {
  // Compared as NUL-terminated texts.
  const std::string want = AsnOctsToString(index.strFDN).c_str();
  for (unsigned long i = 0; i < list.Count(); ++i)
    if (std::string(AsnOctsToString(list.At(i)->strFDN).c_str()) == want) return true;
  return false;
}

void ConvertEmsIfTab(const AsnEmsNEIPIfTab& row, IfInfo& info) {
  info.iDevID = static_cast<int>(row.iDevID.Value());
  info.iIfType = static_cast<int>(row.iIfType.Value());
  info.iIfIndex = static_cast<int>(row.iIfIndex.Value());
  info.strPortDescr = AsnOctsToString(row.strPortDescr);
  info.iIfAdminStat = ConvertPortStatus(static_cast<int>(row.iIfAdminStat.Value()));
  info.iIfOperStat = ConvertPortStatus(static_cast<int>(row.iIfOperStat.Value()));
}

void OnGetPortDetailInfo(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  auto* r = dynamic_cast<qinvinterfaceop::QAsnGetPortDetailInfoReq*>(req);
  auto* s = dynamic_cast<qinvinterfaceop::QAsnGetPortDetailInfoRsp*>(rsp);
  if (r == nullptr || s == nullptr) return;
  OutlanderDumpToDefault(r);
  std::list<IfInfo> ifs;
  const int rc = CallerPorts(task, "port detail", r->portIndexList, ifs);
  const long long op = r->operationType.Value();
  for (const IfInfo& info : ifs) {
    if (op != 19 && op != 0) break;
    qinvinterfacemodel::QAsnPortDetailInfo detail;
    FillPortDetailInfo(detail, info);
    if (op == 0 && !FindPortIndex(r->portIndexList, *detail.portIndex)) continue;
    *s->portInfoList.Append() = detail;
  }
  // A failed exchange is no success, whatever earlier pages brought.
  s->result->isSuccess.Set(rc == 0);
  if (rc != 0) s->result->retCode.GetOrCreate()->Set(static_cast<long long>(rc));
  OutlanderDumpToDefault(s);
}

void OnGetPortStatus(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(OUTLANDER_CMD_GET_PORT_STATUS);
  auto* r = dynamic_cast<qinvinterfaceop::QAsnGetPortStatusReq*>(req);
  auto* s = dynamic_cast<qinvinterfaceop::QAsnGetPortStatusRsp*>(rsp);
  if (r == nullptr || s == nullptr) return;
  OutlanderDumpToDefault(r);
  std::list<IfInfo> ifs;
  const int rc = CallerPorts(task, "port status", r->portIndexList, ifs);
  for (const IfInfo& info : ifs) {
    qinvinterfacemodel::QAsnPortOAMStatus st;
    FillPortIndex(*st.portIndex, info);
    st.adminStatus.Set(static_cast<long long>(info.iIfAdminStat));
    st.operateStatus.Set(static_cast<long long>(info.iIfOperStat));
    if (FindPortIndex(r->portIndexList, *st.portIndex)) *s->portStatusList.Append() = st;
  }
  s->result->result.Set(static_cast<long long>(rc));
  OutlanderDumpToDefault(s);
}
