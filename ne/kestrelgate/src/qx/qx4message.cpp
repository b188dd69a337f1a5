// Qx4 commands, messages and the Qx4 protocol adapter.
#include "qx4message.h"

#include <ace/Guard_T.h>
#include <ace/Object_Manager.h>
#include <ace/Recursive_Thread_Mutex.h>
#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "LyrexAppProxy4Zeto.h"
#include "TEAsyncIOMgr.h"
#include "ZetoConnector.h"
#include "ZetoStaticLockOnce.h"
#include "lyrexadapter_module.h"
#include "lyrexadapterpublic.h"
#include "lyrexadaptertrace.h"
#include "lyrexprotocolmgr.h"
#include "qx5message.h"
#include "qxshared.h"
#include "qxthreadinfo.h"
#include "securec.h"
#include "tesmpcontrolprotocol.h"

namespace {

// Set once by Instance under the static lock and not cleared by Destroy, so pointers held by
// messages stay valid.
TEQx4ProtocolAdapter* g_pQx4Adapter = nullptr;

using qx_detail::Be16;
using qx_detail::Be32;
using qx_detail::ParseError;

// Traces the reason and returns QX4_BAD_ANSWER, so a parse step can refuse an answer in one
// statement.
uint32_t Answer(const char* text) {
  LyrexAdapterTrace(3, "%s", text);
  return QX4_BAD_ANSWER;
}

}  // namespace

// Swaps the head in place, so it must run exactly once before the bytes are copied out; a second
// call on a little-endian host would undo the first. NetToHost is its counterpart after the bytes
// are copied in.
void TEQx4CmdHead::HostToNet() {
  m_ulNeVersion = htonl(m_ulNeVersion);
  m_ulSerial = htonl(m_ulSerial);
  m_usCmdKey = htons(m_usCmdKey);
  m_usMarker = htons(m_usMarker);
  m_usSpare = htons(m_usSpare);
  m_usReserve = htons(m_usReserve);
}

void TEQx4CmdHead::NetToHost() {
  m_ulNeVersion = ntohl(m_ulNeVersion);
  m_ulSerial = ntohl(m_ulSerial);
  m_usCmdKey = ntohs(m_usCmdKey);
  m_usMarker = ntohs(m_usMarker);
  m_usSpare = ntohs(m_usSpare);
  m_usReserve = ntohs(m_usReserve);
}

TEQx4Command::TEQx4Command(unsigned short code, int length, const unsigned char* data) : m_usCmdCode(code) {
  // The data is copied, so the caller keeps its buffer. A null pointer or a length of zero or less
  // gives a command without data.
  if (length > 0 && data != nullptr) m_Data.assign(data, data + length);
}

// Command data is wiped before its memory is released.
TEQx4Command::~TEQx4Command() { SecureWipe(m_Data.data(), m_Data.size(), 0); }

uint8_t TEQx4Command::GetByte(size_t offset) const {
  // The text names the caller in the trace that DataByte writes for an offset outside the data;
  // GetWord and GetDword work the same way with their own texts.
  return qx_detail::DataByte(m_Data, offset, "TEQx4Command::GetByte, Msg from ne error! \n");
}

uint16_t TEQx4Command::GetWord(size_t offset) const {
  return qx_detail::DataWord(m_Data, offset, "TEQx4Command::GetWord, Msg from ne error! \n");
}

uint32_t TEQx4Command::GetDword(size_t offset) const {
  return qx_detail::DataDword(m_Data, offset, "TEQx4Command::GetDWord, Msg from ne error! \n");
}

int TEQx4Command::GetData(size_t offset, int n, unsigned char* out) const {
  return qx_detail::DataRead(m_Data, offset, n, out);
}

int TEQx4Command::SetData(size_t offset, int length, const unsigned char* src) {
  // A negative length is refused before the write helper sees it, and the result 0 says that
  // nothing was written.
  if (length < 0) {
    LyrexAdapterAssert(length >= 0, "negative length of Qx4 command data");
    LyrexAdapterTrace(3, "TEQx4Command::SetData Error: The nLength < 0!\n");
    return 0;
  }
  return qx_detail::DataWrite(m_Data, offset, length, src);
}

ZETO_ADAPTER_IMPLEMENT_DYNAMIC(TEQx4Message, TEMessage)

TEQx4Message::TEQx4Message(unsigned short key, bool requireSerial)
    : TEMessage(TEQx4ProtocolAdapter::Instance(), REQUEST, 60),
      m_usCmdKey(key),
      m_ulCreateThread(VUDO_EMSUTIL_AGENT::CurrentThreadID()) {
  // The type is set before a serial is drawn. Messages built from received bytes pass false,
  // because InitMessage puts in the serial that arrived.
  if (requireSerial) {
    SetType(REQUEST);
    RequireSerial();
  }
}

TEQx4Message::~TEQx4Message() {
  // The message owns its commands, both those given to AddCommand and those made while parsing.
  for (TEQx4Command* c : m_Commands) delete c;
}

// A non-zero type says that id is the physical NE id, 0 that it is the logical one; the other id
// is looked up through the proxy. If the lookup fails the other id becomes 0 and only a trace
// tells of it, so callers that need both must check.
void TEQx4Message::SetNeId(uint64_t id, int type) {
  LyrexAppProxy4Zeto* proxy = LyrexAppProxy4Zeto::Instance();
  if (type != 0) {
    m_ullPhyNeId = id;
    m_ullLogicNeId = proxy != nullptr ? proxy->GetDevIDByPhyID(static_cast<unsigned long>(id), false, nullptr) : 0;
    if (m_ullLogicNeId == 0)
      LyrexAdapterTrace(1, "TEQx4Message::SetNeId, GetLogicID fail, phyID=%#lx", static_cast<unsigned long>(id));
  } else {
    m_ullLogicNeId = id;
    m_ullPhyNeId = proxy != nullptr ? proxy->GetPhyIDByDevID(static_cast<unsigned long>(id), false, nullptr) : 0;
    if (m_ullPhyNeId == 0)
      LyrexAdapterTrace(1, "TEQx4Message::SetNeId, GetPhyID fail, LogicID=%#lx", static_cast<unsigned long>(id));
  }
}

void TEQx4Message::AddCommand(TEQx4Command* command) {
  if (command == nullptr) {
    LyrexAdapterAssert(command != nullptr, "a null Qx4 command");
    return;
  }
  // Ownership passes to the message, whose destructor deletes the command; the caller must not
  // delete it or add it to a second message.
  m_Commands.push_back(command);
}

// Boils the answer down to one error code, 0 meaning success. It relies on the layout InitMessage
// gives failed commands: their data starts with the record's result word.
uint32_t TEQx4Message::GetSetError() const {
  const uint16_t r = m_usResult;
  // The mask drops bit 0x1000, so both 0 and 0x1000 count as success, while 0x1001 & 0xEFFF leaves
  // 1 and goes on to the error cases.
  if ((r & 0xEFFF) == 0) return 0;
  if (r == 1) {
    if (m_Commands.empty()) return QX4_FAIL_INFO_UNREADABLE;
    // InitMessage stores 14 bytes for each failed set command. Every record must be complete
    // before the first one's leading word is used as the error.
    for (const TEQx4Command* c : m_Commands)
      if (c->m_Data.size() < 14) return QX4_FAIL_INFO_UNREADABLE;
    return m_Commands.front()->GetWord(0);
  }
  if (r == 0x1001) {
    // Here the first failed record decides. Its 16 bytes begin with the result 0x1001, so the
    // reason is the word at offset 2; successful commands in between are skipped. If no record is
    // marked as failed, the overall result 0x1001 itself is returned.
    for (const TEQx4Command* c : m_Commands) {
      if (!c->IsQueryError()) continue;
      if (c->m_Data.size() < 16) return QX4_FAIL_INFO_UNREADABLE;
      LyrexAdapterAssert(c->GetWord(0) == 0x1001, "a failed Qx4 query record without its error flag");
      return c->GetWord(2);
    }
    return 0x1001;
  }
  return r;
}

unsigned long TEQx4Message::HandleMessage(unsigned long neId) {
  // The number passed in is looked up as a GNE id, and 0xFFFFFFFF means that no connection was
  // found.
  const uint32_t h = TELyrexProtocolMgr::Instance()->GetHandleByGneId(neId);
  if (h == 0xFFFFFFFFu) {
    LyrexAdapterTrace(3, "TEQx4Message::HandleMessage Get Handle error! \n");
    return ZETO_ADAPTER_NO_CONNECTION;
  }
  return TEQx4ProtocolAdapter::Instance()->SendMessage(static_cast<int>(h), this);
}

unsigned long TEQx4Message::HandleMessage(int handle) {
  // A handle of -1 is only traced here; the adapter's SendMessage is what refuses it.
  if (handle == -1)
    LyrexAdapterTrace(1, "下发Qx4消息时传入的handle为空,网元ID= %lu", static_cast<unsigned long>(m_ullPhyNeId));
  return TEQx4ProtocolAdapter::Instance()->SendMessage(handle, this);
}

unsigned long TEQx4Message::HandleMessage(int handle, unsigned long neId) {
  // The id is taken as a physical NE id and has to be set first, because sending reads it back
  // with GetNeId(1).
  SetNeId(neId, 1);
  return HandleMessage(handle);
}

TEMessageAdapter* TEQx4Message::GetMessageAdapter() {
  // Only reports are matched to an adapter by command key. Answers find theirs through the
  // registered request in HandleResponse.
  if (GetType() == REPORT) return TEQx4ProtocolAdapter::Instance()->GetRptMsgAdapter(m_usCmdKey);
  LyrexAdapterTrace(3, "No msg adapter, qx4 msg type : %d \n", GetType());
  return nullptr;
}

// Dispatches on the message type: an answer goes to the request that waits for it, a report to the
// adapter registered for its command key, and a request to the protocol adapter for sending.
int TEQx4Message::HandleMessage() {
  if (ProtocolInstance() == nullptr) return ZETO_ADAPTER_WRONG_TYPE;
  switch (GetType()) {
    case RESPONSE:
      return static_cast<int>(HandleResponse());
    case REPORT: {
      TEMessageAdapter* a = TEQx4ProtocolAdapter::Instance()->GetRptMsgAdapter(m_usCmdKey);
      if (a == nullptr) {
        LyrexAdapterTrace(3, "No report msg adapter! \n");
        return static_cast<int>(QX4_NO_REPORT_ADAPTER);
      }
      // The object lives until the end of this case, so the thread information covers the whole
      // run of the report adapter.
      auto info = LyrexAdapter::QxThreadInfo(LyrexAdapter::MessageClassName(this), m_ullLogicNeId, m_usCmdKey,
                                             GetMessageSerial(), m_Commands.size(), true);
      return a->HandleReport(this);
    }
    case REQUEST:
      // Traces requests made on a report thread, that is a query sent back while a report is being
      // handled. The creating thread was recorded in the constructor for this test.
      if (LyrexAdapter::IsThreadInfoMode() && VUDO_EMSUTIL_AGENT::IsEmsThreadReport(m_ulCreateThread))
        LyrexAdapterTrace(1,
                          "TEQx4Message::HandleMessage ReverseQuery SrcMessage=%s NeId=%#x CommandKey=%#x Serial=%#x "
                          "Size=%d\n",
                          LyrexAdapter::MessageClassName(this).c_str(), static_cast<unsigned>(m_ullLogicNeId),
                          m_usCmdKey, static_cast<unsigned>(GetMessageSerial()), static_cast<int>(m_Commands.size()));
      // The adapter the message was made with sends it.
      if (auto* adapter = dynamic_cast<TEQx4ProtocolAdapter*>(ProtocolInstance()))
        return static_cast<int>(adapter->HandleMessage(this));
      return ZETO_ADAPTER_WRONG_TYPE;
    default:
      LyrexAdapterTrace(3, "msg type error : %d \n", GetType());
      return ZETO_ADAPTER_WRONG_TYPE;
  }
}

// Matches this answer to its request through the adapter manager's message maps, hands it to the
// request's message adapter and, once no answer is outstanding, completes the request. The map
// guard is taken first so that the lookup and the counting see one state.
uint32_t TEQx4Message::HandleResponse() {
  TEAdapterManager* mgr = TEAdapterManager::Instance();
  TEMsgMapGuard g;
  TEMessageUnit sink;
  // Serial and protocol id together identify the awaited answer; CancelMessage builds the same
  // pair to withdraw it.
  sink.m_ulSerial = GetMessageSerial();
  sink.m_ulProtocolID = 2;
  TEMessageUnit source;
  TEMessageInfo* info = nullptr;
  switch (FindSourceOfSink(sink, source, info)) {
    case SinkSource::kNoSink:
      return QX4_NO_SINK;
    case SinkSource::kNoSource:
      return QX4_NO_SOURCE;
    case SinkSource::kFound:
      break;
  }
  // The answer is counted off before its adapter runs: an answer that
  // arrives meanwhile sees how many are still awaited.
  const bool last = info->m_ulSinkCount == 1;
  mgr->UnRegisterSinkMessage(sink);
  TEMessage* src = info->m_pSourceMessage;
  int rc = 0;
  if (info->m_pMessageAdapter != nullptr) {
    // In thread information mode the adapter is run unlocked, and the thread information is set up
    // just for that time.
    const bool unlocked = LyrexAdapter::IsThreadInfoMode();
    std::unique_ptr<TEEmsThreadInfoGuard> ti;
    if (unlocked)
      ti = LyrexAdapter::QxThreadInfo(LyrexAdapter::MessageClassName(src), m_ullLogicNeId, m_usCmdKey,
                                      GetMessageSerial(), m_Commands.size(), false);
    // The request may have gone (or been cancelled by its adapter) meanwhile.
    if (!HandResponseToSource(source, info, this, last, unlocked, rc)) return static_cast<uint32_t>(rc);
    ti.reset();
    // Read again from info, because the pointer taken before the adapter ran may be out of date by
    // now.
    src = info->m_pSourceMessage;
  }
  // With other answers still awaited the source stays registered and its waiting task is not told
  // yet.
  if (info->m_ulSinkCount == 0) {
    mgr->UnRegisterSourceMessage(source);
    // The source is answered: the framework wakes its waiting task, runs its
    // callback or tells its helper.
    LyrexAdapterAssert(src != nullptr, "the request of a Qx4 answer is gone");
    LyrexAdapter::AnswerSource(src, rc);
  }
  return static_cast<uint32_t>(rc);
}

// Parses a received Qx4 stream into this message: a 16-byte head, then command records whose
// layout depends on the head's last word. That word is 0 for plain success, 1 for a failed set,
// 0x1000 or 0x1001 for query answers and 0xFFFF for a report. The physical NE id must be set
// beforehand, since the ownership test and the notifications use it. On an error, commands parsed
// so far stay in the message and are freed with it.
uint32_t TEQx4Message::InitMessage(int handle, const TEByteVec& b) {
  ZetoConnectorMgr* conns = ZetoConnectorMgr::Instance();
  ZetoConnector* conn = conns->Find(handle);
  if (conn == nullptr) {
    LyrexAdapterTrace(3, "TEQx4Message::InitMessage, no connection for handle %d\n", handle);
    return ZETO_ADAPTER_NO_CONNECTION;
  }
  const unsigned long group = conn->GetGroupID(), target = conn->GetTargetID();
  conns->Release(conn);
  // A connection counts as the NE's own if it belongs to a group or if its target is the GNE the
  // NE is registered behind. The result matters for reports only.
  const bool own = group != 0 || target == TELyrexProtocolMgr::Instance()->GetGneIdByNeId(m_ullPhyNeId);
  // An answer is assumed until the result word turns out to be 0xFFFF, which changes the type to
  // REPORT further down.
  SetType(RESPONSE);
  const size_t s = b.size();
  if (s < 16) return ParseError("Msg from ne ,TEQx4CmdHead error!\n");
  TEQx4CmdHead head;
  // Copying into a local head avoids reading 16-bit and 32-bit fields from a possibly unaligned
  // place in the buffer.
  std::memcpy(&head, b.data(), sizeof(head));
  head.NetToHost();
  m_ulNeVersion = head.m_ulNeVersion;
  SetMessageSerial(head.m_ulSerial);
  m_usCmdKey = head.m_usCmdKey;
  m_usMarker = head.m_usMarker;
  m_usSpare = head.m_usSpare;
  m_usResult = head.m_usReserve;
  // A black-box record: one command 0x0801 carrying the record (its length
  // at offset 35) with the 32 bytes before its data.
  if (s > 48 && m_usCmdKey == 0x1F06 && Be16(b, 18) == 0x0801 && std::equal(b.begin() + 23, b.begin() + 27, "@SBS")) {
    const uint64_t d = Be32(b, 35);
    // The command starts at offset 23 and takes d + 32 bytes, so it ends at d + 55. With d = 100
    // the stream needs 155 bytes and the command carries 132. The 64-bit d keeps the sum from
    // wrapping for a large length field.
    if (d + 55 > s) return ParseError("Msg from ne ,get fail para error!\n");
    m_Commands.push_back(new TEQx4Command(0x0801, static_cast<int>(d + 32), b.data() + 23));
    return 0;
  }
  // Any message other than key 0xFDDD tells the proxy that the NE is talking; the same key is also
  // kept out of the not-logged-in notice below.
  if (m_usCmdKey != 0xFDDD) {
    if (TELyrexCommuMgrProxy* p = TELyrexCommuMgrProxy::Instance())
      p->NotifyNeMsgArrived(static_cast<unsigned long>(m_ullPhyNeId));
  }
  // The same report may arrive over several connections. One that is not the NE's own is turned
  // away here, and HandleReceived then drops the message.
  if (m_usResult == 0xFFFF && !own) return QX5_FOREIGN_CONNECTION;
  const uint16_t r = m_usResult;
  if (r == 0) return 0;
  if (r == 1) {
    // The command count lies in the two bytes behind the head, so 18 bytes are the least that can
    // be read.
    if (s < 18) return ParseError("Msg from ne,get fail command count error!\n");
    const size_t n = Be16(b, 16);
    size_t o = 18;
    // Failed set records have a fixed size of 16 bytes: a 2-byte code and 14 bytes of result and
    // reason. The second record of a message thus starts at 34 and needs a stream of at least 50
    // bytes.
    for (size_t i = 0; i < n; ++i, o += 16) {
      if (o + 2 > s) return ParseError("Msg from ne , get Qx4 usCmdKey  error! \n");
      if (o + 4 > s) return ParseError("Msg from ne ,get Qx4 usResult error! \n");
      if (o + 16 > s) return ParseError("Msg from ne ,get Qx4 fail reason error! \n");
      // The data starts at the result word, not behind it, because GetSetError reads the error
      // from offset 0.
      auto* c = new TEQx4Command(Be16(b, o), 14, b.data() + o + 2);
      c->m_usResult = Be16(b, o + 2);
      m_Commands.push_back(c);
    }
    return 0;
  }
  if (r == 2) {
    if (m_usCmdKey != 0xFDDD) {
      // Result 2 reports that the NE is not logged in; the proxy is told so, and the message is
      // still a bad answer to its request.
      if (TELyrexCommuMgrProxy* p = TELyrexCommuMgrProxy::Instance())
        p->NotifyNeNotLogin(static_cast<unsigned long>(m_ullPhyNeId));
    }
    return QX4_BAD_ANSWER;
  }
  if (r >= 3 && r <= 9) {
    LyrexAdapterTrace(3, "Qx4 msg result : %x \n", r);
    return QX4_BAD_ANSWER;
  }
  if (r == 0x1000 || r == 0x1001) {
    if (s < 18) return Answer("Msg from ne error! \n");
    const size_t n = Be16(b, 16);
    // A count of zero is a valid empty answer and needs no bytes behind the count.
    if (n == 0) return 0;
    if (s < 19) return Answer("Msg from ne error! \n");
    size_t o = 18;
    for (size_t i = 0; i < n; ++i) {
      if (o >= s) return Answer("Msg from ne error! \n");
      if (o + 4 > s) return ParseError("Msg from ne,get Qx4 usCmdKey error! \n");
      const uint16_t code = Be16(b, o), result = Be16(b, o + 2);
      // Query records vary in size. Any result other than 0x1000 is a failure of fixed size, 2
      // bytes of code plus 16 of result and details, so o moves on by 18.
      if (result != 0x1000) {
        if (o + 18 > s) return ParseError("Msg from ne,get Qx4 fail info error! \n");
        auto* c = new TEQx4Command(code, 16, b.data() + o + 2);
        c->m_usResult = result;
        m_Commands.push_back(c);
        o += 18;
      } else {
        if (o + 5 > s) return ParseError("Msg from ne,get Qx4 CmdLen error! \n");
        const size_t len = b[o + 4];
        // A successful record is code, result, one length byte and the data. At o = 18 with a
        // length of 10, the data runs from 23 to 32 and the next record starts at 33. Checking
        // before the command is made keeps the copy inside the stream.
        if (o + 5 + len > s) return ParseError("Msg from ne,get Qx4 CmdLen error! \n");
        auto* c = new TEQx4Command(code, static_cast<int>(len), b.data() + o + 5);
        c->m_usResult = result;
        m_Commands.push_back(c);
        o += 5 + len;
      }
    }
    return 0;
  }
  if (r == 0xFFFF) {
    // The type decides the later handling: as a REPORT the message goes to the adapter registered
    // for its key instead of to a waiting request.
    SetType(REPORT);
    if (s < 18) return ParseError("Msg from ne,get Qx4 REPORT_MESSAGE_RESERVE usRspNum error! \n");
    const size_t n = Be16(b, 16);
    size_t o = 18;
    for (size_t i = 0; i < n; ++i) {
      if (o >= s) {
        LyrexAdapterAssert(o < s, "a Qx4 report shorter than its command count");
        return Answer("Msg from ne error! \n");
      }
      if (o + 2 > s) return ParseError("Msg from ne ,get Qx4 usCmdKey error! \n");
      if (o + 3 > s) return QX5_MALFORMED_STREAM;
      // Report records have no result word: a 2-byte code, a length byte and the data. The length
      // is a single byte, so one command carries at most 255 bytes.
      const size_t len = b[o + 2];
      if (o + 3 + len > s) return QX5_MALFORMED_STREAM;
      m_Commands.push_back(new TEQx4Command(Be16(b, o), static_cast<int>(len), b.data() + o + 3));
      o += 3 + len;
    }
    return 0;
  }
  LyrexAdapterTrace(3, " Unknown qx4 reserve : %#x \n", r);
  return QX4_BAD_ANSWER;
}

// Wraps raw bytes in a vector for the parser above. The temporary copy is wiped afterwards; a null
// pointer or a zero length becomes an empty stream.
uint32_t TEQx4Message::InitMessage(int handle, const unsigned char* data, unsigned long length) {
  TEByteVec copy;
  if (data != nullptr && length > 0) copy.assign(data, data + length);
  InitMessage(handle, copy);
  SecureWipe(copy.data(), copy.size(), 0);
  return 0;
}

// The adapter registers itself under protocol 2. The adapter manager does
// not own it, so unregistering it in Destroy does not delete it.
TEQx4ProtocolAdapter::TEQx4ProtocolAdapter() : TEProtocolAdapter(2) {
  if (TEAdapterManager::Instance()->RegisterProtocolAdapter(2, this, false) != 0)
    LyrexAdapterTrace(3, "TEQx4ProtocolAdapter::TEQx4ProtocolAdapter, protocol 2 is registered already\n");
}

TEQx4ProtocolAdapter* TEQx4ProtocolAdapter::Instance() {
  // Creation goes through the static lock, so threads that ask at the same time get the same
  // adapter, and its constructor registers it just once.
  return ZetoMakeUnderStaticLock(g_pQx4Adapter, [] { return new TEQx4ProtocolAdapter(); });
}

void TEQx4ProtocolAdapter::Destroy() {
  // The object stays, and the next Instance() answers it again: messages
  // still queued may name it.
  TEAdapterManager::Instance()->UnRegisterProtocolAdapter(2);
}

unsigned long TEQx4ProtocolAdapter::RequireMessageSerial() {
  std::lock_guard<std::mutex> l(m_Lock);
  // Serials run from 0 to 65534: after 65534 the counter stands at 65535, is set back to 0, and 0
  // is handed out next. A serial therefore repeats after 65535 requests.
  if (m_ullSerial == 65535) {
    m_ullSerial = 0;
    LyrexAdapterTrace(2, "TEQx4ProtocolAdapter::RequireMessageSerial, m_ulSerialNO = 0");
  }
  return static_cast<unsigned long>(m_ullSerial++);
}

unsigned long TEQx4ProtocolAdapter::HandleMessage(TEMessage* message) {
  // The lambda makes the shared dispatcher use this class's SendMessage, which picks the
  // connection itself.
  return qx_detail::DispatchMessage(message, [this](TEMessage* m) { return SendMessage(m); });
}

// Finds the connection for the message's NE by way of its GNE, checks the NM ID and the login, and
// then passes the message to the overload that takes a handle. Callers that already hold a handle
// use that overload directly and do not go through these checks.
unsigned long TEQx4ProtocolAdapter::SendMessage(TEMessage* message) {
  auto* m = dynamic_cast<TEQx4Message*>(message);
  if (m == nullptr) return ZETO_ADAPTER_WRONG_TYPE;
  // The physical id is used, as that is what the link manager and the login check know the NE by.
  const unsigned long ne = static_cast<unsigned long>(m->GetNeId(1));
  TELyrexProtocolMgr* link = TELyrexProtocolMgr::Instance();
  const unsigned long gne = static_cast<unsigned long>(link->GetGneIdByNeId(ne));
  if (gne == 0) {
    LyrexAdapterTrace(3, "TEQx4ProtocolAdapter::SendMessage, Get Handle error! \n");
    return ZETO_ADAPTER_NO_CONNECTION;
  }
  if (LyrexSmpGneBusy(gne)) return ZETO_ADAPTER_NO_CONNECTION;
  ZetoConnectorMgr* conns = ZetoConnectorMgr::Instance();
  ZetoConnector* c = TELyrexProtocolMgr::FindGneConnection(0, gne);
  // Handle and protocol type are copied while the connector is held; after the release only these
  // copies are used.
  const int handle = c != nullptr ? c->GetHandle() : -1;
  const int protType = c != nullptr ? c->GetCommuProtType() : 0;
  conns->Release(c);
  if (handle < 0) {
    LyrexAdapterTrace(3, "TEQx4ProtocolAdapter::SendMessage,  Handle is INVALID! \n");
    return ZETO_ADAPTER_NO_CONNECTION;
  }
  // Connections of protocol type 3 need no NM ID; on others the message is refused until the GNE
  // has one.
  if (protType != 3 && !link->CheckGneNmid(0, gne)) {
    LyrexAdapterTrace(3, "Apply for NM ID Fail,can not send message! \n");
    return QX5_NMID_REFUSED;
  }
  // The login check can be switched off for the whole adapter or for a single message. With no
  // proxy to ask, the NE counts as not logged in.
  if (!LyrexAdapter::g_bNoNeLogin && !m->m_bSkipLoginCheck) {
    TELyrexCommuMgrProxy* proxy = TELyrexCommuMgrProxy::Instance();
    if (proxy == nullptr || !proxy->IsNeLogin(ne)) {
      LyrexAdapterTrace(2,
                        "TEQx4ProtocolAdapter::SendMessage, ne is not login, return "
                        "NSERR_SM_NOT_LOGIN, ne phyID: %#lx(%lu-%lu), ulGneID = %#lx",
                        ne, ne >> 16, ne & 0xFFFF, gne);
      return NSERR_SM_NOT_LOGIN;
    }
  }
  return SendMessage(handle, message);
}

// Builds the stream and gives it to the link manager. The layout is the 16-byte head, a 2-byte
// command count, for each command a 2-byte code, a length byte and its data, and one closing zero
// byte. One command with 3 data bytes makes 16 + 2 + 2 + 1 + 3 + 1 = 25 bytes.
unsigned long TEQx4ProtocolAdapter::SendMessage(int handle, TEMessage* message) {
  auto* m = dynamic_cast<TEQx4Message*>(message);
  if (m == nullptr) return ZETO_ADAPTER_WRONG_TYPE;
  if (handle < 0) {
    LyrexAdapterTrace(3, " Invalid Handle ! \n");
    return ZETO_ADAPTER_NO_CONNECTION;
  }
  if (m->GetCommandCount() == 0) {
    LyrexAdapterTrace(3, " Qx4 command list contain no cmd. \n");
    return QX4_BAD_ANSWER;
  }
  // A length byte cannot say more than 255: such a command is refused
  // whole rather than sent cut short.
  for (const TEQx4Command* c : m->Commands()) {
    if (c->m_Data.size() > QX4_MAX_COMMAND_DATA) {
      LyrexAdapterTrace(3, "Qx4 command %#x carries %lu data bytes, more than 255: the message is not sent\n",
                        c->m_usCmdCode, static_cast<unsigned long>(c->m_Data.size()));
      return ZETO_ADAPTER_BAD_ARGUMENT;
    }
  }
  uint32_t version = m->m_ulNeVersion;
  // A version set on the message wins. Otherwise the proxy is asked for it, and if that fails the
  // head goes out with version 0.
  if (version == 0) {
    unsigned long v = 0;
    LyrexAppProxy4Zeto* proxy = LyrexAppProxy4Zeto::Instance();
    if (proxy != nullptr && proxy->GetNEVersion(v, static_cast<unsigned long>(m->GetNeId(1))))
      version = static_cast<uint32_t>(v);
  }
  TEByteVec stream;
  auto put = [&](uint32_t v, int n) {
    // Writes the low n bytes of v with the highest first: put(0x0801, 2) appends 08 and 01.
    for (int i = n - 1; i >= 0; --i) stream.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
  };
  TEQx4CmdHead head;
  head.m_ulNeVersion = version;
  head.m_ulSerial = static_cast<uint32_t>(m->GetMessageSerial());
  head.m_usCmdKey = m->m_usCmdKey;
  head.m_usMarker = m->m_usMarker;
  head.m_usSpare = 0xFFFF;
  head.m_usReserve = 0xFFFF;
  // All fields must be filled before the swap, since the struct's bytes are copied into the stream
  // as they stand right after it.
  head.HostToNet();
  const auto* headBytes = reinterpret_cast<const unsigned char*>(&head);
  stream.insert(stream.end(), headBytes, headBytes + sizeof(head));
  put(static_cast<uint32_t>(m->GetCommandCount()), 2);
  for (const TEQx4Command* c : m->Commands()) {
    put(c->m_usCmdCode, 2);
    put(static_cast<uint32_t>(c->m_Data.size()), 1);
    stream.insert(stream.end(), c->m_Data.begin(), c->m_Data.end());
  }
  stream.push_back(0);
  const uint32_t rc = TELyrexProtocolMgr::Instance()->SendMessage(static_cast<uint32_t>(handle), stream.data(),
                                                                  stream.size(), m->GetNeId(1), 0);
  // The link manager has framed its own copy by now, so this one can be wiped whatever the result
  // was.
  SecureWipe(stream.data(), stream.size(), 0);
  return rc;
}

int TEQx4ProtocolAdapter::CheckMessageValid(int handle, const std::vector<unsigned char>& data) {
  return TELyrexProtocolMgr::DeliverRecvData(handle, data, 2);
}

// A Qx4 request awaits its one answer under its message serial (as the
// task side registers it and HandleResponse looks it up).
unsigned long TEQx4ProtocolAdapter::CancelMessage(TEMessage* message) {
  if (message == nullptr) return 0;
  // The message maps are locked before the message itself; taking the two the other way round
  // elsewhere could deadlock.
  TEMsgMapGuard g;
  ACE_Write_Guard<ACE_RW_Thread_Mutex> w(message->Lock());
  TEMessageUnit sink;
  sink.m_ulSerial = message->GetMessageSerial();
  sink.m_ulProtocolID = GetProtocolID();
  // With the sink gone, an answer that still arrives finds no match, and HandleResponse returns
  // QX4_NO_SINK.
  TEAdapterManager::Instance()->UnRegisterSinkMessage(sink);
  return 0;
}

void TEQx4ProtocolAdapter::AddRptMsgAdapter(unsigned short key, TEMessageAdapter* adapter) {
  if (adapter == nullptr) {
    LyrexAdapterAssert(adapter != nullptr, "a null Qx4 report adapter");
    return;
  }
  std::lock_guard<std::mutex> l(m_Lock);
  // emplace leaves an existing entry alone, so the first adapter registered for a key stays and a
  // later one is ignored.
  m_RptAdapters.emplace(key, adapter);
}

// Returns null for a key without an adapter. The lock covers only the lookup, so the returned
// adapter has to outlive its use by the caller.
TEMessageAdapter* TEQx4ProtocolAdapter::GetRptMsgAdapter(unsigned short key) {
  std::lock_guard<std::mutex> l(m_Lock);
  auto it = m_RptAdapters.find(key);
  if (it == m_RptAdapters.end()) {
    LyrexAdapterTrace(3, "Qx4 report msg has no msgadapter : %d \n", key);
    return nullptr;
  }
  return it->second;
}

void TEQx4ProtocolAdapter::GetAllRegRptCmd(std::list<unsigned short>& keys) {
  std::lock_guard<std::mutex> l(m_Lock);
  // Keys are appended in map order; whatever the caller's list already holds is kept.
  for (const auto& e : m_RptAdapters) keys.push_back(e.first);
}

// Turns a received stream into a message and queues it for handling, so that the adapters run away
// from the receiving thread.
int TEQx4ProtocolAdapter::HandleReceived(int handle, uint32_t srcNeId, const TEByteVec& stream) {
  auto* m = new TEQx4Message(0, false);
  // Has to come before InitMessage, which compares the NE's GNE with the connection and notifies
  // the proxy by physical id.
  m->SetNeId(srcNeId, 1);
  const uint32_t rc = m->InitMessage(handle, stream);
  // Only these three results drop the message. Others, such as QX4_BAD_ANSWER, are still
  // delivered, so that a waiting request learns of its failed answer.
  if (rc == QX5_MALFORMED_STREAM || rc == QX5_FOREIGN_CONNECTION || rc == ZETO_ADAPTER_NO_CONNECTION) {
    if (rc == QX5_MALFORMED_STREAM) LyrexAdapterTrace(3, "Qx4 message inner parameter is wrong.\n");
    delete m;
    return static_cast<int>(rc);
  }
  return qx_detail::DeliverReceived(m, srcNeId, [](TEMessage* q) {
    // HandleAndDelete is handed along with the message and frees it after handling, so m must not
    // be used here once it is queued.
    return TEAsyncIOMgr::Instance()->AddTERspMessageData(q, qx_detail::HandleAndDelete);
  });
}
