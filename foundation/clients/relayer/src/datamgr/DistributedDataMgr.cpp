#include <ace/Guard_T.h>

#include <algorithm>
#include <chrono>

#include "AsnFrameLocateName.h"
#include "BasicDataMgr.h"
#include "CAsnCmd.h"
#include "DFWDefs.h"
#include "NEP.h"
#include "TrapServer.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"

namespace {
constexpr unsigned long kLocateNameCmd = 1134596;
constexpr uint16_t kCentreProc = 3001;
constexpr int kCentreTimeout = 60;

// One exchange with the centre; 0, the exchange's error or the centre's.
uint32_t AskCentre(asn_frame::AsnQueryLocateNameReq& req, asn_frame::AsnQueryLocateNameRsp& rsp) {
  rsp.iErrorCode = 0;
  int rc = CAsnPhyCmd::Exec(kLocateNameCmd, req, rsp, CProcID(kCentreProc, 0), kCentreTimeout, 0, 0);
  if (rc != 0) {
    DFWTrace(1, "CAsnPhyCmd::Exec() failed, errCode: %d \n", rc);
    return static_cast<uint32_t>(rc);
  }
  long long err = rsp.iErrorCode;
  if (err != 0) {
    DFWTrace(1, "get proxy initial info failed in DistributedDataMgr::InitMap() asnRsp.result = %d \n",
             static_cast<int>(err));
    return static_cast<uint32_t>(err);
  }
  return 0;
}
}  // namespace

std::atomic<DistributedDataMgr*> DistributedDataMgr::m_pInstance{nullptr};
ACE_RW_Thread_Mutex DistributedDataMgr::m_mtxInstance;

DistributedDataMgr* DistributedDataMgr::getInstance() {
  if (DistributedDataMgr* existing = m_pInstance.load()) return existing;
  ACE_Write_Guard<ACE_RW_Thread_Mutex> guard(m_mtxInstance);
  if (m_pInstance.load() == nullptr) m_pInstance.store(new DistributedDataMgr());
  return m_pInstance.load();
}

void DistributedDataMgr::finalize() {
  ACE_Write_Guard<ACE_RW_Thread_Mutex> guard(m_mtxInstance);
  delete m_pInstance.exchange(nullptr);
}

uint32_t DistributedDataMgr::InitEnv(uint8_t, int) {
  if (m_bInitialized) return 0;
  Plinth::Init();
  DFWTrace(1, "DistributedDataMgr::InitEnv.");
  const uint32_t rc = LoadTables();
  if (rc == 0) m_bInitialized = true;
  return rc;
}

bool DistributedDataMgr::isInitialized() { return m_bInitialized; }

uint32_t DistributedDataMgr::LoadTables() {
  asn_frame::AsnQueryLocateNameReq req;
  req.userID = 0;
  asn_frame::AsnQueryLocateNameRsp rsp;
  uint32_t rc = AskCentre(req, rsp);
  if (rc != 0) return rc;
  bool noExcluded = false;
  {
    ACE_Write_Guard<ACE_RW_Thread_Mutex> guard(m_mtxSuppressed);
    m_suppressed.clear();
    for (const AsnInt& p : rsp.lstExcludeProc) m_suppressed.push_back(static_cast<uint16_t>(static_cast<long long>(p)));
    std::sort(m_suppressed.begin(), m_suppressed.end());
    noExcluded = m_suppressed.empty();
  }
  if (noExcluded) DFWTrace(1, "lstExcludeProc from KLD MC is empty!\n");
  bool noNames = false;
  {
    ACE_Write_Guard<ACE_RW_Thread_Mutex> guard(m_mtxLocateNames);
    m_locateNames.clear();
    for (const asn_frame::AsnLocateNameInfo& e : rsp.locateNameInfo) {
      LocateValue v;
      v.m_usProcID = static_cast<uint16_t>(static_cast<long long>(e.iProcID));
      v.m_ucTaskMgrID = static_cast<uint8_t>(static_cast<long long>(e.iTaskMgrID));
      m_locateNames.emplace(std::string(e.strLocateName.c_str(), e.strLocateName.Len()), v);
    }
    noNames = m_locateNames.empty();
  }
  if (noNames) DFWTrace(1, "lstLocateNameDesc from KLD MC is empty!\n");
  return 0;
}

uint32_t DistributedDataMgr::QueryOneName(const std::string& name, LocateValue& out) {
  {
    ACE_Read_Guard<ACE_RW_Thread_Mutex> guard(m_mtxLocateNames);
    auto it = m_locateNames.find(name);
    if (it != m_locateNames.end()) {
      out = it->second;
      return 0;
    }
  }
  asn_frame::AsnQueryLocateNameReq req;
  req.userID = 0;
  req.locateName.reset(new AsnOcts(name));
  asn_frame::AsnQueryLocateNameRsp rsp;
  if (AskCentre(req, rsp) != 0) return DFW_ERR_LOCATENAME_QUERY;
  LocateValue answer;  // process id 0, task manager 255 when the centre knows no entry
  ACE_Write_Guard<ACE_RW_Thread_Mutex> guard(m_mtxLocateNames);
  for (const asn_frame::AsnLocateNameInfo& e : rsp.locateNameInfo) {
    answer.m_usProcID = static_cast<uint16_t>(static_cast<long long>(e.iProcID));
    answer.m_ucTaskMgrID = static_cast<uint8_t>(static_cast<long long>(e.iTaskMgrID));
    m_locateNames.emplace(name, answer);
  }
  out = answer;
  return 0;
}

uint32_t DistributedDataMgr::getTaskMgrIDByLocateName(uint8_t& out, const std::string& locateName) {
  LocateValue v;
  if (QueryOneName(locateName, v) != 0) {
    DFWTrace(1, "get TaskMgrID failed in DistributedDataMgr::getTaskMgrIDByLocateName() locateName = %s \n",
             locateName.c_str());
    return DFW_ERR_LOCATENAME_QUERY;
  }
  out = v.m_ucTaskMgrID;
  return 0;
}

uint32_t DistributedDataMgr::getProcIDByLocateName(uint16_t& out, const std::string& locateName) {
  LocateValue v;
  if (QueryOneName(locateName, v) != 0) {
    DFWTrace(1, "get ProcID failed in DistributedDataMgr::getProcIDByLocateName() locateName = %s \n",
             locateName.c_str());
    return DFW_ERR_LOCATENAME_QUERY;
  }
  out = v.m_usProcID;
  return 0;
}

bool DistributedDataMgr::FindSuppressed(uint16_t procId) {
  ACE_Read_Guard<ACE_RW_Thread_Mutex> guard(m_mtxSuppressed);
  return std::binary_search(m_suppressed.begin(), m_suppressed.end(), procId);
}

bool DistributedDataMgr::isSuppressed(uint16_t procId) {
  if (FindSuppressed(procId)) return true;
  ACE_Write_Guard<ACE_RW_Thread_Mutex> guard(m_mtxRefreshed);
  // Refreshed already: the search above is the answer.
  if (m_bRefreshed) return false;
  LoadTables();
  m_bRefreshed = true;
  return FindSuppressed(procId);
}

uint32_t DistributedDataMgr::getTaskMgrIDByCmdCode(uint8_t&, uint64_t) { return DFW_ERR_CMDCODE_LOOKUP; }
uint32_t DistributedDataMgr::getProcIDByCmdCode(uint16_t&, uint64_t) { return DFW_ERR_CMDCODE_LOOKUP; }
uint32_t DistributedDataMgr::getTaskIDByCmdCode(uint16_t&, uint64_t) { return DFW_ERR_CMDCODE_LOOKUP; }

uint32_t DistributedDataMgr::getVestObjByDevID(VestObject& out, uint64_t devId) {
  CProcID owner;
  int rc = NEP::GetDevOwner(owner, devId);
  if (rc == 0) {
    out.m_usProcID = owner.GetProcType();
    out.m_usProcHandle = owner.GetHandle();
  }
  return static_cast<uint32_t>(rc);
}

uint32_t DistributedDataMgr::getProcIDByDevID(uint16_t& out, uint64_t devId) {
  VestObject v;
  uint32_t rc = getVestObjByDevID(v, devId);
  if (rc == 0) out = v.m_usProcID;
  return rc;
}

uint32_t DistributedDataMgr::getDevID_VestObjMap(std::map<uint64_t, VestObject>& out) {
  out.clear();
  std::list<NEP::NEInstInfo> list;
  int rc = NEP::GetNEInstList(list);
  for (const NEP::NEInstInfo& i : list) {
    VestObject v;
    v.m_usProcID = i.m_owner.GetProcType();
    v.m_usProcHandle = i.m_owner.GetHandle();
    out.emplace(i.m_ulDevID, v);
  }
  return static_cast<uint32_t>(rc);
}

uint32_t DistributedDataMgr::getDevIDListbyVestObj(std::list<uint32_t>& out, const VestObject& owner) {
  out.clear();
  std::map<uint64_t, VestObject> devices;
  uint32_t rc = getDevID_VestObjMap(devices);
  if (rc != 0) return rc;
  for (const auto& kv : devices)
    if (kv.second.m_usProcHandle == owner.m_usProcHandle) out.push_back(static_cast<uint32_t>(kv.first));
  return 0;
}

uint32_t DistributedDataMgr::getProcHandlebyDyncPolicy(uint16_t& handle, uint64_t, bool& transFlag) {
  transFlag = false;
  uint16_t own = ZetoGetProcHandle();
  handle = (own >= 1 && own <= 10000) ? own : 0;
  return 0;
}

uint32_t DistributedDataMgr::getProcHandleListByProcID(std::list<uint16_t>& out, uint16_t procId, bool sameProcOnly) {
  out.clear();
  if (isSuppressed(procId)) {
    out.push_back(0);
    return 0;
  }
  std::map<uint64_t, VestObject> devices;
  uint32_t rc = getDevID_VestObjMap(devices);
  if (rc != 0) return rc;
  for (const auto& kv : devices) {
    if (sameProcOnly && kv.second.m_usProcID != procId) continue;
    if (std::find(out.begin(), out.end(), kv.second.m_usProcHandle) == out.end())
      out.push_back(kv.second.m_usProcHandle);
  }
  return 0;
}

uint32_t DistributedDataMgr::getProcHandleListByLocateName(std::list<uint16_t>&, const std::string&, bool) { return 0; }
