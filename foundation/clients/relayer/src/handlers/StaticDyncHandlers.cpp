#include <ace/Guard_T.h>

#include "HandlerRoutes.h"
#include "MessageHandlers.h"
#include "MessageHelper.h"

using namespace dfw_routes;

// ---- BasicStaticMessageHandler ---------------------------------------------

DFW_SINGLETON_BODY(BasicStaticMessageHandler)

BasicStaticMessageHandler::BasicStaticMessageHandler() : m_pDecision(new DecisionCenter()) {}
BasicStaticMessageHandler::~BasicStaticMessageHandler() { delete m_pDecision; }

void BasicStaticMessageHandler::BindToDataMgr(IDataMgr* dataMgr) {
  m_pDataMgr = dataMgr;
  m_pDecision->SetDataMgr(dataMgr);
}

uint32_t BasicStaticMessageHandler::SendDFWResp(const CmdMSG* request, AsnType* response) {
  DFWTrace(3, "call BasicStaticMessageHandler::SendDFWResp \n");
  DFW_REQUIRE_DATAMGR("the m_pDataMgr is null in BasicStaticMessageHandler::SendDFWResp().\n");
  return MessageHelper::SendDFWResp(request, response, false, 0);
}

uint32_t BasicStaticMessageHandler::SendDFWSynMsg(uint64_t cmdCode, uint64_t devId, const AsnType& request,
                                                  AsnType* response, uint16_t procId, uint8_t taskMgrId, int timeout) {
  DFWTrace(3, "call BasicStaticMessageHandler::SendDFWSynMsg, the parameter:CMD=%d, DEV=%d, PID=%d, TID=%d \n",
           static_cast<int>(cmdCode), static_cast<int>(devId), procId, taskMgrId);
  DFW_REQUIRE_DATAMGR("No.1 the m_pDataMgr is null in BasicStaticMessageHandler::SendDFWSynMsg().\n");
  DFWTarget t;
  t.m_ucTaskMgrID = taskMgrId;
  uint32_t rc = Device(m_pDataMgr, devId, procId, t);
  if (rc != 0) return rc;
  return SyncAsn(cmdCode, t, request, response, timeout, false);
}

uint32_t BasicStaticMessageHandler::SendDFWSynMsg(uint64_t cmdCode, uint64_t devId, const AsnType& request,
                                                  AsnType* response, int timeout) {
  DFWTrace(3, "call BasicStaticMessageHandler::SendDFWSynMsg, the parameter:CMD=%d, DEV=%d \n",
           static_cast<int>(cmdCode), static_cast<int>(devId));
  DFW_REQUIRE_DATAMGR("No.2 the m_pDataMgr is null in BasicStaticMessageHandler::SendDFWSynMsg().\n");
  DFWTarget t;
  uint32_t rc = DeviceAndCommand(m_pDataMgr, devId, cmdCode, t);
  if (rc != 0) return rc;
  return SyncAsn(cmdCode, t, request, response, timeout, false);
}

uint32_t BasicStaticMessageHandler::SendDFWSynMsg(uint64_t cmdCode, uint16_t procId, uint16_t procHandle,
                                                  const AsnType& request, AsnType* response, uint8_t taskMgrId,
                                                  int timeout) {
  DFWTrace(3, "call BasicStaticMessageHandler::SendDFWSynMsg, the parameter:CMD=%d, PID=%d, PH=%d, TID=%d \n",
           static_cast<int>(cmdCode), procId, procHandle, taskMgrId);
  DFW_REQUIRE_DATAMGR("No.3 the m_pDataMgr is null in BasicStaticMessageHandler::SendDFWSynMsg().\n");
  return SyncAsn(cmdCode, Address(procId, procHandle, taskMgrId), request, response, timeout, false);
}

uint32_t BasicStaticMessageHandler::SendDFWAsynMsg(uint64_t cmdCode, uint64_t devId, const AsnType& request) {
  DFWTrace(3, "call BasicStaticMessageHandler::SendDFWAsynMsg, the parameter:CMD=%d, DEV=%d \n",
           static_cast<int>(cmdCode), static_cast<int>(devId));
  DFW_REQUIRE_DATAMGR("No.1 the m_pDataMgr is null in BasicStaticMessageHandler::SendDFWAsynMsg().\n");
  DFWTarget t;
  uint32_t rc = DeviceAndCommand(m_pDataMgr, devId, cmdCode, t);
  if (rc != 0) return rc;
  return AsyncAsn(cmdCode, t, request, false);
}

uint32_t BasicStaticMessageHandler::SendDFWAsynMsg(uint64_t cmdCode, uint64_t devId, const AsnType& request,
                                                   uint16_t procId, uint8_t taskMgrId) {
  DFWTrace(3, "call BasicStaticMessageHandler::SendDFWAsynMsg, the parameter:CMD=%d, DEV=%d, PID=%d, TID=%d \n",
           static_cast<int>(cmdCode), static_cast<int>(devId), procId, taskMgrId);
  DFW_REQUIRE_DATAMGR("No.2 the m_pDataMgr is null in BasicStaticMessageHandler::SendDFWAsynMsg().\n");
  DFWTarget t;
  t.m_ucTaskMgrID = taskMgrId;
  uint32_t rc = Device(m_pDataMgr, devId, procId, t);
  if (rc != 0) return rc;
  return AsyncAsn(cmdCode, t, request, false);
}

uint32_t BasicStaticMessageHandler::SendDFWAsynMsg(uint64_t cmdCode, uint16_t procId, uint16_t procHandle,
                                                   const AsnType& request, uint8_t taskMgrId) {
  DFWTrace(3, "call BasicStaticMessageHandler::SendDFWAsynMsg, the parameter:CMD=%d, PID=%d, PH=%d, TID=%d \n",
           static_cast<int>(cmdCode), procId, procHandle, taskMgrId);
  DFW_REQUIRE_DATAMGR("No.3 the m_pDataMgr is nullin BasicStaticMessageHandler::SendDFWAsynMsg().\n");
  return AsyncAsn(cmdCode, Address(procId, procHandle, taskMgrId), request, false);
}

uint32_t BasicStaticMessageHandler::SendDFWBCMsg(uint64_t cmdCode, const AsnType& request, uint16_t procId,
                                                 uint8_t taskMgrId) {
  DFWTrace(3, "call BasicStaticMessageHandler::SendDFWBCMsg, the parameter:CMD=%d, PID=%d, TID=%d \n",
           static_cast<int>(cmdCode), procId, taskMgrId);
  DFW_REQUIRE_DATAMGR("the m_pDataMgr is null in BasicStaticMessageHandler::SendDFWBCMsg().\n");
  return AsyncAsn(cmdCode, Broadcast(procId, taskMgrId), request, false);
}

uint32_t BasicStaticMessageHandler::SendDFWBCMsgInLocalMDP(uint64_t cmdCode, const AsnType& request, uint16_t procId,
                                                           uint8_t taskMgrId) {
  DFWTrace(3, "call BasicStaticMessageHandler::SendDFWBCMsgInLocalMDP, the parameter:CMD=%d, PID=%d, TID=%d \n",
           static_cast<int>(cmdCode), procId, taskMgrId);
  DFW_REQUIRE_DATAMGR("the m_pDataMgr is null in BasicStaticMessageHandler::SendDFWBCMsgInLocalMDP().\n");
  return AsyncAsn(cmdCode, Broadcast(procId, taskMgrId), request, true);
}

// ---- BasicDyncMessageHandler -----------------------------------------------

DFW_SINGLETON_BODY(BasicDyncMessageHandler)

BasicDyncMessageHandler::BasicDyncMessageHandler() : m_pDecision(new DecisionCenter()) {}
BasicDyncMessageHandler::~BasicDyncMessageHandler() { delete m_pDecision; }

void BasicDyncMessageHandler::BindToDataMgr(IDataMgr* dataMgr) {
  m_pDataMgr = dataMgr;
  m_pDecision->SetDataMgr(dataMgr);
}

uint32_t BasicDyncMessageHandler::SendDFWSynMsg(uint64_t cmdCode, const AsnType& request, AsnType* response,
                                                uint16_t procId, uint8_t taskMgrId, int timeout) {
  DFWTrace(3, "call BasicDyncMessageHandler::SendDFWSynMsg, the parameter:CMD=%d, PID=%d, TID=%d \n",
           static_cast<int>(cmdCode), procId, taskMgrId);
  DFW_REQUIRE_DATAMGR("No.1 the m_pDataMgr is null in BasicDyncMessageHandler::SendDFWSynMsg().\n");
  DFWTarget t = Address(procId, 0, taskMgrId);
  bool trans = false;
  uint32_t rc = Dynamic(m_pDataMgr, cmdCode, t, trans);
  if (rc != 0) return rc;
  return SyncAsn(cmdCode, t, request, response, timeout, trans);
}

uint32_t BasicDyncMessageHandler::SendDFWSynMsg(uint64_t cmdCode, const AsnType& request, AsnType* response,
                                                int timeout) {
  DFWTrace(3, "call BasicDyncMessageHandler::SendDFWSynMsg, the parameter:CMD=%d \n", static_cast<int>(cmdCode));
  DFW_REQUIRE_DATAMGR("No.2 the m_pDataMgr is null in BasicDyncMessageHandler::SendDFWSynMsg().\n");
  DFWTarget t;
  bool trans = false;
  uint32_t rc = CommandDynamic(m_pDataMgr, *m_pDecision, cmdCode, t, trans);
  if (rc != 0) return rc;
  return SyncAsn(cmdCode, t, request, response, timeout, trans);
}

uint32_t BasicDyncMessageHandler::SendDFWAsynMsg(uint64_t cmdCode, const AsnType& request) {
  DFWTrace(3, "call BasicDyncMessageHandler::SendDFWAsynMsg, the parameter:CMD=%d \n", static_cast<int>(cmdCode));
  DFW_REQUIRE_DATAMGR("No.1 the m_pDataMgr is null in BasicDyncMessageHandler::SendDFWAsynMsg().\n");
  DFWTarget t;
  bool trans = false;
  uint32_t rc = CommandDynamic(m_pDataMgr, *m_pDecision, cmdCode, t, trans);
  if (rc != 0) return rc;
  return AsyncAsn(cmdCode, t, request, trans);
}

uint32_t BasicDyncMessageHandler::SendDFWAsynMsg(uint64_t cmdCode, const AsnType& request, uint16_t procId,
                                                 uint8_t taskMgrId) {
  DFWTrace(3, "call BasicDyncMessageHandler::SendDFWAsynMsg, the parameter:CMD=%d, PID=%d, TID=%d \n",
           static_cast<int>(cmdCode), procId, taskMgrId);
  DFW_REQUIRE_DATAMGR("No.2 the m_pDataMgr is null in BasicDyncMessageHandler::SendDFWAsynMsg().\n");
  DFWTarget t = Address(procId, 0, taskMgrId);
  bool trans = false;
  uint32_t rc = Dynamic(m_pDataMgr, cmdCode, t, trans);
  if (rc != 0) return rc;
  return AsyncAsn(cmdCode, t, request, trans);
}

// ---- BasicMessageHandler ---------------------------------------------------

DFW_SINGLETON_BODY(BasicMessageHandler)

BasicMessageHandler::BasicMessageHandler()
    : m_pStatic(BasicStaticMessageHandler::getInstance()), m_pDync(BasicDyncMessageHandler::getInstance()) {}

// The facade's handlers are process singletons of their own; a later facade
// takes fresh ones.
BasicMessageHandler::~BasicMessageHandler() {
  BasicStaticMessageHandler::finalize();
  BasicDyncMessageHandler::finalize();
}

void BasicMessageHandler::BindToDataMgr(IDataMgr* dataMgr) {
  m_pStatic->BindToDataMgr(dataMgr);
  m_pDync->BindToDataMgr(dataMgr);
}

uint32_t BasicMessageHandler::SendDFWResp(const CmdMSG* request, AsnType* response) {
  return MessageHelper::SendDFWResp(request, response, false, 0);
}
uint32_t BasicMessageHandler::SendDFWSynMsg(uint64_t c, uint64_t d, const AsnType& q, AsnType* r, uint16_t p,
                                            uint8_t tm, int to) {
  return m_pStatic->SendDFWSynMsg(c, d, q, r, p, tm, to);
}
uint32_t BasicMessageHandler::SendDFWSynMsg(uint64_t c, uint64_t d, const AsnType& q, AsnType* r, int to) {
  return m_pStatic->SendDFWSynMsg(c, d, q, r, to);
}
uint32_t BasicMessageHandler::SendDFWSynMsg(uint64_t c, uint16_t p, uint16_t h, const AsnType& q, AsnType* r,
                                            uint8_t tm, int to) {
  return m_pStatic->SendDFWSynMsg(c, p, h, q, r, tm, to);
}
uint32_t BasicMessageHandler::SendDFWAsynMsg(uint64_t c, uint64_t d, const AsnType& q) {
  return m_pStatic->SendDFWAsynMsg(c, d, q);
}
uint32_t BasicMessageHandler::SendDFWAsynMsg(uint64_t c, uint64_t d, const AsnType& q, uint16_t p, uint8_t tm) {
  return m_pStatic->SendDFWAsynMsg(c, d, q, p, tm);
}
uint32_t BasicMessageHandler::SendDFWAsynMsg(uint64_t c, uint16_t p, uint16_t h, const AsnType& q, uint8_t tm) {
  return m_pStatic->SendDFWAsynMsg(c, p, h, q, tm);
}
uint32_t BasicMessageHandler::SendDFWBCMsg(uint64_t c, const AsnType& q, uint16_t p, uint8_t tm) {
  return m_pStatic->SendDFWBCMsg(c, q, p, tm);
}
uint32_t BasicMessageHandler::SendDFWBCMsgInLocalMDP(uint64_t c, const AsnType& q, uint16_t p, uint8_t tm) {
  return m_pStatic->SendDFWBCMsgInLocalMDP(c, q, p, tm);
}
uint32_t BasicMessageHandler::SendDFWSynMsg(uint64_t c, const AsnType& q, AsnType* r, uint16_t p, uint8_t tm, int to) {
  return m_pDync->SendDFWSynMsg(c, q, r, p, tm, to);
}
uint32_t BasicMessageHandler::SendDFWSynMsg(uint64_t c, const AsnType& q, AsnType* r, int to) {
  return m_pDync->SendDFWSynMsg(c, q, r, to);
}
uint32_t BasicMessageHandler::SendDFWAsynMsg(uint64_t c, const AsnType& q) { return m_pDync->SendDFWAsynMsg(c, q); }
uint32_t BasicMessageHandler::SendDFWAsynMsg(uint64_t c, const AsnType& q, uint16_t p, uint8_t tm) {
  return m_pDync->SendDFWAsynMsg(c, q, p, tm);
}
