#pragma once
// An ASN.1 message as it travels: its command code, where it comes from and
// its encoded body.

#include <cstdint>
#include <string>

#include "CProcID.h"

class ZetoAsn1Message {
 public:
  ZetoAsn1Message() = default;
  ZetoAsn1Message(uint32_t cmdCode, const CProcID& source, std::string body)
      : m_ulCmdCode(cmdCode), m_source(source), m_strBody(std::move(body)) {}

  uint32_t GetCmdCode() const { return m_ulCmdCode; }
  const CProcID& GetSource() const { return m_source; }
  const std::string& GetBody() const { return m_strBody; }

 private:
  uint32_t m_ulCmdCode = 0;
  CProcID m_source;
  std::string m_strBody;
};
