#pragma once
// The data manager every user holds (BasicDataMgr, a process singleton) and
// its implementation DistributedDataMgr: locate names and suppressed process
// ids from the management centre (cached, reloaded once on the first miss of
// a suppressed id), device owners from the host's NE proxy on every call.
// The facade lives until the process ends: finalize returns an uninitialised
// one to the state of a fresh one instead of deleting it, since other threads
// and bound handlers may hold the pointer getInstance gave them.

#include <ace/RW_Thread_Mutex.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "IDataMgr.h"

class DistributedDataMgr;

class BasicDataMgr : public IDataMgr {
 public:
  static BasicDataMgr* getInstance();
  static void finalize();

  uint32_t InitEnv(uint8_t taskMgrId, int timeout) override;
  bool isInitialized() override;
  uint32_t getVestObjByDevID(VestObject& out, uint64_t devId) override;
  uint32_t getDevIDListbyVestObj(std::list<uint32_t>& out, const VestObject& owner) override;
  uint32_t getDevID_VestObjMap(std::map<uint64_t, VestObject>& out) override;
  uint32_t getTaskMgrIDByCmdCode(uint8_t& out, uint64_t cmdCode) override;
  uint32_t getProcIDByCmdCode(uint16_t& out, uint64_t cmdCode) override;
  uint32_t getTaskIDByCmdCode(uint16_t& out, uint64_t cmdCode) override;
  uint32_t getProcIDByDevID(uint16_t& out, uint64_t devId) override;
  uint32_t getProcHandlebyDyncPolicy(uint16_t& handle, uint64_t cmdCode, bool& transFlag) override;
  uint32_t getTaskMgrIDByLocateName(uint8_t& out, const std::string& locateName) override;
  uint32_t getProcIDByLocateName(uint16_t& out, const std::string& locateName) override;
  bool isSuppressed(uint16_t procId) override;
  uint32_t getProcHandleListByProcID(std::list<uint16_t>& out, uint16_t procId, bool sameProcOnly) override;
  uint32_t getProcHandleListByLocateName(std::list<uint16_t>& out, const std::string& locateName,
                                         bool sameProcOnly) override;
  ~BasicDataMgr() override;

 private:
  BasicDataMgr() = default;
  static std::atomic<BasicDataMgr*> m_pInstance;
  static ACE_RW_Thread_Mutex m_mtxInstance;
  std::atomic<bool> m_bInitialized{false};
  std::atomic<IDataMgr*> m_pImpl{nullptr};
  // Orders a successful InitEnv's commit against finalize's reset, so an
  // initialised facade never loses its implementation.
  std::mutex m_mtxState;
};

class DistributedDataMgr : public IDataMgr {
 public:
  static DistributedDataMgr* getInstance();
  static void finalize();

  uint32_t InitEnv(uint8_t taskMgrId, int timeout) override;
  bool isInitialized() override;
  uint32_t getVestObjByDevID(VestObject& out, uint64_t devId) override;
  uint32_t getDevIDListbyVestObj(std::list<uint32_t>& out, const VestObject& owner) override;
  uint32_t getDevID_VestObjMap(std::map<uint64_t, VestObject>& out) override;
  uint32_t getTaskMgrIDByCmdCode(uint8_t& out, uint64_t cmdCode) override;
  uint32_t getProcIDByCmdCode(uint16_t& out, uint64_t cmdCode) override;
  uint32_t getTaskIDByCmdCode(uint16_t& out, uint64_t cmdCode) override;
  uint32_t getProcIDByDevID(uint16_t& out, uint64_t devId) override;
  uint32_t getProcHandlebyDyncPolicy(uint16_t& handle, uint64_t cmdCode, bool& transFlag) override;
  uint32_t getTaskMgrIDByLocateName(uint8_t& out, const std::string& locateName) override;
  uint32_t getProcIDByLocateName(uint16_t& out, const std::string& locateName) override;
  bool isSuppressed(uint16_t procId) override;
  uint32_t getProcHandleListByProcID(std::list<uint16_t>& out, uint16_t procId, bool sameProcOnly) override;
  uint32_t getProcHandleListByLocateName(std::list<uint16_t>& out, const std::string& locateName,
                                         bool sameProcOnly) override;
  ~DistributedDataMgr() override = default;

 private:
  struct LocateValue {
    uint16_t m_usProcID = 0;
    uint8_t m_ucTaskMgrID = 255;
  };
  DistributedDataMgr() = default;
  uint32_t LoadTables();
  uint32_t QueryOneName(const std::string& name, LocateValue& out);
  bool FindSuppressed(uint16_t procId);

  static std::atomic<DistributedDataMgr*> m_pInstance;
  static ACE_RW_Thread_Mutex m_mtxInstance;
  std::atomic<bool> m_bInitialized{false};
  std::vector<uint16_t> m_suppressed;
  ACE_RW_Thread_Mutex m_mtxSuppressed;
  std::map<std::string, LocateValue> m_locateNames;
  ACE_RW_Thread_Mutex m_mtxLocateNames;
  bool m_bRefreshed = false;
  ACE_RW_Thread_Mutex m_mtxRefreshed;
};
