#pragma once
// One command to the NEs of a list through the NE proxy (one sub-command per
// owning process), answers handed out one by one.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "CAsnCmd.h"
#include "FiberDebug.h"
#include "NEPMultiNECmd.h"
#include "VUDOTrace.h"

template <class Rsp>
class FiberPowerNeAsk {
 public:
  // Sends the request (traced) split by the owner of each element's NE; an
  // empty list sends nothing. A part that could not be sent answers its error
  // through Next.
  template <class Req, class List, class Elem>
  FiberPowerNeAsk(unsigned long code, const Req& req, List Req::*list, uint64_t (*neOf)(const Elem&), int timeoutSec)
      : m_cmd(NEP::CNEPHelper::New_MultiNECmdImpl(code, req, list, std::function<uint64_t(const Elem&)>(neOf),
                                                  timeoutSec)) {
    if (!m_cmd) return;
    m_cmd->Send(nullptr);
    VUDO_util::AsnTrace(&req, GetFiberDebugInterface());
  }

  // Number of sub-commands (0 when nothing was sent).
  size_t Parts() const { return m_cmd ? m_cmd->Count() : 0; }

  // The next answer: false when none is left. `err` is the transport or NE
  // process code (0: `reply` holds the answer); `reply` is emptied first.
  bool Next(uint32_t& err, Rsp& reply) {
    if (!m_cmd) return false;
    reply = Rsp();
    ZetoErrorCode code = ZETO_SUCCESS;
    CAsnPhyCmdBlockRef* ref = nullptr;
    if (!m_cmd->Receive(code, &reply, ref)) return false;
    err = static_cast<uint32_t>(code);
    return true;
  }

 private:
  std::unique_ptr<NEP::CAsnMultiNECmd> m_cmd;
};

// Command progress through the host's progress service.
void FiberPowerProgress(int percent);
// The signed decimal number at the start of a text; 0 for none.
long long FiberPowerDecimal(const std::string& text);
