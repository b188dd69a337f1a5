// NE manager stand-in, IP allocation queries (process type 4025): the
// used-address query 11537906 answered in a set number of frames, the NE
// name query 2622074 and the port description query 11535935, from the
// table file SIMNEMGR_IPINFO (read for every command):
//
//   {"frames": 2,                        # frames of the 11537906 answer
//    "framesSent": 1,                    # of them sent (the rest never come)
//    "used": [{"neID": 5, "fdn": "NE=5,PP=1|1|1|GE1", "ip": "10.1.0.5",
//              "mask": "255.255.255.252"}],   # one entry per address
//    "names": {"5": "ne-5"},             # 2622074
//    "ports": {"<fdn>": {"name": "GE1", "defaultName": "P1"}},  # 11535935
//    "failTimes": {"11537906": 1},       # fail the first n commands of a code
//                                        # (counted anew when the table changes)
//    "silent": [11537906]}               # leave a code unanswered
//
// The used addresses of the NEs named in the request's NE list (all when it
// is empty) are answered, spread over the frames in table order; frame k of n
// carries ulFrameNo k and ulFrameTotal n. A failing command is answered with
// code 0x42000123. Each command received is noted in SIMNEMGR_LOG like the
// device commands ({"code": c, "handle": h, ...}).
#include <json/json.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "AsnCodec.h"
#include "CAsnCmd.h"
#include "CmdMSG.h"
#include "IpAllocNumbers.h"
#include "SimBoot.h"
#include "SimNemgrNote.h"
#include "VUDOText.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"
#include "qcommon.h"
#include "qconcordmgripalloc.h"
#include "qinventoryne.h"
#include "qinvinterfacemodel.h"
#include "qinvinterfaceop.h"

namespace {

using simnemgr::Note;

constexpr int kFailCode = 0x42000123;
std::mutex g_mutex;
std::map<uint32_t, int> g_seen;
std::string g_table;  // the table the counts belong to

uint32_t Ip(const Json::Value& v) {
  uint32_t ip = 0;
  VUDO_util::TEStr2Ip(v.asString(), ip);
  return ip;
}

int UsedIp(CmdMSG* msg, std::string& answer, const Json::Value& t, Json::Value& e) {
  qconcordmgripalloc::QAsnSynUsedIPReq req;
  if (!AsnDecode(req, reinterpret_cast<const char*>(msg->Body()), static_cast<long>(msg->BodyLen())))
    return ZETO_ERR_DECODE;
  std::map<long long, bool> wanted;
  for (AsnListNode* n = req.nelist.FirstNode(); n != nullptr; n = n->next) {
    wanted[static_cast<const AsnTinyInt*>(n->data)->Value()] = true;
    e["nes"].append(static_cast<Json::Int64>(static_cast<const AsnTinyInt*>(n->data)->Value()));
  }
  e["startIP"] = static_cast<Json::UInt>(qconcordmgripalloc::Ipv4Of(req.startIP));
  e["endIP"] = static_cast<Json::UInt>(qconcordmgripalloc::Ipv4Of(req.endIP));
  const int frames = std::max(1, t.get("frames", 1).asInt());
  std::vector<qconcordmgripalloc::QAsnSynUsedIPRsp> out(static_cast<size_t>(frames));
  int i = 0;
  for (const Json::Value& u : t["used"]) {
    const long long ne = u.get("neID", 0).asInt64();
    if (!wanted.empty() && wanted.count(ne) == 0) continue;
    qconcordmgripalloc::QAsnSynUsedIPRsp& f = out[static_cast<size_t>(i++ % frames)];
    qconcordmgripalloc::QAsnUsedIpInfo* info = f.olstUsedIp.Append();
    info->neID.Set(static_cast<int>(ne));
    qconcordmgripalloc::QAsnNeUsedIpInfo* a = info->olstUsedIp.Append();
    qconcordmgripalloc::SetIpv4(a->portIp, Ip(u["ip"]));
    qconcordmgripalloc::SetIpv4(a->ipMask, Ip(u.get("mask", "255.255.255.252")));
    a->portIndex->strFDN.Set(u.get("fdn", "").asString());
    a->portIndex->neID.Set(static_cast<int>(ne));
  }
  // "framesSent" below "frames": the answer stops after that many frames and
  // the rest never come.
  const int sent = std::min(frames, std::max(0, t.get("framesSent", frames).asInt()));
  for (int k = 0; k < frames; ++k) {
    out[static_cast<size_t>(k)].ulFrameTotal.Set(frames);
    out[static_cast<size_t>(k)].ulFrameNo.Set(k + 1);
    if (k < sent && (k + 1 < frames || sent < frames)) SendAsnRsp(out[static_cast<size_t>(k)]);
  }
  if (sent < frames) {
    e["framesSent"] = sent;
    return -1;
  }
  return AsnEncode(out.back(), answer) ? 0 : static_cast<int>(ZETO_ERR_HANDLER);
}

int NeNames(CmdMSG* msg, std::string& answer, const Json::Value& t, Json::Value& e) {
  qinventoryne::QAsnGetNeNameReq req;
  if (!AsnDecode(req, reinterpret_cast<const char*>(msg->Body()), static_cast<long>(msg->BodyLen())))
    return ZETO_ERR_DECODE;
  qinventoryne::QAsnGetNeNameRsp rsp;
  for (AsnListNode* n = req.neIDList.FirstNode(); n != nullptr; n = n->next) {
    const int id = static_cast<const AsnTinyInt*>(n->data)->Value();
    e["nes"].append(id);
    const Json::Value& name = t["names"][std::to_string(id)];
    if (!name.isString()) continue;
    qinventoryne::QAsnNeName* nn = rsp.neNameList.Append();
    nn->neID.Set(id);
    nn->neName.Set(name.asString());
  }
  return AsnEncode(rsp, answer) ? 0 : static_cast<int>(ZETO_ERR_HANDLER);
}

int PortNames(CmdMSG* msg, std::string& answer, const Json::Value& t, Json::Value& e) {
  qinvinterfaceop::QAsnGetPortDetailInfoReq req;
  if (!AsnDecode(req, reinterpret_cast<const char*>(msg->Body()), static_cast<long>(msg->BodyLen())))
    return ZETO_ERR_DECODE;
  qinvinterfaceop::QAsnGetPortDetailInfoRsp rsp;
  rsp.result->isSuccess.Set(true);
  for (AsnListNode* n = req.portIndexList.FirstNode(); n != nullptr; n = n->next) {
    const auto* id = static_cast<const qcommon::QAsnUniResID*>(n->data);
    e["ports"].append(id->strFDN.str());
    const Json::Value& p = t["ports"][id->strFDN.str()];
    if (!p.isObject()) continue;
    qinvinterfacemodel::QAsnPortDetailInfo* d = rsp.portInfoList.Append();
    *d->portIndex = *id;
    d->name.Set(p.get("name", "").asString());
    if (p.isMember("defaultName")) {
      qcommon::QAsnNameAndValueString* nv = d->poExAttrList.GetOrCreate()->Append();
      nv->name.Set("DefaultPortName");
      nv->value.Set(p["defaultName"].asString());
    }
  }
  return AsnEncode(rsp, answer) ? 0 : static_cast<int>(ZETO_ERR_HANDLER);
}

int OnIpInfo(CmdMSG* msg, std::string& answer, ZetoGnlTask*) {
  const uint32_t code = msg->m_ulCmdCode;
  Json::Value t;
  tolva_sim::LoadJsonTable("SIMNEMGR_IPINFO", t);
  Json::Value e;
  e["code"] = code;
  e["handle"] = ZetoGetProcHandle();
  int seen = 0;
  {
    Json::StreamWriterBuilder b;
    const std::string text = Json::writeString(b, t);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (text != g_table) {
      g_table = text;
      g_seen.clear();
    }
    seen = ++g_seen[code];
  }
  for (const Json::Value& s : t["silent"])
    if (s.asUInt() == code) {
      e["answer"] = "silent";
      Note(e);
      return -1;
    }
  if (seen <= t["failTimes"].get(std::to_string(code), 0).asInt()) {
    e["answer"] = "fail";
    Note(e);
    return kFailCode;
  }
  int rc = ZETO_ERR_DECODE;
  if (code == 11537906) rc = UsedIp(msg, answer, t, e);
  if (code == 2622074) rc = NeNames(msg, answer, t, e);
  if (code == 11535935) rc = PortNames(msg, answer, t, e);
  Note(e);
  return rc;
}

}  // namespace

// Registers the three queries on the stand-in's task manager.
void RegisterSimNemgrIpInfo(uint8_t taskMgr) {
  for (uint32_t code : {11537906u, 2622074u, 11535935u})
    ZetoTaskCreator::Instance()->RegisterRawCmd(code, taskMgr, nullptr, &OnIpInfo);
}
