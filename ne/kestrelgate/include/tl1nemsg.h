#pragma once
// Common part of the TL1 NE messages: serial, NE ids, type, command code,
// up to two modifiers and the message text.

#include <cstdint>
#include <string>
#include <vector>

#include "tl1data.h"

class ZetoTL1NeMsg {
 public:
  ZetoTL1NeMsg() = default;
  ZetoTL1NeMsg(const ZetoTL1NeMsg& o);
  ZetoTL1NeMsg& operator=(const ZetoTL1NeMsg&) = delete;
  virtual ~ZetoTL1NeMsg();
  virtual void getMsgContent(std::string& out);

  void setType(ZetoTL1MSGTYPE t) { m_type = t; }
  ZetoTL1MSGTYPE getType() const { return m_type; }
  void setCmdCode(const std::string& cmd);
  const std::string& getCmdCode() const { return m_cmdCode; }
  // Takes the text over (null allowed).
  void setMsgContent(std::string* content);
  void setSerial(uint64_t s) { m_serial = s; }
  // A non-zero kind: the physical id, the logical one looked up through the
  // NE application proxy; kind 0 the other way round. Both are stored, a
  // failed lookup as 0.
  void setNEID(uint64_t id, int kind);
  uint64_t getNEID(int kind) const { return kind != 0 ? m_phyNeId : m_logicNeId; }
  uint64_t getSerial() const { return m_serial; }
  // Overwrites the text with '0' characters, keeping its length.
  void ClearStrTL1();
  std::string getModifier(uint32_t index) const;
  // Command code and modifiers joined by underscores.
  std::string getCommand() const;
  void appendModifier(const std::string& modifier);
  size_t getModifierCount() const { return m_vctModifier.size(); }

 protected:
  uint64_t m_serial = 0;
  uint64_t m_phyNeId = 0;
  uint64_t m_logicNeId = 0;
  ZetoTL1MSGTYPE m_type = ZetoTL1_INPUT;
  std::string m_cmdCode;
  std::string* m_pContent = nullptr;
  std::vector<std::string> m_vctModifier;
};
