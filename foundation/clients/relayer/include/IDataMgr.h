#pragma once
// What the message handlers ask before they send: the process that serves a
// locate name or a device, suppressed process ids, the dynamic handle.

#include <cstdint>
#include <list>
#include <map>
#include <string>

// The owner of a device.
struct VestObject {
  uint16_t m_usProcID = 0;
  uint16_t m_usProcHandle = 0;
};

class IDataMgr {
 public:
  virtual uint32_t InitEnv(uint8_t taskMgrId, int timeout) = 0;
  virtual bool isInitialized() = 0;
  virtual uint32_t getVestObjByDevID(VestObject& out, uint64_t devId) = 0;
  virtual uint32_t getDevIDListbyVestObj(std::list<uint32_t>& out, const VestObject& owner) = 0;
  virtual uint32_t getDevID_VestObjMap(std::map<uint64_t, VestObject>& out) = 0;
  virtual uint32_t getTaskMgrIDByCmdCode(uint8_t& out, uint64_t cmdCode) = 0;
  virtual uint32_t getProcIDByCmdCode(uint16_t& out, uint64_t cmdCode) = 0;
  virtual uint32_t getTaskIDByCmdCode(uint16_t& out, uint64_t cmdCode) = 0;
  virtual uint32_t getProcIDByDevID(uint16_t& out, uint64_t devId) = 0;
  virtual uint32_t getProcHandlebyDyncPolicy(uint16_t& handle, uint64_t cmdCode, bool& transFlag) = 0;
  virtual uint32_t getTaskMgrIDByLocateName(uint8_t& out, const std::string& locateName) = 0;
  virtual uint32_t getProcIDByLocateName(uint16_t& out, const std::string& locateName) = 0;
  virtual bool isSuppressed(uint16_t procId) = 0;
  virtual uint32_t getProcHandleListByProcID(std::list<uint16_t>& out, uint16_t procId, bool sameProcOnly) = 0;
  virtual uint32_t getProcHandleListByLocateName(std::list<uint16_t>& out, const std::string& locateName,
                                                 bool sameProcOnly) = 0;
  virtual ~IDataMgr() = default;
};
