// The NE-manager module on the TL1 road. Every TL1 GNE of the table
// (communication protocol type 10) gets a connection of the adapter
// framework; once it is up, the TL1 NEs behind it (protocol type 10) are
// registered with the TL1 protocol adapter; when it drops the adapter
// forgets them until it is up again. Command 4025120 turns a request (NE,
// command, AID, parameters) into a task message that the TL1 message adapter
// below sends as one input message; the NE's answer, matched by ctag, comes
// back as the command's answer (servers send it, and so do users holding its
// right who manage the NE). Autonomous messages go to the processes that
// subscribed to their command key with 4025121, each as 4025122.
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "CAsnCmd.h"
#include "CmdMSG.h"
#include "LyrexAppProxy4Zeto.h"
#include "NemgrGneLinks.h"
#include "NemgrModule.h"
#include "NemgrTl1.h"  // the commands' messages
#include "NemgrTl1Road.h"
#include "SatchelCaller.h"
#include "ZetoConnector.h"
#include "ZetoHostLog.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "asn1adapter.h"
#include "tl1msg.h"
#include "tl1msgadapter.h"
#include "tl1paramlineimpl.h"
#include "tl1protocolmgr.h"
#include "udao.h"

namespace {

constexpr unsigned char kTaskMgr = 1;
// How long a command waits for its NE's answer.
constexpr int kAnswerWaitSec = 20;
// Longest command, AID and parameter text a request may carry.
constexpr size_t kMaxCommand = 64, kMaxText = 4096;

std::atomic<bool> g_running{false};
nemgr::GneLinks g_links;

// Positional parameter names of the commands and autonomous messages this
// module reads: the values of a line by position, the first one its AID.
const std::vector<std::pair<std::string, std::vector<std::string>>>& PositionNames() {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> names = {
      {"RTRV_EQPT", {"AID", "STATE"}},
      {"RTRV_ALM", {"AID", "NTFCNCDE"}},
      {"REPT_ALM", {"AID", "NTFCNCDE"}},
  };
  return names;
}

// The TL1 NEs of the table behind a GNE, read from the table (the GNE
// itself too when it is a TL1 NE).
std::vector<unsigned long> Tl1NesBehind(unsigned long gne) {
  std::vector<unsigned long> out;
  dao::CSqlSession s;
  dao::CExecResult r;
  const dao::CExecStatus st = s.Select("NemgrDAO::GetAllNe__ExecSql", dao::no_param, r);
  if (st.GetErrCode() != 0) {
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "reading the NE table for GNE %#lx failed: %s", gne, st.GetErrMsg().c_str());
    return out;
  }
  while (r.FetchNextRow()) {
    int32_t id = 0, logic = 0, dev = 0, proto = 0, pre = 0, gneId = 0, login = 0, comp = 0, neGroup = 0;
    int64_t ver = 0;
    std::string tid;
    r >> id >> tid >> logic >> dev >> proto >> ver >> pre >> gneId >> login >> comp >> neGroup;
    const unsigned long ne = static_cast<uint32_t>(id), behind = static_cast<uint32_t>(gneId);
    (void)neGroup;
    if (proto == 10 && (ne == gne || behind == gne)) out.push_back(ne);
  }
  return out;
}

void OnConnected(ZetoConnector& c) {
  if (!g_running) return;
  const unsigned long gne = c.GetTargetID();
  // The adapter registers and sends in group 0 alone.
  if (c.GetGroupID() != 0) {
    ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "TL1 GNE %#lx of group %lu connected: NEs are reached through group 0 only",
                gne, c.GetGroupID());
    return;
  }
  const std::vector<unsigned long> nes = Tl1NesBehind(gne);
  ZetoTL1ProtocolMgr* mgr = ZetoTL1ProtocolMgr::Instance();
  for (unsigned long ne : nes) mgr->RegisterTL1Commu(ne, gne);
  ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "TL1 GNE %#lx connected: %zu TL1 NEs registered behind it", gne, nes.size());
}

void OnDisconnected(ZetoConnector& c) {
  if (!g_running) return;
  // A GNE deleted from the table is closed, not waited for.
  bool inTable = false;
  for (const NemgrGne& g : nemgr::GetGneList())
    inTable = inTable || (g.groupId == c.GetGroupID() && g.gneId == c.GetTargetID());
  if (!inTable) return;
  ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "TL1 GNE %#lx of group %lu lost: its NEs wait for it to come back",
              c.GetTargetID(), c.GetGroupID());
}

ZetoTL1ConnectionHandler& Handler() {
  static ZetoTL1ConnectionHandler* h = new ZetoTL1ConnectionHandler(&OnConnected, &OnDisconnected);
  return *h;
}

// One command to one NE, with what the NE answered.
class NemgrTl1Command : public TEAsn1Message {
  ZETO_ADAPTER_DECLARE_DYNAMIC(NemgrTl1Command)

 public:
  NemgrTl1Command(uint32_t neId, std::vector<std::string> words, std::string aid, std::string params)
      : m_words(std::move(words)), m_aid(std::move(aid)), m_params(std::move(params)) {
    SetNeId(neId, SINK_PHYSICAL_NE);
    SetTimeOut(kAnswerWaitSec);
  }
  ~NemgrTl1Command() override { std::fill(m_params.begin(), m_params.end(), '\0'); }
  std::vector<std::string> m_words;  // verb, then modifiers
  std::string m_aid, m_params;
  bool m_answered = false;
  int m_complete = ZetoTL1_COMPLETE_NONE, m_ack = ZetoTL1_ACK_NONE;
  std::vector<std::string> m_lines, m_fields, m_errors;
};
ZETO_ADAPTER_IMPLEMENT_DYNAMIC(NemgrTl1Command, TEAsn1Message)

// A line's values by position, named by the names of its command,
// "NAME=value,..."; empty without names.
std::string Fields(ZetoTL1ParamLine* line, const std::vector<std::string>* names) {
  std::string out;
  if (names == nullptr || line == nullptr) return out;
  for (uint32_t i = 0; i < names->size(); ++i) {
    const std::string v = line->getStrValue(i, std::string());
    if (v.empty()) continue;
    out += (out.empty() ? "" : ",") + (*names)[i] + "=" + v;
  }
  return out;
}

// The lines of an answer or autonomous message as the NE wrote them, and
// their values by the position names of `names`.
void ReadLines(ZetoTL1ResponseMsg* r, const std::vector<std::string>* names, std::vector<std::string>& lines,
               std::vector<std::string>& fields) {
  for (ZetoTL1ParamLine* line : r->getParamLines()) {
    std::string t;
    if (line != nullptr) line->toString(t);
    while (!t.empty() && t.back() == ':') t.pop_back();
    lines.push_back(t);
    fields.push_back(Fields(line, names));
  }
}

class NemgrTl1Adapter : public ZetoTL1MessageAdapter {
 public:
  NemgrTl1Adapter() {
    for (const auto& e : PositionNames()) SetPosParamsName(e.first, e.second);
  }
  bool IsVersionSupport(TEAsn1Message*) override { return true; }
  int HandleMessage(TEMessage* message) override {
    auto* cmd = static_cast<NemgrTl1Command*>(message);
    ZetoTL1Msg sink;
    auto* in = new ZetoTL1InputMessage();
    in->setCmdCode(cmd->m_words.front());
    for (size_t i = 1; i < cmd->m_words.size(); ++i) in->appendModifier(cmd->m_words[i]);
    in->setNEID(static_cast<unsigned long>(cmd->GetTargetId().GetNeId()), 1);
    if (!cmd->m_aid.empty()) in->setAid(cmd->m_aid);
    if (!cmd->m_params.empty()) in->addParamLine(cmd->m_params);
    sink.addNeMsg(in);
    if (RegisterMessage(cmd, &sink) != 0) return -1;
    const int rc = ZetoTL1ProtocolAdapter::Instance()->HandleMessage(&sink);
    // The sent text may hold a password: it does not stay in memory.
    sink.ClearPassword();
    return rc;
  }
  int HandleResponse(TEMessage* response, TEMessage* source, void*, bool) override {
    auto* cmd = dynamic_cast<NemgrTl1Command*>(source);
    auto* msg = dynamic_cast<ZetoTL1Msg*>(response);
    if (cmd == nullptr || msg == nullptr) return -1;
    for (ZetoTL1NeMsg* m : *msg->getMsgVect()) {
      auto* r = dynamic_cast<ZetoTL1ResponseMsg*>(m);
      if (r == nullptr) continue;
      cmd->m_complete = r->getCompleteCode();
      cmd->m_ack = r->getAck();
      cmd->m_errors = r->getErrCodes();
      ReadLines(r, getPosParamsName(r->getCommand(), 0), cmd->m_lines, cmd->m_fields);
    }
    cmd->m_answered = true;
    return 0;
  }
};

NemgrTl1Adapter& Tl1Adapter() {
  static NemgrTl1Adapter* a = new NemgrTl1Adapter();
  return *a;
}

// A subscribing process: its type, handle and task manager.
using Subscriber = std::tuple<uint16_t, uint16_t, unsigned char>;

// Whether the subscribed key takes the message's key: the same key, or the
// key followed by more modifiers ("REPT_ALM" takes "REPT_ALM_EQPT").
bool KeyTakes(const std::string& subscribed, const std::string& key) {
  return key == subscribed || (key.size() > subscribed.size() && key.compare(0, subscribed.size(), subscribed) == 0 &&
                               key[subscribed.size()] == '_');
}

// The report adapter of every autonomous message ("REPT..."): forwards it
// to the processes subscribed to its key.
class ReportForwarder : public ZetoTL1MessageAdapter {
 public:
  ReportForwarder() {
    for (const auto& e : PositionNames()) SetPosParamsName(e.first, e.second);
  }
  bool IsVersionSupport(TEAsn1Message*) override { return false; }
  int HandleReport(TEMessage* report) override {
    auto* msg = dynamic_cast<ZetoTL1Msg*>(report);
    if (msg == nullptr || msg->getMsgVect()->size() != 1) return 0;
    auto* r = dynamic_cast<ZetoTL1ResponseMsg*>(msg->getMsgVect()->front());
    if (r == nullptr) return 0;
    const std::string key = r->getCommand();
    std::set<Subscriber> to;
    {
      std::lock_guard<std::mutex> l(m_lock);
      for (const auto& e : m_subs)
        for (const std::string& k : e.second)
          if (KeyTakes(k, key)) to.insert(e.first);
    }
    if (to.empty()) return 0;
    nemgr_tl1::AsnTl1Report out;
    const unsigned long ne = static_cast<unsigned long>(r->getNEID(1));
    out.neID = static_cast<long long>(ne);
    std::string tid;
    LyrexAppProxy4Zeto* app = LyrexAppProxy4Zeto::Instance();
    if (app != nullptr) app->GetNEName(ne, tid);
    out.tid = tid;
    out.key = key;
    out.atag = r->getATAG().empty() ? std::string() : r->getATAG().front();
    std::vector<std::string> lines, fields;
    ReadLines(r, getPosParamsName(key, ne), lines, fields);
    for (size_t i = 0; i < lines.size(); ++i) {
      nemgr_tl1::AsnTl1Line* l = out.lines.Append();
      l->text = lines[i];
      l->fields = fields[i];
    }
    for (const Subscriber& s : to) {
      auto* cmd = new CAsnPhyCmd(nemgr_tl1::CMD_TL1_REPORT, out, CProcID(std::get<0>(s), std::get<1>(s)), 10,
                                 std::get<2>(s), 0);
      const int rc = cmd->Send(nullptr);
      cmd->Destroy();
      if (rc != 0)
        ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "TL1 report %s of NE %#lx not sent to %u/%u (%#x)", key.c_str(), ne,
                    std::get<0>(s), std::get<1>(s), static_cast<unsigned>(rc));
    }
    return 0;
  }
  // Replaces the keys of a process; an empty list ends its subscription.
  void Subscribe(const Subscriber& who, const std::set<std::string>& keys) {
    std::lock_guard<std::mutex> l(m_lock);
    if (keys.empty())
      m_subs.erase(who);
    else
      m_subs[who] = keys;
  }
  void Clear() {
    std::lock_guard<std::mutex> l(m_lock);
    m_subs.clear();
  }

 private:
  std::mutex m_lock;
  std::map<Subscriber, std::set<std::string>> m_subs;
};

ReportForwarder& Reports() {
  static ReportForwarder* r = new ReportForwarder();
  return *r;
}

// The report subscriptions of the TL1 road come from servers of the
// installation: a message with a client token is refused.
bool FromServer(const char* what, ZetoGnlTask* task) {
  std::string token;
  if (task != nullptr && task->GetCurReqMsg() != nullptr && ZetoMsgGetToken(token, task->GetCurReqMsg()) == 0)
    return true;
  ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "%s refused: it carries a client token", what);
  return false;
}

// Command words: letters, digits, "-" between words ("RTRV-EQPT").
bool SplitCommand(const std::string& text, std::vector<std::string>& words) {
  if (text.empty() || text.size() > kMaxCommand) return false;
  std::string word;
  for (char c : text) {
    if (c == '-') {
      if (word.empty()) return false;
      words.push_back(word);
      word.clear();
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      word.push_back(c);
    } else {
      return false;
    }
  }
  if (word.empty()) return false;
  words.push_back(word);
  return true;
}

// AID and parameters stay inside their command: no terminator, no control
// characters.
bool PlainText(const std::string& text) {
  if (text.size() > kMaxText) return false;
  for (unsigned char c : text)
    if (c < 0x20 || c == ';' || c == 0x7F) return false;
  return true;
}

void OnTl1Command(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  auto* req = static_cast<nemgr_tl1::AsnTl1CommandReq*>(reqT);
  auto* rsp = static_cast<nemgr_tl1::AsnTl1CommandRsp*>(rspT);
  rsp->result = 0;
  rsp->complete = ZetoTL1_COMPLETE_NONE;
  rsp->ack = ZetoTL1_ACK_NONE;
  const long long ne = req->neID.Value();
  // A server process, or a user with the command's right who manages the NE.
  std::set<uint64_t> touched;
  if (ne > 0 && ne <= 0xFFFFFFFFll) touched.insert(static_cast<uint64_t>(ne));
  if (ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kRight, touched) != 0) {
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "a TL1 command for NE %#llx refused: the caller may not send it", ne);
    rsp->result = nemgr::ERR_NOT_FROM_SERVER;
    return;
  }
  std::vector<std::string> words;
  if (ne <= 0 || ne > 0xFFFFFFFFll || !SplitCommand(req->command.str(), words) || !PlainText(req->aid.str()) ||
      !PlainText(req->params.str())) {
    // The parameters may hold a password: only their size is logged.
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr",
                "a TL1 command refused: NE %lld, a command of %zu characters or its AID or %zu parameter characters "
                "out of range",
                ne, req->command.str().size(), req->params.str().size());
    rsp->result = nemgr::ERR_BAD_REQUEST;
    return;
  }
  LyrexAppProxy4Zeto* app = LyrexAppProxy4Zeto::Instance();
  int proto = 0;
  if (app == nullptr || !app->IsTENEExist(static_cast<unsigned long>(ne)) ||
      !app->GetNeProtocolType(static_cast<unsigned long>(ne), proto) || proto != 10) {
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "a TL1 command for NE %#llx refused: no TL1 NE managed here", ne);
    rsp->result = nemgr::ERR_NO_SUCH_NE;
    return;
  }
  NemgrTl1Command cmd(static_cast<uint32_t>(ne), words, req->aid.str(), req->params.str());
  const int rc = cmd.Send();
  rsp->result = rc;
  if (cmd.m_answered) {
    rsp->complete = cmd.m_complete;
    rsp->ack = cmd.m_ack;
    for (size_t i = 0; i < cmd.m_lines.size(); ++i) {
      nemgr_tl1::AsnTl1Line* l = rsp->lines.Append();
      l->text = cmd.m_lines[i];
      l->fields = cmd.m_fields[i];
    }
    for (const std::string& s : cmd.m_errors) *rsp->errors.Append() = s;
  }
  ZetoHostLog(rc == 0 ? ZETO_HLOG_INFO : ZETO_HLOG_WARN, "nemgr",
              "TL1 command %s to NE %#llx: result %#x, completion %d, %zu lines", req->command.str().c_str(), ne,
              static_cast<unsigned>(rc), cmd.m_complete, cmd.m_lines.size());
}

void OnSubscribe(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  auto* req = static_cast<nemgr_tl1::AsnTl1SubscribeReq*>(reqT);
  auto* rsp = static_cast<nemgr_tl1::AsnTl1Result*>(rspT);
  rsp->result = 0;
  if (!FromServer("a TL1 report subscription", task)) {
    rsp->result = nemgr::ERR_NOT_FROM_SERVER;
    return;
  }
  CmdMSG* msg = task->GetCurReqMsg();
  const long long tm = req->taskMgr.Value();
  std::set<std::string> keys;
  for (const AsnOcts& k : req->keys) {
    std::vector<std::string> words;
    std::string key = k.str();
    for (char& c : key)
      if (c == '_') c = '-';
    if (!SplitCommand(key, words)) {
      rsp->result = nemgr::ERR_BAD_REQUEST;
      return;
    }
    keys.insert(k.str());
  }
  if (tm < 0 || tm > 255) {
    rsp->result = nemgr::ERR_BAD_REQUEST;
    return;
  }
  Reports().Subscribe(Subscriber(msg->m_usSrcProcId, msg->m_usSrcHandle, static_cast<unsigned char>(tm)), keys);
  ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "process %u/%u subscribed to %zu TL1 report keys", msg->m_usSrcProcId,
              msg->m_usSrcHandle, keys.size());
}

template <class T>
AsnType* New() {
  return new T();
}

CRegisterAsnCmd_WhenLoadModule g_tl1Command(nemgr_tl1::CMD_TL1_COMMAND, &New<nemgr_tl1::AsnTl1CommandReq>,
                                            &New<nemgr_tl1::AsnTl1CommandRsp>, kTaskMgr, &CreateTETask, &OnTl1Command,
                                            false);
CRegisterAsnCmd_WhenLoadModule g_tl1Subscribe(nemgr_tl1::CMD_TL1_SUBSCRIBE, &New<nemgr_tl1::AsnTl1SubscribeReq>,
                                              &New<nemgr_tl1::AsnTl1Result>, kTaskMgr, &CreateTETask, &OnSubscribe,
                                              false);

}  // namespace

namespace nemgr_tl1 {

void Start() {
  if (g_running.exchange(true)) return;
  TEMessage::RegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(NemgrTl1Command), &Tl1Adapter());
  // Registered before any connection is up: autonomous messages of every
  // "REPT" key reach the forwarder.
  ZetoTL1ProtocolAdapter::Instance()->AddMmlMsgAdapter("REPT", &Reports());
  g_links.OpenAll([](const NemgrGne& g) { return g.commuProtType == TL1_GNE_TYPE; }, &Handler(), "TL1 ");
}

void Stop() {
  if (!g_running.exchange(false)) return;
  TEMessage::UnRegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(NemgrTl1Command), &Tl1Adapter());
  Reports().Clear();
  g_links.CloseAll();
}

void NeAdded(const NemgrNe& ne) {
  if (!g_running || ne.protocolType != TL1_NE_TYPE) return;
  // An NE without a GNE of its own is a GNE itself.
  const unsigned long gne = ne.gneId != 0 ? ne.gneId : ne.neId;
  if (ZetoTL1ProtocolAdapter::Instance()->GetHandleByGneid(gne) == -1) {
    ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "TL1 NE %#x added: registered once GNE %#lx is connected", ne.neId, gne);
    return;
  }
  ZetoTL1ProtocolMgr::Instance()->RegisterTL1Commu(ne.neId, gne);
  ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "TL1 NE %#x added: registered behind GNE %#lx", ne.neId, gne);
}

void NesRemoved(const std::vector<uint32_t>& neIds) {
  if (!g_running) return;
  ZetoTL1ProtocolAdapter* a = ZetoTL1ProtocolAdapter::Instance();
  for (uint32_t id : neIds) {
    // Only the NEs the adapter holds: others are no TL1 NEs or wait for
    // their GNE.
    if (a->GetGneIdByNeid(id) == 0) continue;
    ZetoTL1ProtocolMgr::Instance()->UnregisterTL1Commu(id);
    ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "TL1 NE %#x removed: unregistered", id);
  }
}

void GneAdded(const NemgrGne& gne) {
  if (!g_running || gne.commuProtType != TL1_GNE_TYPE) return;
  if (g_links.Open(gne, &Handler(), "TL1 "))
    ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "TL1 GNE %#x added: connecting to %s:%d", gne.gneId, gne.address.c_str(),
                gne.port);
}

void GneRemoved(uint32_t groupId, uint32_t gneId) {
  if (!g_running || !g_links.Close(groupId, gneId)) return;
  // The connection's NEs leave the adapter with it.
  ZetoTL1ProtocolMgr::Instance()->UnregistConnectorReleated(static_cast<int>(groupId), gneId);
  ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "TL1 GNE %#x of group %u removed: connection closed", gneId, groupId);
}

}  // namespace nemgr_tl1
