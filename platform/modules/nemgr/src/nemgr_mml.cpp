// The NE-manager module's NE MML part. Every MML NE of the table has one
// MML object registered with the NE MML protocol adapter; the adapter hands
// it the NE's packets (MML frames, echo requests, NMID answers). A command
// text goes to the NE as a Qx packet of type 3 over the SMP connection, and
// the first MML frame the NE sends back answers it; commands to one NE run
// one after the other, since MML frames carry nothing to pair them by.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "CmdMSG.h"
#include "KeyInfoForHandle.h"
#include "LyrexAppProxy4Zeto.h"
#include "NemgrMml.h"  // the command's messages
#include "NemgrMmlRoad.h"
#include "NemgrModule.h"
#include "SatchelCaller.h"
#include "ZetoAdapter.h"
#include "ZetoHostLog.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "lyrexadapter_module.h"
#include "lyrexprotocolmgr.h"
#include "nemmladapter.h"
#include "qxpacket.h"
#include "tesmpcontrolprotocol.h"

namespace {

constexpr unsigned char kTaskMgr = 1;
constexpr int kAnswerWaitSec = 20;
constexpr size_t kMaxText = 4096;
constexpr int kNoConnection = 0x10000010, kNoAnswer = 0x10000012;

bool g_running = false;

// The command waiting for an NE's MML frame.
struct Waiter {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::string text;
};

std::mutex g_waitLock;
std::map<uint32_t, std::shared_ptr<Waiter>> g_waiting;

class NemgrMmlNe : public TENeMmlCommuInfo {
 public:
  explicit NemgrMmlNe(uint32_t ne) { m_ullNeId = ne; }
  // An MML frame: the answer of the command waiting for this NE.
  int HandleNeMmlFrame(int, TEQxPacket& packet) override {
    const auto ne = static_cast<uint32_t>(m_ullNeId);
    std::shared_ptr<Waiter> w;
    {
      std::lock_guard<std::mutex> l(g_waitLock);
      auto it = g_waiting.find(ne);
      if (it != g_waiting.end()) {
        w = it->second;
        g_waiting.erase(it);
      }
    }
    if (!w) {
      ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "an MML frame of %zu bytes from NE %#x no command waits for",
                  packet.m_DataVec.size(), ne);
      return 0;
    }
    std::lock_guard<std::mutex> l(w->m);
    w->text.assign(packet.m_DataVec.begin(), packet.m_DataVec.end());
    w->done = true;
    w->cv.notify_all();
    return 0;
  }
  // An NE that refused its NMID is asked again: a head-only packet of the
  // given type to the NE on the same connection.
  void SendNMIDPacket(int handle, unsigned short type) override {
    TEQxPacketHead head{};
    head.m_ulDest = static_cast<uint32_t>(m_ullNeId);
    head.m_usType = type;
    TEByteVec bytes;
    head.AppendTo(bytes);
    KeyInfoForHandle key{5, static_cast<uint32_t>(m_ullNeId),
                         static_cast<uint32_t>(TELyrexProtocolMgr::Instance()->GetGneIdByNeId(m_ullNeId)),
                         static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(handle)};
    const int rc = TENeMmlProtocolAdapter::Instance()->HandleSendMessage(&key, bytes.data(), bytes.size());
    ZetoHostLog(rc == 0 ? ZETO_HLOG_INFO : ZETO_HLOG_WARN, "nemgr", "NMID request (type %u) to MML NE %#x: %#x", type,
                static_cast<unsigned>(m_ullNeId), static_cast<unsigned>(rc));
  }
  bool IsNeMmlHandlerOver() override { return false; }
};

// The MML objects this module registered, by NE (the adapter deletes them
// when they are unregistered).
std::mutex g_infosLock;
std::map<uint32_t, NemgrMmlNe*> g_infos;
// One command at a time per NE.
std::map<uint32_t, std::shared_ptr<std::mutex>> g_commandLocks;

// The NE MML send path in an SMP process: NE data leaves wrapped in SMP
// frames.
TESMPWrapSendHandler& Wrap() {
  static TESMPWrapSendHandler* w = new TESMPWrapSendHandler();
  return *w;
}

void Register(uint32_t ne) {
  std::lock_guard<std::mutex> l(g_infosLock);
  if (g_infos.count(ne) != 0) return;
  auto* info = new NemgrMmlNe(ne);
  TENeMmlProtocolAdapter::Instance()->RegisterDownInfo(info);
  g_infos[ne] = info;
  ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "MML NE %#x registered", ne);
}

void Unregister(uint32_t ne) {
  std::lock_guard<std::mutex> l(g_infosLock);
  auto it = g_infos.find(ne);
  if (it == g_infos.end()) return;
  TENeMmlProtocolAdapter::Instance()->UnregisterDownInfo(it->second);
  g_infos.erase(it);
  g_commandLocks.erase(ne);
  ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "MML NE %#x unregistered", ne);
}

// A command text stays one command: printable characters only.
bool PlainText(const std::string& text) {
  if (text.empty() || text.size() > kMaxText) return false;
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

void OnMmlCommand(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  auto* req = static_cast<nemgr_mml::AsnMmlCommandReq*>(reqT);
  auto* rsp = static_cast<nemgr_mml::AsnMmlCommandRsp*>(rspT);
  rsp->result = 0;
  rsp->text = std::string();
  const long long ne = req->neID.Value();
  // A server process, or a user with the command's right who manages the NE
  // (a refused user is written to the operation log under the token's user).
  std::set<uint64_t> touched;
  if (ne > 0 && ne <= 0xFFFFFFFFll) touched.insert(static_cast<uint64_t>(ne));
  if (ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kRight, touched) != 0) {
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "an MML command for NE %#llx refused: the caller may not send it", ne);
    rsp->result = nemgr::ERR_NOT_FROM_SERVER;
    return;
  }
  const std::string text = req->text.str();
  if (ne <= 0 || ne > 0xFFFFFFFFll || !PlainText(text)) {
    // The text may carry a password: only its size is logged.
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "an MML command refused: NE %lld or its text of %zu characters out of range",
                ne, text.size());
    rsp->result = nemgr::ERR_BAD_REQUEST;
    return;
  }
  std::string answer;
  rsp->result = nemgr_mml::Command(static_cast<uint32_t>(ne), text, kAnswerWaitSec, answer);
  rsp->text = answer;
}

template <class T>
AsnType* New() {
  return new T();
}

CRegisterAsnCmd_WhenLoadModule g_mmlCommand(nemgr_mml::CMD_MML_COMMAND, &New<nemgr_mml::AsnMmlCommandReq>,
                                            &New<nemgr_mml::AsnMmlCommandRsp>, kTaskMgr, &CreateTETask, &OnMmlCommand,
                                            false);

}  // namespace

namespace nemgr_mml {

void Start() {
  {
    std::lock_guard<std::mutex> l(g_infosLock);
    if (g_running) return;
    g_running = true;
  }
  if (LyrexAdapter::g_bEnableSMP) TENeMmlProtocolAdapter::Instance()->RegMessageSendHandler(&Wrap());
  for (const NemgrNe& ne : nemgr::GetNeList())
    if (ne.protocolType == MML_NE_TYPE) Register(ne.neId);
}

void Stop() {
  std::vector<uint32_t> ids;
  {
    std::lock_guard<std::mutex> l(g_infosLock);
    if (!g_running) return;
    g_running = false;
    for (const auto& e : g_infos) ids.push_back(e.first);
  }
  for (uint32_t id : ids) Unregister(id);
  if (TENeMmlProtocolAdapter* a = TENeMmlProtocolAdapter::Existing()) a->UnRegMessageSendHandler(&Wrap());
}

void NeAdded(const NemgrNe& ne) {
  {
    std::lock_guard<std::mutex> l(g_infosLock);
    if (!g_running) return;
  }
  if (ne.protocolType == MML_NE_TYPE) Register(ne.neId);
}

void NesRemoved(const std::vector<uint32_t>& neIds) {
  for (uint32_t id : neIds) Unregister(id);
}

int Command(uint32_t neId, const std::string& text, int waitSec, std::string& answer) {
  answer.clear();
  std::shared_ptr<std::mutex> one;
  {
    std::lock_guard<std::mutex> l(g_infosLock);
    if (g_infos.count(neId) == 0) {
      ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "an MML command for NE %#x refused: no MML NE managed here", neId);
      return nemgr::ERR_NO_SUCH_NE;
    }
    auto& slot = g_commandLocks[neId];
    if (!slot) slot = std::make_shared<std::mutex>();
    one = slot;
  }
  std::lock_guard<std::mutex> serial(*one);
  const int handle = TESMPControlProtocolAdapter::SmpHandle();
  if (handle < 0) {
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "an MML command for NE %#x not sent: no SMP connection", neId);
    return kNoConnection;
  }
  auto w = std::make_shared<Waiter>();
  {
    std::lock_guard<std::mutex> l(g_waitLock);
    g_waiting[neId] = w;
  }
  std::string sent = text;
  int rc = TENeMmlProtocolAdapter::Instance()->SendMessage(handle, neId, sent);
  std::fill(sent.begin(), sent.end(), '\0');
  if (rc == 0) {
    std::unique_lock<std::mutex> l(w->m);
    if (!w->cv.wait_for(l, std::chrono::seconds(waitSec), [&] { return w->done; }))
      rc = kNoAnswer;
    else
      answer = w->text;
  }
  {
    std::lock_guard<std::mutex> l(g_waitLock);
    auto it = g_waiting.find(neId);
    if (it != g_waiting.end() && it->second == w) g_waiting.erase(it);
  }
  ZetoHostLog(rc == 0 ? ZETO_HLOG_INFO : ZETO_HLOG_WARN, "nemgr",
              "MML command of %zu characters to NE %#x: result %#x, %zu answer bytes", text.size(), neId,
              static_cast<unsigned>(rc), answer.size());
  return rc;
}

bool HasMmlObject(uint32_t neId) {
  std::lock_guard<std::mutex> l(g_infosLock);
  return g_infos.count(neId) != 0;
}

bool NmidPending(uint32_t neId) {
  std::lock_guard<std::mutex> l(g_infosLock);
  auto it = g_infos.find(neId);
  return it != g_infos.end() && it->second->IsNmidPending();
}

}  // namespace nemgr_mml
