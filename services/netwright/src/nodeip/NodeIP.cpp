// Command 11534351: the management-server (and NAT) address the NE-IP table
// assigns to one NE; command 4193234: the server's south-bound addresses.
#include <arpa/inet.h>

#include <string>
#include <vector>

#include "LogProcess.h"
#include "Netwright.h"
#include "NetwrightCommands.h"
#include "NetwrightFrame.h"
#include "OnAsnCmdRecvLog.h"
#include "PlinthTrace.h"
#include "SysConfigureWrap.h"
#include "VUDOText.h"

namespace NETWRIGHT {

uint32_t NeIpNumber(const char* text) {
  if (text == nullptr || std::string(text).compare(0, 2, "--") == 0) return 0;
  return ntohl(inet_addr(text));
}

namespace {

void Fill(asn_frame::AsnFrameNodeIPList& list, const std::string& nms, const std::string& nat) {
  asn_frame::AsnFrameNodeIP* e = list.Append();
  std::string t = nat;
  if (!VUDO_util::Trim(t).empty()) {
    Plinth::TraceInfo("[FRAMECMDCODE_GETNMSIPBYNEIP] NAT IP is %s", nat.c_str());
    e->natIP = new AsnOcts(nat);
  }
  t = nms;
  if (!VUDO_util::Trim(t).empty()) {
    Plinth::TraceInfo("[FRAMECMDCODE_GETNMSIPBYNEIP] NMS IP is %s", nms.c_str());
    e->nmsIP = nms;
  }
}

}  // namespace

void OnAsnCmd_11534351(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  OnAsnCmdRecvLog(kCmdNmsIpByNeIp);
  auto* request = static_cast<asn_frame::AsnOctsList*>(req);
  auto* response = static_cast<asn_frame::AsnFrameGetNodeIPResponse*>(rsp);
  if (request->Count() == 0) {
    Plinth::TraceError(kErrBadRequest, "Get nms ip by ne ip, the request is error. AsnOctsList is empty");
    return;
  }
  const std::string neIp = request->begin()->str();
  if (neIp.empty()) {
    Plinth::TraceError(kErrBadRequest, "Get nms ip by ne ip, the request is empty.");
    return;
  }
  const uint32_t ne = NeIpNumber(neIp.c_str());
  std::vector<SDBIPTable> rows;
  const int rc = CDBIPTableOpr::Instance()->SelectDBIPTable(rows);
  if (rows.empty()) {
    response->result = rc;
    return;
  }
  // One line per range at info level: formatted only while that level is on.
  const bool infoLog = LogProcess::isInfoEnabled();
  const SDBIPTable* fallback = nullptr;
  bool matched = false;
  for (const SDBIPTable& r : rows) {
    const uint32_t begin = NeIpNumber(r.strBeginNEIP.c_str()), end = NeIpNumber(r.strEndNEIP.c_str());
    if (infoLog) Plinth::TraceInfo("[FRAMECMDCODE_GETNMSIPBYNEIP] ulNEIP=%ubeginIP=%uendIP=%u", ne, begin, end);
    if (begin == 0 && end == 0) fallback = &r;
    if (begin <= ne && ne <= end) {
      Fill(response->nodeIPList, r.strNMSIP, r.strNATIP);
      matched = true;
    }
  }
  if (!matched && fallback != nullptr) Fill(response->nodeIPList, fallback->strNMSIP, fallback->strNATIP);
  response->result = 0;
}

void OnAsnCmd_4193234(AsnType*, AsnType* rsp, ZetoGnlTask*) {
  OnAsnCmdRecvLog(kCmdSouthIp);
  auto* response = static_cast<asn_frame::AsnOctStringList*>(rsp);
  ZETOcommonWrap::SysConfigure conf;
  const std::string text = conf.getLocalSouthIP();
  if (text.empty()) {
    Plinth::TraceError(0xFFFFFFFFu, "getLocalSouthIP failed!");
    return;
  }
  size_t start = 0;
  while (start <= text.size()) {
    const size_t semi = text.find(';', start);
    const std::string piece = text.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    if (!piece.empty()) *response->Append() = piece;
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
}

}  // namespace NETWRIGHT
