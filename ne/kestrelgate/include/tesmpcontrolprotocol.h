#pragma once
// SMP (protocol 11): the second road to the NEs. One connection to an SMP
// peer (group 0, target 0xFFFFFFFF) carries control commands (connect,
// disconnect, add and delete a GNE, log in and register an NE, connection
// states) as "k=v,k=v;" text, and in both directions the NE traffic of the
// other protocols wrapped in frames: 3 to the NEs, 4 from them.
//
// A frame: a 24-byte head of six big-endian 32-bit words (DstNEID, GneID,
// ProtocolID, CmdCode, DataLen, Serial; Serial 0xFFFFFFFF marks a report),
// then DataLen bytes. The frame length is 16-bit: a head announcing more
// than 65511 data bytes is refused and the connection reset.

#include <ace/Thread_Mutex.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZetoConnector.h"
#include "asn1adapter.h"
#include "teprotocoladapter.h"

class TEQxCommuInfo;
struct TEQxPacket;

enum ESMPCmdCode : uint32_t {
  CMD_SMP_CONNCECT_GNE = 1,
  CMD_SMP_DISCONNECT_GNE = 2,
  CMD_SMP_NE_DATA_SEND = 3,
  CMD_SMP_NE_DATA_RECEIVE = 4,
  CMD_SMP_ADD_GNE = 5,
  CMD_SMP_DEL_GNE = 6,
  CMD_SMP_LOGIN_NE = 7,
  CMD_SMP_REGIST_NE = 8,
  CMD_SMP_GET_CONNSTATE = 9,
};

constexpr uint32_t SMP_REPORT_SERIAL = 0xFFFFFFFFu;
constexpr uint32_t SMP_MAX_DATA_LEN = 65535u - 24u;
constexpr int SMP_FRAME_TOO_LONG = -6;

struct TESMPControlPacketHead {
  uint32_t DstNEID = 0, GneID = 0, ProtocolID = 11, CmdCode = 0, DataLen = 0, Serial = 0;
  void HostToNet();
  void NetToHost();
  // 0, or -2 for fewer than 24 bytes; the words come out in host order.
  int ReadFromStream(const std::vector<unsigned char>& bytes);
};

class TESMPMessage : public TEMessage {
 public:
  TESMPMessage();
  // Zeroes the data and the head.
  ~TESMPMessage() override;
  TESMPMessage(const TESMPMessage&) = delete;
  TESMPMessage& operator=(const TESMPMessage&) = delete;

  void SetDstNEID(uint32_t v) { m_head.DstNEID = v; }
  uint32_t GetDstNEID() const { return m_head.DstNEID; }
  void SetGneID(uint32_t v) { m_head.GneID = v; }
  uint32_t GetGneID() const { return m_head.GneID; }
  void SetCmdCode(uint32_t v) { m_head.CmdCode = v; }
  uint32_t GetCmdCode() const { return m_head.CmdCode; }
  void SetProtocolID(uint32_t v) { m_head.ProtocolID = v; }
  uint32_t GetProtocolID() const { return m_head.ProtocolID; }
  void SetSessionHandle(uint32_t h) { m_ulSessionHandle = h; }
  uint32_t GetSessionHandle() const { return m_ulSessionHandle; }
  void InitHead(const TESMPControlPacketHead& h) { m_head = h; }
  TESMPControlPacketHead GetHead() const { return m_head; }
  // The head's Serial word (the framework serial is TEMessage's).
  uint32_t GetHeadSerial() const { return m_head.Serial; }

  unsigned long GetDataLen() const { return static_cast<unsigned long>(m_data.size()); }
  unsigned long GetLenWithHead() const { return GetDataLen() + 24; }
  std::vector<unsigned char> GetDataBuff() const { return m_data; }
  void SetDataBuff(const std::vector<unsigned char>& bytes, unsigned long size);
  int AddOneCommand(const std::string& command);
  int AddOneKeyValue(std::string& command, std::string parameter);
  int GetAllCommand(std::vector<std::string>& commands) const;
  static int GetValueByKey(const std::string& command, std::map<std::string, std::string>& values);
  // The frame in wire order (the caller deletes it), null with no data.
  std::vector<unsigned char>* GetBuffWithHead();
  // -2 head unreadable, -3 data missing, else the frame length.
  int ReadFromStream(const std::vector<unsigned char>& bytes);

  int HandleMessage() override;
  int HandleResponseMessage();
  int HandleReportMessage();

 private:
  TESMPControlPacketHead m_head;
  std::vector<unsigned char> m_data;
  uint32_t m_ulSessionHandle = 0;
};

class TESMPControlProtocolAdapter : public TEProtocolAdapter {
 public:
  static TESMPControlProtocolAdapter* Instance();
  static TESMPControlProtocolAdapter* Existing();
  static void Destroy();

  // 0 .. 65534, then 0 again: no request carries the report marker.
  unsigned long RequireMessageSerial() override;
  unsigned long CancelMessage(TEMessage*) override { return 0; }
  unsigned long HandleMessage(TEMessage* message) override { return SendMessage(message); }
  // Writes one TESMPMessage on the SMP connection: 0, -1 (no message, no
  // connection, no data) or the write's error.
  unsigned long SendMessage(TEMessage* message) override;
  using TEProtocolAdapter::SendMessage;
  // The bytes received on the SMP connection: a frame's length, 0 or -2
  // when more are needed, another negative value for a broken stream.
  int CheckMessageValid(int handle, const std::vector<unsigned char>& data) override;

  void AddRptMsgAdapter(unsigned short code, TEMessageAdapter* adapter);
  TEMessageAdapter* GetRptMsgAdapter(unsigned short code);

  // Qx packets of the NEs reached through SMP (their commu infos).
  int HandleQXCommuInfo(int handle, TEQxPacket& packet, std::vector<unsigned char>& bytes);
  int CanSendMessage(int group, unsigned long neId, bool);
  // The write's result.
  int SendToOutBuffer(int handle, unsigned char* data, unsigned long length, const unsigned long&,
                      const unsigned long& neId);
  size_t SendPermissionCount();

  // The SMP connection's handle, -1 without one.
  static int SmpHandle();

 private:
  TESMPControlProtocolAdapter();
  ~TESMPControlProtocolAdapter() override;

  ACE_Thread_Mutex m_SendLock;
  std::map<uint64_t, TEQxCommuInfo*> m_SendInfos;
  std::map<unsigned short, TEMessageAdapter*> m_RptAdapters;
  std::mutex m_SerialLock;
  unsigned long m_ulSmpSerial = 0;
};

// Registers a report adapter for an SMP command code at load time.
class TEInitSMPReportMsgAdapter {
 public:
  TEInitSMPReportMsgAdapter(unsigned short code, TEMessageAdapter* adapter) {
    TESMPControlProtocolAdapter::Instance()->AddRptMsgAdapter(code, adapter);
  }
};

// The hosting module's GNE callbacks: connect, disconnect, get and set the
// GNE's SMP state. Each request returns the callback's result, or -1 when
// none is registered.
class TESMPConnectMgr {
 public:
  typedef int (*Callback)(unsigned long gneId);
  static TESMPConnectMgr* Instance();
  static void Destroy();
  int RegisterConnectInfo(Callback f);
  int RegisterDisConnectInfo(Callback f);
  int RegisterGetGneState(Callback f);
  int RegisterSetGneState(Callback f);
  int RequestConnect(unsigned long gneId);
  int RequestDisconnect(unsigned long gneId);
  int GetGneState(unsigned long gneId);
  int SetGneState(unsigned long gneId);

 private:
  TESMPConnectMgr() = default;
  Callback m_connect = nullptr, m_disconnect = nullptr, m_getState = nullptr, m_setState = nullptr;
};

// True in the SMP process: bEnableSMP on and process number 4025.
bool LyrexIsSmpProcess();
// In the SMP process, whether sends to the GNE are refused (its SMP state is
// 2 or 3).
bool LyrexSmpGneBusy(unsigned long gneId);

// The connection handler of the SMP connection: frames are handled while
// they are cut.
class TESMPConnectionHandler : public ZetoConnectionHandler {
 public:
  // -2 (a frame head split by the stream) waits for the rest; only other
  // negative results reset the connection.
  int CheckMessageValid(int handle, const std::vector<unsigned char>& data) override {
    const int used = TESMPControlProtocolAdapter::Instance()->CheckMessageValid(handle, data);
    return used == -2 ? 0 : used;
  }
  void HandleRecvData(ZetoConnector&, const unsigned char*, size_t) override {}
};

// The task side of SMP control commands, like the Qx5 one.
class TEAsn1SMPMessageAdapter : public TEAsn1ConvertAdapter {
 public:
  TEAsn1SMPMessageAdapter();
  int HandleResponse(TEMessage* result, TEMessage* source, void* param, bool last) override;
  int HandleReport(TEMessage* report) override;
  // The sink (keyed by its head serial) as awaited by the source: 0, or -1.
  int RegisterMessage(TEAsn1Message* source, TESMPMessage* sink);
  // The framework's registration: a sink that is not a TESMPMessage counts
  // as none, a source that is not a TEAsn1Message as none.
  int RegisterMessage(TEMessage* source, TEMessage* sink) override;
};

// A send handler that wraps the NE data of the other protocols in CMD 3
// frames to the SMP peer; the hosting module of the SMP process registers
// it with the Qx link layer's, PLQP's, NE MML's and TL1's adapters.
class TESMPWrapSendHandler : public TELyrexMsgSendHandler {
 public:
  void OnSendMessage(KeyInfoForHandle* key, const unsigned char* data, unsigned long length) override;
  // The wrapped send: 0, -1 (nothing to send, no SMP connection) or the
  // write's error.
  int SendData(KeyInfoForHandle* key, const unsigned char* data, unsigned long length) override;
  // The result of the last wrapped send.
  int LastResult() const { return m_nLast; }

 private:
  std::atomic<int> m_nLast{0};
};
