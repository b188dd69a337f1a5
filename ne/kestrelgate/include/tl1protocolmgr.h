#pragma once
// The TL1 road (protocol 10): ZetoTL1ProtocolAdapter sends the NE messages
// of a ZetoTL1Msg as framed TL1 text on the connection of each NE's GNE,
// cuts what the NEs send into messages, joins multi-frame ones per NE and
// connection, matches responses and acknowledgements to the waiting request
// by ctag and hands autonomous messages to the report adapter of their
// command. ZetoTL1ProtocolMgr owns the two recycling timers on the Qx link
// layer's reactor (host clock) and forwards the NE registration calls.
//
// Lock order: the framework's message-map lock, then the adapter's
// communication mutex, then the locks of one communication info.

#include <ace/Event_Handler.h>
#include <ace/Thread_Mutex.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZetoConnector.h"
#include "qxcommuinfo.h"
#include "teprotocoladapter.h"
#include "tl1commuinfo.h"
#include "tl1msg.h"

class ACE_Reactor;
class TEMessageAdapter;
class ZetoTL1ResponseMsg;
class ZetoTL1InputMessage;

// Result codes of the TL1 road besides the framework's.
enum : uint32_t {
  TL1_NO_SOURCE_INFO = 0x41018001,
  TL1_NO_SOURCE_UNIT = 0x41018002,
  TL1_INPUT_TOO_LONG = 0x41018016,
  TL1_CANNOT_GENERATE = 0x41018017,
  TL1_CANNOT_CONVERT = 0x41018018,
  TL1_FOREIGN_GNE = 0x41018020,
  TL1_NO_MEMORY_COMMU = 0x4101F00E,
};

constexpr size_t MAX_INPUTMSG_LENGTH = 8192;

class ZetoTL1ProtocolAdapter : public TEProtocolAdapter {
 public:
  static ZetoTL1ProtocolAdapter* Instance();
  // The adapter when it exists; never creates it.
  static ZetoTL1ProtocolAdapter* Existing() { return m_pInstance.load(); }
  // Destroys the TL1 parser, unregisters the adapter and forgets it; the
  // object stays (messages made with it still call it).
  static void Destroy();

  // 1 .. 65535, then 1 again; 0 is never handed out.
  unsigned long RequireMessageSerial() override;
  unsigned long CancelMessage(TEMessage* message) override;
  // Type 1 is sent, 2 and 3 handled by the message itself.
  unsigned long HandleMessage(TEMessage* message) override;
  // Sends every NE message on the connection of its NE's GNE; all or
  // nothing up to the writes: 0, or the first failure found before any
  // frame leaves (0x41018018, 0x41018017, 0x41018016, 0x10000010), or the
  // first failed write's error (later frames are still written).
  unsigned long SendMessage(TEMessage* message) override;
  // The same on one given connection.
  unsigned long SendMessage(int handle, TEMessage* message) override;
  // The bytes received on a connection: the bytes consumed (a whole frame or
  // a heartbeat), 0 when more are needed, negative for a broken stream.
  int CheckMessageValid(int handle, const std::vector<unsigned char>& data) override;

  // A whole response or an acknowledgement received on a connection: handed
  // to the request waiting for its ctag when that request's NE sent it (its
  // TID; an acknowledgement names no NE) over a connection that carries
  // that NE; else refused (0x41018002 another NE, 0x41018020 another
  // connection) and the request keeps waiting.
  int HandleTL1Data(int handle, ZetoTL1Data* data);
  int HandleTL1ReportData(int handle, ZetoTL1Data* data);

  // An NE reached through its GNE's connection (commu info {NE, 0, GNE}).
  int RegisterTL1Commu(unsigned long neId, unsigned long gneId);
  int UpdateCommuInfo(unsigned long neId, unsigned long newGneId);
  int UnregisterTL1Commu(unsigned long neId);
  int UnregistConnectorReleated(int groupId, unsigned long gneId);
  // The GNE of a registered NE (0 when not registered).
  unsigned long GetGneIdByNeid(unsigned long neId);
  // The connection of group 0 for every target, else the GNE's own of
  // group 0: its handle, -1 when none.
  int GetHandleByGneid(unsigned long gneId);

  // Report adapters by command key ("REPT_ALM_EQPT"); not owned.
  void AddMmlMsgAdapter(const std::string& key, TEMessageAdapter* adapter);
  // The exact key, else the longest registered key inside a key with "_".
  TEMessageAdapter* GetMessageAdapter(const std::string& key);
  void GetAllRegRptCmd(std::list<std::string>& keys);
  void SetHandleRptMsgThrd(bool on) { m_bHandleRptMsgThrd = on; }

  void RecycleCommuInfoHandler();
  void RecycleFrameHandler();

  // Conversions between messages and parsed records.
  bool msgToTL1Data(ZetoTL1NeMsg* msg, ZetoTL1Data& data);
  void tl1DataToMsg(ZetoTL1Data& data, ZetoTL1InputMessage& msg);
  void tl1DataToMsg(ZetoTL1Data& data, ZetoTL1ResponseMsg& msg);
  bool getTL1StringFromMsg(ZetoTL1NeMsg* msg, std::string& text);
  bool getMsgFromTL1String(ZetoTL1NeMsg*& msg, const std::string& text, ZetoTL1MSGTYPE type);

  // The collecting message of a request (answers gathered per ctag) is
  // noted here, so that one whose request timed out is freed by the frame
  // recycling instead of staying for ever.
  void NoteCollector(const TEMessageUnit& source, ZetoTL1Msg* collector);
  void ForgetCollector(ZetoTL1Msg* collector);

  // Diagnostics.
  size_t GetCommuCount();
  bool HasCommuInfo(const TECommuInfoKey& key);
  size_t GetPartialCount(const TECommuInfoKey& key);
  size_t GetCollectorCount();

 private:
  ZetoTL1ProtocolAdapter();
  ~ZetoTL1ProtocolAdapter() override;
  int SendFrames(ZetoTL1Msg* m, int givenHandle);
  // What an answer of a ctag goes to.
  struct Waiting {
    TEMessageUnit sink, source;
    TEMessageInfo* info = nullptr;
    ZetoTL1Msg* collector = nullptr;
    ZetoTL1ResponseMsg* rsp = nullptr;  // the NE message in the collector
    // The trace owed once the message-map lock is released.
    enum { kNone, kNoUnit, kNoInfo } late = kNone;
  };
  static void TraceNotWaiting(const Waiting& w, uint32_t ctag);
  // The answer d for the request found in w (message-map lock held).
  int AnswerWaiting(ZetoTL1Data* d, const Waiting& w);
  // The request waiting for the answer of ctag (message-map lock held): 0
  // with w filled, else the refusal. An answer of another NE than the
  // request's (byNe: ne from the answer's TID), or over a connection (of
  // GNE target) that does not carry the request's NE, is refused.
  int FindWaiting(uint32_t ctag, bool byNe, unsigned long ne, unsigned long target, Waiting& w);
  // Whether a request of NE ne reached over the connection of GNE target
  // awaits the answer of ctag.
  bool IsAwaited(uint32_t ctag, unsigned long ne, unsigned long target);
  // Whether the answer of ctag from NE ne is for the request's NE (rsp);
  // traced when it is not.
  static bool AnswersWaitingNe(uint32_t ctag, unsigned long ne, ZetoTL1ResponseMsg* rsp);
  int DeliverComplete(ZetoTL1Msg* response);

  static std::atomic<ZetoTL1ProtocolAdapter*> m_pInstance;

  std::atomic<bool> m_bHandleRptMsgThrd{true};
  ACE_Thread_Mutex m_CommuLock;
  std::map<TECommuInfoKey, std::shared_ptr<ZetoTL1CommuInfo>> m_CommuMap;
  std::map<unsigned long, unsigned long> m_AllCommuNeMap;  // NE -> GNE
  std::map<std::string, TEMessageAdapter*> m_RptAdapters;
  std::mutex m_CollectorLock;
  std::map<ZetoTL1Msg*, TEMessageUnit> m_Collectors;
};

class ZetoTL1ProtocolMgr {
 public:
  static ZetoTL1ProtocolMgr* Instance();
  // Cancels the timers and destroys the adapter.
  static void Destroy();

  // Schedules the recycling (communication infos every 60 s, partial
  // messages every 200 s, both first at once) on the Qx link layer's reactor
  // and creates the adapter. Once.
  int Init();
  // Cancels both timers on the reactor (called when the reactor stops).
  static void CancelTimers(ACE_Reactor* reactor);
  int SendMessage(KeyInfoForHandle key, const unsigned char* data, unsigned long length);
  // An NE reached through its GNE's connection (commu info {NE, 0, GNE}).
  int RegisterTL1Commu(unsigned long neId, unsigned long gneId);
  int UpdateCommuInfo(unsigned long neId, unsigned long newGneId);
  int UnregisterTL1Commu(unsigned long neId);
  int UnregistConnectorReleated(int groupId, unsigned long gneId);
  void RecycleFrameHandler();
  void RecycleCommuInfoHandler();
  // Ticks of the timers so far in this process (0 communication infos, 1
  // partial messages), counted once each tick has run.
  static uint64_t GetTimerRuns(int which);

 private:
  ZetoTL1ProtocolMgr() = default;
  ~ZetoTL1ProtocolMgr();
  static std::atomic<ZetoTL1ProtocolMgr*> m_pInstance;
  // The recycling handlers, which live for the process (set by Init).
  ACE_Event_Handler* m_pFrameHandler = nullptr;
  ACE_Event_Handler* m_pCommuHandler = nullptr;
  long m_lFrameTimer = -1, m_lCommuTimer = -1;
  bool m_bInited = false;
};

// A TL1 text of the given type as a new message the caller owns (input,
// response or autonomous); false for an acknowledgement, a text that does
// not parse or a pointer that is not null on entry.
bool ZetoTL1TextParser(const std::string& text, ZetoTL1MSGTYPE type, ZetoTL1NeMsg*& msg);

// The connection handler hosting modules give TL1 GNE connections: frames
// are handled while they are cut; a dropped connection forgets the infos of
// its NEs (the events then go to the hosting module, which re-registers its
// NEs and logs in again once connected).
class ZetoTL1ConnectionHandler : public ZetoConnectionHandler {
 public:
  using Event = std::function<void(ZetoConnector&)>;
  ZetoTL1ConnectionHandler(Event onConnected = nullptr, Event onDisconnected = nullptr)
      : m_OnConnected(std::move(onConnected)), m_OnDisconnected(std::move(onDisconnected)) {}
  int CheckMessageValid(int handle, const std::vector<unsigned char>& data) override {
    return ZetoTL1ProtocolAdapter::Instance()->CheckMessageValid(handle, data);
  }
  void HandleRecvData(ZetoConnector&, const unsigned char*, size_t) override {}
  void OnConnected(ZetoConnector& c) override {
    if (m_OnConnected) m_OnConnected(c);
  }
  void OnDisconnected(ZetoConnector& c) override;

 private:
  Event m_OnConnected, m_OnDisconnected;
};
