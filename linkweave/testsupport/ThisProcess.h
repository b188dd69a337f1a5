#pragma once
// The test process on the transport of the loaded deployment: registered as
// a process with its task managers, serving commands the test handles
// itself, named as the manager of NEs in the management centre's device
// table, sending commands to itself with their answers decoded, and its
// reliable events.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "AsnCodec.h"
#include "AsnType.h"
#include "CmdMSG.h"
#include "ModuleTestSupport.h"
#include "ReliableEventProxy.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

namespace lwtest {

// Registers this process as `self` with a task manager per (id, threads);
// false when a step failed.
inline bool JoinAsProcess(uint16_t self, std::initializer_list<std::pair<int, int>> taskMgrs = {{8, 2}}) {
  return tolva_test::StartProcess(self, taskMgrs);
}

// Serves command `code` on task manager `tm` with the handler; the
// registration's result (0 when registered).
inline int ServeCommand(uint8_t tm, uint32_t code, ZetoAsnFactory newReq, ZetoAsnFactory newRsp,
                        ZetoAsnCmdHandler handler) {
  CmdTableEntry e{};
  e.m_ulTaskMgrId = tm;
  e.m_ulCmdCode = code;
  e.m_pfnCreateReq = newReq;
  e.m_pfnCreateRsp = newRsp;
  e.m_pfnHandler = handler;
  return ZetoTaskCreator::Instance()->RegisterCmd(e);
}

// The manager entry of a device in the management centre's table naming
// this process as process `proc`.
inline std::string ThisManager(uint32_t proc) {
  return R"({"procId": )" + std::to_string(proc) + R"(, "handle": )" + std::to_string(ZetoGetProcHandle()) + "}";
}

// Sends `m` and waits up to timeoutSec for the answer, decoded into rsp; the
// command's error code, 0xFFFFFFFF without an answer.
inline uint32_t SendAndDecode(CmdMSG* m, AsnType& rsp, int timeoutSec) {
  CmdMSG* answer = nullptr;
  ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, timeoutSec);
  if (answer == nullptr) return 0xFFFFFFFF;
  const uint32_t err = ZetoMsgGetErrorCode(answer);
  if (err == 0) AsnDecode(rsp, std::string(reinterpret_cast<const char*>(answer->Body()), answer->BodyLen()));
  delete answer;
  return err;
}

// Sends command `code` to process `proc` from this process, with the token
// when one is given, and decodes the answer as SendAndDecode.
inline uint32_t CallProcess(uint16_t proc, unsigned long code, const AsnType& req, AsnType& rsp, int timeoutSec,
                            const std::string& token = "") {
  std::string body;
  AsnEncode(req, body);
  CmdMSG* m = ZetoMakeCmdMsg(body.data(), body.size());
  m->m_ulCmdCode = static_cast<uint32_t>(code);
  m->m_usDstProcId = proc;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  if (!token.empty()) ZetoMsgSetToken(m, token);
  return SendAndDecode(m, rsp, timeoutSec);
}

// Starts the NATS server (JetStream), loads its deployment and starts this
// process's reliable events of InventoryDB on task manager 8.
inline void StartReliableEvents(tolva_test::NatsServer& nats) {
  ASSERT_TRUE(nats.Start());
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(nats.WriteDeployFile()));
  VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
  ASSERT_NE(nullptr, proxy);
  ASSERT_EQ(0, proxy->init("InventoryDB", {false, false}, nullptr, 8));
}

}  // namespace lwtest
