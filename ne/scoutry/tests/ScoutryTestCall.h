#pragma once
// Commands the scoutry tests send to the module in their own process
// (3022, task manager 1) over the transport, and the answers.

#include <cstdint>
#include <memory>
#include <string>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"

namespace scoutry_test {

// The encoded request `enc` as command `code` to this process.
inline CmdMSG* ToModule(uint32_t code, const std::string& enc) {
  CmdMSG* m = ZetoMakeCmdMsg(enc.data(), enc.size());
  m->m_ulCmdCode = code;
  m->m_usDstProcId = 3022;
  m->m_usDstHandle = static_cast<uint16_t>(ZetoGetProcHandle());
  m->m_ucDstTmId = 1;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  return m;
}

// Sends `m` and waits up to `timeoutSec` for the answer, kept in `answer`
// (null when none came); true when the exchange succeeded with an answer.
inline bool Exchange(CmdMSG* m, int timeoutSec, std::unique_ptr<CmdMSG>& answer) {
  CmdMSG* a = nullptr;
  const bool ok = ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, a, timeoutSec);
  answer.reset(a);
  return ok && a != nullptr;
}

// Sends `m` and decodes the answer into `rsp`: false when none came or it
// does not decode.
template <class Rsp>
bool Ask(CmdMSG* m, int timeoutSec, Rsp& rsp) {
  std::unique_ptr<CmdMSG> answer;
  if (!Exchange(m, timeoutSec, answer)) return false;
  return AsnDecode(rsp, reinterpret_cast<const char*>(answer->Body()), static_cast<long>(answer->BodyLen()));
}

}  // namespace scoutry_test
