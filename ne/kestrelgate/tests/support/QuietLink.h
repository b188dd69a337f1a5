#pragma once
// A Qx link for framing and reassembly without a connection: it writes,
// replies and resends nothing, and is never stopping nor the SMP process.
// A test overrides what it wants to see.
#include <cstddef>
#include <cstdint>

#include "qxcommuinfo.h"

namespace kgtest {

class QuietLink : public TEQxLinkIF {
 public:
  int WriteQxData(const KeyInfoForHandle&, const unsigned char*, size_t) override { return 0; }
  void SendReplyFrame(int, const TEQxPacketHead&, const TEQxFrameHead&, uint8_t) override {}
  void ResendPacket(int, uint32_t, uint16_t) override {}
  bool ResendFrame(int, uint32_t, uint16_t, uint8_t) override { return false; }
  void SendInvalidFrame(int, const TEQxPacket&) override {}
  void RemoveKeptPacket(int, uint32_t, uint16_t) override {}
  void MarkAllNmidApplied() override {}
  void RaiseNmidEvent() override {}
  bool IsStopping() const override { return false; }
  bool IsSmpProcess() const override { return false; }
};

}  // namespace kgtest
