#pragma once
// What the Qx4 and Qx5 layers do alike: big-endian reads of received
// bytes, checked reads and writes of a command's data, the protocol
// adapters' message dispatch and the hand-over of a parsed received message.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "qxpacket.h"

class TEMessage;

namespace qx_detail {

inline uint32_t Be32(const TEByteVec& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}
inline uint16_t Be16(const TEByteVec& b, size_t at) { return static_cast<uint16_t>((b[at] << 8) | b[at + 1]); }

// Traces `text`; gives QX5_MALFORMED_STREAM.
uint32_t ParseError(const char* text);

// The byte, big-endian word or double word of a command's data at `offset`;
// 0, with `error` traced, when the data ends before it.
uint8_t DataByte(const TEByteVec& data, size_t offset, const char* error);
uint16_t DataWord(const TEByteVec& data, size_t offset, const char* error);
uint32_t DataDword(const TEByteVec& data, size_t offset, const char* error);
// Copies up to `n` bytes of the data from `offset` to `out`; the count copied.
int DataRead(const TEByteVec& data, size_t offset, int n, unsigned char* out);
// Writes `length` (0 or more) bytes of `src` at `offset`, growing the data
// as needed; the count written.
int DataWrite(TEByteVec& data, size_t offset, int length, const unsigned char* src);

// A protocol adapter's HandleMessage: a request goes to `send`, a response
// or report to its own HandleMessage; another type is traced and refused.
unsigned long DispatchMessage(TEMessage* message, const std::function<unsigned long(TEMessage*)>& send);

// Handles a queued message, then deletes it.
void HandleAndDelete(TEMessage* message);

// Takes over a message parsed from data of NE `srcNeId`: a report of a
// preconfigured NE is dropped; without the handler threads it is handled at
// once; else a report goes to the report thread when that is on, anything
// else to `queueOther`. The message is deleted once handled, or when it
// could not be queued (a non-zero answer of the queue). Gives 0.
int DeliverReceived(TEMessage* message, uint32_t srcNeId, const std::function<int(TEMessage*)>& queueOther);

}  // namespace qx_detail
