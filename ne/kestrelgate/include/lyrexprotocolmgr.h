#pragma once
// The Qx link layer manager: the process-wide singleton every Qx road goes
// through. It holds
// - one commu info per (NE, connection group, GNE) in the commu map, and the
//   NE -> GNE map of the NEs the host registered;
// - the packet counter, the framing of sent messages and the sent messages
//   kept for the NEs' resend requests;
// - a reactor on its own thread with three periodic timers on the host
//   clock: recycle (keep-alive), link test (60 s) and frame ageing (900 s);
// - the receive path: packets cut from a GNE connection are checked,
//   EQX and PLQP traffic passed on, Qx message packets reassembled by the
//   NE's commu info and handed to the Qx message handler;
// - the Qx print settings and the no-print command tables.
//
// Lock order: commu-map lock before the rubbish lock and before any lock of
// a commu info. A commu info is used outside the commu-map lock only with a
// reference held; taken out of the map it waits on the rubbish list until
// the link timer finds its last reference gone.

#include <ace/Event_Handler.h>
#include <ace/Thread_Manager.h>
#include <ace/Thread_Mutex.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qxcommuinfo.h"
#include "qxkeptpackets.h"

class ACE_Reactor;
class ZetoConnector;
class TEQxRecycleHandler;
class TEQxLinkHandler;
class TEQxFrameHandler;

// Receiver of EQX packets, installed after Init; its result is ignored.
class EqxDataHandler {
 public:
  virtual ~EqxDataHandler() = default;
  virtual int HandleEqxData(const TEByteVec& packet, size_t length) = 0;
};

// Receiver of complete Qx messages (reassembled, decompressed): the Qx4 and
// Qx5 message layers. `qx5` tells the version read from the first byte.
// The result: 0 handled, else a code that is traced.
class TEQxMessageHandler {
 public:
  virtual ~TEQxMessageHandler() = default;
  virtual int HandleQxMessage(int handle, uint32_t srcNeId, bool qx5, TEByteVec& message) = 0;
  // The same with the packet's destination word, which names the GNE of a
  // packet through the SMP peer; by default it is not looked at.
  virtual int HandleQxMessageTo(int handle, uint32_t srcNeId, uint32_t dstWord, bool qx5, TEByteVec& message) {
    (void)dstWord;
    return HandleQxMessage(handle, srcNeId, qx5, message);
  }
};

// Result codes of the link layer besides those of the framework.
enum : uint32_t {
  QX_NO_MEMORY_COMMU = 0x4101F00E,  // no memory for a commu info
};
constexpr int QX_UNSUPPORTED_PROTOCOL = -1;
constexpr int QX_SHORT_BUFFER = -2;

class TELyrexProtocolMgrImpl_;

// The link layer's interface, without data: the operations of the host and
// the adapters in their order. The one instance is a TELyrexProtocolMgrImpl_.
class TELyrexProtocolMgr {
 public:
  // The instance, made on first use.
  static TELyrexProtocolMgrImpl_* Instance();
  // The link layer's tear-down through DestroySelf: 0 once the manager is
  // gone (or there was none), -1 when it could not be deleted (no static
  // object lock) and still runs.
  static int64_t Destroy();

  // Deletes the singleton and clears the instance pointer. 0.
  virtual int64_t DestroySelf() = 0;
  virtual uint64_t Init() = 0;
  virtual uint32_t RegisterCommu(uint64_t neId, uint64_t gneId, uint8_t wait) = 0;
  virtual uint64_t UpdateCommuInfo(uint64_t neId, uint64_t newGneId) = 0;
  virtual uint64_t UnregisterCommu(uint64_t neId) = 0;
  virtual uint64_t UnregistConnectorReleated(int groupId, uint64_t gneId) = 0;
  virtual ACE_Reactor* GetReactor() = 0;
  virtual int GetPlaceholderA() = 0;
  virtual int GetStringListA(std::vector<std::string>& list) = 0;
  virtual int GetPlaceholderB() = 0;
  virtual int GetStringListB(std::vector<std::string>& list) = 0;
  virtual bool IsQx5NoPrintCmd(uint16_t tableValue) = 0;
  virtual bool IsQx4NoPrintCmd(uint16_t tableValue) = 0;
  virtual bool HasQx5NoPrintCmd(const char* buf, long length) = 0;
  virtual bool HasQx4NoPrintCmd(const char* buf, long length) = 0;
  virtual int32_t HandleRecvData(int handle, const TEByteVec& buf, uint64_t protocol) = 0;
  virtual uint32_t GetHandleByGneId(uint64_t gneId) = 0;
  virtual uint64_t GetGneIdByNeId(uint64_t neId) = 0;
  virtual uint32_t SendMessage(uint32_t handle, const unsigned char* data, uint64_t length, uint64_t neId,
                               uint8_t priority) = 0;
  virtual bool CheckGneNmid(int groupId, uint64_t gneId) = 0;
  virtual void ZetoCommuInitCfgEnv() = 0;
  virtual uint32_t SetEqxDataHandler(EqxDataHandler* handler) = 0;
  virtual ~TELyrexProtocolMgr() = default;
  virtual bool IsPrintEQXLog() const = 0;
  virtual bool IsPrintPLQPLog() const = 0;

  // The connection that carries a GNE's traffic: the one of (group,
  // 0xFFFFFFFF) that serves every GNE of the group, else the GNE's own
  // (group, GNE). Null when neither; a found
  // one is given back with ZetoConnectorMgr::Release.
  static ZetoConnector* FindGneConnection(uint64_t groupId, uint64_t gneId);
  // Whether the connection of the handle is the SMP peer's link in the SMP
  // process (group 0, target 0xFFFFFFFF): its packets name their GNE in the
  // destination word.
  static bool IsSmpConnection(int handle);
  // HandleRecvData of the manager for the connections' reader threads: a
  // packet that comes while the manager is being destroyed is consumed and
  // dropped, and Destroy waits for the packets in hand, so that no reader
  // runs in a manager whose commu infos are going.
  static int32_t DeliverRecvData(int handle, const TEByteVec& buf, uint64_t protocol);
  // The table value of a command code.
  static uint16_t TableValue(uint16_t code) { return static_cast<uint16_t>((code >> 8) | (code << 8)); }
};

class TELyrexProtocolMgrImpl : public TELyrexProtocolMgr {
 public:
  static TELyrexProtocolMgrImpl_* Instance() { return TELyrexProtocolMgr::Instance(); }
  static int64_t Destroy() { return TELyrexProtocolMgr::Destroy(); }
};

// The link layer's state and its operations.
class TELyrexProtocolMgrImpl_ : public TELyrexProtocolMgrImpl, public TEQxLinkIF {
 public:
  int64_t DestroySelf() override;

  // Starts the link layer: reactor and its thread, the timers (recycle and
  // link unless loopback is off), the Qx5 serial registry when it is on,
  // the print settings. Once; later calls return 0 and change nothing.
  uint64_t Init() override;
  ACE_Reactor* GetReactor() override { return m_pReactor; }

  // NEs of the host, each reached through its GNE's connection in group 0
  // (commu info {NE, 0, GNE}). RegisterCommu applies the NMID when the NE is
  // its own GNE (wait: block until answered, at most 5 s on the host clock).
  uint32_t RegisterCommu(uint64_t neId, uint64_t gneId, uint8_t wait) override;
  // Moves an NE to another GNE.
  uint64_t UpdateCommuInfo(uint64_t neId, uint64_t newGneId) override;
  uint64_t UnregisterCommu(uint64_t neId) override;
  // Forgets every commu info of (group, GNE) and every NE mapped to the GNE.
  uint64_t UnregistConnectorReleated(int groupId, uint64_t gneId) override;
  void RecycleTEQxCommuInfo(TEQxCommuInfo* commuInfo);
  // The GNE of a registered NE, 0 when not registered.
  uint64_t GetGneIdByNeId(uint64_t neId) override;
  // The handle of the connection of group 0 that carries a GNE's traffic
  // (FindGneConnection), 0xFFFFFFFF when none.
  uint32_t GetHandleByGneId(uint64_t gneId) override;
  // The handle of the connection that serves a registered NE: its GNE's;
  // 0xFFFFFFFF when not registered or not connected.
  uint32_t GetHandleByNeId(uint64_t neId);
  // Whether the GNE's NMID is answered; applies it first (waiting up to 5 s)
  // when it is neither answered nor awaited.
  bool CheckGneNmid(int groupId, uint64_t gneId) override;
  void MarkAllNmidApplied() override;

  // Lists that nothing in the system fills.
  int GetPlaceholderA() override { return 0; }
  int GetPlaceholderB() override { return 0; }
  int GetStringListA(std::vector<std::string>&) override { return 0; }
  int GetStringListB(std::vector<std::string>&) override { return 0; }

  // Frames (compressing when worth it), keeps and writes a message to an
  // NE: 0; 0x10000010 without a connection for the handle; -5 for a
  // payload over 231540 bytes; zlib's code when compression fails; the
  // write's error when the bytes could not be written.
  uint32_t SendMessage(uint32_t handle, const unsigned char* data, uint64_t length, uint64_t neId,
                       uint8_t priority) override;
  // One received packet at the front of buf: the bytes consumed, 0 when
  // more are needed, -1 for a protocol other than 2 or 3, -2 under 16
  // bytes, -5 for a packet over 934 bytes or one that does not read.
  int32_t HandleRecvData(int handle, const TEByteVec& buf, uint64_t protocol) override;
  // Reassembly through the commu info of the packet's sender: 1 when data
  // holds a complete message, 0 when nothing yet, negative on errors.
  int32_t UnwrapMessage(int handle, TEQxPacket& packet, TEByteVec& data);
  void SetRecvDataFlag(int handle, const TEQxPacketHead& head);

  // Installs the EQX receiver: 0; 0xFFFFFFFF for null, which changes nothing.
  uint32_t SetEqxDataHandler(EqxDataHandler* handler) override;
  void SetQxMessageHandler(TEQxMessageHandler* handler);

  // Timer bodies (the reactor thread runs them).
  void RecycleTimeHandler();
  void LinkTimeHandler();
  void FrameTimeHandler();

  // State for diagnostics.
  size_t GetCommuCount();
  size_t GetRubbishCount();
  // Commu infos made for packets of NEs the host did not register.
  size_t GetUnregisteredCommuCount();
  bool HasCommuInfo(const TECommuInfoKey& key);
  // A reference to the commu info of the key (DropCommuRef gives it back), or
  // null.
  TEQxCommuInfo* GetCommuInfo(const TECommuInfoKey& key);
  void DropCommuRef(TEQxCommuInfo* commuInfo);
  TEQxKeptPackets& KeptPackets() { return *m_pKept; }
  // Timer periods run so far (recycle, link, frame).
  uint64_t GetTimerRuns(int which) const;

  // TEQxLinkIF: what commu infos ask of the link layer.
  int WriteQxData(const KeyInfoForHandle& key, const unsigned char* data, size_t length) override;
  void SendReplyFrame(int handle, const TEQxPacketHead& packet, const TEQxFrameHead& frame, uint8_t frameType) override;
  void ResendPacket(int handle, uint32_t neId, uint16_t packetNo) override;
  bool ResendFrame(int handle, uint32_t neId, uint16_t packetNo, uint8_t frameIndex) override;
  void SendInvalidFrame(int handle, const TEQxPacket& request) override;
  void RemoveKeptPacket(int handle, uint32_t neId, uint16_t packetNo) override;
  void RaiseNmidEvent() override;
  bool IsStopping() const override;
  bool IsSmpProcess() const override;

  // Reads the TRANS switches and the no-print command lists and rebuilds
  // both no-print tables. Called once at start-up.
  void ZetoCommuInitCfgEnv() override;

  bool IsPrintEQXLog() const override { return m_bPrintEQXLog; }
  bool IsPrintPLQPLog() const override { return m_bPrintPLQPLog; }
  bool IsPrintDCNTest() const { return m_bPrintDCNTest; }
  bool IsPrintLoopback() const { return m_bPrintLoopback; }
  bool IsForceLoopback() const { return m_bForceLoopback; }
  int GetRspRptTimeCostToLog() const { return m_nRspRptTimeCostToLog; }

  // Table lookups with the table value of a code: its first wire byte as
  // the low byte, the second as the high byte (0x4004 looks up 0x0440).
  bool IsQx5NoPrintCmd(uint16_t tableValue) override;
  bool IsQx4NoPrintCmd(uint16_t tableValue) override;
  // True when some position p holds a no-print code at p, p + 1 with two
  // zero bytes after it. Buffers under 4 bytes give false.
  bool HasQx5NoPrintCmd(const char* buf, long length) override;
  bool HasQx4NoPrintCmd(const char* buf, long length) override;

  // Sum of the bytes modulo 65536 (frame checksum of protocol type 3).
  uint16_t CalcChecksum(const unsigned char* data, long length) const;

 private:
  friend class TELyrexProtocolMgr;
  TELyrexProtocolMgrImpl_();
  ~TELyrexProtocolMgrImpl_() override;
  void Stop();
  // The first steps of the stop, once: the response assembly stopped, the
  // timers cancelled, the reactor's loop ended and its thread joined.
  void Quiesce();
  static ACE_THR_FUNC_RETURN ProcessTimerEventLoop(void* arg);
  // Finds or creates the commu info of key with a reference taken; created
  // tells which. Null on allocation failure.
  TEQxCommuInfo* FindOrCreate(const TECommuInfoKey& key, bool& created);
  // Moves a commu info to the rubbish list (commu-map lock held).
  void ToRubbish(TEQxCommuInfo* commuInfo);
  // Drops the empty entries of the commu map and gives the commu infos that
  // `due` picks, each with a reference taken (DropCommuRef gives it back).
  std::vector<TEQxCommuInfo*> TakeDueCommus(
      const std::function<bool(const TECommuInfoKey& key, TEQxCommuInfo& commuInfo)>& due);
  // Commu infos of NEs the host did not register (the first four with the
  // commu-map lock held): noted when made, touched on every packet, forgotten when
  // they leave the map; the least recently heard are dropped beyond the
  // most, and those silent for the idle time by the timers.
  void NoteUnregisteredLocked(const TECommuInfoKey& key);
  void TouchUnregisteredLocked(const TECommuInfoKey& key);
  void ForgetUnregisteredLocked(const TECommuInfoKey& key);
  void DropUnregisteredLocked(const TECommuInfoKey& key, const char* why);
  void AgeUnregistered();
  void DeliverMessage(int handle, const TEQxPacket& packet, const unsigned char* received, size_t receivedLen,
                      TEByteVec& message);
  int WriteKey(uint32_t ne, int handle, const unsigned char* data, size_t length);
  void DeleteCommuInfo(TEQxCommuInfo* commuInfo);
  void FillQx5Table(const std::vector<uint16_t>& extra);
  void FillQx4Table(const std::vector<uint16_t>& extra);
  static bool Has(const unsigned char* table, const char* buf, long length);

  static TELyrexProtocolMgrImpl_* m_pInstance;

  // Process-wide switches, written once at start-up, read without a lock.
  bool m_bPrintEQXLog = false;
  bool m_bPrintPLQPLog = false;
  bool m_bPrintDCNTest = false;
  bool m_bPrintLoopback = false;
  bool m_bForceLoopback = false;
  int m_nRspRptTimeCostToLog = 5000;

  ACE_Thread_Mutex m_Qx5TableLock;
  ACE_Thread_Mutex m_Qx4TableLock;
  std::vector<unsigned char> m_Qx5NoPrint;  // 65536 entries
  std::vector<unsigned char> m_Qx4NoPrint;  // 65536 entries

  ACE_Thread_Mutex m_CommuLock;
  std::map<TECommuInfoKey, TEQxCommuInfo*> m_CommuMap;  // holds one reference each
  std::map<uint64_t, uint64_t> m_AllCommuNeMap;  // NE -> GNE
  struct TEUnregisteredCommu {
    std::list<TECommuInfoKey>::iterator m_itLru;
    int64_t m_llHeardNs = 0;
  };
  std::list<TECommuInfoKey> m_UnregisteredLru;  // least recently heard first
  std::map<TECommuInfoKey, TEUnregisteredCommu> m_Unregistered;
  ACE_Thread_Mutex m_RubbishLock;
  std::list<TEQxCommuInfo*> m_Rubbish;
  ACE_Thread_Mutex m_PacketNoLock;
  uint16_t m_usPacketNo = 0;
  std::unique_ptr<TEQxKeptPackets> m_pKept;
  ACE_Thread_Mutex m_NmidEventLock;
  bool m_bNmidEvent = false;

  std::atomic<EqxDataHandler*> m_pEqxHandler{nullptr};
  std::atomic<TEQxMessageHandler*> m_pMsgHandler{nullptr};

  bool m_bInited = false;
  bool m_bQuiesced = false;
  std::atomic<bool> m_bStopping{false};
  ACE_Reactor* m_pReactor = nullptr;
  ACE_Thread_Manager m_ThreadMgr;
  int m_nThreadGroup = -1;
  int m_nClockListener = -1;
  TEQxRecycleHandler* m_pRecycleTimer = nullptr;
  TEQxLinkHandler* m_pLinkTimer = nullptr;
  TEQxFrameHandler* m_pQxFrameHandler = nullptr;
  long m_lRecycleTimerId = -1, m_lLinkTimerId = -1, m_lFrameTimerId = -1;
  std::atomic<uint64_t> m_TimerRuns[3] = {{0}, {0}, {0}};
};
