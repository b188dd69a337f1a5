// The NE-manager module on the SMP road. In the SMP process (4025 with
// bEnableSMP) one connection of the adapter framework (group 0, target
// 0xFFFFFFFF) goes to the SMP peer named by the GNE rows of communication
// protocol type 11. Once it is up, every such GNE is added to the peer and
// connected through the adapter's connection callbacks; a connected GNE gets
// its NEs registered (Qx NEs with the link layer, TL1 NEs with the TL1
// adapter). A lost SMP link, or a GNE the link layer's recycle test lost,
// goes through the disconnect callback (its NEs are forgotten) and then the
// connect callback. The peer's state reports (command 9) keep the GNE states
// the Qx, Qx4 and PLQP sends consult: states 2 and 3 refuse them. Everything
// written to an NE while the SMP link carries it leaves wrapped in command-3
// frames.
//
// The callbacks are called on the link layer's reactor thread and on the
// connection threads: they only queue the work for this road's own thread,
// which sends the control commands and waits for their answers.
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "KeyInfoForHandle.h"
#include "NemgrModule.h"
#include "NemgrSmpRoad.h"
#include "NemgrTl1Road.h"
#include "TEAsyncIOMgr.h"
#include "ZetoConnector.h"
#include "ZetoHostLog.h"
#include "asn1adapter.h"
#include "lyrexprotocolmgr.h"
#include "plqpadapter.h"
#include "qx5adapter.h"
#include "tesmpcontrolprotocol.h"
#include "tl1protocolmgr.h"

namespace {

constexpr unsigned long kSmpTarget = 0xFFFFFFFFul;
// How long a control command waits for the peer's answer.
constexpr int kControlWaitSec = 10;

std::atomic<bool> g_running{false};
std::atomic<bool> g_linkUp{false};
// Counts the SMP links made: a disconnection queued while one link was up is
// told to the peer only on that same link.
std::atomic<unsigned> g_linkEpoch{0};

// The GNE rows served through the SMP peer, read at Start (the GNE table is
// read once, at the module's Init), and their states as the peer reported
// them (0 until connected).
std::mutex g_stateLock;
std::vector<NemgrGne> g_gnes;
std::map<unsigned long, int> g_states;

std::vector<NemgrGne> SmpGnes() {
  std::lock_guard<std::mutex> l(g_stateLock);
  return g_gnes;
}

bool IsSmpGne(unsigned long gne) {
  std::lock_guard<std::mutex> l(g_stateLock);
  return g_states.count(gne) != 0;
}

// The GNE's state, -1 for a GNE not behind the peer.
int StateOf(unsigned long gne) {
  std::lock_guard<std::mutex> l(g_stateLock);
  auto it = g_states.find(gne);
  return it == g_states.end() ? -1 : it->second;
}

void SetState(unsigned long gne, int state) {
  int before = 0;
  {
    std::lock_guard<std::mutex> l(g_stateLock);
    auto it = g_states.find(gne);
    if (it == g_states.end()) return;
    before = it->second;
    it->second = state;
  }
  if (before != state) ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "SMP GNE %#lx: state %d (was %d)", gne, state, before);
}

// ---- control commands ----

// One control command to the SMP peer, with the commands of its answer.
class NemgrSmpControl : public TEAsn1Message {
  ZETO_ADAPTER_DECLARE_DYNAMIC(NemgrSmpControl)

 public:
  NemgrSmpControl(uint32_t code, std::string text) : m_code(code), m_text(std::move(text)) {
    SetNeId(kSmpTarget, SINK_PHYSICAL_NE);
    SetTimeOut(kControlWaitSec);
  }
  uint32_t m_code;
  std::string m_text;
  std::vector<std::string> m_answer;
};
ZETO_ADAPTER_IMPLEMENT_DYNAMIC(NemgrSmpControl, TEAsn1Message)

class ControlAdapter : public TEAsn1SMPMessageAdapter {
 public:
  bool IsVersionSupport(TEAsn1Message*) override { return true; }
  int HandleMessageImpl(TEMessage* message) override {
    auto* cmd = static_cast<NemgrSmpControl*>(message);
    TESMPMessage sink;
    sink.SetCmdCode(cmd->m_code);
    sink.AddOneCommand(cmd->m_text);
    if (RegisterMessage(cmd, &sink) != 0) return -1;
    return TESMPControlProtocolAdapter::Instance()->SendMessage(&sink);
  }
  int HandleResponseImpl(TEMessage* result, TEMessage* source, void*) override {
    static_cast<TESMPMessage*>(result)->GetAllCommand(static_cast<NemgrSmpControl*>(source)->m_answer);
    return 0;
  }
};

ControlAdapter& Adapter() {
  static ControlAdapter* a = new ControlAdapter();
  return *a;
}

// Sends a control command and reads the "result" of its answer: 0 when the
// peer answered result=0, else the send's error or the peer's result (-1
// for an answer without one).
int Control(uint32_t code, const std::string& text, std::vector<std::string>* answer = nullptr) {
  NemgrSmpControl cmd(code, text);
  const int rc = cmd.Send();
  if (answer != nullptr) *answer = cmd.m_answer;
  if (rc != 0) return rc;
  for (const std::string& c : cmd.m_answer) {
    std::map<std::string, std::string> v;
    if (TESMPMessage::GetValueByKey(c, v) == 0 && v.count("result") != 0)
      return static_cast<int>(std::strtol(v["result"].c_str(), nullptr, 10));
  }
  return -1;
}

std::string GneText(unsigned long gne) { return "gne=" + std::to_string(gne); }

// Stores the states of "gne=N,state=S" commands.
void ApplyStates(const std::vector<std::string>& commands) {
  for (const std::string& c : commands) {
    std::map<std::string, std::string> v;
    if (TESMPMessage::GetValueByKey(c, v) != 0 || v.count("gne") == 0 || v.count("state") == 0) continue;
    char* end = nullptr;
    const unsigned long gne = std::strtoul(v["gne"].c_str(), &end, 0);
    if (end == v["gne"].c_str() || *end != '\0' || !IsSmpGne(gne)) continue;
    SetState(gne, static_cast<int>(std::strtol(v["state"].c_str(), nullptr, 10)));
  }
}

// The peer's state reports (command 9, serial 0xFFFFFFFF).
class StateReports : public TEMessageAdapter {
 public:
  int HandleReport(TEMessage* report) override {
    auto* m = dynamic_cast<TESMPMessage*>(report);
    if (m == nullptr || !g_running) return 0;
    std::vector<std::string> commands;
    if (m->GetAllCommand(commands) == 0) ApplyStates(commands);
    return 0;
  }
};

StateReports& Reports() {
  static StateReports* r = new StateReports();
  return *r;
}

// ---- the road's thread ----

std::mutex g_jobLock;
std::condition_variable g_jobCv;
std::deque<std::function<void()>> g_jobs;
bool g_stopJobs = false;
std::thread g_worker;

void Queue(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> l(g_jobLock);
    if (g_stopJobs) return;
    g_jobs.push_back(std::move(job));
  }
  g_jobCv.notify_one();
}

void WorkerLoop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> l(g_jobLock);
      g_jobCv.wait(l, [] { return g_stopJobs || !g_jobs.empty(); });
      if (g_stopJobs) return;
      job = std::move(g_jobs.front());
      g_jobs.pop_front();
    }
    job();
  }
}

// ---- NE registration ----

// Registers the NEs of the list behind the GNE; the count of Qx and TL1 NEs.
std::pair<size_t, size_t> Register(unsigned long gne, const std::vector<NemgrNe>& nes) {
  std::vector<unsigned long> qx, tl1;
  for (const NemgrNe& ne : nes) {
    if (ne.gneId != gne && ne.neId != gne) continue;
    // NE MML NEs (types 5 and 7) are the module's MML part's.
    if (ne.protocolType == 5 || ne.protocolType == 7) continue;
    (ne.protocolType == nemgr_tl1::TL1_GNE_TYPE ? tl1 : qx).push_back(ne.neId);
  }
  TELyrexProtocolMgr* link = TELyrexProtocolMgr::Instance();
  // The GNE's own entry carries the NMID and the recycle test of its Qx NEs.
  if (!qx.empty()) link->RegisterCommu(gne, gne, 0);
  for (unsigned long ne : qx)
    if (ne != gne) link->RegisterCommu(ne, gne, 0);
  ZetoTL1ProtocolMgr* t = ZetoTL1ProtocolMgr::Instance();
  // The TL1 road may have registered an added TL1 NE already.
  ZetoTL1ProtocolAdapter* ta = ZetoTL1ProtocolAdapter::Instance();
  for (unsigned long ne : tl1)
    if (ta->GetGneIdByNeid(ne) == 0) t->RegisterTL1Commu(ne, gne);
  return {qx.size(), tl1.size()};
}

void RegisterNes(unsigned long gne) {
  const std::pair<size_t, size_t> n = Register(gne, nemgr::GetNeList());
  ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "SMP GNE %#lx connected: %zu Qx and %zu TL1 NEs registered behind it", gne,
              n.first, n.second);
}

void ForgetNes(unsigned long gne) {
  TELyrexProtocolMgr* link = TELyrexProtocolMgr::Instance();
  ZetoTL1ProtocolMgr* t = ZetoTL1ProtocolMgr::Instance();
  bool gneSeen = false;
  for (const NemgrNe& ne : nemgr::GetNeList()) {
    if (ne.gneId != gne && ne.neId != gne) continue;
    gneSeen = gneSeen || ne.neId == gne;
    if (ne.protocolType == 5 || ne.protocolType == 7) continue;
    if (ne.protocolType == nemgr_tl1::TL1_GNE_TYPE)
      t->UnregisterTL1Commu(ne.neId);
    else
      link->UnregisterCommu(ne.neId);
  }
  if (!gneSeen) link->UnregisterCommu(gne);
}

// ---- the connection callbacks ----

void ConnectGne(unsigned long gne) {
  if (!g_running || !g_linkUp) return;
  const int rc = Control(CMD_SMP_CONNCECT_GNE, GneText(gne));
  if (rc != 0) {
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "SMP GNE %#lx: the peer did not connect it (%#x): its NEs wait", gne,
                static_cast<unsigned>(rc));
    SetState(gne, 0);
    return;
  }
  SetState(gne, 1);
  RegisterNes(gne);
}

// `epoch` is the link the disconnection was asked on, 0 when it was asked
// because the link was lost: the peer is told only on that same link, so a
// lost link's disconnections queued behind a slow job never reach the next
// link (where they would drop GNEs connected there).
void DisconnectGne(unsigned long gne, unsigned epoch) {
  if (!g_running) return;
  ForgetNes(gne);
  SetState(gne, 0);
  ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "SMP GNE %#lx disconnected: its NEs are forgotten until it is connected again",
              gne);
  if (epoch == 0 || !g_linkUp || g_linkEpoch != epoch) return;
  const int rc = Control(CMD_SMP_DISCONNECT_GNE, GneText(gne));
  if (rc != 0)
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "SMP GNE %#lx: the peer refused the disconnection (%#x)", gne,
                static_cast<unsigned>(rc));
}

void QueryStates() {
  if (!g_running || !g_linkUp) return;
  std::vector<std::string> answer;
  const int rc = Control(CMD_SMP_GET_CONNSTATE, "", &answer);
  // The answer lists the states; a "result" alone means none.
  if (rc < -1 || rc > 0)
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "SMP GNE states not read (%#x)", static_cast<unsigned>(rc));
  ApplyStates(answer);
}

int OnConnect(unsigned long gne) {
  if (!g_running || !g_linkUp || !IsSmpGne(gne)) return -1;
  Queue([gne] { ConnectGne(gne); });
  return 0;
}

int OnDisconnect(unsigned long gne) {
  if (!g_running || !IsSmpGne(gne)) return -1;
  const unsigned epoch = g_linkUp ? g_linkEpoch.load() : 0u;
  Queue([gne, epoch] { DisconnectGne(gne, epoch); });
  return 0;
}

int OnGetState(unsigned long gne) { return StateOf(gne); }

// Reads the states from the peer again; 0 when asked.
int OnSetState(unsigned long gne) {
  if (!g_running || !g_linkUp || !IsSmpGne(gne)) return -1;
  Queue(&QueryStates);
  return 0;
}

void InstallCallbacks(bool on) {
  TESMPConnectMgr* c = TESMPConnectMgr::Instance();
  c->RegisterConnectInfo(on ? &OnConnect : nullptr);
  c->RegisterDisConnectInfo(on ? &OnDisconnect : nullptr);
  c->RegisterGetGneState(on ? &OnGetState : nullptr);
  c->RegisterSetGneState(on ? &OnSetState : nullptr);
}

// ---- the SMP link ----

void AddToPeer(unsigned long gne);

// Adds every GNE to the peer and connects it.
void LinkUp() {
  if (!g_running || !g_linkUp) return;
  for (const NemgrGne& g : SmpGnes()) AddToPeer(g.gneId);
}

class SmpLink : public TESMPConnectionHandler {
 public:
  void OnConnected(ZetoConnector& c) override {
    if (!g_running) return;
    ++g_linkEpoch;
    g_linkUp = true;
    ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "SMP peer at %s:%u connected", c.GetAddress().c_str(),
                static_cast<unsigned>(c.GetPort()));
    Queue(&LinkUp);
  }
  void OnDisconnected(ZetoConnector& c) override {
    if (!g_running) return;
    g_linkUp = false;
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "SMP peer at %s:%u lost: its GNEs are disconnected until it is back",
                c.GetAddress().c_str(), static_cast<unsigned>(c.GetPort()));
    for (const NemgrGne& g : SmpGnes()) TESMPConnectMgr::Instance()->RequestDisconnect(g.gneId);
  }
};

SmpLink& Link() {
  static SmpLink* h = new SmpLink();
  return *h;
}

// NE data written on the SMP connection leaves wrapped in a command-3 frame;
// data for any other connection is written as it is.
class SmpWrap : public TELyrexMsgSendHandler {
 public:
  void OnSendMessage(KeyInfoForHandle* key, const unsigned char* data, unsigned long length) override {
    (void)SendData(key, data, length);
  }
  // The outcome goes back to the sending adapter, so that a task whose data
  // was not written ends with the error instead of waiting for its time-out.
  int SendData(KeyInfoForHandle* key, const unsigned char* data, unsigned long length) override {
    if (key == nullptr || data == nullptr) return -1;
    const int handle = static_cast<int>(key->m_ulHandle);
    const int smp = TESMPControlProtocolAdapter::SmpHandle();
    if (smp < 0 || handle != smp) return TEAsyncIOMgr::Instance()->Send(handle, data, length);
    TESMPWrapSendHandler wrap;
    const int rc = wrap.SendData(key, data, length);
    if (rc != 0)
      ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "protocol %u data for NE %#x not written to the SMP peer (%#x)",
                  static_cast<unsigned>(key->m_ulProtocolType), static_cast<unsigned>(key->m_ulNeId),
                  static_cast<unsigned>(rc));
    return rc;
  }
};

SmpWrap& Wrap() {
  static SmpWrap* w = new SmpWrap();
  return *w;
}

void InstallWrap(bool on) {
  // NE MML data is wrapped by the module's MML part.
  TEProtocolAdapter* adapters[] = {TEQx5ProtocolAdapter::Instance(), ZetoTL1ProtocolAdapter::Instance(),
                                   TEPLQPProtocolAdapter::Instance()};
  for (TEProtocolAdapter* a : adapters) {
    if (on)
      a->RegMessageSendHandler(&Wrap());
    else
      a->UnRegMessageSendHandler(&Wrap());
  }
}

std::atomic<bool> g_peerOpened{false};

// Dials the peer the GNE rows name (the first with a port), once.
void OpenPeer(const std::vector<NemgrGne>& gnes) {
  if (g_peerOpened) return;
  const NemgrGne* peer = nullptr;
  unsigned long control = 0;
  for (const NemgrGne& g : gnes) {
    control |= g.ControlPara();
    if (g.port <= 0 || g.port > 65535) {
      ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "SMP GNE %#x has no port", g.gneId);
      continue;
    }
    if (peer == nullptr)
      peer = &g;
    else if (g.address != peer->address || g.port != peer->port)
      ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "SMP GNE %#x names the peer %s:%d: the peer at %s:%d serves it", g.gneId,
                  g.address.c_str(), g.port, peer->address.c_str(), peer->port);
  }
  if (peer == nullptr) {
    if (!gnes.empty()) ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "no SMP GNE names the peer's port: no SMP connection");
    return;
  }
  const int rc = ZetoConnectorMgr::Instance()->Open(0, kSmpTarget, peer->address, static_cast<uint16_t>(peer->port),
                                                    nemgr_smp::SMP_GNE_TYPE, control, &Link());
  if (rc != 0) {
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "SMP peer at %s:%d: connection not opened (%#x)", peer->address.c_str(),
                peer->port, static_cast<unsigned>(rc));
    return;
  }
  g_peerOpened = true;
  ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "SMP peer at %s:%d serves %zu GNEs", peer->address.c_str(), peer->port,
              gnes.size());
}

// Adds a GNE to the peer and connects it.
void AddToPeer(unsigned long gne) {
  if (!g_running || !g_linkUp) return;
  const int rc = Control(CMD_SMP_ADD_GNE, GneText(gne));
  if (rc != 0)
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "SMP GNE %#lx: the peer did not add it (%#x)", gne, static_cast<unsigned>(rc));
  TESMPConnectMgr::Instance()->RequestConnect(gne);
}

// A GNE deleted from the table: its NEs are forgotten, the peer disconnects
// and deletes it.
void RemoveFromPeer(unsigned long gne) {
  if (!g_running) return;
  ForgetNes(gne);
  if (!g_linkUp) return;
  for (uint32_t code : {CMD_SMP_DISCONNECT_GNE, CMD_SMP_DEL_GNE}) {
    const int rc = Control(code, GneText(gne));
    if (rc != 0)
      ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "SMP GNE %#lx: the peer refused command %u (%#x)", gne, code,
                  static_cast<unsigned>(rc));
  }
}

}  // namespace

namespace nemgr_smp {

void Start() {
  std::vector<NemgrGne> gnes;
  for (const NemgrGne& g : nemgr::GetGneList())
    if (g.commuProtType == SMP_GNE_TYPE) gnes.push_back(g);
  {
    std::lock_guard<std::mutex> l(g_stateLock);
    g_gnes = gnes;
    g_states.clear();
    for (const NemgrGne& g : gnes) g_states[g.gneId] = 0;
  }
  if (!LyrexIsSmpProcess()) {
    for (const NemgrGne& g : gnes)
      ZetoHostLog(ZETO_HLOG_WARN, "nemgr",
                  "GNE %#x is behind an SMP peer, but this is no SMP process (bEnableSMP, process 4025): not "
                  "connected",
                  g.gneId);
    return;
  }
  if (g_running.exchange(true)) return;
  {
    std::lock_guard<std::mutex> l(g_jobLock);
    g_stopJobs = false;
  }
  g_worker = std::thread(&WorkerLoop);
  TEMessage::RegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(NemgrSmpControl), &Adapter());
  TESMPControlProtocolAdapter::Instance()->AddRptMsgAdapter(CMD_SMP_GET_CONNSTATE, &Reports());
  InstallCallbacks(true);
  InstallWrap(true);
  OpenPeer(gnes);
}

bool ServesGne(unsigned long gneId) { return IsSmpGne(gneId); }

void NeAdded(const NemgrNe& ne) {
  if (!g_running || !IsSmpGne(ne.gneId) || StateOf(ne.gneId) != 1) return;
  Register(ne.gneId, {ne});
}

void GneAdded(const NemgrGne& gne) {
  if (gne.commuProtType != SMP_GNE_TYPE) return;
  std::vector<NemgrGne> gnes;
  {
    std::lock_guard<std::mutex> l(g_stateLock);
    if (g_states.count(gne.gneId) != 0) return;
    g_gnes.push_back(gne);
    g_states[gne.gneId] = 0;
    gnes = g_gnes;
  }
  if (!g_running) {
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "GNE %#x is behind an SMP peer, but this is no SMP process: not connected",
                gne.gneId);
    return;
  }
  ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "SMP GNE %#x added", gne.gneId);
  // The first SMP GNE names the peer; once the link is up every GNE is
  // added there.
  OpenPeer(gnes);
  const unsigned long id = gne.gneId;
  if (g_linkUp) Queue([id] { AddToPeer(id); });
}

void GneRemoved(uint32_t groupId, uint32_t gneId) {
  (void)groupId;
  {
    std::lock_guard<std::mutex> l(g_stateLock);
    if (g_states.erase(gneId) == 0) return;
    for (auto it = g_gnes.begin(); it != g_gnes.end();) it = it->gneId == gneId ? g_gnes.erase(it) : it + 1;
  }
  if (!g_running) return;
  ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "SMP GNE %#x removed", gneId);
  const unsigned long id = gneId;
  Queue([id] { RemoveFromPeer(id); });
}

void Stop() {
  if (!g_running.exchange(false)) return;
  ZetoConnectorMgr::Instance()->Close(0, kSmpTarget);
  g_peerOpened = false;
  g_linkUp = false;
  {
    std::lock_guard<std::mutex> l(g_jobLock);
    g_stopJobs = true;
    g_jobs.clear();
  }
  g_jobCv.notify_all();
  if (g_worker.joinable()) g_worker.join();
  InstallCallbacks(false);
  InstallWrap(false);
  TEMessage::UnRegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(NemgrSmpControl), &Adapter());
  std::lock_guard<std::mutex> l(g_stateLock);
  for (auto& e : g_states) e.second = 0;
}

}  // namespace nemgr_smp
