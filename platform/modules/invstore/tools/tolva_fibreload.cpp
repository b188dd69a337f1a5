// tolva-fibreload: makes the links of a network description (the file
// tolva-invload loads) fibres of the fibre module of the running inventory
// process, through the module's own fibre-create command, so that the module
// gives them their ids, marks their ports used and tells the topology, the
// clients and the event service as for any fibre.
//
//   tolva-fibreload [--conf FILE] [--wait SECONDS] [--proc N] FILE.json
//
// The tool is a server-side step of the install: it joins the message
// transport as server process N (default 3098, a number no service process
// uses) with the install's NATS server identity and service token (APP_ROOT,
// TOLVA_NATS_IDENTITY), so it needs no user. It asks the fibre module for
// every fibre (2621499), and creates those links whose two end ports no fibre
// joins yet (11534909, NM only: the links exist on the NEs), as one list in
// the file's order. Until every link is a fibre or the wait (default 180 s)
// is over it asks again: the inventory process, the NE manager that names the
// boards and the centre that names the NEs' owners may still be starting.
// A second run creates nothing.
//
// Exit status 0 when every link is a fibre, 1 when some are not after the
// wait (each with the module's reason on stderr) or the file has a fault, 2
// on wrong arguments, 4 when the transport cannot be joined.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "AsnCodec.h"
#include "AsnFiberCreate.h"
#include "AsnFiberRecord.h"
#include "CmdMSG.h"
#include "HostInvStore.h"
#include "SysConfReader.h"
#include "ZetoAnswerSlot.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoProcessLog.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "ZetoTransport.h"
#include "asnglobal.h"
#include "qinventoryfiber.h"

namespace {

constexpr uint16_t kInventoryProc = 3023;
constexpr uint8_t kFibreTaskMgr = 8;
constexpr uint32_t kAllFibresCmd = 2621499;
constexpr uint32_t kCreateFibresCmd = 11534909;
constexpr uint32_t kProgressReportCmd = 0xC0F1;
constexpr int kAnswerTimeoutSec = 60;
// Fibres per package of the create command's answers.
constexpr size_t kFibresPerPackage = 10;
// A fibre's result when it was created but the topology could not be told:
// the fibre stands.
constexpr long long kCreatedTopologyNotTold = 0x4200813B;

void Usage() { std::fprintf(stderr, "usage: tolva-fibreload [--conf FILE] [--wait SECONDS] [--proc N] FILE.json\n"); }

// A fibre's ends without direction: the two ports as (NE, slot, port).
using PortKey = std::tuple<unsigned long, unsigned long, unsigned long>;
using PortPair = std::pair<PortKey, PortKey>;

PortPair PairOf(PortKey a, PortKey b) { return a < b ? PortPair(a, b) : PortPair(b, a); }

PortPair PairOf(const ns_hostinv::HostLink& l) {
  return PairOf(PortKey(l.src.m_ulNeID, l.src.m_ulSlotID, l.src.m_ulPortID),
                PortKey(l.snk.m_ulNeID, l.snk.m_ulSlotID, l.snk.m_ulPortID));
}

CmdMSG* NewRequest(uint16_t from, uint32_t code, const std::string& body) {
  CmdMSG* msg = ZetoMakeCmdMsg(body.data(), body.size());
  msg->m_usSrcHandle = ZetoGetProcHandle();
  msg->m_usSrcProcId = from;
  msg->m_usDstProcId = kInventoryProc;
  msg->m_usDstHandle = 0;
  msg->m_ulCmdCode = code;
  msg->m_ucKind = ZETO_MSG_SYN_REQ;
  msg->SetTimeoutBE(kAnswerTimeoutSec);
  msg->SetFinalProcBE(kInventoryProc);
  msg->m_ucFinalTm = kFibreTaskMgr;
  msg->m_ucDstTmId = kFibreTaskMgr;
  return msg;
}

// The port pairs of every fibre of the fibre module. False (with the reason)
// when the inventory process does not answer or answers an error.
bool ReadFibres(uint16_t from, std::set<PortPair>& pairs, std::string& why) {
  qinventoryfiber::AsnNetGetAllFiberInfoReq req;
  req.userID = 0;
  std::string body;
  if (AsnEncode(req, body, 1 << 20) == 0) {
    why = "the fibre query cannot be encoded";
    return false;
  }
  CmdMSG* msg = NewRequest(from, kAllFibresCmd, body);
  const uint16_t sn = ZetoAllocSn();
  msg->m_usSn = sn;
  ZetoAnswerSlot slot(sn, kAllFibresCmd);
  if (ZetoAppMgr::Instance()->SendMSG(msg) != 0) {
    why = "the fibre query cannot be sent";
    return false;
  }
  std::unique_ptr<CmdMSG> a(slot.Wait(10 * 1000));
  if (!a) {
    why = "the inventory process does not answer the fibre query";
    return false;
  }
  if (const uint32_t err = ZetoMsgGetErrorCode(a.get()); err != 0) {
    why = "the fibre query was answered with code " + std::to_string(err);
    return false;
  }
  qinventoryfiber::AsnNetGetAllFiberInfoRsp rsp;
  if (AsnDecode(rsp, std::string(reinterpret_cast<const char*>(a->Body()), a->BodyLen())) == 0) {
    why = "the fibre query's answer cannot be read";
    return false;
  }
  if (const long long rc = static_cast<long long>(rsp.errorInfo->result); rc != 0) {
    why = "the fibre query failed with code " + std::to_string(rc);
    return false;
  }
  pairs.clear();
  for (const qinventoryfiber::AsnFiberLink& f : rsp.fiberInfolist) {
    auto key = [](const qinventoryfiber::AsnNetPortIndex& p) {
      return PortKey(static_cast<unsigned long>(static_cast<long long>(p.neID)),
                     static_cast<unsigned long>(static_cast<long long>(p.slotID)),
                     static_cast<unsigned long>(static_cast<long long>(p.portID)));
    };
    pairs.insert(PairOf(key(*f.srcPort), key(*f.snkPort)));
  }
  return true;
}

void FillEnd(asnfiber::FAsnFiberAZInfo& end, const ns_utilmib::TNCPPortIndex& p, const std::string& cliName) {
  end.oneID = static_cast<long long>(p.m_ulOneID);
  end.neID = static_cast<long long>(p.m_ulNeID);
  end.boardID = static_cast<long long>(p.m_ulSlotID);
  end.portID = static_cast<long long>(p.m_ulPortID);
  if (p.m_iShelfID >= 0) *end.shelfID.GetOrCreate() = p.m_iShelfID;
  if (p.m_iSubSlotID >= 0) *end.subSlotID.GetOrCreate() = p.m_iSubSlotID;
  if (!cliName.empty()) *end.cliName.GetOrCreate() = cliName;
}

// Asks the fibre module to create the links as fibres (the link id as each
// fibre's request id). Failed links get the module's reason in `failed`;
// false (with the reason) when the command got no answers.
bool CreateFibres(uint16_t from, ZetoTaskMgr* mgr, const std::vector<const ns_hostinv::NetworkLink*>& links,
                  std::map<unsigned long, std::string>& failed, std::string& why) {
  asnfiber::AsnCreateFibersReq req;
  req.missionID = 1;
  for (const ns_hostinv::NetworkLink* nl : links) {
    const ns_hostinv::HostLink& l = nl->link;
    asnfiber::AsnCreateFiberReq* r = req.creatFiberReqList.Append();
    r->userID = 0;
    r->tLeftPointType = 0;
    r->tRightPointType = 0;
    r->operateOn = 1;  // the NM only: the link is on the NEs already
    asnfiber::AsnFiber& f = *r->fiber;
    f.id = static_cast<long long>(l.linkID);
    f.name = l.name;
    f.type = l.linkType;
    f.dir = l.direction;
    f.stmLevel = -1;
    FillEnd(*f.src, l.src, nl->srcCliName);
    FillEnd(*f.dst, l.snk, nl->snkCliName);
  }
  std::string body;
  if (AsnEncode(req, body, 1 << 24) == 0) {
    why = "the fibre list cannot be encoded";
    return false;
  }
  // The answers come in packages addressed to the sending task.
  CmdMSG* msg = NewRequest(from, kCreateFibresCmd, body);
  auto* task = new ZetoTask(mgr, "tolva-fibreload");
  task->FillCmdMsgHead(msg);
  msg->m_usSrcProcId = from;
  task->HoldForWait();
  if (task->ZetoCmdSendAnsFrameCB(msg) != 0) {
    task->ReleaseWait();
    why = "the fibre list cannot be sent";
    return false;
  }
  std::set<unsigned long> open;
  for (const ns_hostinv::NetworkLink* nl : links) open.insert(nl->link.linkID);
  const size_t packages = (links.size() + kFibresPerPackage - 1) / kFibresPerPackage;
  for (size_t n = 0; n < packages; ++n) {
    std::unique_ptr<CmdMSG> a(task->ZetoSynRecv(kAnswerTimeoutSec, kCreateFibresCmd));
    if (!a) {
      why = "the fibre list was not answered within " + std::to_string(kAnswerTimeoutSec) + " s";
      break;
    }
    if (const uint32_t err = ZetoMsgGetErrorCode(a.get()); err != 0) {
      why = "the fibre list was refused with code " + std::to_string(err) + " (" + ZetoErrorText(err) + ")";
      break;
    }
    asnfiber::AsnCreateFibersRsp rsp;
    if (AsnDecode(rsp, std::string(reinterpret_cast<const char*>(a->Body()), a->BodyLen())) == 0) {
      why = "an answer of the fibre list cannot be read";
      break;
    }
    if (const long long rc = static_cast<long long>(rsp.errCode); rc != 0) {
      why = "the fibre list failed with code " + std::to_string(rc);
      break;
    }
    for (const asnfiber::AsnCreateFiberRsp& r : rsp.createResult) {
      const unsigned long id = static_cast<unsigned long>(static_cast<long long>(r.fakeID));
      if (open.erase(id) == 0) continue;
      const long long code = r.result->retCode ? static_cast<long long>(*r.result->retCode.get()) : -1;
      if (code == kCreatedTopologyNotTold) {
        std::printf("  link %lu is a fibre; the topology was not told of it (0x%llx)\n", id,
                    static_cast<unsigned long long>(code));
        continue;
      }
      if (!static_cast<bool>(r.result->isSuccess)) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "code 0x%llx", static_cast<unsigned long long>(code) & 0xFFFFFFFFull);
        std::string reason = hex;
        if (r.result->reason && !r.result->reason.get()->str().empty()) reason += ": " + r.result->reason.get()->str();
        failed[id] = reason;
      }
    }
    if (open.empty()) break;
  }
  task->ReleaseWait();
  for (unsigned long id : open)
    if (failed.count(id) == 0) failed[id] = why.empty() ? "no result" : why;
  return why.empty();
}

// Progress reports of the create command: not shown.
int OnProgress(CmdMSG*, std::string&, ZetoGnlTask*) { return -1; }

}  // namespace

int main(int argc, char** argv) {
  ZetoDefaultAppRootFromExe();
  std::string conf, file;
  int waitSec = 180, proc = 3098;
  for (int i = 1; i < argc; ++i) {
    const std::string opt = argv[i];
    if ((opt == "--conf" || opt == "--wait" || opt == "--proc") && i + 1 < argc) {
      const std::string val = argv[++i];
      if (opt == "--conf") {
        conf = val;
        continue;
      }
      char* end = nullptr;
      const long n = std::strtol(val.c_str(), &end, 10);
      if (end == val.c_str() || *end != '\0' || n <= 0 || n > 65535) {
        Usage();
        return 2;
      }
      (opt == "--wait" ? waitSec : proc) = static_cast<int>(n);
    } else if (!opt.empty() && opt[0] != '-' && file.empty()) {
      file = opt;
    } else {
      Usage();
      return 2;
    }
  }
  if (file.empty()) {
    Usage();
    return 2;
  }
  std::list<ns_hostinv::NetworkLink> links;
  std::string error;
  if (ns_hostinv::ReadNetworkLinks(file, links, error) != 0) {
    std::fprintf(stderr, "tolva-fibreload: %s: %s\n", file.c_str(), error.c_str());
    return 1;
  }
  if (links.empty()) {
    std::printf("%s holds no links: no fibres to create\n", file.c_str());
    return 0;
  }
  if (!conf.empty()) {
    setenv("APP_CONF_FILE", conf.c_str(), 1);
    if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf) != 0) {
      std::fprintf(stderr, "tolva-fibreload: cannot read the deployment file %s\n", conf.c_str());
      return 1;
    }
  }
  if (!InitProcessEnv(static_cast<uint16_t>(proc), nullptr, false, 0, nullptr, true)) {
    std::fprintf(stderr, "tolva-fibreload: cannot join the message transport as process %d\n", proc);
    return 4;
  }
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 1, 1);
  if (mgr->InitEnv() == 0 || app->TMInsertTaskMgr(mgr, false) != 0) {
    std::fprintf(stderr, "tolva-fibreload: no task manager for the answers\n");
    return 4;
  }
  ZetoTaskCreator::Instance()->RegisterRawCmd(kProgressReportCmd, 1, nullptr, &OnProgress);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSec);
  std::map<unsigned long, std::string> failed;
  std::string why;
  size_t created = 0;
  int status = 1;
  for (;;) {
    std::set<PortPair> fibres;
    if (ReadFibres(static_cast<uint16_t>(proc), fibres, why)) {
      std::vector<const ns_hostinv::NetworkLink*> missing;
      for (const ns_hostinv::NetworkLink& nl : links)
        if (fibres.count(PairOf(nl.link)) == 0) missing.push_back(&nl);
      if (missing.empty()) {
        status = 0;
        break;
      }
      failed.clear();
      why.clear();
      CreateFibres(static_cast<uint16_t>(proc), mgr, missing, failed, why);
      created += missing.size() - failed.size();
      std::printf("asked for %zu fibres: %zu created, %zu refused\n", missing.size(), missing.size() - failed.size(),
                  failed.size());
      for (const auto& f : failed) std::printf("  link %lu refused: %s\n", f.first, f.second.c_str());
      if (!why.empty()) std::printf("  %s\n", why.c_str());
      std::fflush(stdout);
    } else {
      std::printf("%s; asking again\n", why.c_str());
      std::fflush(stdout);
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    // Read back at once after a list without failures: a created fibre counts
    // when the module lists it.
    if (!failed.empty() || !why.empty()) std::this_thread::sleep_for(std::chrono::seconds(3));
  }
  if (status == 0) {
    std::printf("%zu links of %s are fibres (%zu created now)\n", links.size(), file.c_str(), created);
  } else {
    if (!why.empty()) std::fprintf(stderr, "tolva-fibreload: %s\n", why.c_str());
    for (const auto& f : failed) {
      std::string name;
      for (const ns_hostinv::NetworkLink& nl : links)
        if (nl.link.linkID == f.first) name = nl.link.name;
      std::fprintf(stderr, "tolva-fibreload: link %lu (%s) is no fibre: %s\n", f.first, name.c_str(), f.second.c_str());
    }
    std::fprintf(stderr, "tolva-fibreload: not every link of %s is a fibre after %d s\n", file.c_str(), waitSec);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  ZetoProcessLogExit(status);  // transport threads may still run: leave without static destructors
}
