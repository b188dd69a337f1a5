#pragma once
// Routes and sends shared by the message handlers.

#include "DFWDefs.h"
#include "IDataMgr.h"

class AsnType;
class DecisionCenter;

namespace dfw_routes {

// A target of the caller's task and desk ids.
DFWTarget WithDesk(const TaskDeskInfo& td);
// A target named outright: process `procId` (handle `procHandle`; 0: no
// particular instance) under task manager `taskMgrId`, with the caller's
// task and desk ids.
DFWTarget Address(uint16_t procId, uint16_t procHandle, uint8_t taskMgrId, const TaskDeskInfo& td = TaskDeskInfo());
// Every process `procId` under task manager `taskMgrId`.
DFWTarget Broadcast(uint16_t procId, uint8_t taskMgrId);

// Device route with a given process id: handle 0 for a suppressed id, else
// the handle of the process of that number that manages the device.
uint32_t Device(IDataMgr* dm, uint64_t devId, uint16_t procId, DFWTarget& t);
// Device-and-command route: the process that serves the command for the device.
uint32_t DeviceAndCommand(IDataMgr* dm, uint64_t devId, uint64_t cmdCode, DFWTarget& t);
// Dynamic route: the handle of the dynamic policy, or 0 for a suppressed id.
uint32_t Dynamic(IDataMgr* dm, uint64_t cmdCode, DFWTarget& t, bool& transFlag);
// Command route: the command's process, task manager and task, then its
// dynamic route.
uint32_t CommandDynamic(IDataMgr* dm, DecisionCenter& dc, uint64_t cmdCode, DFWTarget& t, bool& transFlag);
// Locate-name route: the process and task manager of the name.
uint32_t LocateName(DecisionCenter& dc, const std::string& name, DFWTarget& t);
// The locate-name route, then the command's dynamic route.
uint32_t LocateNameDynamic(IDataMgr* dm, DecisionCenter& dc, const std::string& name, uint64_t cmdCode, DFWTarget& t,
                           bool& transFlag);
// The locate-name route to every process of the name.
uint32_t LocateNameBroadcast(DecisionCenter& dc, const std::string& name, DFWTarget& t);
// Locate-name-and-device route.
uint32_t LocateNameAndDevice(IDataMgr* dm, DecisionCenter& dc, const std::string& name, uint64_t devId, DFWTarget& t);

uint32_t SyncAsn(uint64_t cmdCode, const DFWTarget& t, const AsnType& req, AsnType* rsp, int timeout, bool trans);
uint32_t AsyncAsn(uint64_t cmdCode, const DFWTarget& t, const AsnType& req, bool trans);
// A buffer exchange; without `rsp` the answer is dropped.
uint32_t SyncBuf(uint64_t cmdCode, const DFWTarget& t, const void* buf, uint32_t len, void** rsp, uint32_t& rspLen,
                 int timeout, bool trans = false);
uint32_t AsyncBuf(uint64_t cmdCode, const DFWTarget& t, const void* buf, uint32_t len, bool trans);

}  // namespace dfw_routes

#define DFW_REQUIRE_DATAMGR(text) \
  do {                            \
    if (m_pDataMgr == nullptr) {  \
      DFWTrace(1, "%s", text);    \
      return DFW_ERR_NO_DATAMGR;  \
    }                             \
  } while (0)

#define DFW_SINGLETON_BODY(Class)                                \
  Class* Class::m_pInstance = nullptr;                           \
  ACE_RW_Thread_Mutex Class::m_mtxInstance;                      \
  Class* Class::getInstance() {                                  \
    if (m_pInstance == nullptr) {                                \
      ACE_Write_Guard<ACE_RW_Thread_Mutex> guard(m_mtxInstance); \
      if (m_pInstance == nullptr) m_pInstance = new Class();     \
    }                                                            \
    return m_pInstance;                                          \
  }                                                              \
  void Class::finalize() {                                       \
    ACE_Write_Guard<ACE_RW_Thread_Mutex> guard(m_mtxInstance);   \
    delete m_pInstance;                                          \
    m_pInstance = nullptr;                                       \
  }
