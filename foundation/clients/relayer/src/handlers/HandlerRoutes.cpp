#include "HandlerRoutes.h"

#include "CProcID.h"
#include "MessageHandlers.h"
#include "MessageHelper.h"
#include "NEP.h"

namespace dfw_routes {

DFWTarget WithDesk(const TaskDeskInfo& td) {
  DFWTarget t;
  t.m_usTaskID = td.m_usTaskID;
  t.m_usDeskID = td.m_usDeskID;
  return t;
}

DFWTarget Address(uint16_t procId, uint16_t procHandle, uint8_t taskMgrId, const TaskDeskInfo& td) {
  DFWTarget t = WithDesk(td);
  t.m_usProcID = procId;
  t.m_usProcHandle = procHandle;
  t.m_ucTaskMgrID = taskMgrId;
  return t;
}

DFWTarget Broadcast(uint16_t procId, uint8_t taskMgrId) {
  DFWTarget t;
  t.m_usProcID = procId;
  t.m_ucTaskMgrID = taskMgrId;
  t.m_bBroadcast = true;
  return t;
}

uint32_t Device(IDataMgr* dm, uint64_t devId, uint16_t procId, DFWTarget& t) {
  t.m_usProcID = procId;
  if (dm->isSuppressed(procId)) {
    t.m_usProcHandle = 0;
    return 0;
  }
  CProcID addr;
  int rc = NEP::GetEMProcAddr(addr, devId, procId);
  if (rc != 0) return static_cast<uint32_t>(rc);
  t.m_usProcHandle = addr.GetHandle();
  return 0;
}

uint32_t DeviceAndCommand(IDataMgr* dm, uint64_t devId, uint64_t cmdCode, DFWTarget& t) {
  CProcID addr;
  int rc = NEP::GetEMProcAddrByNEIDAndCmdCode(addr, devId, cmdCode);
  if (rc != 0) return static_cast<uint32_t>(rc);
  t.m_usProcID = addr.GetProcType();
  t.m_usProcHandle = dm->isSuppressed(t.m_usProcID) ? 0 : addr.GetHandle();
  t.m_ucTaskMgrID = 255;
  return 0;
}

uint32_t Dynamic(IDataMgr* dm, uint64_t cmdCode, DFWTarget& t, bool& transFlag) {
  transFlag = false;
  if (dm->isSuppressed(t.m_usProcID)) {
    t.m_usProcHandle = 0;
    return 0;
  }
  uint16_t handle = 0;
  uint32_t rc = dm->getProcHandlebyDyncPolicy(handle, cmdCode, transFlag);
  if (rc != 0) return rc;
  t.m_usProcHandle = handle;
  return 0;
}

uint32_t CommandDynamic(IDataMgr* dm, DecisionCenter& dc, uint64_t cmdCode, DFWTarget& t, bool& transFlag) {
  transFlag = false;
  uint32_t rc =
      dc.getDecision(cmdCode, DecisionCenter::DC_PROCID | DecisionCenter::DC_TASKMGRID | DecisionCenter::DC_TASKID, t);
  if (rc != 0) return rc;
  return Dynamic(dm, cmdCode, t, transFlag);
}

uint32_t LocateName(DecisionCenter& dc, const std::string& name, DFWTarget& t) {
  return dc.getDecision(name, DecisionCenter::DC_PROCID | DecisionCenter::DC_TASKMGRID, t);
}

uint32_t LocateNameDynamic(IDataMgr* dm, DecisionCenter& dc, const std::string& name, uint64_t cmdCode, DFWTarget& t,
                           bool& transFlag) {
  transFlag = false;
  uint32_t rc = LocateName(dc, name, t);
  if (rc != 0) return rc;
  return Dynamic(dm, cmdCode, t, transFlag);
}

uint32_t LocateNameBroadcast(DecisionCenter& dc, const std::string& name, DFWTarget& t) {
  uint32_t rc = LocateName(dc, name, t);
  if (rc != 0) return rc;
  t.m_usProcHandle = 0;
  t.m_bBroadcast = true;
  return 0;
}

uint32_t LocateNameAndDevice(IDataMgr* dm, DecisionCenter& dc, const std::string& name, uint64_t devId, DFWTarget& t) {
  DFWTarget d;
  uint32_t rc = dc.getDecision(name, devId, DecisionCenter::DC_PROCID, d);
  if (rc != 0) return rc;
  t.m_usProcID = d.m_usProcID;
  DFWTarget rest;
  if (dm->isSuppressed(t.m_usProcID)) {
    rc = dc.getDecision(name, devId, DecisionCenter::DC_TASKMGRID, rest);
    if (rc != 0) return rc;
    t.m_ucTaskMgrID = rest.m_ucTaskMgrID;
    t.m_usProcHandle = 0;
    return 0;
  }
  rc = dc.getDecision(name, devId, DecisionCenter::DC_PROCHANDLE | DecisionCenter::DC_TASKMGRID, rest);
  if (rc != 0) return rc;
  t.m_ucTaskMgrID = rest.m_ucTaskMgrID;
  t.m_usProcHandle = rest.m_usProcHandle;
  return 0;
}

uint32_t SyncAsn(uint64_t cmdCode, const DFWTarget& t, const AsnType& req, AsnType* rsp, int timeout, bool trans) {
  AsnType* slot = rsp;
  return MessageHelper::SendDFWSyncMsg(cmdCode, t, &req, &slot, timeout, trans, false, 0, nullptr);
}

uint32_t AsyncAsn(uint64_t cmdCode, const DFWTarget& t, const AsnType& req, bool trans) {
  return MessageHelper::SendDFWAsyncMsg(cmdCode, t, &req, trans, false, 0);
}

uint32_t SyncBuf(uint64_t cmdCode, const DFWTarget& t, const void* buf, uint32_t len, void** rsp, uint32_t& rspLen,
                 int timeout, bool trans) {
  void* local = nullptr;
  uint32_t rc =
      MessageHelper::SendDFWSyncMsg(cmdCode, t, buf, rsp != nullptr ? rsp : &local, timeout, trans, true, len, &rspLen);
  delete[] static_cast<char*>(local);
  return rc;
}

uint32_t AsyncBuf(uint64_t cmdCode, const DFWTarget& t, const void* buf, uint32_t len, bool trans) {
  return MessageHelper::SendDFWAsyncMsg(cmdCode, t, buf, trans, true, len);
}

}  // namespace dfw_routes

namespace {

// The task manager of a locate name when `flags` ask for it, else 255; a
// failed lookup is traced with `failText`.
uint32_t LocateTaskMgr(IDataMgr* dm, const std::string& locateName, int flags, uint8_t& tm, const char* failText) {
  tm = 255;
  if (!(flags & DecisionCenter::DC_TASKMGRID)) return 0;
  uint32_t rc = dm->getTaskMgrIDByLocateName(tm, locateName);
  if (rc != 0) DFWTrace(1, "%s", failText);
  return rc;
}

}  // namespace

uint32_t DecisionCenter::getDecision(uint64_t cmdCode, int flags, DFWTarget& out) {
  DFWTarget r;
  r.m_ucTaskMgrID = 255;
  if (m_pDataMgr == nullptr) return DFW_ERR_NO_DATAMGR;
  if (flags & DC_TASKMGRID) {
    uint32_t rc = m_pDataMgr->getTaskMgrIDByCmdCode(r.m_ucTaskMgrID, cmdCode);
    if (rc != 0) {
      DFWTrace(1, "No.1 call getTaskMgrIDByCmdCode() failed in DecisionCenter::getDecision().\n");
      return rc;
    }
  }
  if (flags & DC_TASKID) {
    uint32_t rc = m_pDataMgr->getTaskIDByCmdCode(r.m_usTaskID, cmdCode);
    if (rc != 0) {
      DFWTrace(1, "No.1 call gatTaskIDByCmdCode() failed in DecisionCenter::getDecision().\n");
      return rc;
    }
  }
  if (flags & DC_PROCID) {
    uint32_t rc = m_pDataMgr->getProcIDByCmdCode(r.m_usProcID, cmdCode);
    if (rc != 0) {
      DFWTrace(1, "No.1 call getProcIDByCmdCode() failed in DecisionCenter::getDecision().\n");
      return rc;
    }
    if (r.m_usProcID == 0) return DFW_ERR_PROCID_ZERO;
  }
  out.m_usProcID = r.m_usProcID;
  out.m_ucTaskMgrID = r.m_ucTaskMgrID;
  out.m_usTaskID = r.m_usTaskID;
  return 0;
}

uint32_t DecisionCenter::getDecision(const std::string& locateName, int flags, DFWTarget& out) {
  if (m_pDataMgr == nullptr) return DFW_ERR_NO_DATAMGR;
  uint8_t tm = 255;
  uint32_t rc = LocateTaskMgr(m_pDataMgr, locateName, flags, tm,
                              "No.3 call getTaskMgrIDByLocateName() failed in DecisionCenter::getDecision().\n");
  if (rc != 0) return rc;
  uint16_t proc = 0;
  if (flags & DC_PROCID) {
    if (m_pDataMgr->getProcIDByLocateName(proc, locateName) != 0) {
      DFWTrace(1, "No.3 call getProcIDByLocateName() failed in DecisionCenter::getDecision().\n");
      return DFW_ERR_LOCATENAME_PROCID;
    }
    if (proc == 0) return DFW_ERR_PROCID_ZERO;
  }
  out.m_usProcID = proc;
  out.m_ucTaskMgrID = tm;
  return 0;
}

uint32_t DecisionCenter::getDecision(const std::string& locateName, uint64_t devId, int flags, DFWTarget& out) {
  if (m_pDataMgr == nullptr) return DFW_ERR_NO_DATAMGR;
  uint8_t tm = 255;
  uint32_t rc = LocateTaskMgr(m_pDataMgr, locateName, flags, tm,
                              "No.4 call getTaskMgrIDByLocateName() failed in DecisionCenter::getDecision().\n");
  if (rc != 0) return rc;
  uint16_t proc = 0;
  rc = m_pDataMgr->getProcIDByLocateName(proc, locateName);
  if (rc != 0) {
    DFWTrace(1, "No.4 call getProcIDByLocateName() failed in DecisionCenter::getDecision().\n");
    return rc;
  }
  out.m_usProcID = 0;
  if (flags & DC_PROCID) {
    if (proc == 0) {
      DFWTrace(1, "No.4 the return of getProcIDByLocateName() is error in DecisionCenter::getDecision().\n");
      return DFW_ERR_PROCID_ZERO;
    }
    out.m_usProcID = proc;
  }
  out.m_usProcHandle = 0;
  if (flags & DC_PROCHANDLE) {
    CProcID addr;
    int hrc = NEP::GetEMProcAddr(addr, devId, proc);
    if (hrc != 0) {
      DFWTrace(1, "GetEMProcAddr failed, devID: %d, procID: %d, errCode: %d\n", static_cast<int>(devId), proc, hrc);
      return static_cast<uint32_t>(hrc);
    }
    out.m_usProcHandle = addr.GetHandle();
  }
  out.m_ucTaskMgrID = tm;
  return 0;
}
