// The NE-manager module's PLQP message adapter. A PLQP command travels as
// one Qx packet to the NE (type 0, the NE as destination) whose data is the
// 32-byte PLQP head followed by the command's data. The head as this module
// writes it: bytes 0 to 3 "@SBS"; 16-bit field 0 the command code; 32-bit
// field 0 the module's serial of the command, field 1 the data length,
// field 2 the NE's result word (0 in a command). An NE answers with a PLQP
// packet carrying the same serial; the PLQP protocol adapter hands every
// received PLQP packet to this adapter, which pairs it with the waiting
// command through the framework's message maps (sink unit {serial, 4}).
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "CmdMSG.h"
#include "LyrexAppProxy4Zeto.h"
#include "NemgrHex.h"
#include "NemgrModule.h"
#include "NemgrPlqp.h"  // the command's messages
#include "NemgrPlqpRoad.h"
#include "ZetoHostLog.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "asn1adapter.h"
#include "lyrexprotocolmgr.h"
#include "plqpadapter.h"
#include "qxpacket.h"

namespace {

constexpr unsigned char kTaskMgr = 1;
constexpr int kAnswerWaitSec = 20;
constexpr unsigned long kPlqpProtocol = 4;
constexpr size_t kQxHead = 16, kPlqpHead = sizeof(TEPLQPHead);
// A Qx packet holds at most 918 bytes: what is left for the command's data.
constexpr size_t kMaxData = 918 - kQxHead - kPlqpHead;

std::atomic<bool> g_running{false};
std::atomic<uint32_t> g_serial{0};

// The NE each awaited serial was sent to: an answer from another NE is not
// taken for it.
std::mutex g_awaitLock;
std::map<uint32_t, uint32_t> g_awaited;

class NemgrPlqpCommand : public TEAsn1Message {
  ZETO_ADAPTER_DECLARE_DYNAMIC(NemgrPlqpCommand)

 public:
  NemgrPlqpCommand(uint32_t neId, uint16_t code, std::string data, bool login)
      : m_neId(neId), m_code(code), m_data(std::move(data)), m_login(login) {
    SetNeId(neId, SINK_PHYSICAL_NE);
    SetTimeOut(kAnswerWaitSec);
  }
  ~NemgrPlqpCommand() override { std::fill(m_data.begin(), m_data.end(), '\0'); }
  uint32_t m_neId;
  uint16_t m_code;
  std::string m_data;
  bool m_login;
  uint32_t m_serial = 0;
  bool m_answered = false;
  uint16_t m_answerCode = 0;
  uint32_t m_neResult = 0;
  std::string m_answer;
};
ZETO_ADAPTER_IMPLEMENT_DYNAMIC(NemgrPlqpCommand, TEAsn1Message)

uint32_t NextSerial() {
  uint32_t s = ++g_serial;
  if (s == 0) s = ++g_serial;  // 0 is no serial
  return s;
}

class NemgrPlqpAdapter : public ZetoPLQPMessageAdapter {
 public:
  bool IsVersionSupport(TEAsn1Message*) override { return true; }
  int HandleMessageImpl(TEMessage* message) override {
    auto* cmd = static_cast<NemgrPlqpCommand*>(message);
    TELyrexProtocolMgrImpl_* link = TELyrexProtocolMgr::Instance();
    int handle = -1;
    if (cmd->m_login) {
      // A log-in goes out on the GNE's connection as it is.
      const uint64_t gne = link->GetGneIdByNeId(cmd->m_neId);
      const uint32_t h = gne != 0 ? link->GetHandleByNeId(cmd->m_neId) : 0xFFFFFFFFu;
      if (h == 0xFFFFFFFFu) {
        ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "PLQP log-in for NE %#x: its GNE is not connected", cmd->m_neId);
        return ZETO_ADAPTER_NO_CONNECTION;
      }
      handle = static_cast<int>(h);
    }
    cmd->m_serial = NextSerial();
    TEPLQPHead head{};
    std::memcpy(head.m_byField, "@SBS", 4);
    head.m_usField[0] = cmd->m_code;
    head.m_ulField[0] = cmd->m_serial;
    head.m_ulField[1] = static_cast<uint32_t>(cmd->m_data.size());
    head.HostToNet();
    TEQxPacket packet;
    packet.m_PacketHead.Init();
    packet.m_PacketHead.FillPacketHead(cmd->m_neId, 0);
    const auto* h = reinterpret_cast<const unsigned char*>(&head);
    packet.m_DataVec.assign(h, h + kPlqpHead);
    packet.m_DataVec.insert(packet.m_DataVec.end(), cmd->m_data.begin(), cmd->m_data.end());
    packet.m_PacketHead.m_usDataLen = static_cast<uint16_t>(packet.m_DataVec.size());
    // Awaited before it goes out: the answer may come before the send returns.
    {
      std::lock_guard<std::mutex> l(g_awaitLock);
      g_awaited[cmd->m_serial] = cmd->m_neId;
    }
    RegisterSinkMessage(cmd->GetUnit(), TEMessageUnit{cmd->m_serial, kPlqpProtocol, 0});
    const int rc = TEPLQPProtocolAdapter::Instance()->SendMessage(handle, packet);
    std::fill(packet.m_DataVec.begin(), packet.m_DataVec.end(), 0);
    if (rc != 0) Forget(cmd->m_serial);
    return rc;
  }
  // Without a source: a PLQP packet from an NE, paired by its serial. With
  // one: the answer of that command.
  int HandleResponseImpl(TEMessage* response, TEMessage* source, void*) override {
    auto* packet = dynamic_cast<TEPLQPMessage*>(response);
    if (packet == nullptr) return -1;
    const std::vector<unsigned char>& b = packet->GetData();
    if (b.size() < kQxHead + kPlqpHead) {
      ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "a PLQP packet of %zu bytes without a whole head dropped", b.size());
      return -1;
    }
    TEPLQPHead head;
    std::memcpy(&head, b.data() + kQxHead, kPlqpHead);
    head.NetToHost();
    const uint32_t serial = head.m_ulField[0];
    // The sender: the source word of the packet's Qx head.
    const uint32_t ne = uint32_t{b[4]} << 24 | uint32_t{b[5]} << 16 | uint32_t{b[6]} << 8 | b[7];
    if (source == nullptr) {
      uint32_t to = 0;
      {
        std::lock_guard<std::mutex> l(g_awaitLock);
        auto it = g_awaited.find(serial);
        if (it != g_awaited.end()) to = it->second;
      }
      if (to == 0 || to != ne) {
        ZetoHostLog(ZETO_HLOG_WARN, "nemgr",
                    "a PLQP packet of NE %#x with serial %u no command of it waits for: dropped", ne, serial);
        return -1;
      }
      Forget(serial);
      return DeliverResponse(TEMessageUnit{serial, kPlqpProtocol, 0}, response, true);
    }
    auto* cmd = static_cast<NemgrPlqpCommand*>(source);
    const size_t have = b.size() - kQxHead - kPlqpHead;
    const size_t len = std::min<size_t>(have, head.m_ulField[1]);
    cmd->m_answerCode = head.m_usField[0];
    cmd->m_neResult = head.m_ulField[2];
    cmd->m_answer.assign(reinterpret_cast<const char*>(b.data() + kQxHead + kPlqpHead), len);
    cmd->m_answered = true;
    return 0;
  }

  static void Forget(uint32_t serial) {
    std::lock_guard<std::mutex> l(g_awaitLock);
    g_awaited.erase(serial);
  }
};

NemgrPlqpAdapter& Adapter() {
  static NemgrPlqpAdapter* a = new NemgrPlqpAdapter();
  return *a;
}

void OnPlqpCommand(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  auto* req = static_cast<nemgr_plqp::AsnPlqpCommandReq*>(reqT);
  auto* rsp = static_cast<nemgr_plqp::AsnPlqpCommandRsp*>(rspT);
  rsp->result = 0;
  rsp->code = 0;
  rsp->neResult = 0;
  rsp->data = std::string();
  std::string token;
  if (task == nullptr || task->GetCurReqMsg() == nullptr || ZetoMsgGetToken(token, task->GetCurReqMsg()) != 0) {
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "a PLQP command refused: it carries a client token");
    rsp->result = nemgr::ERR_NOT_FROM_SERVER;
    return;
  }
  const long long ne = req->neID.Value(), code = req->code.Value(), login = req->login.Value();
  std::string data;
  if (ne <= 0 || ne > 0xFFFFFFFFll || code < 0 || code > 0xFFFF || (login != 0 && login != 1) ||
      !nemgr::FromHex(req->data.str(), data) || data.size() > kMaxData) {
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "a PLQP command refused: NE %lld, code %lld or its data out of range", ne,
                code);
    rsp->result = nemgr::ERR_BAD_REQUEST;
    return;
  }
  LyrexAppProxy4Zeto* app = LyrexAppProxy4Zeto::Instance();
  if (app == nullptr || !app->IsTENEExist(static_cast<unsigned long>(ne))) {
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "a PLQP command for NE %#llx refused: not managed here", ne);
    rsp->result = nemgr::ERR_NO_SUCH_NE;
    return;
  }
  NemgrPlqpCommand cmd(static_cast<uint32_t>(ne), static_cast<uint16_t>(code), data, login == 1);
  std::fill(data.begin(), data.end(), '\0');
  const int rc = cmd.Send();
  if (rc != 0) NemgrPlqpAdapter::Forget(cmd.m_serial);
  rsp->result = rc;
  if (cmd.m_answered) {
    rsp->code = cmd.m_answerCode;
    rsp->neResult = static_cast<long long>(cmd.m_neResult);
    rsp->data = nemgr::ToHex(cmd.m_answer);
  }
  // The data may hold a log-in's password: only its size is logged.
  ZetoHostLog(rc == 0 ? ZETO_HLOG_INFO : ZETO_HLOG_WARN, "nemgr",
              "PLQP command %#llx%s to NE %#llx: result %#x, NE result %#x, %zu data bytes", code,
              login == 1 ? " (log-in)" : "", ne, static_cast<unsigned>(rc), cmd.m_neResult, cmd.m_answer.size());
}

template <class T>
AsnType* New() {
  return new T();
}

CRegisterAsnCmd_WhenLoadModule g_plqpCommand(nemgr_plqp::CMD_PLQP_COMMAND, &New<nemgr_plqp::AsnPlqpCommandReq>,
                                             &New<nemgr_plqp::AsnPlqpCommandRsp>, kTaskMgr, &CreateTETask,
                                             &OnPlqpCommand, false);

}  // namespace

namespace nemgr_plqp {

void Start() {
  if (g_running.exchange(true)) return;
  TEMessage::RegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(NemgrPlqpCommand), &Adapter());
  TEPLQPProtocolAdapter* p = TEPLQPProtocolAdapter::Instance();
  p->AcquirePLQPMsgAdaptMtx();
  p->RegistPLQPAdapter(&Adapter());
  p->ReleasePLQPMsgAdaptMtx();
}

void Stop() {
  if (!g_running.exchange(false)) return;
  TEMessage::UnRegisterMessageAdapter(ZETO_ADAPTER_RUNTIME_CLASS(NemgrPlqpCommand), &Adapter());
  if (TEPLQPProtocolAdapter* p = TEPLQPProtocolAdapter::Existing()) {
    p->AcquirePLQPMsgAdaptMtx();
    p->UnRegistPLQPAdapter(&Adapter());
    p->ReleasePLQPMsgAdaptMtx();
  }
}

}  // namespace nemgr_plqp
