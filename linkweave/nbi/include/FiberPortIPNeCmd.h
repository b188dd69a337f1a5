#pragma once
// A port-address request to the NEs (port capability, port address setting):
// split by the owners of its ports' NEs, sent at once, and its answers handed
// on one by one.

#include <functional>
#include <memory>

#include "CAsnCmd.h"
#include "FiberDebug.h"
#include "FiberPortIP.h"
#include "NEPMultiNECmd.h"
#include "VUDOTrace.h"

namespace lwportip {

// Sends `req` as `cmdCode` to the owners of the NEs of its `list` entries
// (`neOf`; time-out: the entry count + 70 s), traced both ways, and calls
// `answer(err, ref)` for each answer while it stands in `rsp` (reset after).
// The list must not be empty.
template <class Req, class Rsp, class List, class Elem, class Answer>
void SendToNes(unsigned long cmdCode, const Req& req, List Req::*list, uint64_t (*neOf)(const Elem&), Rsp& rsp,
               Answer answer) {
  std::unique_ptr<NEP::CAsnMultiNECmd> cmd(NEP::CNEPHelper::New_MultiNECmdImpl(
      cmdCode, req, list, std::function<uint64_t(const Elem&)>(neOf), static_cast<int>((req.*list).size()) + 70));
  VUDO_util::AsnTrace(&req, GetFiberDebugInterface());
  cmd->Send(nullptr);
  ZetoErrorCode err = ZETO_SUCCESS;
  CAsnPhyCmdBlockRef* ref = nullptr;
  while (cmd->Receive(err, &rsp, ref)) {
    if (err == ZETO_SUCCESS) VUDO_util::AsnTrace(&rsp, GetFiberDebugInterface());
    answer(err, ref);
    rsp = Rsp();
  }
}

// Every port of the part of the request a failed answer belongs to (`ref`)
// takes the error `err` without a text; `fdnOf` names an entry's port.
template <class Req, class List, class FdnOf>
void FailPart(const CAsnPhyCmdBlockRef* ref, List Req::*list, int err, FdnOf fdnOf, PortIPResultMap& results) {
  if (ref == nullptr) return;
  if (auto* part = dynamic_cast<const Req*>(ref->GetAsnReqPtr()))
    for (const auto& p : part->*list) {
      PortIPItem& item = results[fdnOf(p)];
      item.m_iCode = err;
      item.m_strDesc.clear();
    }
}

}  // namespace lwportip
