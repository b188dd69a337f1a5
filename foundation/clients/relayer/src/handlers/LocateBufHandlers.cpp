#include <ace/Guard_T.h>

#include "HandlerRoutes.h"
#include "MessageHandlers.h"
#include "MessageHelper.h"

using namespace dfw_routes;

// ---- BasicLocateNameMessageHandler -----------------------------------------

DFW_SINGLETON_BODY(BasicLocateNameMessageHandler)

BasicLocateNameMessageHandler::BasicLocateNameMessageHandler() : m_pDecision(new DecisionCenter()) {}
BasicLocateNameMessageHandler::~BasicLocateNameMessageHandler() { delete m_pDecision; }

void BasicLocateNameMessageHandler::BindToDataMgr(IDataMgr* dataMgr) {
  m_pDataMgr = dataMgr;
  m_pDecision->SetDataMgr(dataMgr);
}

uint32_t BasicLocateNameMessageHandler::SendDFWResp(const CmdMSG* request, AsnType* response) {
  DFWTrace(3, "call BasicLocateNameMessageHandler::SendDFWResp \n");
  DFW_REQUIRE_DATAMGR("the m_pDataMgr is null in BasicLocateNameMessageHandler::SendDFWResp().\n");
  return MessageHelper::SendDFWResp(request, response, false, 0);
}

uint32_t BasicLocateNameMessageHandler::SendDFWSynMsg(const std::string& name, uint64_t cmdCode, uint64_t devId,
                                                      const AsnType& request, AsnType* response, const TaskDeskInfo& td,
                                                      int timeout) {
  DFWTrace(3, "call BasicLocateNameMessageHandler::SendDFWSynMsg, the parameter:NAME=%s, CMD=%d, DEV=%d \n",
           name.c_str(), static_cast<int>(cmdCode), static_cast<int>(devId));
  DFW_REQUIRE_DATAMGR("No.1 the m_pDataMgr is null in BasicLocateNameMessageHandler::SendDFWSynMsg().\n");
  DFWTarget t = WithDesk(td);
  uint32_t rc = LocateNameAndDevice(m_pDataMgr, *m_pDecision, name, devId, t);
  if (rc != 0) return rc;
  return SyncAsn(cmdCode, t, request, response, timeout, false);
}

uint32_t BasicLocateNameMessageHandler::SendDFWSynMsg(const std::string& name, uint64_t cmdCode, const AsnType& request,
                                                      AsnType* response, uint16_t procHandle, const TaskDeskInfo& td,
                                                      int timeout) {
  DFWTrace(3, "call BasicLocateNameMessageHandler::SendDFWSynMsg, the parameter:NAME=%s, CMD=%d, PH=%d \n",
           name.c_str(), static_cast<int>(cmdCode), procHandle);
  DFW_REQUIRE_DATAMGR("the m_pDataMgr is null in BasicLocateNameMessageHandler::SendDFWSynMsg().\n");
  DFWTarget t = WithDesk(td);
  uint32_t rc = LocateName(*m_pDecision, name, t);
  if (rc != 0) return rc;
  t.m_usProcHandle = procHandle;
  return SyncAsn(cmdCode, t, request, response, timeout, false);
}

uint32_t BasicLocateNameMessageHandler::SendDFWAsynMsg(const std::string& name, uint64_t cmdCode, uint64_t devId,
                                                       const AsnType& request, const TaskDeskInfo& td) {
  DFWTrace(3, "call BasicLocateNameMessageHandler::SendDFWAsynMsg, the parameter:NAME=%s, CMD=%d, DEV=%d \n",
           name.c_str(), static_cast<int>(cmdCode), static_cast<int>(devId));
  DFW_REQUIRE_DATAMGR("No.2 the m_pDataMgr is null in BasicLocateNameMessageHandler::SendDFWAsynMsg().\n");
  DFWTarget t = WithDesk(td);
  uint32_t rc = LocateNameAndDevice(m_pDataMgr, *m_pDecision, name, devId, t);
  if (rc != 0) return rc;
  return AsyncAsn(cmdCode, t, request, false);
}

uint32_t BasicLocateNameMessageHandler::SendDFWAsynMsg(const std::string& name, uint64_t cmdCode,
                                                       const AsnType& request, uint16_t procHandle,
                                                       const TaskDeskInfo& td) {
  DFWTrace(3, "call BasicLocateNameMessageHandler::SendDFWAsynMsg, the parameter:NAME=%s, CMD=%d, PH=%d \n",
           name.c_str(), static_cast<int>(cmdCode), procHandle);
  DFW_REQUIRE_DATAMGR("No.2 the m_pDataMgr is null in BasicLocateNameMessageHandler::SendDFWAsynMsg().\n");
  DFWTarget t = WithDesk(td);
  uint32_t rc = LocateName(*m_pDecision, name, t);
  if (rc != 0) return rc;
  t.m_usProcHandle = procHandle;
  return AsyncAsn(cmdCode, t, request, false);
}

uint32_t BasicLocateNameMessageHandler::SendDFWSynMsg(const std::string& name, uint64_t cmdCode, const AsnType& request,
                                                      AsnType* response, const TaskDeskInfo& td, int timeout) {
  DFWTrace(3, "call BasicLocateNameMessageHandler::SendDFWSynMsg, the parameter:NAME=%s, CMD=%d \n", name.c_str(),
           static_cast<int>(cmdCode));
  DFW_REQUIRE_DATAMGR("No.3 the m_pDataMgr is null in BasicLocateNameMessageHandler::SendDFWSynMsg().\n");
  DFWTarget t = WithDesk(td);
  bool trans = false;
  uint32_t rc = LocateNameDynamic(m_pDataMgr, *m_pDecision, name, cmdCode, t, trans);
  if (rc != 0) return rc;
  return SyncAsn(cmdCode, t, request, response, timeout, trans);
}

uint32_t BasicLocateNameMessageHandler::SendDFWAsynMsg(const std::string& name, uint64_t cmdCode,
                                                       const AsnType& request, const TaskDeskInfo& td) {
  DFWTrace(3, "call BasicLocateNameMessageHandler::SendDFWAsynMsg, the parameter:NAME=%s, CMD=%d \n", name.c_str(),
           static_cast<int>(cmdCode));
  DFW_REQUIRE_DATAMGR("No.4 the m_pDataMgr is null in BasicLocateNameMessageHandler::SendDFWAsynMsg().\n");
  DFWTarget t = WithDesk(td);
  bool trans = false;
  uint32_t rc = LocateNameDynamic(m_pDataMgr, *m_pDecision, name, cmdCode, t, trans);
  if (rc != 0) return rc;
  return AsyncAsn(cmdCode, t, request, trans);
}

uint32_t BasicLocateNameMessageHandler::SendDFWBCMsg(const std::string& name, uint64_t cmdCode,
                                                     const AsnType& request) {
  DFWTrace(3, "call BasicLocateNameMessageHandler::SendDFWBCMsg, the parameter:NAME=%s, CMD=%d \n", name.c_str(),
           static_cast<int>(cmdCode));
  DFW_REQUIRE_DATAMGR("the m_pDataMgr is null in BasicLocateNameMessageHandler::SendDFWBCMsg().\n");
  DFWTarget t;
  uint32_t rc = LocateNameBroadcast(*m_pDecision, name, t);
  if (rc != 0) return rc;
  return AsyncAsn(cmdCode, t, request, false);
}

uint32_t BasicLocateNameMessageHandler::SendDFWBCMsgInLocalMDP(const std::string& name, uint64_t cmdCode,
                                                               const AsnType& request) {
  DFWTrace(3, "call BasicLocateNameMessageHandler::SendDFWBCMsgInLocalMDP, the parameter:NAME=%s, CMD=%d \n",
           name.c_str(), static_cast<int>(cmdCode));
  DFW_REQUIRE_DATAMGR("the m_pDataMgr is null in BasicLocateNameMessageHandler::SendDFWBCMsgInLocalMDP().\n");
  DFWTarget t;
  uint32_t rc = LocateNameBroadcast(*m_pDecision, name, t);
  if (rc != 0) return rc;
  return AsyncAsn(cmdCode, t, request, true);
}

// ---- BasicBufMessageHandler ------------------------------------------------

DFW_SINGLETON_BODY(BasicBufMessageHandler)

BasicBufMessageHandler::BasicBufMessageHandler() : m_pDecision(new DecisionCenter()) {}
BasicBufMessageHandler::~BasicBufMessageHandler() { delete m_pDecision; }

void BasicBufMessageHandler::BindToDataMgr(IDataMgr* dataMgr) {
  m_pDataMgr = dataMgr;
  m_pDecision->SetDataMgr(dataMgr);
}

uint32_t BasicBufMessageHandler::SendDFWResp(const CmdMSG* request, const void* buf, uint32_t len) {
  DFWTrace(3, "call BasicBufMessageHandler::SendDFWResp, the parameter:LEN=%u \n", len);
  DFW_REQUIRE_DATAMGR("the m_pDataMgr is null in BasicBufMessageHandler::SendDFWResp().\n");
  return MessageHelper::SendDFWResp(request, buf, true, len);
}

uint32_t BasicBufMessageHandler::SendDFWSynMsg(uint64_t cmdCode, uint64_t devId, const void* buf, uint32_t len,
                                               void** rspBuf, uint32_t& rspLen, uint16_t procId, uint8_t taskMgrId,
                                               const TaskDeskInfo& td, int timeout) {
  DFWTrace(3, "call BasicBufMessageHandler::SendDFWSynMsg, the parameter:CMD=%d, DEV=%d, PID=%d, TID=%d \n",
           static_cast<int>(cmdCode), static_cast<int>(devId), procId, taskMgrId);
  DFW_REQUIRE_DATAMGR("No.1 the m_pDataMgr is null in BasicBufMessageHandler::SendDFWSynMsg().\n");
  DFWTarget t = WithDesk(td);
  t.m_ucTaskMgrID = taskMgrId;
  uint32_t rc = Device(m_pDataMgr, devId, procId, t);
  if (rc != 0) return rc;
  return SyncBuf(cmdCode, t, buf, len, rspBuf, rspLen, timeout);
}

uint32_t BasicBufMessageHandler::SendDFWSynMsg(uint64_t cmdCode, const void* buf, uint32_t len, void** rspBuf,
                                               uint32_t& rspLen, uint16_t procId, uint16_t procHandle,
                                               uint8_t taskMgrId, const TaskDeskInfo& td, int timeout) {
  DFWTrace(3, "call BasicBufMessageHandler::SendDFWSynMsg, the parameter:CMD=%d, PID=%d, PH=%d, TID=%d \n",
           static_cast<int>(cmdCode), procId, procHandle, taskMgrId);
  DFW_REQUIRE_DATAMGR("No.2 the m_pDataMgr is null in BasicBufMessageHandler::SendDFWSynMsg().\n");
  return SyncBuf(cmdCode, Address(procId, procHandle, taskMgrId, td), buf, len, rspBuf, rspLen, timeout);
}

uint32_t BasicBufMessageHandler::SendDFWAsynMsg(uint64_t cmdCode, uint64_t devId, const void* buf, uint32_t len,
                                                uint16_t procId, uint8_t taskMgrId, const TaskDeskInfo& td) {
  DFWTrace(3, "call BasicBufMessageHandler::SendDFWAsynMsg, the parameter:CMD=%d, DEV=%d, PID=%d, TID=%d \n",
           static_cast<int>(cmdCode), static_cast<int>(devId), procId, taskMgrId);
  DFW_REQUIRE_DATAMGR("No.1 the m_pDataMgr is null in BasicBufMessageHandler::SendDFWAsynMsg().\n");
  DFWTarget t = WithDesk(td);
  t.m_ucTaskMgrID = taskMgrId;
  uint32_t rc = Device(m_pDataMgr, devId, procId, t);
  if (rc != 0) return rc;
  return AsyncBuf(cmdCode, t, buf, len, false);
}

uint32_t BasicBufMessageHandler::SendDFWAsynMsg(uint64_t cmdCode, const void* buf, uint32_t len, uint16_t procId,
                                                uint16_t procHandle, uint8_t taskMgrId, const TaskDeskInfo& td) {
  DFWTrace(3, "call BasicBufMessageHandler::SendDFWAsynMsg, the parameter:CMD=%d, PID=%d, PH=%d, TID=%d \n",
           static_cast<int>(cmdCode), procId, procHandle, taskMgrId);
  DFW_REQUIRE_DATAMGR("No.2 the m_pDataMgr is null in BasicBufMessageHandler::SendDFWAsynMsg().\n");
  return AsyncBuf(cmdCode, Address(procId, procHandle, taskMgrId, td), buf, len, false);
}

uint32_t BasicBufMessageHandler::SendDFWSynMsg(uint64_t cmdCode, const void* buf, uint32_t len, void** rspBuf,
                                               uint32_t& rspLen, uint16_t procId, uint8_t taskMgrId,
                                               const TaskDeskInfo& td, int timeout) {
  DFWTrace(3, "call BasicBufMessageHandler::SendDFWSynMsg, the parameter:CMD=%d, PID=%d, TID=%d \n",
           static_cast<int>(cmdCode), procId, taskMgrId);
  DFW_REQUIRE_DATAMGR("the m_pDataMgr is null in BasicBufMessageHandler::SendDFWSynMsg().\n");
  DFWTarget t = Address(procId, 0, taskMgrId, td);
  bool trans = false;
  uint32_t rc = Dynamic(m_pDataMgr, cmdCode, t, trans);
  if (rc != 0) return rc;
  return SyncBuf(cmdCode, t, buf, len, rspBuf, rspLen, timeout, trans);
}

uint32_t BasicBufMessageHandler::SendDFWAsynMsg(uint64_t cmdCode, const void* buf, uint32_t len, uint16_t procId,
                                                uint8_t taskMgrId, const TaskDeskInfo& td) {
  DFWTrace(3, "call BasicBufMessageHandler::SendDFWAsynMsg, the parameter:CMD=%d, PID=%d, TID=%d \n",
           static_cast<int>(cmdCode), procId, taskMgrId);
  DFW_REQUIRE_DATAMGR("the m_pDataMgr is null in BasicBufMessageHandler::SendDFWAsynMsg().\n");
  DFWTarget t = Address(procId, 0, taskMgrId, td);
  bool trans = false;
  uint32_t rc = Dynamic(m_pDataMgr, cmdCode, t, trans);
  if (rc != 0) return rc;
  return AsyncBuf(cmdCode, t, buf, len, trans);
}

uint32_t BasicBufMessageHandler::SendDFWBCMsg(uint64_t cmdCode, const void* buf, uint32_t len, uint16_t procId,
                                              uint8_t taskMgrId) {
  DFWTrace(3, "call BasicBufMessageHandler::SendDFWBCMsg, the parameter:CMD=%d, PID=%d, TID=%d \n",
           static_cast<int>(cmdCode), procId, taskMgrId);
  DFW_REQUIRE_DATAMGR("the m_pDataMgr is null in BasicBufMessageHandler::SendDFWBCMsg().\n");
  return AsyncBuf(cmdCode, Broadcast(procId, taskMgrId), buf, len, false);
}

uint32_t BasicBufMessageHandler::SendDFWBCMsgInLocalMDP(uint64_t cmdCode, const void* buf, uint32_t len,
                                                        uint16_t procId, uint8_t taskMgrId) {
  DFWTrace(3, "call BasicBufMessageHandler::SendDFWBCMsgInLocalMDP, the parameter:CMD=%d, PID=%d, TID=%d \n",
           static_cast<int>(cmdCode), procId, taskMgrId);
  DFW_REQUIRE_DATAMGR("the m_pDataMgr is null in BasicBufMessageHandler::SendDFWBCMsgInLocalMDP().\n");
  return AsyncBuf(cmdCode, Broadcast(procId, taskMgrId), buf, len, true);
}
