#pragma once
// A decoded view of a command message's header fields, for code that wants
// plain numbers rather than header bytes. The sender address is in host order
// (first octet most significant).

#include <cstdint>

#include "CmdMSG.h"

class TECmdMsg {
 public:
  uint32_t m_ulHead = 0;       // message class, flags and serial number (bytes 0-3)
  uint32_t m_ulSenderIp = 0;   // sender IPv4, host order (bytes 4-7)
  uint16_t m_usSrcProcId = 0;
  uint16_t m_usDstProcId = 0;
  uint32_t m_ulCmdCode = 0;
  uint8_t m_ucKind = 0;
  uint32_t m_ulErrorCode = 0;

  // Fills the view from a message; false (view unchanged) for null.
  bool FromCmdMsg(const CmdMSG* msg) {
    if (msg == nullptr) return false;
    const uint8_t* b = msg->Bytes();
    m_ulHead = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
               (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    m_ulSenderIp = (static_cast<uint32_t>(b[4]) << 24) | (static_cast<uint32_t>(b[5]) << 16) |
                   (static_cast<uint32_t>(b[6]) << 8) | static_cast<uint32_t>(b[7]);
    m_usSrcProcId = msg->m_usSrcProcId;
    m_usDstProcId = msg->m_usDstProcId;
    m_ulCmdCode = msg->m_ulCmdCode;
    m_ucKind = msg->m_ucKind;
    m_ulErrorCode = msg->m_ulErrorCode;
    return true;
  }
};
