// Qx5 commands and messages: construction, parsing of received streams and
// delivery of reports.
#include "qx5message.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "LyrexAppProxy4Zeto.h"
#include "ZetoConnector.h"
#include "ZetoProcess.h"
#include "lyrexadapter_module.h"
#include "lyrexadapterpublic.h"
#include "lyrexadaptertrace.h"
#include "lyrexprotocolmgr.h"
#include "qx4message.h"
#include "qx5adapter.h"
#include "qx5msgassemblemgr.h"
#include "qxshared.h"
#include "qxthreadinfo.h"
#include "securec.h"
#include "tesmpcontrolprotocol.h"

namespace {

using qx_detail::Be16;
using qx_detail::Be32;
using qx_detail::ParseError;

void PutLe32(TEByteVec& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

void TEQx5CmdHead::HostToNet() {
  m_ulSerial = htonl(m_ulSerial);
  m_usControl = htons(m_usControl);
  m_usCmdCode = htons(m_usCmdCode);
  m_ulParaLen = htonl(m_ulParaLen);
}

void TEQx5CmdHead::NetToHost() {
  m_ulSerial = ntohl(m_ulSerial);
  m_usControl = ntohs(m_usControl);
  m_usCmdCode = ntohs(m_usCmdCode);
  m_ulParaLen = ntohl(m_ulParaLen);
}

TEQx5Command::TEQx5Command(TEQx5CmdAskSerial ask) {
  if (ask == QX5_ASK_SERIAL) RequireSerial();
}

TEQx5Command::TEQx5Command(unsigned short code) : m_usCmdCode(code) { RequireSerial(); }

TEQx5Command::TEQx5Command(unsigned short code, TEQx5CmdAskSerial ask) : m_usCmdCode(code) {
  if (ask == QX5_ASK_SERIAL) RequireSerial();
}

TEQx5Command::TEQx5Command(const TEQx5Command& o)
    : TECommand(o),
      m_usCmdCode(o.m_usCmdCode),
      m_ullSerial(o.m_ullSerial),
      m_usControl(o.m_usControl),
      m_Data(o.m_Data),
      m_usResult(o.m_usResult) {}

TEQx5Command::~TEQx5Command() { SecureWipe(m_Data.data(), m_Data.size(), 0); }

TEMessageAdapter* TEQx5Command::GetReportMessageAdapter() const {
  return TEQx5ProtocolAdapter::Instance()->GetRptMsgAdapter(m_usCmdCode);
}

uint64_t TEQx5Command::RequireSerial() {
  m_ullSerial = TEQx5ProtocolAdapter::Instance()->RequireMessageSerial();
  return m_ullSerial;
}

uint8_t TEQx5Command::GetByte(size_t offset) const {
  return qx_detail::DataByte(m_Data, offset, "TEQx5Command::GetByte, Msg from ne error! \n");
}

uint16_t TEQx5Command::GetWord(size_t offset) const {
  return qx_detail::DataWord(m_Data, offset, "TEQx5Command::GetWord, Msg from ne error! \n");
}

uint32_t TEQx5Command::GetDword(size_t offset) const {
  return qx_detail::DataDword(m_Data, offset, "TEQx5Command::GetDword, Msg from ne error! \n");
}

int TEQx5Command::GetData(size_t offset, int n, unsigned char* out) const {
  return qx_detail::DataRead(m_Data, offset, n, out);
}

int TEQx5Command::SetData(size_t offset, int length, const unsigned char* src) {
  if (length < 0) {
    LyrexAdapterAssert(length >= 0, "negative length of Qx5 command data");
    LyrexAdapterTrace(3, "TEQx5Command::SetData Error: The nLength < 0!\n");
    return 0;
  }
  return qx_detail::DataWrite(m_Data, offset, length, src);
}

ZETO_ADAPTER_IMPLEMENT_DYNAMIC(TEQx5Message, TEMessage)

TEQx5Message::TEQx5Message(bool transaction)
    : TEMessage(TEQx5ProtocolAdapter::Instance(), REQUEST, 60),
      m_ulCreateThread(VUDO_EMSUTIL_AGENT::CurrentThreadID()),
      m_bTransaction(transaction) {
  if (transaction) m_ullTransSerial = TEQx5ProtocolAdapter::Instance()->RequireMessageSerial();
}

TEQx5Message::~TEQx5Message() { ClearCommand(); }

void TEQx5Message::SetNeId(uint64_t id, int type) {
  LyrexAppProxy4Zeto* proxy = LyrexAppProxy4Zeto::Instance();
  if (type != 0) {
    m_ullPhyNeId = id;
    m_ullLogicNeId = proxy != nullptr ? proxy->GetDevIDByPhyID(static_cast<unsigned long>(id), false, nullptr) : 0;
    if (m_ullLogicNeId == 0)
      LyrexAdapterTrace(1, "TEQx5Message::SetNeId, GetLogicID fail, phyID=%#lx", static_cast<unsigned long>(id));
  } else {
    m_ullLogicNeId = id;
    m_ullPhyNeId = proxy != nullptr ? proxy->GetPhyIDByDevID(static_cast<unsigned long>(id), false, nullptr) : 0;
    if (m_ullPhyNeId == 0)
      LyrexAdapterTrace(1, "TEQx5Message::SetNeId, GetPhyID fail, LogicID=%#lx", static_cast<unsigned long>(id));
  }
}

void TEQx5Message::AddQx5Command(TEQx5Command* command) {
  if (command == nullptr) {
    LyrexAdapterAssert(command != nullptr, "a null Qx5 command");
    return;
  }
  m_Commands.push_back(command);
}

void TEQx5Message::ClearCommand() {
  for (TEQx5Command* c : m_Commands) delete c;
  m_Commands.clear();
}

unsigned short TEQx5Message::GetError() const {
  for (const TEQx5Command* c : m_Commands)
    if (c->m_usResult != 0) return c->m_usResult;
  return 0;
}

unsigned long TEQx5Message::FillTransBegin() {
  const size_t n = m_Commands.size();
  if (n < 1) {
    LyrexAdapterTrace(3, " Qx5 Trans has no cmd : %d \n", static_cast<int>(n));
    return QX5_EMPTY_COMMAND_LIST;
  }
  auto* c = new TEQx5Command(0, QX5_NO_SERIAL);
  c->m_ullSerial = m_ullTransSerial;
  PutLe32(c->m_Data, static_cast<uint32_t>(n));
  m_Commands.push_front(c);
  return 0;
}

unsigned long TEQx5Message::FillTransEnd() {
  auto* c = new TEQx5Command(0, QX5_ASK_SERIAL);
  PutLe32(c->m_Data, static_cast<uint32_t>(m_ullTransSerial & 0xFFFFFFFFu));
  m_Commands.push_back(c);
  return 0;
}

int TEQx5Message::HandleMessage() {
  LyrexAdapterAssert(ProtocolInstance() != nullptr, "a Qx5 message without its protocol adapter");
  switch (GetType()) {
    case RESPONSE:
      return static_cast<int>(TEQx5MsgAssembleMgr::Instance()->HandleQx5RspMessage(this));
    case REPORT:
      return static_cast<int>(HandleReportMessage());
    case REQUEST:
      if (LyrexAdapter::IsThreadInfoMode() && !m_Commands.empty() &&
          VUDO_EMSUTIL_AGENT::IsEmsThreadReport(m_ulCreateThread))
        LyrexAdapterTrace(1,
                          "TEQx5Message::HandleMessage ReverseQuery SrcMessa"
                          "ge=%s NeId=%#x CommandKey=%#x Serial=%#x Size=%d\n",
                          LyrexAdapter::MessageClassName(this).c_str(), static_cast<unsigned>(m_ullLogicNeId),
                          m_Commands.front()->m_usCmdCode, static_cast<unsigned>(m_Commands.front()->m_ullSerial),
                          static_cast<int>(m_Commands.size()));
      if (m_bTransaction) {
        FillTransBegin();  // traces an empty transaction and adds nothing then
        FillTransEnd();
      }
      // The adapter the message was made with sends it.
      if (auto* adapter = dynamic_cast<TEQx5ProtocolAdapter*>(ProtocolInstance()))
        return static_cast<int>(adapter->HandleMessage(this));
      return ZETO_ADAPTER_WRONG_TYPE;
    default:
      LyrexAdapterTrace(3, " Message type error : %d \n", GetType());
      return ZETO_ADAPTER_WRONG_TYPE;
  }
}

unsigned long TEQx5Message::HandleMessage(unsigned long gneId) {
  const uint32_t h = TELyrexProtocolMgr::Instance()->GetHandleByGneId(gneId);
  if (h == 0xFFFFFFFFu) {
    LyrexAdapterTrace(3, "TEQx5Message::HandleMessage, Get Handle error! \n");
    return ZETO_ADAPTER_NO_CONNECTION;
  }
  return HandleMessage(static_cast<int>(h));
}

unsigned long TEQx5Message::HandleMessage(int handle, unsigned long neId) {
  SetNeId(neId, 1);
  return SendOnHandle(handle, "TEQx5Message::HandleMessage with ulNeId error handlr is ACE_INVALID_HANDLE\n");
}

TEMessageAdapter* TEQx5Message::GetMessageAdapter() {
  LyrexAdapterTrace(3, "Qx5 message get msg adapter! \n");
  return nullptr;
}

unsigned long TEQx5Message::HandleMessage(int handle) {
  return SendOnHandle(handle, "TEQx5Message::HandleMessage error handlr is ACE_INVALID_HANDLE\n");
}

unsigned long TEQx5Message::SendOnHandle(int handle, const char* invalidText) {
  if (handle == -1) {
    // The invalid handle: the SMP process refuses it; elsewhere the send
    // goes on and the link layer answers that no connection has it.
    if (LyrexIsSmpProcess()) {
      LyrexAdapterTrace(2, "%s", invalidText);
      return ZETO_ADAPTER_NO_CONNECTION;
    }
    LyrexAdapterAssert(handle != -1, "a Qx5 message sent on an invalid handle");
  }
  return TEQx5ProtocolAdapter::Instance()->SendMessage(handle, this);
}

uint32_t TEQx5Message::InitMessage(int handle, const TEByteVec& b) {
  ZetoConnectorMgr* conns = ZetoConnectorMgr::Instance();
  ZetoConnector* conn = conns->Find(handle);
  if (conn == nullptr) {
    LyrexAdapterTrace(3, "TEQx5Message::InitMessage, no connection for handle %d\n", handle);
    return ZETO_ADAPTER_NO_CONNECTION;
  }
  const unsigned long group = conn->GetGroupID(), target = conn->GetTargetID();
  conns->Release(conn);
  const bool own = group != 0 || target == TELyrexProtocolMgr::Instance()->GetGneIdByNeId(m_ullPhyNeId);
  const size_t s = b.size();
  if (s < 4) return ParseError("Msg from ne ,get Qx5 ulNeVersion error !\n");
  m_ulNeVersion = Be32(b, 0);
  SetType(RESPONSE);
  size_t o = 4;
  bool foreign = false;
  // In the SMP process a report on a foreign connection is read whole and
  // refused at the end; the receive path takes it only on the SMP peer's
  // link, where its destination word names its GNE.
  const bool smp4025 = LyrexAdapter::g_bEnableSMP && (ZetoGetProcId() & 0xFFFFu) == 4025;
  if (s >= 6) {
    if (s < 16) return ParseError("Msg from ne ,get Qx5 TEQx5CmdHead error !\n");
    for (size_t n = 0;; ++n) {
      TEQx5CmdHead head;
      std::memcpy(&head, b.data() + o, sizeof(head));
      head.NetToHost();
      const uint32_t serial = head.m_ulSerial;
      const uint16_t control = head.m_usControl;
      const uint16_t code = head.m_usCmdCode;
      const uint64_t len = head.m_ulParaLen;
      if (o + 12 + len > s) return ParseError("Msg from ne, msg length too long!\n");
      const bool reportCode = TEQx5Command::IsReportCommand(code);
      uint16_t result = 0;
      size_t ds = o + 12;
      if (!reportCode) {
        if (o + 14 > s) return ParseError("Msg from ne, get Qx5 usResult error !\n");
        result = Be16(b, o + 12);
        ds = o + 14;
      }
      // Login answers and the 0xCCCC/0xFDDD test reach the task side as
      // Qx4 answers.
      if (code == 0x6101 || code == 0x6122 || (code == 0xCCCC && control == 0xFDDD)) {
        const unsigned short key = code == 0xCCCC ? 0xFDDD : 0x4001;
        if (code == 0xCCCC)
          LyrexAdapterTrace(3, "QX5 msg -> QX4 msg : Serial=%d, CmdCode=%d, ControlFlag=%d", static_cast<int>(serial),
                            0xCCCC, 0xFDDD);
        TEQx4Message q(key, false);
        q.SetMessageSerial(serial);
        q.SetNeId(m_ullPhyNeId, 1);
        q.m_ulNeVersion = m_ulNeVersion;
        q.m_usResult = result;
        q.SetType(RESPONSE);
        q.HandleMessage();
        return 1;
      }
      // A black-box record: the message becomes one answer 0x6000 carrying
      // the record (its length at stream offset 25) with the 32 bytes
      // before its data.
      if (code == 0x6000 && len > 32 && std::equal(b.begin() + 13, b.begin() + 17, "@SBS")) {
        const uint64_t d = Be32(b, 25);
        LyrexAdapterAssert(s > d + 46, "a black-box record longer than its Qx5 stream");
        if (d + 45 > s) return ParseError("Msg from ne ,get Qx5 para error !\n");
        ClearCommand();
        auto* c = new TEQx5Command(0x6000, QX5_ASK_SERIAL);
        c->m_Data.assign(b.begin() + 13, b.begin() + static_cast<long>(13 + d + 32));
        m_Commands.push_back(c);
        SetType(RESPONSE);
        return 0;
      }
      if (n == 0) {
        SetType(reportCode ? REPORT : RESPONSE);
        TELyrexCommuMgrProxy* proxy = TELyrexCommuMgrProxy::Instance();
        if (proxy != nullptr) {
          if ((result == 0x9426 || result == 0x9106 || result == 0x9401 || result == 0x941C) && code != 0x6110 &&
              code != 0x614B && code != 0x6125)
            proxy->NotifyNeNotLogin(static_cast<unsigned long>(m_ullPhyNeId));
          if (code != 0x6110) proxy->NotifyNeMsgArrived(static_cast<unsigned long>(m_ullPhyNeId));
        }
        if (reportCode && !own) {
          if (!smp4025) return QX5_FOREIGN_CONNECTION;
          foreign = true;
        }
      }
      auto* c = new TEQx5Command(code, QX5_NO_SERIAL);
      c->m_ullSerial = serial;
      c->m_usControl = control;
      c->m_usResult = result;
      if (GetType() == REPORT) {
        if (ds + len + 1 > s) {
          delete c;
          return ParseError("Msg from ne ,get Qx5 data error !\n");
        }
        c->m_Data.assign(b.begin() + static_cast<long>(ds), b.begin() + static_cast<long>(ds + len));
        o = ds + len;
      } else {
        if (len > 0x10000) {
          LyrexAdapterTrace(3, "Qx5 cmd length error : %#x \n", static_cast<unsigned>(len));
          delete c;
          return QX5_BAD_END_OR_LENGTH;
        }
        if (ds + len - 1 > s) {
          delete c;
          return ParseError("Msg from ne ,get Qx5 RESPONSE_MESSAGE data error !\n");
        }
        if (len < 2) {
          delete c;
          return ParseError(
              "Msg from ne ,get Qx5 RESPONSE_MESSAGE data error ! cmdHead.m_ulParaLen < sizeof(USHORT)\n");
        }
        c->m_Data.assign(b.begin() + static_cast<long>(ds), b.begin() + static_cast<long>(ds + len - 2));
        o = ds + len - 2;
      }
      m_Commands.push_back(c);
      if (o + 1 >= s) break;
      if (o + 12 > s) return ParseError("Msg from ne ,get Qx5 TEQx5CmdHead error !\n");
    }
  }
  if (o >= s) {
    LyrexAdapterTrace(3, "Qx5 package endflg error : BufVec.size()=%lu, nOffset=%lu\n", static_cast<unsigned long>(s),
                      static_cast<unsigned long>(o));
    return QX5_BAD_END_OR_LENGTH;
  }
  if (b[o] != 0) {
    LyrexAdapterTrace(3, "Qx5 package endflg error : %02x \n", b[o]);
    return QX5_BAD_END_OR_LENGTH;
  }
  return foreign ? static_cast<uint32_t>(QX5_FOREIGN_CONNECTION) : 0u;
}

unsigned long TEQx5Message::HandleReportMessage() {
  LyrexAdapterAssert(GetType() == REPORT, "a Qx5 report that is not a report");
  if (m_Commands.empty()) return 0;
  TEQx5ProtocolAdapter* adapter = TEQx5ProtocolAdapter::Instance();
  const unsigned long ne = static_cast<unsigned long>(m_ullLogicNeId);
  const long costToLog = TELyrexProtocolMgr::Instance()->GetRspRptTimeCostToLog();
  const TEQx5Command* first = m_Commands.front();
  if (first->m_usCmdCode == 0x6F56 || first->m_usCmdCode == 0x6F51) {
    auto* batch = dynamic_cast<TEQx5ReportAdapter*>(adapter->GetRptMsgAdapter(first->m_usCmdCode));
    if (batch != nullptr) {
      const auto t0 = std::chrono::steady_clock::now();
      int rc = 0;
      {
        auto info = LyrexAdapter::QxThreadInfo(LyrexAdapter::MessageClassName(this), ne, first->m_usCmdCode,
                                               first->m_ullSerial, m_Commands.size(), true);
        rc = batch->HandleReportCommand(ne, m_Commands);
      }
      const long ms = static_cast<long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
      if (ms >= costToLog)
        LyrexAdapterTrace(1,
                          "TEQx5Message::HandleReportMessage, HandleReport Cost %ld ms,"
                          " batch mode, neid=%#lx, cmd=%#x, sn=%#lx, cmdlistsize=%d\n",
                          ms, ne, first->m_usCmdCode, static_cast<unsigned long>(first->m_ullSerial),
                          static_cast<int>(m_Commands.size()));
      if (rc != 0) LyrexAdapterTrace(3, "Qx5 Handle report msg error: %d  cmd: %d \n", rc, first->m_usCmdCode);
      return 0;
    }
    LyrexAdapterTrace(3, "Assert! Qx5 rpt msg has no adpter: %x \n", first->m_usCmdCode);
  }
  for (TEQx5Command* c : m_Commands) {
    auto* a = dynamic_cast<TEQx5ReportAdapter*>(adapter->GetRptMsgAdapter(c->m_usCmdCode));
    if (a == nullptr) {
      LyrexAdapterTrace(3, "Qx5 rpt msg has no adpter: %x \n", c->m_usCmdCode);
      continue;
    }
    const auto t0 = std::chrono::steady_clock::now();
    int rc = 0;
    {
      auto info =
          LyrexAdapter::QxThreadInfo(LyrexAdapter::MessageClassName(this), ne, c->m_usCmdCode, c->m_ullSerial, 1, true);
      rc = a->HandleReportCommand(ne, c);
    }
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
    if (ms >= costToLog)
      LyrexAdapterTrace(1,
                        "TEQx5Message::HandleReportMessage, HandleReport Cost "
                        "%ld ms, neid=%#lx, cmd=%#x, sn=%#lx, cmdlistsize=%d\n",
                        ms, static_cast<unsigned long>(m_ullPhyNeId), c->m_usCmdCode,
                        static_cast<unsigned long>(c->m_ullSerial), 1);
    if (rc != 0) LyrexAdapterTrace(3, "Qx5 Handle report msg error: %d  cmd: %d \n", rc, c->m_usCmdCode);
  }
  return 0;
}
