#pragma once
// Qx5 messages: an ordered list of commands sent to one NE as one Qx5 byte
// stream, or parsed from a stream the NE sent (responses and reports).
//
// Stream (big-endian): 4-byte NE version; per command a 12-byte head
// (serial 4, control word 2, code 2, parameter length L 4) and L parameter
// bytes; one end byte 0x00. A received response command's parameters begin
// with its 16-bit result word (counted in L); reports carry none.

#include <cstdint>
#include <list>
#include <vector>

#include "ZetoMessage.h"
#include "qx5snregistry.h"
#include "qxpacket.h"

// Results of the Qx5 road.
enum : uint32_t {
  QX5_EMPTY_COMMAND_LIST = 0x4101800F,
  QX5_NMID_REFUSED = 0x41018010,
  QX5_MALFORMED_STREAM = 0x41018014,
  QX5_FOREIGN_CONNECTION = 0x41018020,
  QX5_BAD_END_OR_LENGTH = 0x4101F00B,
  NSERR_SM_NOT_LOGIN = 0x9106,
};

// Bit 13 of the control word: more parts of this answer follow.
constexpr uint16_t QX5_CTRL_MORE_PARTS = 0x2000;

// The 12-byte head of a command in a Qx5 stream, big-endian on the wire;
// kept in host order in memory, HostToNet and NetToHost convert it in place.
struct TEQx5CmdHead {
  uint32_t m_ulSerial = 0;
  uint16_t m_usControl = 0;
  uint16_t m_usCmdCode = 0;
  uint32_t m_ulParaLen = 0;
  void HostToNet();
  void NetToHost();
};
static_assert(sizeof(TEQx5CmdHead) == 12, "the Qx5 command head is 12 bytes on the wire");

enum TEQx5CmdAskSerial { QX5_ASK_SERIAL = 1, QX5_NO_SERIAL = 2 };

class TEQx5Command : public TECommand {
 public:
  explicit TEQx5Command(TEQx5CmdAskSerial ask = QX5_NO_SERIAL);
  explicit TEQx5Command(unsigned short code);
  TEQx5Command(unsigned short code, TEQx5CmdAskSerial ask);
  ~TEQx5Command() override;
  TEQx5Command(const TEQx5Command& o);
  TEQx5Command& operator=(const TEQx5Command&) = delete;

  // The next serial of the Qx5 adapter, stored and returned.
  uint64_t RequireSerial();
  bool IsCommandEnd() const { return (m_usControl & QX5_CTRL_MORE_PARTS) == 0; }
  static bool IsReportCommand(unsigned short code) {
    return (code >= 0x4000 && code <= 0x5FFF) || (code >= 0x6F00 && code <= 0x6FFF);
  }
  // Big-endian reads of the data; 0 (with a trace) when they do not fit.
  uint8_t GetByte(size_t offset) const;
  uint16_t GetWord(size_t offset) const;
  uint32_t GetDword(size_t offset) const;
  int GetData(size_t offset, int n, unsigned char* out) const;
  int SetData(size_t offset, int length, const unsigned char* src);
  // The report adapter registered for the command's code (null, traced, when
  // none is).
  TEMessageAdapter* GetReportMessageAdapter() const;

  unsigned short m_usCmdCode = 0;
  uint64_t m_ullSerial = 0;
  uint16_t m_usControl = 0x8000;
  TEByteVec m_Data;
  uint16_t m_usResult = 0;
};

class TEQx5Message;

// Message adapters of Qx5 reports, registered per command code with the Qx5
// adapter.
class TEQx5ReportAdapter : public TEMessageAdapter {
 public:
  virtual int HandleReportCommand(unsigned long neId, TEQx5Command* command) = 0;
  // A batch report (first code 0x6F56 or 0x6F51) in one call.
  virtual int HandleReportCommand(unsigned long neId, std::list<TEQx5Command*>& commands) = 0;
};

class TEQx5Message : public TEMessage {
  ZETO_ADAPTER_DECLARE_DYNAMIC(TEQx5Message)

 public:
  explicit TEQx5Message(bool transaction = false);
  ~TEQx5Message() override;
  TEQx5Message(const TEQx5Message&) = delete;
  TEQx5Message& operator=(const TEQx5Message&) = delete;

  unsigned long GetCommandCount() const override { return m_Commands.size(); }
  // Type non-zero: id is the physical id (the logical one is derived);
  // type 0: id is the logical id.
  void SetNeId(uint64_t id, int type);
  uint64_t GetNeId(int type) const { return type != 0 ? m_ullPhyNeId : m_ullLogicNeId; }
  void AddQx5Command(TEQx5Command* command);
  void ClearCommand();
  std::list<TEQx5Command*>& Commands() { return m_Commands; }
  // The first non-zero result word, else 0.
  unsigned short GetError() const;
  unsigned short GetSetError() const { return GetError(); }

  // Request: sent through the Qx5 adapter (transaction commands added
  // first when asked); response: handed to the response assembly's
  // delivery; report: to the report adapters. Other types: 0x10000011.
  int HandleMessage() override;
  // Sends on the connection of a GNE, or on a handle.
  unsigned long HandleMessage(unsigned long gneId);
  // An invalid handle (-1) is refused with its trace in the SMP process;
  // elsewhere the send goes on (the link layer finds no connection).
  unsigned long HandleMessage(int handle);
  // The message for that physical NE, sent on the handle.
  unsigned long HandleMessage(int handle, unsigned long neId);
  // Qx5 messages find their adapters through the framework's maps or the
  // report registry: none here.
  TEMessageAdapter* GetMessageAdapter() override;
  // Parses a received stream: 0; 1 when it was a login answer (0x6101,
  // 0x6122) or a 0xCCCC/0xFDDD command, delivered as a Qx4 answer of key
  // 0x4001 or 0xFDDD already; 0x10000010 no connection for the handle; 0x41018014
  // malformed; 0x41018020 report on another GNE's connection; 0x4101F00B
  // bad end byte or response length over 0x10000.
  uint32_t InitMessage(int handle, const TEByteVec& stream);
  unsigned long HandleReportMessage();
  unsigned long FillTransBegin();
  unsigned long FillTransEnd();

  // The serial translations of registration mode 1: inner serial -> unit
  // in a sent message, unit -> inner serial in the message that collects a
  // request's answers (each insertion replaces).
  void InsertInnerSN2Qx5CmdUnit(unsigned long inner, const TEQx5CmdUnit& unit) {
    m_SnMaps.InsertInnerSN2Qx5CmdUnit(inner, unit);
  }
  bool FindQx5CmdByInnerSn(const unsigned long& inner, TEQx5CmdUnit& unit) const {
    return m_SnMaps.FindQx5CmdByInnerSn(inner, unit);
  }
  void InsertQx5CmdUnit2InnerSN(unsigned long inner, const TEQx5CmdUnit& unit) {
    m_SnMaps.InsertQx5CmdUnit2InnerSN(inner, unit);
  }
  bool FindInnerSnByQx5Cmd(const TEQx5CmdUnit& unit, unsigned long& inner) const {
    return m_SnMaps.FindInnerSnByQx5Cmd(unit, inner);
  }

  uint32_t m_ulNeVersion = 0;
  bool m_bSkipLoginCheck = false;
  uint8_t m_byPriority = 0;
  // The thread that made the message (for the thread report).
  unsigned long m_ulCreateThread;
  unsigned long GetThreadSelf() const { return m_ulCreateThread; }

 private:
  unsigned long SendOnHandle(int handle, const char* invalidText);

  uint64_t m_ullPhyNeId = 0;
  uint64_t m_ullLogicNeId = 0;
  bool m_bTransaction;
  uint64_t m_ullTransSerial = 0;
  TEQx5SnMaps m_SnMaps;
  std::list<TEQx5Command*> m_Commands;  // owned
};
