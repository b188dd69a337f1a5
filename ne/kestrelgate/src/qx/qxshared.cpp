#include "qxshared.h"

#include <algorithm>
#include <cstring>

#include "LyrexAppProxy4Zeto.h"
#include "TEAsyncIOMgr.h"
#include "ZetoAdapter.h"
#include "lyrexadapter_module.h"
#include "lyrexadaptertrace.h"
#include "qx5message.h"

namespace qx_detail {

uint32_t ParseError(const char* text) {
  LyrexAdapterTrace(3, "%s", text);
  return QX5_MALFORMED_STREAM;
}

uint8_t DataByte(const TEByteVec& data, size_t offset, const char* error) {
  if (offset + 1 > data.size()) {
    LyrexAdapterTrace(3, "%s", error);
    return 0;
  }
  return data[offset];
}

uint16_t DataWord(const TEByteVec& data, size_t offset, const char* error) {
  if (offset + 2 > data.size()) {
    LyrexAdapterTrace(3, "%s", error);
    return 0;
  }
  return Be16(data, offset);
}

uint32_t DataDword(const TEByteVec& data, size_t offset, const char* error) {
  if (offset + 4 > data.size()) {
    LyrexAdapterTrace(3, "%s", error);
    return 0;
  }
  return Be32(data, offset);
}

int DataRead(const TEByteVec& data, size_t offset, int n, unsigned char* out) {
  if (n < 1 || offset >= data.size() || out == nullptr) return 0;
  const size_t k = std::min(static_cast<size_t>(n), data.size() - offset);
  std::memcpy(out, data.data() + offset, k);
  return static_cast<int>(k);
}

int DataWrite(TEByteVec& data, size_t offset, int length, const unsigned char* src) {
  if (data.size() < offset + static_cast<size_t>(length)) data.resize(offset + static_cast<size_t>(length));
  if (length > 0 && src != nullptr) std::memcpy(data.data() + offset, src, static_cast<size_t>(length));
  return length;
}

unsigned long DispatchMessage(TEMessage* message, const std::function<unsigned long(TEMessage*)>& send) {
  if (message == nullptr) return ZETO_ADAPTER_BAD_ARGUMENT;
  switch (message->GetType()) {
    case TEMessage::REQUEST:
      return send(message);
    case TEMessage::RESPONSE:
    case TEMessage::REPORT:
      return static_cast<unsigned long>(message->HandleMessage());
    default:
      LyrexAdapterTrace(3, "Msg type error: %d \n", message->GetType());
      return ZETO_ADAPTER_WRONG_TYPE;
  }
}

void HandleAndDelete(TEMessage* message) {
  message->HandleMessage();
  delete message;
}

int DeliverReceived(TEMessage* message, uint32_t srcNeId, const std::function<int(TEMessage*)>& queueOther) {
  LyrexAppProxy4Zeto* proxy = LyrexAppProxy4Zeto::Instance();
  if (message->GetType() == TEMessage::REPORT && proxy != nullptr && proxy->IsPreconfigNE(srcNeId)) {
    delete message;
    return 0;
  }
  if (!LyrexAdapter::g_bEnableHandleMessageThrd) {
    message->HandleMessage();
    delete message;
    return 0;
  }
  int queued;
  if (message->GetType() == TEMessage::REPORT && LyrexAdapter::g_bEnableHandleRptMsgThrd) {
    queued = TEAsyncIOMgr::Instance()->AddTERptMessageData(message, HandleAndDelete);
  } else {
    queued = queueOther(message);
  }
  if (queued != 0) delete message;
  return 0;
}

}  // namespace qx_detail
