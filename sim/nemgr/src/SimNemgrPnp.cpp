// NE manager stand-in: the plug-and-play exchange (see README.md).
#include <json/json.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "AsnCodec.h"
#include "CAsnCmd.h"
#include "CmdMSG.h"
#include "GrafterPnp.h"
#include "HubkeepPnp.h"
#include "SimBoot.h"
#include "SimNemgrNote.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"

namespace {

constexpr uint32_t kGetPnpData = 4193186;
constexpr uint32_t kCollect = 4193187;
constexpr uint32_t kQuery = 4193188;
constexpr uint32_t kPostOper = 4193189;
constexpr uint32_t kNotifyResult = 4193190;
constexpr uint32_t kMissPnp = 4193194;
std::mutex g_mutex;
int g_queries = 0;  // progress queries answered so far

void NoteRes(const AsnResID& r, Json::Value& e) {
  e["resName"] = r.resName.str();
  e["resType"] = static_cast<Json::Int64>(r.resType.Value());
  e["hasReserve"] = r.reserve.get() != nullptr;
  if (r.reserve.get() != nullptr) e["reserve"] = r.reserve->str();
}

int OnPnpCommand(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  const uint32_t code = req->m_ulCmdCode;
  Json::Value t;
  tolva_sim::LoadJsonTable("SIMNEMGR_TABLE", t);
  const Json::Value& pnp = t["pnp"];
  Json::Value e;
  e["code"] = code;
  e["proc"] = ZetoGetProcId();
  const char* body = reinterpret_cast<const char*>(req->Body());
  const long len = static_cast<long>(req->BodyLen());
  std::string out;
  bool ok = false;
  bool reply = true;
  if (code == kCollect || code == kPostOper) {
    AsnGetPnpComReq r;
    ok = AsnDecode(r, body, len);
    e["neID"] = static_cast<Json::Int64>(r.neID.Value());
    e["devVersion"] = r.devVersion.str();
    NoteRes(*r.resID, e);
    if (code == kCollect) {
      AsnGetPnpNotifyRsp a;
      a.iResult.Set(pnp.get("collect", 0).asInt64());
      for (const std::string& k : pnp["nameValues"].getMemberNames()) {
        AsnNameAndValueStr* nv = a.nameValueList.Append();
        nv->name.Set(k);
        nv->value.Set(pnp["nameValues"][k].asString());
      }
      ok = ok && AsnEncode(a, out);
    } else {
      AsnPostOperRsp a;
      a.iResult.Set(pnp.get("post", 0).asInt64());
      for (const Json::Value& f : pnp["files"]) a.pnpFileList.Append()->fileName.Set(f.asString());
      ok = ok && AsnEncode(a, out);
    }
  } else if (code == kQuery) {
    AsnGetPnpQueryReq r;
    ok = AsnDecode(r, body, len);
    NoteRes(*r.resID, e);
    e["devVersion"] = r.devVersion.str();
    for (const AsnNameAndValueStr& nv : r.nameValueList) e["nameValues"][nv.name.str()] = nv.value.str();
    // The answers of the script in turn; the last one repeats.
    const Json::Value& seq = pnp["progress"];
    int n = 0;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      n = g_queries++;
    }
    AsnGetPnpComRsp a;
    a.iResult.Set(seq.size() == 0 ? 100 : seq[std::min<Json::ArrayIndex>(n, seq.size() - 1)].asInt64());
    ok = AsnEncode(a, out);
  } else if (code == kNotifyResult) {
    AsnNotifyNEMgrReq r;
    ok = AsnDecode(r, body, len);
    e["neID"] = static_cast<Json::Int64>(r.neID.Value());
    e["devVersion"] = r.devVersion.str();
    e["iResult"] = static_cast<Json::Int64>(r.iResult.Value());
    NoteRes(*r.resID, e);
    reply = false;
  } else if (code == kMissPnp) {
    AsnMissPNPReq r;
    ok = AsnDecode(r, body, len);
    for (const AsnResID& id : r.resIDList) e["resNames"].append(id.resName.str());
    reply = false;
  } else if (code == kGetPnpData) {
    // Asked by a test: the request goes to the device-access process as this
    // NE manager's own, and its immediate answer comes back.
    AsnGetPnpComReq r;
    ok = AsnDecode(r, body, len);
    CAsnPhyCmd cmd(kGetPnpData, r, CProcID(3000, 0), 20);
    AsnGetPnpComRsp a;
    ZetoErrorCode err = ZETO_ERR_TIMEOUT;
    if (ok && cmd.Send(nullptr) == 0 && cmd.Receive(err, a) && err == 0) {
      ok = AsnEncode(a, out);
    } else {
      e["relayError"] = static_cast<Json::Int64>(err);
      ok = false;
    }
  }
  return simnemgr::Answer(t, code, e, ok, reply, out, answer);
}

}  // namespace

void RegisterPnpCommands(unsigned char taskMgr) {
  for (uint32_t code : {kGetPnpData, kCollect, kQuery, kPostOper, kNotifyResult, kMissPnp})
    ZetoTaskCreator::Instance()->RegisterRawCmd(code, taskMgr, nullptr, &OnPnpCommand);
}
