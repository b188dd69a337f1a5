#pragma once
// Qx4 messages: one 16-byte head (NE version, serial, command key, marker
// 0xCCCC, spare, result word) for the whole message and an ordered list of
// commands, each with a one-byte data length on the wire. Answers are
// handed one by one to the requesting side's message adapter; reports go
// to the adapter registered for the command key.

#include <cstdint>
#include <list>
#include <map>
#include <mutex>

#include "ZetoMessage.h"
#include "qxpacket.h"
#include "teprotocoladapter.h"

// Results of the Qx4 road besides those shared with Qx5.
enum : uint32_t {
  QX4_NO_SOURCE = 0x41018001,
  QX4_NO_SINK = 0x41018002,
  QX4_NO_REPORT_ADAPTER = 0x41018006,
  QX4_BAD_ANSWER = 0x4101800B,
  QX4_FAIL_INFO_UNREADABLE = 0x4101F007,
};
// Most data bytes of one Qx4 command (its length travels in one byte).
constexpr size_t QX4_MAX_COMMAND_DATA = 255;

// The 16-byte head of a Qx4 stream, big-endian on the wire; kept in host
// order in memory, HostToNet and NetToHost convert it in place.
struct TEQx4CmdHead {
  uint32_t m_ulNeVersion = 0;
  uint32_t m_ulSerial = 0;
  uint16_t m_usCmdKey = 0;
  uint16_t m_usMarker = 0xCCCC;
  uint16_t m_usSpare = 0xFFFF;    // not interpreted when received
  uint16_t m_usReserve = 0xFFFF;  // the result word
  void HostToNet();
  void NetToHost();
};
static_assert(sizeof(TEQx4CmdHead) == 16, "the Qx4 head is 16 bytes on the wire");

class TEQx4Command {
 public:
  TEQx4Command(unsigned short code, int length, const unsigned char* data);
  virtual ~TEQx4Command();
  bool IsQueryError() const { return m_usResult != 0x1000; }
  bool operator==(const TEQx4Command& o) const { return m_usCmdCode == o.m_usCmdCode && m_Data == o.m_Data; }
  uint8_t GetByte(size_t offset) const;
  uint16_t GetWord(size_t offset) const;
  uint32_t GetDword(size_t offset) const;
  int GetData(size_t offset, int n, unsigned char* out) const;
  int SetData(size_t offset, int length, const unsigned char* src);

  unsigned short m_usCmdCode;
  TEByteVec m_Data;
  uint16_t m_usResult = 0;
};

class TEQx4Message : public TEMessage {
  ZETO_ADAPTER_DECLARE_DYNAMIC(TEQx4Message)

 public:
  TEQx4Message(unsigned short key, bool requireSerial);
  ~TEQx4Message() override;
  TEQx4Message(const TEQx4Message&) = delete;
  TEQx4Message& operator=(const TEQx4Message&) = delete;

  void SetNeId(uint64_t id, int type);
  uint64_t GetNeId(int type) const { return type != 0 ? m_ullPhyNeId : m_ullLogicNeId; }
  void AddCommand(TEQx4Command* command);
  std::list<TEQx4Command*>& Commands() { return m_Commands; }
  unsigned long GetCommandCount() const override { return m_Commands.size(); }
  bool IsSetSuccess() const { return m_usResult == 0; }
  bool IsSetFail() const { return m_usResult != 0; }
  bool IsGetSuccess() const { return m_usResult == 0x1000; }
  bool IsGetFail() const { return m_usResult != 0x1000; }
  // The NE's error: 0 for success, the error the failed command's record
  // carries, or the result word itself; 0x4101F007 when the fail
  // information cannot be read.
  uint32_t GetSetError() const;
  uint32_t GetQueryError() const { return GetSetError(); }

  // Response: to the requesting side's adapter; report: to the report
  // adapter of the key; request: sent through the Qx4 adapter.
  int HandleMessage() override;
  // Sends on the connection of the GNE `neId`.
  unsigned long HandleMessage(unsigned long neId);
  // Sent on a handle (the second for that physical NE first); a handle of -1
  // is traced and refused by the send.
  unsigned long HandleMessage(int handle);
  unsigned long HandleMessage(int handle, unsigned long neId);
  // A report's adapter (that of its command key); other messages have none.
  TEMessageAdapter* GetMessageAdapter() override;
  uint32_t HandleResponse();
  // Parses a received stream (the result table is the adapter's
  // documentation of the Qx4 answers).
  uint32_t InitMessage(int handle, const TEByteVec& stream);
  // Parses a copy of the bytes, which is wiped afterwards; 0 whatever the
  // parse gave.
  uint32_t InitMessage(int handle, const unsigned char* data, unsigned long length);

  uint32_t m_ulNeVersion = 0;
  unsigned short m_usCmdKey;
  uint16_t m_usMarker = 0xCCCC;
  uint16_t m_usSpare = 0xFFFF;
  uint16_t m_usResult = 0xFFFF;
  bool m_bSkipLoginCheck = false;
  // The thread that made the message (for the thread report).
  unsigned long m_ulCreateThread;

 private:
  uint64_t m_ullPhyNeId = 0;
  uint64_t m_ullLogicNeId = 0;
  std::list<TEQx4Command*> m_Commands;  // owned
};

class TEQx4ProtocolAdapter : public TEProtocolAdapter {
 public:
  // Created on first use and registered with the framework as protocol 2.
  static TEQx4ProtocolAdapter* Instance();
  static void Destroy();

  // Serials 0 .. 65534, then 0 again.
  unsigned long RequireMessageSerial() override;
  unsigned long HandleMessage(TEMessage* message) override;
  // The Qx5 adapter's checks (GNE, connection, NMID, login), then the send.
  unsigned long SendMessage(TEMessage* message) override;
  // 0x4101800B without commands; 0x10000014 for a command whose data do not
  // fit the one-byte length (it is refused, not cut).
  unsigned long SendMessage(int handle, TEMessage* message) override;
  int CheckMessageValid(int handle, const std::vector<unsigned char>& data) override;
  // Under the message-map lock and the message's write lock the message
  // stops awaiting its answer (its sink entry is dropped); 0.
  unsigned long CancelMessage(TEMessage* message) override;

  // Report adapters by key; the first registration of a key stays.
  void AddRptMsgAdapter(unsigned short key, TEMessageAdapter* adapter);
  TEMessageAdapter* GetRptMsgAdapter(unsigned short key);
  void GetAllRegRptCmd(std::list<unsigned short>& keys);

  // A complete Qx4 stream from the link layer, parsed and handed on.
  int HandleReceived(int handle, uint32_t srcNeId, const TEByteVec& stream);

 private:
  TEQx4ProtocolAdapter();
  ~TEQx4ProtocolAdapter() override = default;
  // Guards the serial counter, and the report-adapter map too: adapters are
  // also registered while NEs report (the NE manager's subscription command
  // adds them on a task thread while the receive threads look them up).
  std::mutex m_Lock;
  uint64_t m_ullSerial = 0;
  std::map<unsigned short, TEMessageAdapter*> m_RptAdapters;
};

struct TEInitQx4ReportMsgAdapter {
  TEInitQx4ReportMsgAdapter(unsigned short key, TEMessageAdapter* adapter) {
    TEQx4ProtocolAdapter::Instance()->AddRptMsgAdapter(key, adapter);
  }
};
