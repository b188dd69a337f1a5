#pragma once
// The parameter a reliable-event handler receives: the event id, the body
// as it was sent, and where the event stands in its stream.

#include <cstddef>
#include <cstdint>
#include <string>

#include "TEEventParam.h"

class AsnType;

namespace VUDO_util {

class ReliableEventParam : public TEEventParam {
 public:
  ReliableEventParam(unsigned long eventId, std::string body, uint64_t serial, uint64_t deliveryCount);
  ~ReliableEventParam() override;

  unsigned long GetEventID() const { return m_ulEventID; }
  // Decodes the body (one BER element) into `msg`: 0, or -1 when the body is
  // empty or is not a value of msg's type (msg is then not to be used).
  int GetAsnEvent(AsnType& msg) const;
  // The body bytes exactly as given to Send.
  const std::string& GetEventBody() const { return m_strBody; }
  const void* GetData() const { return m_strBody.data(); }
  size_t GetLength() const { return m_strBody.size(); }
  // Position of the event in its database's stream: the same for every
  // delivery of one event, so a handler can recognise a repeated delivery.
  uint64_t GetSerial() const { return m_u64Serial; }
  // 1 for the first delivery, more when the event is delivered again.
  uint64_t GetDeliveryCount() const { return m_u64DeliveryCount; }

 private:
  unsigned long m_ulEventID;
  std::string m_strBody;
  uint64_t m_u64Serial;
  uint64_t m_u64DeliveryCount;
};

}  // namespace VUDO_util
