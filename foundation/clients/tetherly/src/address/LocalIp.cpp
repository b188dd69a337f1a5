// The local address an NE should use: south-bound addresses, the NAT table,
// the management centre's node mapping and the load balancer's VIPs.
#include <arpa/inet.h>
#include <json/json.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "JsonUtils.h"
#include "LocalIpInternal.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "MantleJsonRead.h"
#include "MantlePaths.h"
#include "NELocalIp.h"
#include "NETPHttpMsg.h"
#include "PlinthTrace.h"
#include "StringUtils.h"
#include "SynSendMsg.h"
#include "SysConfigureWrap.h"

namespace NEC {
namespace detail {

// Picks the server address that a given NE should talk to. GetLocalIpByRemoteIp reads the
// south-bound addresses, fetches the NAT table over HTTP and hands both to GetIntersectIp, which
// filters the rows by the NE address and matches them against the south-bound addresses. When no
// row covers the NE, the first south-bound address is taken, and ApplyLvsOverride may replace it
// by a load balancer VIP. The NAT URL is cached for the life of the process, while the VIPs are
// read anew from the configuration file at each override.
const LvsTexts kIntersectLvs = {"[GetIntersectIp] no support or no found LVS, errCode = %d, %d",
                                "[GetIntersectIp] is same sub, vip = %s, mask = %s, target = %s",
                                "[GetIntersectIp] diff sub, vip = %s, mask = %s, target = %s"};

namespace {

LocationInfo Loc(const char* func, int line) { return LocationInfo("api", func, line); }

uint32_t HostOrder(const std::string& ip) { return ntohl(inet_addr(ip.c_str())); }

// Up to four dot-separated decimal fields. False for anything else, and, when
// emptyIsInvalid, for an empty field.
bool Octets(const std::string& text, bool emptyIsInvalid, unsigned long (&out)[4]) {
  size_t count = 0, pos = 0;
  while (true) {
    const size_t dot = text.find('.', pos);
    const std::string part = text.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
    if (count == 4) return false;
    // An empty last field fails in either mode, so "" and "10.1.2." are refused. With
    // emptyIsInvalid false, an earlier gap counts as zero: "10..2.3" reads as 10.0.2.3.
    if (part.empty() && (emptyIsInvalid || dot == std::string::npos)) return false;
    unsigned long v = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      // Digits are no longer added once v reaches 100000, so a long run of them cannot overflow.
      // The value is then far above 255 and fails the range check on target and address in
      // IsSameSub.
      if (v < 100000) v = v * 10 + static_cast<unsigned long>(c - '0');
    }
    out[count++] = v;
    if (dot == std::string::npos) break;
    pos = dot + 1;
  }
  return count == 4;
}

// A missing key, or an item that is not an object, gives an empty string, so an incomplete row
// still enters the table. asString throws on an array or object value, hence the guard.
std::string NatField(const Json::Value& item, const char* key) {
  if (!item.isObject() || !item.isMember(key)) return "";
  std::string text;
  ns_mantlekit::GuardedJsonRead(key, Loc("GetLocalIpByRemoteIp", __LINE__), [&] { text = item[key].asString(); });
  return text;
}

const std::string& NatInfoUrl() {
  static const std::string url = ns_mantlekit::GetIRBaseURL() + "/rest/mc/v1/getnatinfolist";
  return url;
}

}  // namespace

int IsSameSub(const std::string& target, const std::string& address, const std::string& mask) {
  unsigned long m[4], t[4], a[4];
  if (!Octets(mask, true, m) || !Octets(target, true, t) || !Octets(address, false, a)) return 1;
  for (int i = 0; i < 4; ++i) {
    if (t[i] >= 256 || a[i] > 255) return 1;
    if (t[i] != (a[i] & m[i])) return 2;
  }
  return 0;
}

// A result of 0 means that the file could be read, not that a load balancer exists: found tells
// whether an LVS_ member was seen, and lvs can be empty even then. Both outputs are reset first,
// so no early failure leaves old values behind.
int QueryLvsInfo(bool& found, LvsMap& lvs) {
  lvs.clear();
  found = false;
  const char* proc = std::getenv("PROCESS_NAME");
  if (proc == nullptr) {
    LogProcess::Error(LVS_LOG_CODE, "[QueryLvsInfo]No found PROCESS_NAME.", Loc("QueryLvsInfo", __LINE__));
    return -1;
  }
  const char* conf = std::getenv("APP_CONF_FILE");
  if (conf == nullptr) {
    LogProcess::Error(LVS_LOG_CODE, "[QueryLvsInfo]No found APP_CONF_FILE.", Loc("QueryLvsInfo", __LINE__));
    return -1;
  }
  std::ifstream in(conf);
  if (!in) {
    LogProcess::Error(LVS_LOG_CODE, "[QueryLvsInfo]open file failed app_version.json", Loc("QueryLvsInfo", __LINE__));
    return -1;
  }
  Json::CharReaderBuilder builder;
  builder["collectComments"] = true;
  Json::Value root;
  std::string errs;
  if (!Json::parseFromStream(builder, in, &root, &errs)) {
    LogProcess::Error(LVS_LOG_CODE, "[QueryLvsInfo]parse file failed app_version.json", Loc("QueryLvsInfo", __LINE__));
    return -1;
  }
  if (!root.isObject() || !root.isMember("processes") || !root["processes"].isObject()) {
    LogProcess::Error(LVS_LOG_CODE, "[QueryLvsInfo]no key [process] in app_version.json",
                      Loc("QueryLvsInfo", __LINE__));
    return -1;
  }
  const std::string procName = proc;
  const Json::Value& processes = root["processes"];
  for (const std::string& name : processes.getMemberNames()) {
    Plinth::Trace("[QueryLvsInfo] strJsonProListMember=%s", name.c_str());
    // This is a prefix match: with PROCESS_NAME "abc", the entries "abc" and "abc_1" both count,
    // and their VIPs are merged into one map.
    if (name.compare(0, procName.size(), procName) != 0) continue;
    const Json::Value& process = processes[name];
    if (!process.isObject()) continue;
    for (const std::string& member : process.getMemberNames()) {
      Plinth::Trace("[QueryLvsInfo] strJsonProMember=%s", member.c_str());
      if (member.compare(0, 4, "LVS_") != 0) {
        Plinth::Trace("[QueryLvsInfo] no found LVS in app_version file, not support LVS");
        continue;
      }
      found = true;
      const Json::Value& entry = process[member];
      if (!entry.isObject() || !entry["vips"].isArray()) continue;
      const Json::Value& vips = entry["vips"];
      Plinth::Trace("[QueryLvsInfo] parse json file [vips], size=%d", static_cast<int>(vips.size()));
      for (const Json::Value& v : vips) {
        if (!v.isObject()) continue;
        const std::string vip = v["vip"].isString() ? v["vip"].asString() : "";
        // The map entry is made before the proxies are checked, so a VIP without a usable pair
        // still counts in lvs.size() but can match no address.
        std::vector<LvsProxy>& pairs = lvs[vip];
        if (!v["proxy"].isArray()) continue;
        for (const Json::Value& p : v["proxy"]) {
          if (!p.isObject()) continue;
          const std::string mask = p["networkmask"].isString() ? p["networkmask"].asString() : "";
          const std::string target = p["targetnetwork"].isString() ? p["targetnetwork"].asString() : "";
          // Dropping pairs of an empty VIP also keeps ApplyLvsOverride from replacing the address
          // by empty text.
          if (vip.empty() || mask.empty() || target.empty()) continue;
          Plinth::Trace("[QueryLvsInfo] got vip and mask, vip = %s, mask = %s, target = %s", vip.c_str(), mask.c_str(),
                        target.c_str());
          pairs.push_back({target, mask});
        }
      }
    }
  }
  return 0;
}

void ApplyLvsOverride(std::string& address, const std::string& remoteIp, const LvsTexts& texts) {
  bool found = false;
  LvsMap lvs;
  const int rc = QueryLvsInfo(found, lvs);
  if (rc != 0 || !found || lvs.empty()) {
    Plinth::Trace(texts.noLvs, rc, static_cast<int>(lvs.size()));
    return;
  }
  for (const auto& [vip, pairs] : lvs) {
    for (const LvsProxy& p : pairs) {
      if (IsSameSub(p.strTargetNetwork, remoteIp, p.strNetworkMask) == 0) {
        Plinth::Trace(texts.same, vip.c_str(), p.strNetworkMask.c_str(), p.strTargetNetwork.c_str());
        address = vip;
      } else {
        Plinth::Trace(texts.diff, vip.c_str(), p.strNetworkMask.c_str(), p.strTargetNetwork.c_str());
      }
    }
  }
}

// Appends one node for each row whose range holds the NE address, both ends included, in table
// order; overlapping ranges give several nodes. A list left empty tells GetIntersectIp that no
// mapping applies.
void GetOneLocalIpRspFromIpTable(const std::vector<NatInfo>& table, const std::string& remoteIp,
                                 asn_frame::AsnFrameGetNodeIPResponse& rsp) {
  const uint32_t remote = HostOrder(remoteIp);
  std::string text;
  for (const NatInfo& row : table) {
    const uint32_t begin = HostOrder(row.beginNEIP), end = HostOrder(row.endNEIP);
    text += format("[GetLocalIpRspFromDB] ulRemoteIp=%d, beginIP=%d, endIP=%d\n", static_cast<int>(remote),
                   static_cast<int>(begin), static_cast<int>(end));
    if (begin <= remote && remote <= end) {
      asn_frame::AsnFrameNodeIP* node = rsp.nodeIPList.Append();
      // natIP is written only when the row has one, because GetNmsIPOrNATIP takes its presence as
      // the sign that the NAT address replaces the NMS address.
      if (!row.natip.empty()) {
        node->natIP->Set(row.natip);
        Plinth::Trace("[GetLocalIpRspFromDB] NAT IP is %s", row.natip.c_str());
      }
      if (!row.nmsip.empty()) {
        node->nmsIP.Set(row.nmsip);
        Plinth::Trace("[GetLocalIpRspFromDB] NMS IP is %s", row.nmsip.c_str());
      }
    }
  }
  rsp.result = 0;
  LogProcess::Info(text, Loc("GetOneLocalIpRspFromIpTable", __LINE__));
}

int GetNmsIPOrNATIP(std::string& address, const std::string& localIp, const asn_frame::AsnFrameNodeIPList& nodes) {
  if (nodes.IsEmpty()) {
    address = localIp;
    return 0;
  }
  std::string text;
  int result = -1;
  for (const asn_frame::AsnFrameNodeIP& node : nodes) {
    const std::string nms(node.nmsIP.c_str(), node.nmsIP.Len());
    text += format("[GetNmsIPOrNATIP] nmsIP is %s\n", nms.c_str());
    if (nms == localIp) {
      address = node.natIP ? std::string(node.natIP.get()->c_str(), node.natIP.get()->Len()) : nms;
      result = 0;
      break;
    }
  }
  LogProcess::Error(0, text, Loc("GetNmsIPOrNATIP", __LINE__));
  return result;
}

// Failures are traced and not returned, so the caller has to judge by the node list in rsp. A null
// neIp sends no request.
void GetNmsIPByNEIPFromMC(asn_frame::AsnFrameGetNodeIPResponse& rsp, const char* neIp) {
  if (neIp == nullptr) {
    Plinth::Trace("[GetNmsIPByNEIPFromMC] neIP is NULL");
    return;
  }
  asn_frame::AsnOctsList req;
  req.Append()->Set(neIp);
  Plinth::SMsgTarget target;
  target.procType = MC_PROC;
  const int rc = Plinth::SynSendMsg(target, CMD_GET_NODE_IP, req, &rsp, 60);
  if (rc != 0) {
    Plinth::Trace("[GetNmsIPByNEIPFromMC] send message to MC failure, iRet = %d", rc);
  } else if (rsp.result == 100) {
    Plinth::Trace("[GetNmsIPByNEIPFromMC] Configuration file iptable_ne2nms.cfg is not exist, iResult = %d",
                  static_cast<int>(rsp.result));
  }
}

void GetIntersectIp(std::string& address, const std::string& remoteIp, const std::vector<std::string>& southIps,
                    const std::vector<NatInfo>& table) {
  asn_frame::AsnFrameGetNodeIPResponse rsp;
  GetOneLocalIpRspFromIpTable(table, remoteIp, rsp);
  if (southIps.empty()) {
    Plinth::Trace("0 == vecSouthIP.size()");
    return;
  }
  if (rsp.nodeIPList.IsEmpty()) {
    address = southIps.front();
    Plinth::Trace("asnNodeIP is empty use:%s", address.c_str());
    ApplyLvsOverride(address, remoteIp, kIntersectLvs);
    return;
  }
  // Order matters: the first south-bound address that a node names as its NMS address wins, even
  // if a later one would match too.
  for (const std::string& south : southIps) {
    if (GetNmsIPOrNATIP(address, south, rsp.nodeIPList) == 0) return;
  }
  // Rows cover the NE but none names a south-bound address. The first one is used, without the
  // load balancer override that applies when no row covers the NE.
  address = southIps.front();
  Plinth::Trace("failed to get localip from GetNmsIPOrNATIP use:%s", address.c_str());
}

}  // namespace detail

// The south-bound addresses come first because without them there is nothing to choose from, and
// the NAT request is then not sent. localIp is cleared on that path alone; the later failures
// return before it is touched, so the caller's previous value survives.
int GetLocalIpByRemoteIp(const std::string& remoteIp, std::string& localIp) {
  using namespace detail;
  const std::string southText = ZETOcommonWrap::SysConfigure().getLocalSouthIP();
  if (southText.empty()) {
    LogProcess::Error(0xFFFFFFFFu, "getLocalSouthIP failed!", Loc("GetLocalIpByRemoteIp", __LINE__));
    localIp.clear();
    return -1;
  }
  const std::vector<std::string> southIps = split(southText, ";");

  NETP::SendHttpMsgReqStruct req("GET", "getnatinfolist", 60);
  req.strURL = NatInfoUrl();
  Plinth::Trace("[GetLocalIpByRemoteIp] require parameters url %s", req.strURL.c_str());
  NETP::SendHttpMsgRspStruct rsp;
  NETP::DirectSendTheHttpMsg(req, rsp);
  const unsigned long code = NETP::GetRetCodeByHttpRspResult(static_cast<int>(rsp.result), 0x41032196);
  if (code != 0) {
    Plinth::Trace("[GetLocalIpByRemoteIp]QCMD_SEND_HTTPMSG failed %d, rsp %s", static_cast<int>(code),
                  rsp.strRspBody.c_str());
    return static_cast<int>(code);
  }
  Plinth::Trace("[GetLocalIpByRemoteIp]strRspBody rsp %s", rsp.strRspBody.c_str());
  Json::Value root;
  if (!rsp.IsSucceedStatusCode() || JsonUtils::ParseToJson(root, rsp.strRspBody) != 0) {
    Plinth::Trace("[GetLocalIpByRemoteIp]Parse buffer to json_object failed, lStatusCode:%d, rsp %s",
                  static_cast<int>(rsp.lStatusCode), rsp.strRspBody.c_str());
    return LOCALIP_ERR_NATINFO;
  }
  std::vector<NatInfo> table;
  // An answer without a NatInfoList array is no error: the table stays empty, and GetIntersectIp
  // goes on with the first south-bound address.
  if (root.isObject() && root["NatInfoList"].isArray()) {
    for (const Json::Value& item : root["NatInfoList"]) {
      NatInfo row{NatField(item, "beginNEIP"), NatField(item, "endNEIP"), NatField(item, "nmsip"),
                  NatField(item, "natip")};
      Plinth::Trace("[GetLocalIpByRemoteIp][%s, %s, %s, %s]", row.beginNEIP.c_str(), row.endNEIP.c_str(),
                    row.nmsip.c_str(), row.natip.c_str());
      table.push_back(row);
    }
  }
  GetIntersectIp(localIp, remoteIp, southIps, table);
  Plinth::Trace("[GetLocalIpByRemoteIp] get localip is: %s for RemoteIP:%s", localIp.c_str(), remoteIp.c_str());
  return 0;
}

}  // namespace NEC
