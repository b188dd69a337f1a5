// The NE-manager module on the Qx road. Every GNE of the table gets a
// connection of the adapter framework; once it is up the GNE and the NEs
// behind it are registered with the Qx link layer (the NMID is applied),
// when it drops they are forgotten until it is up again. Command 4025110
// turns a request (NE, code, parameters) into a task message that the Qx5
// message adapter below sends to the NE; the NE's answer comes back as the
// command's answer; a login command's answer sets the NE's login state.
// Servers send 4025110, and so do users holding its right who manage the
// NE. Processes subscribe to NE reports with 4025111 and receive each as
// 4025112.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include "CAsnCmd.h"
#include "CmdMSG.h"
#include "LyrexAppProxy4Zeto.h"
#include "NemgrGneLinks.h"
#include "NemgrHex.h"
#include "NemgrQx.h"  // the command's messages
#include "NemgrQxRoad.h"
#include "NemgrSmpRoad.h"
#include "NemgrTl1Road.h"
#include "SatchelCaller.h"
#include "ZetoConnector.h"
#include "ZetoHostLog.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "asn1adapter.h"
#include "lyrexprotocolmgr.h"
#include "qx4message.h"
#include "qx5adapter.h"
#include "qx5message.h"
#include "qx5snregistry.h"

namespace {

constexpr unsigned char kTaskMgr = 1;
// How long a command waits for its NE's answer.
constexpr int kAnswerWaitSec = 20;

std::atomic<bool> g_running{false};
nemgr::GneLinks g_links;

// Registers the GNE and the NEs behind it when its connection of group 0
// comes up: the link layer registers and sends in group 0 alone. A GNE's
// connection in another group registers nothing but the GNE's own commu
// info of that group, which applies no NMID (only group 0 does) and so takes
// no keep-alive tests. The NMID answers arrive later.
void RegisterGne(unsigned long group, unsigned long gne) {
  TELyrexProtocolMgr* link = TELyrexProtocolMgr::Instance();
  if (group != 0) {
    link->CheckGneNmid(static_cast<int>(group), gne);
    ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "GNE %#lx of group %lu connected: NEs are reached through group 0 only", gne,
                group);
    return;
  }
  link->RegisterCommu(gne, gne, 0);
  int n = 0;
  for (const NemgrNe& ne : nemgr::GetNeList()) {
    if (ne.gneId != gne || ne.neId == gne) continue;
    link->RegisterCommu(ne.neId, gne, 0);
    ++n;
  }
  ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "GNE %#lx connected: it and %d NEs behind it registered", gne, n);
}

void OnConnected(ZetoConnector& c) {
  if (g_running) RegisterGne(c.GetGroupID(), c.GetTargetID());
}

void OnDisconnected(ZetoConnector& c) {
  if (!g_running) return;
  TELyrexProtocolMgr::Instance()->UnregistConnectorReleated(static_cast<int>(c.GetGroupID()), c.GetTargetID());
  ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "GNE %#lx of group %lu lost: its NEs wait for it to come back", c.GetTargetID(),
              c.GetGroupID());
}

TEQxConnectionHandler& Handler() {
  static TEQxConnectionHandler* h = new TEQxConnectionHandler(&OnConnected, &OnDisconnected);
  return *h;
}

bool GneConnected(unsigned long gne) {
  return TELyrexProtocolMgr::Instance()->GetHandleByGneId(gne) != 0xFFFFFFFFu;
}

// The serials awaited by logins. A login's answer is matched by its serial
// alone (a Qx4 answer), and the serial an NE sees is counted per NE: logins
// to two NEs may carry the same one, and the second would take the first's
// answer. A login waits until no other awaits its serial.
class LoginSerials {
 public:
  bool Take(uint64_t serial) {
    std::unique_lock<std::mutex> l(m_lock);
    if (!m_free.wait_for(l, std::chrono::seconds(kAnswerWaitSec), [&] { return m_taken.count(serial) == 0; }))
      return false;
    m_taken.insert(serial);
    return true;
  }
  void Give(uint64_t serial) {
    {
      std::lock_guard<std::mutex> l(m_lock);
      m_taken.erase(serial);
    }
    m_free.notify_all();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_free;
  std::set<uint64_t> m_taken;
};

LoginSerials& AwaitedLogins() {
  static LoginSerials* s = new LoginSerials();
  return *s;
}

// One command to one NE, with what the NE answered.
class NemgrQxCommand : public TEAsn1Message {
  ZETO_ADAPTER_DECLARE_DYNAMIC(NemgrQxCommand)

 public:
  NemgrQxCommand(uint32_t neId, uint16_t code, std::string params) : m_code(code), m_params(std::move(params)) {
    SetNeId(neId, SINK_PHYSICAL_NE);
    SetTimeOut(kAnswerWaitSec);
  }
  // A login's serial is free again once its answer came or its wait ended.
  ~NemgrQxCommand() override {
    if (m_loginSerialTaken) AwaitedLogins().Give(m_loginSerial);
  }
  uint64_t m_loginSerial = 0;
  bool m_loginSerialTaken = false;
  uint16_t m_code;
  std::string m_params;
  uint16_t m_neResult = 0;
  std::string m_data;
  bool m_answered = false;
  // The manager's own queries go out on the GNE's connection without the
  // NE's login test.
  bool m_skipLogin = false;
};
ZETO_ADAPTER_IMPLEMENT_DYNAMIC(NemgrQxCommand, TEAsn1Message)

bool IsLoginCode(uint16_t code) { return code == 0x6101 || code == 0x6122; }

// Registers the awaited Qx4 answer of a login command (the NE's login
// answers come back as Qx4 answers of key 0x4001).
class LoginAnswerRegistrar : public TEAsn1Qx4MessageAdapter {
 public:
  bool IsVersionSupport(TEAsn1Message*) override { return false; }
};

class NemgrQx5Adapter : public TEAsn1Qx5MessageAdapter {
 public:
  bool IsVersionSupport(TEAsn1Message*) override { return true; }
  int HandleMessageImpl(TEMessage* message) override {
    auto* cmd = static_cast<NemgrQxCommand*>(message);
    const uint64_t ne = cmd->GetTargetId().GetNeId();
    TEQx5Message sink(false);
    sink.SetNeId(ne, 1);
    auto* c = new TEQx5Command(cmd->m_code);
    if (!cmd->m_params.empty())
      c->SetData(0, static_cast<int>(cmd->m_params.size()),
                 reinterpret_cast<const unsigned char*>(cmd->m_params.data()));
    sink.AddQx5Command(c);
    if (!IsLoginCode(cmd->m_code)) {
      sink.m_bSkipLoginCheck = cmd->m_skipLogin;
      if (RegisterMessage(cmd, &sink) != 0) return -1;
      return static_cast<int>(sink.HandleMessage());
    }
    // A login is sent to an NE not logged in yet; its answer is awaited by
    // the serial the NE sees.
    sink.m_bSkipLoginCheck = true;
    uint64_t wire = c->m_ullSerial;
    if (LyrexAdapter::IsQx5SnMapping()) {
      InnerSn2NeQxSn(ne, c->m_ullSerial, wire);
      TEQx5CmdUnit unit;
      unit.m_ullNePhyId = ne;
      unit.m_ullSerial = wire;
      sink.InsertInnerSN2Qx5CmdUnit(static_cast<unsigned long>(c->m_ullSerial), unit);
    }
    if (!AwaitedLogins().Take(wire)) return ZETO_ADAPTER_TIMEOUT;
    cmd->m_loginSerial = wire;
    cmd->m_loginSerialTaken = true;
    TEQx4Message answer(0x4001, false);
    answer.SetMessageSerial(static_cast<unsigned long>(wire));
    static LoginAnswerRegistrar* registrar = new LoginAnswerRegistrar();
    if (registrar->RegisterMessage(cmd, &answer) != 0) return -1;
    return static_cast<int>(sink.HandleMessage());
  }
  // Every part of the answer: the first non-zero result word, the data of
  // all parts in their order. A login's answer is a Qx4 answer.
  int HandleResponseImpl(TEMessage* result, TEMessage* source, void*) override {
    auto* cmd = static_cast<NemgrQxCommand*>(source);
    if (auto* login = dynamic_cast<TEQx4Message*>(result)) {
      cmd->m_neResult = login->m_usResult;
      cmd->m_answered = true;
      return 0;
    }
    for (TEQx5Command* c : static_cast<TEQx5Message*>(result)->Commands()) {
      if (cmd->m_neResult == 0) cmd->m_neResult = c->m_usResult;
      cmd->m_data.append(c->m_Data.begin(), c->m_Data.end());
    }
    cmd->m_answered = true;
    return 0;
  }
};

NemgrQx5Adapter& Qx5Adapter() {
  static NemgrQx5Adapter* a = new NemgrQx5Adapter();
  return *a;
}

// Qx4 NEs: the command's code is the message's command key, its parameters
// the command list as the NE reads it (per command its code, one length byte
// and that many data bytes). The answer's data are the answered commands
// the same way, each with its result word after the code.
class NemgrQx4Adapter : public TEAsn1Qx4MessageAdapter {
 public:
  bool IsVersionSupport(TEAsn1Message*) override { return true; }
  int HandleMessage(TEMessage* message) override {
    auto* cmd = static_cast<NemgrQxCommand*>(message);
    TEQx4Message sink(cmd->m_code, true);
    sink.SetNeId(cmd->GetTargetId().GetNeId(), 1);
    const std::string& p = cmd->m_params;
    for (size_t at = 0; at < p.size();) {
      if (at + 3 > p.size() || at + 3 + static_cast<unsigned char>(p[at + 2]) > p.size()) {
        ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "a Qx4 command list that does not read: refused");
        return nemgr::ERR_BAD_REQUEST;
      }
      const uint16_t code =
          static_cast<uint16_t>(static_cast<unsigned char>(p[at]) << 8 | static_cast<unsigned char>(p[at + 1]));
      const int len = static_cast<unsigned char>(p[at + 2]);
      sink.AddCommand(new TEQx4Command(code, len, reinterpret_cast<const unsigned char*>(p.data() + at + 3)));
      at += 3 + static_cast<size_t>(len);
    }
    if (RegisterMessage(cmd, &sink) != 0) return -1;
    return sink.HandleMessage();
  }
  int HandleResponse(TEMessage* result, TEMessage* source, void*, bool) override {
    auto* cmd = static_cast<NemgrQxCommand*>(source);
    auto* answer = dynamic_cast<TEQx4Message*>(result);
    if (cmd == nullptr || answer == nullptr) return -1;
    cmd->m_neResult = answer->m_usResult;
    for (TEQx4Command* c : answer->Commands()) {
      cmd->m_data.push_back(static_cast<char>(c->m_usCmdCode >> 8));
      cmd->m_data.push_back(static_cast<char>(c->m_usCmdCode & 0xFF));
      cmd->m_data.push_back(static_cast<char>(c->m_usResult >> 8));
      cmd->m_data.push_back(static_cast<char>(c->m_usResult & 0xFF));
      cmd->m_data.push_back(static_cast<char>(c->m_Data.size() & 0xFF));
      cmd->m_data.append(c->m_Data.begin(), c->m_Data.end());
    }
    cmd->m_answered = true;
    return 0;
  }
};

NemgrQx4Adapter& Qx4Adapter() {
  static NemgrQx4Adapter* a = new NemgrQx4Adapter();
  return *a;
}

void OnQxCommand(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  auto* req = static_cast<nemgr_qx::AsnQxCommandReq*>(reqT);
  auto* rsp = static_cast<nemgr_qx::AsnQxCommandRsp*>(rspT);
  rsp->result = 0;
  rsp->neResult = 0;
  rsp->data = std::string();
  const long long ne = req->neID.Value(), code = req->code.Value();
  // A server process, or a user with the command's right who manages the NE.
  std::set<uint64_t> touched;
  if (ne > 0 && ne <= 0xFFFFFFFFll) touched.insert(static_cast<uint64_t>(ne));
  if (ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kRight, touched) != 0) {
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "a Qx command for NE %#llx refused: the caller may not send it", ne);
    rsp->result = nemgr::ERR_NOT_FROM_SERVER;
    return;
  }
  std::string params;
  if (ne <= 0 || ne > 0xFFFFFFFFll || code < 0 || code > 0xFFFF || !nemgr::FromHex(req->params.str(), params) ||
      params.size() > 0xFFFF) {
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "a Qx command refused: NE %lld, code %lld or its parameters out of range", ne,
                code);
    rsp->result = nemgr::ERR_BAD_REQUEST;
    return;
  }
  LyrexAppProxy4Zeto* app = LyrexAppProxy4Zeto::Instance();
  if (app == nullptr || !app->IsTENEExist(static_cast<unsigned long>(ne))) {
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "a Qx command for NE %#llx refused: not managed here", ne);
    rsp->result = nemgr::ERR_NO_SUCH_NE;
    return;
  }
  NemgrQxCommand cmd(static_cast<uint32_t>(ne), static_cast<uint16_t>(code), params);
  const int rc = cmd.Send();
  rsp->result = rc;
  if (cmd.m_answered) {
    rsp->neResult = cmd.m_neResult;
    rsp->data = nemgr::ToHex(cmd.m_data);
  }
  if (rc == 0 && cmd.m_answered && IsLoginCode(cmd.m_code)) {
    nemgr::SetNeLogin(static_cast<uint32_t>(ne), cmd.m_neResult == 0);
    ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "NE %#llx %s", ne, cmd.m_neResult == 0 ? "logged in" : "refused the login");
  }
  ZetoHostLog(rc == 0 ? ZETO_HLOG_INFO : ZETO_HLOG_WARN, "nemgr",
              "Qx command %#llx to NE %#llx: result %#x, NE result %#x, %zu data bytes", code, ne,
              static_cast<unsigned>(rc), static_cast<unsigned>(cmd.m_neResult), cmd.m_data.size());
}

// A subscribing process: its type, handle and task manager.
using Subscriber = std::tuple<uint16_t, uint16_t, unsigned char>;

// Forwards NE reports to the processes that subscribed to their code (Qx5)
// or key (Qx4); a later subscription of the same process replaces its
// earlier one.
class ReportForwarder : public TEQx5ReportAdapter {
 public:
  int HandleReportCommand(unsigned long ne, TEQx5Command* c) override {
    if (c != nullptr) Forward(false, c->m_usCmdCode, ne, c->m_usCmdCode, c->m_Data);
    return 0;
  }
  // A batch (first code 0x6F56 or 0x6F51): each command to the subscribers
  // of its own code, or of the batch's first code.
  int HandleReportCommand(unsigned long ne, std::list<TEQx5Command*>& commands) override {
    if (commands.empty()) return 0;
    const uint16_t batch = commands.front()->m_usCmdCode;
    for (TEQx5Command* c : commands) {
      if (c == nullptr) continue;
      if (!Forward(false, c->m_usCmdCode, ne, c->m_usCmdCode, c->m_Data))
        Forward(false, batch, ne, c->m_usCmdCode, c->m_Data);
    }
    return 0;
  }
  int HandleReport(TEMessage* report) override {
    auto* q = dynamic_cast<TEQx4Message*>(report);
    if (q == nullptr) return 0;
    const unsigned long ne = static_cast<unsigned long>(q->GetNeId(0));
    for (TEQx4Command* c : q->Commands())
      if (c != nullptr) Forward(true, q->m_usCmdKey, ne, c->m_usCmdCode, c->m_Data);
    return 0;
  }

  // Replaces the subscriptions of a process; empty lists end them.
  void Subscribe(const Subscriber& who, const std::set<uint16_t>& qx5, const std::set<uint16_t>& qx4) {
    std::lock_guard<std::mutex> l(m_lock);
    for (auto* table : {&m_qx5, &m_qx4})
      for (auto& e : *table) e.second.erase(who);
    for (uint16_t code : qx5) {
      m_qx5[code].insert(who);
      TEQx5ProtocolAdapter::Instance()->AddRptMsgAdapter(code, this);
    }
    for (uint16_t key : qx4) {
      m_qx4[key].insert(who);
      TEQx4ProtocolAdapter::Instance()->AddRptMsgAdapter(key, this);
    }
  }
  void Clear() {
    std::lock_guard<std::mutex> l(m_lock);
    m_qx5.clear();
    m_qx4.clear();
  }

 private:
  // Sends the report of the NE of logical id `ne` to the subscribers of
  // `code` in the table; whether there were any.
  bool Forward(bool qx4, uint16_t code, unsigned long ne, uint16_t reportCode, const TEByteVec& data) {
    std::set<Subscriber> to;
    {
      std::lock_guard<std::mutex> l(m_lock);
      auto& table = qx4 ? m_qx4 : m_qx5;
      auto it = table.find(code);
      if (it == table.end() || it->second.empty()) return false;
      to = it->second;
    }
    nemgr_qx::AsnQxReport r;
    LyrexAppProxy4Zeto* app = LyrexAppProxy4Zeto::Instance();
    r.neID = static_cast<long long>(app != nullptr ? app->GetPhyIDByDevID(ne, false, nullptr) : 0);
    r.logicID = static_cast<long long>(ne);
    r.qx4 = qx4 ? 1 : 0;
    r.code = reportCode;
    static const char* const kDigits = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : data) {
      hex.push_back(kDigits[b >> 4]);
      hex.push_back(kDigits[b & 15]);
    }
    r.data = hex;
    for (const Subscriber& s : to) {
      auto* cmd =
          new CAsnPhyCmd(nemgr_qx::CMD_QX_REPORT, r, CProcID(std::get<0>(s), std::get<1>(s)), 10, std::get<2>(s), 0);
      const int rc = cmd->Send(nullptr);
      cmd->Destroy();
      if (rc != 0)
        ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "report %#x of NE %#lx not sent to %u/%u (%#x)", reportCode, ne,
                    std::get<0>(s), std::get<1>(s), static_cast<unsigned>(rc));
    }
    return true;
  }
  std::mutex m_lock;
  std::map<uint16_t, std::set<Subscriber>> m_qx5, m_qx4;
};

ReportForwarder& Reports() {
  static ReportForwarder* r = new ReportForwarder();
  return *r;
}

bool Codes(const nemgr_qx::AsnQxCodeList& list, std::set<uint16_t>& out) {
  for (const AsnInt& v : list) {
    if (v.Value() < 0 || v.Value() > 0xFFFF) return false;
    out.insert(static_cast<uint16_t>(v.Value()));
  }
  return true;
}

void OnSubscribe(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  auto* req = static_cast<nemgr_qx::AsnQxSubscribeReq*>(reqT);
  auto* rsp = static_cast<nemgr_qx::AsnQxResult*>(rspT);
  rsp->result = 0;
  CmdMSG* msg = task != nullptr ? task->GetCurReqMsg() : nullptr;
  std::string token;
  if (msg == nullptr || ZetoMsgGetToken(token, msg) != 0) {
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "a report subscription refused: it carries a client token");
    rsp->result = nemgr::ERR_NOT_FROM_SERVER;
    return;
  }
  std::set<uint16_t> qx5, qx4;
  const long long tm = req->taskMgr.Value();
  if (!Codes(req->qx5Codes, qx5) || !Codes(req->qx4Keys, qx4) || tm < 0 || tm > 255) {
    rsp->result = nemgr::ERR_BAD_REQUEST;
    return;
  }
  for (uint16_t code : qx5)
    if (!TEQx5Command::IsReportCommand(code)) {
      ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "a report subscription refused: %#x is no report code", code);
      rsp->result = nemgr::ERR_BAD_REQUEST;
      return;
    }
  Reports().Subscribe(Subscriber(msg->m_usSrcProcId, msg->m_usSrcHandle, static_cast<unsigned char>(tm)), qx5, qx4);
  ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "process %u/%u subscribed to %zu Qx5 and %zu Qx4 reports", msg->m_usSrcProcId,
              msg->m_usSrcHandle, qx5.size(), qx4.size());
}

template <class T>
AsnType* New() {
  return new T();
}

CRegisterAsnCmd_WhenLoadModule g_qxCommand(nemgr_qx::CMD_QX_COMMAND, &New<nemgr_qx::AsnQxCommandReq>,
                                           &New<nemgr_qx::AsnQxCommandRsp>, kTaskMgr, &CreateTETask, &OnQxCommand,
                                           false);
CRegisterAsnCmd_WhenLoadModule g_subscribe(nemgr_qx::CMD_QX_SUBSCRIBE, &New<nemgr_qx::AsnQxSubscribeReq>,
                                           &New<nemgr_qx::AsnQxResult>, kTaskMgr, &CreateTETask, &OnSubscribe, false);

}  // namespace

namespace nemgr_qx {

void Start() {
  if (g_running.exchange(true)) return;
  TEMessage::RegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(NemgrQxCommand), &Qx5Adapter());
  TEMessage::RegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(NemgrQxCommand), &Qx4Adapter());
  // TL1 and SMP gateways are opened by their own roads.
  g_links.OpenAll(&IsQxGne, &Handler(), "");
}

void Stop() {
  if (!g_running.exchange(false)) return;
  TEMessage::UnRegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(NemgrQxCommand), &Qx5Adapter());
  TEMessage::UnRegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(NemgrQxCommand), &Qx4Adapter());
  Reports().Clear();
  g_links.CloseAll();
}

void NeAdded(const NemgrNe& ne) {
  if (!g_running || ne.gneId == 0 || nemgr_smp::ServesGne(ne.gneId) || !GneConnected(ne.gneId)) return;
  TELyrexProtocolMgr::Instance()->RegisterCommu(ne.neId, ne.gneId, 0);
}

int SendOwnQx5(uint32_t neId, uint16_t code, const std::string& params, uint16_t& neResult, std::string& data) {
  neResult = 0;
  data.clear();
  if (!g_running) return 0x10000010;
  NemgrQxCommand cmd(neId, code, params);
  cmd.m_skipLogin = true;
  const int rc = cmd.Send();
  if (cmd.m_answered) {
    neResult = cmd.m_neResult;
    data = cmd.m_data;
  }
  return rc == 0 && !cmd.m_answered ? 0x10000012 : rc;
}

bool IsQxGne(const NemgrGne& g) {
  return g.commuProtType != nemgr_tl1::TL1_GNE_TYPE && g.commuProtType != nemgr_smp::SMP_GNE_TYPE;
}

void GneAdded(const NemgrGne& gne) {
  if (!g_running || !IsQxGne(gne)) return;
  if (g_links.Open(gne, &Handler(), ""))
    ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "GNE %#x of group %u added: connecting to %s:%d", gne.gneId, gne.groupId,
                gne.address.c_str(), gne.port);
}

void GneRemoved(uint32_t groupId, uint32_t gneId) {
  if (!g_running || !g_links.Close(groupId, gneId)) return;
  // The GNE and the NEs behind it leave the link layer with the connection.
  TELyrexProtocolMgr::Instance()->UnregistConnectorReleated(static_cast<int>(groupId), gneId);
  ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "GNE %#x of group %u removed: connection closed, its NEs forgotten", gneId,
              groupId);
}

void NesRemoved(const std::vector<uint32_t>& neIds) {
  if (!g_running) return;
  for (uint32_t id : neIds) TELyrexProtocolMgr::Instance()->UnregisterCommu(id);
}

}  // namespace nemgr_qx
