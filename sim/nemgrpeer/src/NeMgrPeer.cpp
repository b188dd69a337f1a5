// The NE manager and IP allocation stand-in of the fibre module's tests.
#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>
#include <mutex>
#include <set>
#include <string>

#include "CAsnCmd.h"
#include "CmdMSG.h"
#include "NeCreation.h"
#include "SimBoot.h"
#include "VUDOText.h"
#include "ZetoAppMgr.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "qcommon.h"
#include "qconcordmgripalloc.h"
#include "qinventorycp.h"
#include "qinventoryfiber.h"
#include "qinventoryport.h"
#include "qinvinventoryone.h"
#include "qinvinterfacemodel.h"
#include "qinvinterfaceop.h"
#include "qsdhone.h"

namespace {

std::mutex g_mutex;
std::map<std::string, std::string> g_portIp;  // port FDN -> address set on the "NE"
std::set<uint32_t> g_used;                    // first addresses of the pairs given out

Json::Value Script() {
  Json::Value s;
  if (!tolva_sim::LoadJsonTable("NEMGRPEER_SCRIPT", s)) s = Json::Value(Json::objectValue);
  return s;
}

void Log(const std::string& line) {
  const char* path = std::getenv("NEMGRPEER_LOG");
  if (path == nullptr) return;
  std::lock_guard<std::mutex> g(g_mutex);
  std::ofstream out(path, std::ios::app);
  out << line << "\n";
}

void OnPost(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnCreateFiberPostReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnCreateFiberPostRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  const bool create = task->GetCurReqMsg()->m_ulCmdCode == 11535721;
  for (const qinventoryfiber::QAsnFiberInfo& f : req->fiberInfoList)
    Log(std::string("post ") + (create ? "create" : "delete") +
        " fibre=" + std::to_string(static_cast<long long>(f.fiberPhyID)) + " name=" + f.name.str());
  const Json::Value s = Script();
  if (s.get("postErrList", false).asBool()) {
    qcommon::QAsnErrInfo* e = rsp->result->errList->Append();
    e->errCode = 7;
  }
  if (const unsigned code = s.get("postError", 0).asUInt()) ZetoSetCmdErrorCode(code);
}

void OnCapability(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask*) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnGetPortCapabilityAdaptReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnGetPortCapabilityAdaptRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  const Json::Value s = Script();
  if (s.get("capabilityNotServed", false).asBool()) {
    ZetoSetCmdErrorCode(0x4200004d);
    return;
  }
  Log("capability-request fn=" + std::to_string(req->functionID.Value()) +
      " n=" + std::to_string(req->lstPortIndex.size()));
  const Json::Value answers = s["support"][std::to_string(req->functionID.Value())];
  for (const qcommon::QAsnUniResID& p : req->lstPortIndex) {
    Log("capability " + p.strFDN.str());
    qinventoryfiber::QAsnPortCapabilityAdapt* c = rsp->portCapabilityAdaptList.Append();
    *c->portIndex = p;
    c->support = answers.isObject() ? answers.get(p.strFDN.str(), answers.get("*", 1)).asInt() : 1;
  }
  rsp->result->result = s.get("capabilityError", 0).asInt();
}

void OnSetPortIP(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask*) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnSetPortIPReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnSetPortIPRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  const Json::Value reject = Script()["rejectSet"];
  const long long flag = static_cast<long long>(req->poTaskFlg);
  for (const qinventoryfiber::QAsnPortIPSetInfo& p : req->portIPList) {
    const std::string fdn = p.portIndex->strFDN.str();
    const std::string ip = p.ipAddr->address.str();
    qinvinterfacemodel::QAsnPortResult* r = rsp->portResultList.Append();
    *r->portIndex = *p.portIndex;
    const unsigned code = flag == 0 && reject.isObject() ? reject.get(fdn, 0).asUInt() : 0;
    r->result->isSuccess = code == 0;
    if (code != 0) {
      *r->result->retCode = static_cast<long long>(code);
      *r->result->reason = std::string("port refuses the address");
      rsp->result->result = static_cast<long long>(code);
      Log("reject " + fdn + " " + ip);
      continue;
    }
    {
      std::lock_guard<std::mutex> g(g_mutex);
      if (flag == 0)
        g_portIp[fdn] = ip;
      else
        g_portIp.erase(fdn);
    }
    Log("set " + fdn + " " + ip + " flag=" + std::to_string(flag));
  }
}

uint32_t PoolBase() {
  uint32_t base = 0;
  if (!VUDO_util::TEStr2Ip(Script().get("pool", "10.20.0.0").asString(), base)) base = 0x0A140000;
  return base;
}

void OnGetLinkIP(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask*) {
  auto* req = dynamic_cast<qconcordmgripalloc::QAsnGetPortIpReq*>(reqIn);
  auto* rsp = dynamic_cast<qconcordmgripalloc::QAsnGetPortIpRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  const Json::Value s = Script();
  rsp->result = s.get("allocResult", 0).asInt();
  if (static_cast<long long>(rsp->result) != 0) return;
  const Json::Value err = s["allocError"];
  for (const qconcordmgripalloc::QAsnPortAllocIP& l : req->olstPortIp) {
    qconcordmgripalloc::QAsnPortAllocIpInfo* info = rsp->olstPortIpInfo.Append();
    info->linkID = static_cast<long long>(l.linkID);
    *info->srcPortAllocIp->portIndex = *l.srcPortIndex;
    *info->dstPortAllocIp->portIndex = *l.dstPortIndex;
    const int srcErr = err.isObject() ? err.get("src", 0).asInt() : 0;
    const int dstErr = err.isObject() ? err.get("dst", 0).asInt() : 0;
    info->srcPortAllocIp->allocErrCode = srcErr;
    info->dstPortAllocIp->allocErrCode = dstErr;
    if (srcErr != 0 || dstErr != 0) continue;
    uint32_t pair = PoolBase();
    {
      std::lock_guard<std::mutex> g(g_mutex);
      while (g_used.count(pair) != 0) pair += 4;
      g_used.insert(pair);
    }
    info->srcPortAllocIp->portIp = static_cast<long long>(static_cast<int32_t>(pair + 1));
    info->dstPortAllocIp->portIp = static_cast<long long>(static_cast<int32_t>(pair + 2));
    info->srcPortAllocIp->ipMask = static_cast<long long>(static_cast<int32_t>(0xFFFFFFFC));
    info->dstPortAllocIp->ipMask = static_cast<long long>(static_cast<int32_t>(0xFFFFFFFC));
    Log("alloc link=" + std::to_string(static_cast<long long>(l.linkID)) + " " + VUDO_util::TEIP2Str(pair + 1) + " " +
        VUDO_util::TEIP2Str(pair + 2));
  }
}

void OnRelease(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask*) {
  auto* req = dynamic_cast<qconcordmgripalloc::QAsnReleasePortIpReq*>(reqIn);
  auto* rsp = dynamic_cast<qcommon::QAsnErrInfoReturn*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  Log("release-request user=" + std::to_string(static_cast<long long>(req->userID)));
  for (const qconcordmgripalloc::QAsnPortIpInfo& p : req->olstPortIp) {
    const uint32_t ip = static_cast<uint32_t>(static_cast<long long>(p.portIp));
    Log("release-mask " + VUDO_util::TEIP2Str(ip) + " " +
        VUDO_util::TEIP2Str(static_cast<uint32_t>(static_cast<long long>(p.ipMask))));
    {
      std::lock_guard<std::mutex> g(g_mutex);
      g_used.erase(ip & ~3u);
    }
    Log("release " + VUDO_util::TEIP2Str(ip));
  }
  rsp->result = Script().get("releaseResult", 0).asInt();
}

void OnSetPortName(AsnType* reqIn, AsnType*, ZetoGnlTask*) {
  auto* req = dynamic_cast<qinventoryport::QAsnSetPortInfoReq*>(reqIn);
  if (req == nullptr) return;
  Log("portname " + std::to_string(req->portInfoList.size()));
}

// Boards of the NEs asked for, from the script's "boards" list.
void OnGetCPDomainInfo(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask*) {
  auto* req = dynamic_cast<qinventorycp::QAsnGetCPDomainInfoReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventorycp::QAsnGetCPDomainInfoRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  const Json::Value boards = Script()["boards"];
  rsp->result = 0;
  for (const qcommon::QAsnCPIndex& asked : req->cpIndexList) {
    Log("board ne=" + std::to_string(asked.neID.Value()) + " slot=" + std::to_string(asked.slotID.Value()));
    for (const Json::Value& b : boards) {
      if (b.get("neID", 0).asInt64() != asked.neID.Value()) continue;
      qinventorycp::QAsnCPDomainInfo* d = rsp->cpDomainInfoList.Append();
      d->cpIndex->neID = b.get("neID", 0).asInt64();
      d->cpIndex->slotID = b.get("slot", 0).asInt64();
      if (b.get("shelf", -1).asInt() != -1) d->cpIndex->shelfID.GetOrCreate()->Set(b.get("shelf", -1).asInt());
      d->cpType = b.get("type", 0).asInt();
      d->cpName = b.get("name", "").asString();
      d->cpTypeName = b.get("typeName", "").asString();
      for (const Json::Value& dom : b["domains"]) d->domainList.Append()->Set(dom.asInt());
    }
  }
}

// The ONE of each board asked for: the "one" of the script's "boards" entry
// of its NE and slot (boards without one are left out); "oneError" answers
// an error entry instead.
void OnGetCPOne(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask*) {
  auto* req = dynamic_cast<qsdhone::QAsnGetCPONEInfoReq*>(reqIn);
  auto* rsp = dynamic_cast<qsdhone::QAsnGetCPONEInfoRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  const Json::Value s = Script();
  rsp->result->result = 0;
  if (const unsigned code = s.get("oneError", 0).asUInt()) {
    rsp->result->errList.GetOrCreate()->Append()->errCode = static_cast<long long>(code);
    return;
  }
  for (const qcommon::QAsnCPIndex& asked : req->cpOneInfoList) {
    const long long shelf = asked.shelfID.get() != nullptr ? asked.shelfID.get()->Value() : -1;
    Log("one ne=" + std::to_string(asked.neID.Value()) + " shelf=" + std::to_string(shelf) +
        " slot=" + std::to_string(asked.slotID.Value()));
    for (const Json::Value& b : s["boards"]) {
      if (!b.isMember("one") || b.get("neID", 0).asInt64() != asked.neID.Value() ||
          b.get("slot", 0).asInt64() != asked.slotID.Value())
        continue;
      qcommon::QAsnCPIndex* c = rsp->cpOneInfoList.Append();
      c->oneID = b["one"].asInt64();
      c->neID = asked.neID.Value();
      c->slotID = asked.slotID.Value();
    }
  }
}

// The ONEs asked for (every ONE of the script's boards when the list is
// empty), each with its shelves and their boards when the template asks for
// them (or names nothing): the script's "boards" whose "one" is the ONE, one
// shelf per NE in the order the boards name them. ONEs without a board are
// not answered; "oneAttribError" answers an error entry instead.
void OnGetOneAttrib(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask*) {
  auto* req = dynamic_cast<qinvinventoryone::QAsnGetONEAttribReq*>(reqIn);
  auto* rsp = dynamic_cast<qinvinventoryone::QAsnGetONEAttribRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  const Json::Value s = Script();
  std::string asked;
  std::vector<long long> ones;
  for (const AsnTinyInt& id : req->oneList) {
    asked += (asked.empty() ? "" : ",") + std::to_string(id.Value());
    ones.push_back(id.Value());
  }
  Log("oneattrib ones=" + asked);
  rsp->result->result = 0;
  if (const unsigned code = s.get("oneAttribError", 0).asUInt()) {
    rsp->result->errList.GetOrCreate()->Append()->errCode = static_cast<long long>(code);
    return;
  }
  const Json::Value& boards = s["boards"];
  if (ones.empty())
    for (const Json::Value& b : boards) {
      if (!b.isMember("one")) continue;
      const long long one = b["one"].asInt64();
      if (std::find(ones.begin(), ones.end(), one) == ones.end()) ones.push_back(one);
    }
  const qinvinventoryone::QAsnONEInfoTemplate* tmpl = req->attrTemplate.get();
  const bool withBoards = tmpl == nullptr || tmpl->neCPList.get() != nullptr;
  for (long long one : ones) {
    qinvinventoryone::QAsnONEInfo* info = nullptr;
    std::map<long long, qinvinventoryone::QAsnONEShelfInfo*> shelves;
    for (const Json::Value& b : boards) {
      if (!b.isMember("one") || b["one"].asInt64() != one) continue;
      if (info == nullptr) {
        info = rsp->oneAttribList.Append();
        info->oneID = one;
        info->emsID = 0;
        info->type = 0;
        info->name = "ONE " + std::to_string(one);
      }
      if (!withBoards) break;
      const long long ne = b.get("neID", 0).asInt64();
      qinvinventoryone::QAsnONEShelfInfo*& shelf = shelves[ne];
      if (shelf == nullptr) {
        shelf = info->neCPList.GetOrCreate()->Append();
        shelf->neID = ne;
      }
      qinvinventoryone::QAsnCPSlotInfo* cp = shelf->circuitPackList.Append();
      if (b.get("shelf", -1).asInt() != -1) cp->shelfID.GetOrCreate()->Set(b.get("shelf", -1).asInt());
      cp->slotID = b.get("slot", 0).asInt64();
      if (b.get("subSlot", -1).asInt() != -1) cp->subSlotID.GetOrCreate()->Set(b.get("subSlot", -1).asInt());
      cp->cpType = b.get("type", 0).asInt64();
    }
  }
}

// Port details by port FDN from the script's "portDetails" ({"<fdn>":
// {"name", "type", "level", "speed"}}; a port without "speed" has none);
// "portDetailError" answers a failed result with that code.
void OnGetPortDetail(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask*) {
  auto* req = dynamic_cast<qinvinterfaceop::QAsnGetPortDetailInfoReq*>(reqIn);
  auto* rsp = dynamic_cast<qinvinterfaceop::QAsnGetPortDetailInfoRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  const Json::Value s = Script();
  rsp->result->isSuccess = true;
  if (const unsigned code = s.get("portDetailError", 0).asUInt()) {
    rsp->result->isSuccess = false;
    rsp->result->retCode.GetOrCreate()->Set(static_cast<long long>(code));
    return;
  }
  const Json::Value details = s["portDetails"];
  for (const qcommon::QAsnUniResID& asked : req->portIndexList) {
    Log("portdetail " + asked.strFDN.str() + " ne=" + std::to_string(asked.neID.Value()));
    if (!details.isMember(asked.strFDN.str())) continue;
    const Json::Value& d = details[asked.strFDN.str()];
    qinvinterfacemodel::QAsnPortDetailInfo* info = rsp->portInfoList.Append();
    *info->portIndex = asked;
    info->name = d.get("name", "").asString();
    info->type = d.get("type", 0).asInt64();
    info->level = d.get("level", 0).asInt64();
    if (d.isMember("speed")) *info->poSpeed.GetOrCreate() = d["speed"].asString();
  }
}

int EnvInt(const char* name, int def) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::atoi(v) : def;
}

}  // namespace

extern "C" int Bootstrap(int, char**) {
  const uint16_t proc = static_cast<uint16_t>(EnvInt("NEMGRPEER_PROC", 178));
  if (!tolva_sim::RegisterProcess(proc, "nemgrpeer: cannot register with the message transport")) return -1;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (!tolva_sim::AddTaskMgr(app, 8, 4, false)) return -1;
  const CmdTableEntry rows[] = {
      {8, 11535721, &CreateTETask, &qinventoryfiber::QAsnCreateFiberPostReq::Create,
       &qinventoryfiber::QAsnCreateFiberPostRsp::Create, 0, &OnPost},
      {8, 11535722, &CreateTETask, &qinventoryfiber::QAsnCreateFiberPostReq::Create,
       &qinventoryfiber::QAsnCreateFiberPostRsp::Create, 0, &OnPost},
      {8, 11537835, &CreateTETask, &qinventoryfiber::QAsnGetPortCapabilityAdaptReq::Create,
       &qinventoryfiber::QAsnGetPortCapabilityAdaptRsp::Create, 0, &OnCapability},
      {8, 11537833, &CreateTETask, &qinventoryfiber::QAsnSetPortIPReq::Create,
       &qinventoryfiber::QAsnSetPortIPRsp::Create, 0, &OnSetPortIP},
      {8, 11536368, &CreateTETask, &qconcordmgripalloc::QAsnGetPortIpReq::Create,
       &qconcordmgripalloc::QAsnGetPortIpRsp::Create, 0, &OnGetLinkIP},
      {8, 11536371, &CreateTETask, &qconcordmgripalloc::QAsnReleasePortIpReq::Create,
       &qcommon::QAsnErrInfoReturn::Create, 0, &OnRelease},
      {8, 0x2122ff, &CreateTETask, &qinventorycp::QAsnGetCPDomainInfoReq::Create,
       &qinventorycp::QAsnGetCPDomainInfoRsp::Create, 0, &OnGetCPDomainInfo},
      {8, 0x128004B, &CreateTETask, &qsdhone::QAsnGetCPONEInfoReq::Create, &qsdhone::QAsnGetCPONEInfoRsp::Create, 0,
       &OnGetCPOne},
      {8, 0x28004a, &CreateTETask, &qinvinventoryone::QAsnGetONEAttribReq::Create,
       &qinvinventoryone::QAsnGetONEAttribRsp::Create, 0, &OnGetOneAttrib},
      {8, 11535935, &CreateTETask, &qinvinterfaceop::QAsnGetPortDetailInfoReq::Create,
       &qinvinterfaceop::QAsnGetPortDetailInfoRsp::Create, 0, &OnGetPortDetail},
      {8, 2621492, &CreateTETask, &qinventoryport::QAsnSetPortInfoReq::Create, &qcommon::QAsnErrInfoReturn::Create, 0,
       &OnSetPortName},
  };
  for (const CmdTableEntry& e : rows) ZetoTaskCreator::Instance()->RegisterCmd(e);
  // Process 178 is also the NE creation service.
  if (proc == 178 && !tolva_sim::ServeNeCreation(app)) return -1;
  tolva_sim::WriteReadyFile("NEMGRPEER_READY");
  return tolva_sim::Serve(app);
}
