#pragma once
// The adapter framework: protocol adapters registered by id, the maps that
// pair the messages sent for a request (sinks) with the request (source),
// and the callback that dumps protocol data.
//
// Lock order: the message-map lock (re-entrant, outermost), then a
// message's own lock.

#include <ace/RW_Thread_Mutex.h>
#include <ace/Recursive_Thread_Mutex.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

class TEMessage;
class TEMessageAdapter;

// Identity of one message within the framework.
struct TEMessageUnit {
  unsigned long m_ulSerial = 0;
  unsigned long m_ulProtocolID = 0;
  unsigned long m_ulThird = 0;
  bool operator<(const TEMessageUnit& o) const {
    if (m_ulSerial != o.m_ulSerial) return m_ulSerial < o.m_ulSerial;
    if (m_ulProtocolID != o.m_ulProtocolID) return m_ulProtocolID < o.m_ulProtocolID;
    return m_ulThird < o.m_ulThird;
  }
  bool operator==(const TEMessageUnit& o) const {
    return m_ulSerial == o.m_ulSerial && m_ulProtocolID == o.m_ulProtocolID && m_ulThird == o.m_ulThird;
  }
};

// What the framework keeps for a source message while its sinks are awaited.
struct TEMessageInfo {
  TEMessage* m_pSourceMessage = nullptr;
  TEMessage* m_pSinkMessage = nullptr;
  unsigned long m_ulSinkCount = 0;
  void* m_pUserParam = nullptr;
  TEMessageAdapter* m_pMessageAdapter = nullptr;
  void AddSinkMessage(const TEMessageUnit&) { ++m_ulSinkCount; }
  void DeleteSinkMessage(const TEMessageUnit&) {
    if (m_ulSinkCount > 0) --m_ulSinkCount;
  }
};

// Base of the protocol adapters; hands out message serials.
class ZetoProtocolAdapter {
 public:
  explicit ZetoProtocolAdapter(unsigned long protocolId) : m_ulProtocolID(protocolId) {}
  virtual ~ZetoProtocolAdapter() = default;
  unsigned long GetProtocolID() const { return m_ulProtocolID; }
  // The next serial of this adapter (1, 2, ...; 0 is skipped on wrap).
  virtual unsigned long RequireMessageSerial();
  // The message operations of a protocol: cancelling a message, handling
  // one (a request is sent, an answer or report handed on), sending one
  // (on the connection the adapter finds, or on a given one) and taking
  // the bytes received on a connection (how many it consumed). Not
  // supported here: -1.
  virtual unsigned long CancelMessage(TEMessage* message) {
    (void)message;
    return static_cast<unsigned long>(-1);
  }
  virtual unsigned long HandleMessage(TEMessage* message) {
    (void)message;
    return static_cast<unsigned long>(-1);
  }
  virtual unsigned long SendMessage(TEMessage* message) {
    (void)message;
    return static_cast<unsigned long>(-1);
  }
  virtual unsigned long SendMessage(int handle, TEMessage* message) {
    (void)handle, (void)message;
    return static_cast<unsigned long>(-1);
  }
  virtual int CheckMessageValid(int handle, const std::vector<unsigned char>& data) {
    (void)handle, (void)data;
    return -1;
  }

 protected:
  std::mutex m_serialMutex;
  unsigned long m_ulSerialNO = 0;
  unsigned long m_ulProtocolID;
};

// Base of the message adapters that translate a source message into sinks.
class TEMessageAdapter {
 public:
  // The protocol adapter the adapter's source messages come from and the one
  // its sink messages go to (either may be null). The sink's protocol id is
  // taken here: a protocol adapter whose Destroy deletes it leaves the
  // pointer stale, and the id is what the choice of an adapter compares.
  TEMessageAdapter(ZetoProtocolAdapter* srcAdapter = nullptr, ZetoProtocolAdapter* sinkAdapter = nullptr)
      : m_pSrcAdapter(srcAdapter),
        m_pSinkAdapter(sinkAdapter),
        m_ulSinkProtocolID(sinkAdapter != nullptr ? sinkAdapter->GetProtocolID() : 0) {}
  virtual ~TEMessageAdapter() = default;
  ZetoProtocolAdapter* GetSrcAdapter() const { return m_pSrcAdapter; }
  ZetoProtocolAdapter* GetSinkAdapter() const { return m_pSinkAdapter; }
  // The sink protocol adapter's id (0 without a sink).
  unsigned long GetSinkProtocolID() const { return m_ulSinkProtocolID; }
  // Whether the adapter translates the message: none here.
  virtual bool CanTranslate(TEMessage* message) {
    (void)message;
    return false;
  }
  // Translates and sends the message: 0, or an error (-1 here).
  virtual int HandleMessage(TEMessage* message) {
    (void)message;
    return -1;
  }
  // A response of a sink for a source; `last` when no further one follows.
  virtual int HandleResponse(TEMessage* response, TEMessage* source, void* userParam, bool last) {
    (void)response, (void)source, (void)userParam, (void)last;
    return 0;
  }
  virtual int HandleReport(TEMessage* report) {
    (void)report;
    return 0;
  }
  // A send of the message failed after it was handed on: nothing here, 0.
  virtual int HandleAsyncError(TEMessage* message) {
    (void)message;
    return 0;
  }
  // A sink the adapter keeps to itself for a source: not kept here, -1.
  virtual int RegisterPrivateMessage(TEMessage* source, TEMessage* sink) {
    (void)source, (void)sink;
    return -1;
  }
  // The sink as awaited by the source, which the maps hold already (both
  // maps, the source's awaited count one more): 0, or -1 when either is
  // missing or the source is not registered.
  virtual int RegisterMessage(TEMessage* source, TEMessage* sink);

 private:
  ZetoProtocolAdapter* m_pSrcAdapter;
  ZetoProtocolAdapter* m_pSinkAdapter;
  unsigned long m_ulSinkProtocolID;
};

class TEAdapterManager {
 public:
  static TEAdapterManager* Instance();
  static void Destroy();

  // 0 on success; non-zero when the id is taken or the adapter is null.
  int RegisterProtocolAdapter(unsigned long id, ZetoProtocolAdapter* adapter, bool owned);
  int UnRegisterProtocolAdapter(unsigned long id);
  ZetoProtocolAdapter* GetProtocolAdapter(unsigned long id);

  // Sink unit -> source unit.
  bool InsertToUnitMap(const TEMessageUnit& sink, const TEMessageUnit& source);
  TEMessageUnit FindSrcMsgUnit(const TEMessageUnit& sink, bool& found);
  bool EraseFromUnitMap(const TEMessageUnit& sink);
  // Source unit -> info.
  bool InsertToInfoMap(const TEMessageUnit& source, const TEMessageInfo& info);
  TEMessageInfo* FindSrcMsgInfo(const TEMessageUnit& source, bool& found);
  bool EraseFromInfoMap(const TEMessageUnit& source);
  // Drops the info of a source and every sink entry that points at it.
  void UnRegisterSourceMessage(const TEMessageUnit& source);
  void UnRegisterSinkMessage(const TEMessageUnit& sink);
  // The first sink still paired with a source; false when it has none.
  bool FirstSinkOf(const TEMessageUnit& source, TEMessageUnit& sink);
  size_t UnitMapSize();
  size_t InfoMapSize();

  // The one process-wide, re-entrant lock over both maps. A lookup and the
  // change it leads to are done under one hold, also across a message
  // adapter's HandleResponse, which may take it again on the same thread.
  int AcquireMsgMapMtx() { return m_msgMapMtx.acquire(); }
  int ReleaseMsgMapMtx() { return m_msgMapMtx.release(); }
  // Releases every hold the calling thread has on the map lock (it must
  // hold it): how many it held, for AcquireMsgMapMtx(n).
  int ReleaseMsgMapMtxFully();
  void AcquireMsgMapMtx(int times);

  TEAdapterManager(const TEAdapterManager&) = delete;
  TEAdapterManager& operator=(const TEAdapterManager&) = delete;

 private:
  TEAdapterManager() = default;
  ~TEAdapterManager();

  ACE_Recursive_Thread_Mutex m_msgMapMtx;
  // Erases a sink's entry and its place among its source's sinks.
  void EraseSink(std::map<TEMessageUnit, TEMessageUnit>::iterator it);
  std::map<TEMessageUnit, TEMessageUnit> m_unitMap;
  // Source unit -> the sinks m_unitMap pairs with it, so that a source's
  // sinks are dropped without a walk over every outstanding sink.
  std::map<TEMessageUnit, std::vector<TEMessageUnit>> m_sinksOf;
  std::map<TEMessageUnit, TEMessageInfo> m_infoMap;
  // Entries of the two unit maps let go, kept (up to kSpareEntries each) to
  // take the next pairing without an allocation; under m_msgMapMtx.
  using UnitNode = std::map<TEMessageUnit, TEMessageUnit>::node_type;
  using SinksNode = std::map<TEMessageUnit, std::vector<TEMessageUnit>>::node_type;
  static constexpr size_t kSpareEntries = 64;
  void KeepSpare(UnitNode node);
  void KeepSpare(SinksNode node);
  std::vector<UnitNode> m_spareUnits;
  std::vector<SinksNode> m_spareSinks;
  std::mutex m_adapterMutex;
  struct AdapterEntry {
    ZetoProtocolAdapter* adapter;
    bool owned;
  };
  std::map<unsigned long, AdapterEntry> m_adapters;
};

// Holds the message-map lock for a scope.
class TEMsgMapGuard {
 public:
  TEMsgMapGuard();
  ~TEMsgMapGuard();
  TEMsgMapGuard(const TEMsgMapGuard&) = delete;
  TEMsgMapGuard& operator=(const TEMsgMapGuard&) = delete;
};

// Dump types of protocol data (the first argument of the callback's type).
enum EZetoAdpterTraceType {
  QX_SEND_DATA = 1,
  QX_RECV_DATA = 2,
  MML_SEND_DATA = 3,
  TL1_RECV_DATA = 4,
  TL1_SEND_DATA = 5,
  MML_RECV_DATA = 6,
  SBI_SEND_DATA = 7,
  SBI_RECV_DATA = 8,
  CMDANDFDC_SEND_DATA = 9,
  CMDANDFDC_RECV_DATA = 10,
  TL1_SBI_SEND_DATA = 11,
  TL1_SBI_RECV_DATA = 12,
  SMP_SEND_DATA = 13,
  SMP_RECV_DATA = 14,
};

typedef void (*TraceHexDataCBFunc)(const char* data, int length, int type, unsigned long arg);
// Installs the dump callback (null removes it); the last one installed wins.
void RegisterTraceHexDataCBFunc(TraceHexDataCBFunc func);
// Hands protocol data to the installed callback; nothing without one.
void TraceHexData(const char* data, int length, int type, unsigned long arg);
